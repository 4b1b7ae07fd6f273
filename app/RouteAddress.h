#pragma once
// Whether the chosen house and the selected street make an address the server
// listed: the house list came for one street, and the tree may since show another
// one selected, or the same one renamed in place.
#include "protocol/Requests.h"

#include <optional>
#include <string>
#include <string_view>

namespace routeaddress {

// Nullopt when the address may go into the route request; otherwise why not, in
// Windows-1251: whose houses are listed (`listedFor`, nullopt when the list came
// without a request) and which street is selected.
std::optional<std::string> refusal(const protocol::Address& selected,
                                   const std::optional<protocol::Address>& listedFor);

} // namespace routeaddress
