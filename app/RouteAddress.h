#pragma once
// Whether the chosen house and the selected street make an address the server
// listed: the house list came for one node of the tree, and the tree may since show
// another one selected. A node renamed in place since is still the street asked about.
#include "protocol/AddressTree.h"
#include "protocol/Requests.h"

#include <optional>
#include <string>

namespace routeaddress {

// Whose houses a list holds: the node asked about (noNode once its tree is no longer
// shown), and its names as they were sent.
struct Listed {
    protocol::NodeId node = protocol::noNode;
    protocol::Address asked;
};

// Nullopt when the address may go into the route request; otherwise why not, in
// Windows-1251: whose houses are listed and which street is selected. A list that came
// without a request (`listedFor` nullopt), or for a node of a tree no longer shown,
// refuses nothing: there is no node to hold the address against.
std::optional<std::string> refusal(protocol::NodeId selected, const protocol::Address& selectedNames,
                                   const std::optional<Listed>& listedFor);

} // namespace routeaddress
