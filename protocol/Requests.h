#pragma once
// The requests the client sends, as Windows-1251 text with CR LF after every line.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace protocol {

// "123", "rct".
std::string listRequest();
// "124", "rcth", region, settlement, street.
std::string housesRequest(std::string_view region, std::string_view settlement, std::string_view street);

struct Address {
    std::string region, settlement, street;
};

// Adds the chosen house to the route request being composed in the editor. The
// request is started afresh ("125", "route") when the editor still shows its help
// text or holds fewer than 2 or more than 6 lines; the address is added only when one
// is given (a street is selected and the connection is active). Returns the editor's
// new text, with CR LF breaks, or nullopt when nothing changes (no house chosen).
std::optional<std::string> addToRoute(std::string_view editorText, std::string_view house, const Address* address);
// The lines of the request the editor holds, as addToRoute counts them: 0 while it
// still shows its help text.
std::size_t routeLines(std::string_view editorText);

} // namespace protocol
