#pragma once
// Addresses to the clipboard, as one line that other programs paste: Ctrl+C on the
// house list copies the chosen house, Ctrl+Shift+C copies a whole address, the names
// joined by ", " as they came (on a tree node its path from the region down to it; on
// the house list the street the houses were asked for, then the house). The text is
// whole, not cut as a row shows it, and goes out as Unicode.
#include "protocol/AddressTree.h"
#include "protocol/Requests.h"

#include <QString>

#include <optional>
#include <string_view>

class TForm1;

namespace addressclipboard {

// The names from the top level down to `node`, joined; empty for protocol::noNode.
QString path(const protocol::AddressTree& tree, protocol::NodeId node);
// The street's names, then the house; the house alone when the street is unknown.
QString address(const std::optional<protocol::Address>& street, std::string_view house);

// Binds the keys on the tree and on the house list.
void bind(TForm1& form);

} // namespace addressclipboard
