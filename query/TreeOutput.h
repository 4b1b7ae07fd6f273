#pragma once
// The address tree as the command line prints it, UTF-8: one line for each leaf, its
// path from the region tab-separated, or JSON.
#include "protocol/AddressTree.h"

#include <functional>
#include <string>

namespace query {

// Every leaf (a node without children, a region or settlement among them) in the
// tree's order, its names from the top joined by tabs and ended by LF. A tab in a
// name is written \t and a backslash \\, so that a line splits back at its tabs.
// `drain` is called whenever `out` has grown past a chunk, to write it and empty it, so
// that a national tree is never held twice over.
void appendTreeLeaves(std::string& out, const protocol::AddressTree& tree, const std::function<void()>& drain);

// [{"name": …, "children": […]}, …] for the whole tree, then LF.
void appendTreeJson(std::string& out, const protocol::AddressTree& tree, const std::function<void()>& drain);

} // namespace query
