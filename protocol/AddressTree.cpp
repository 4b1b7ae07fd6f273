/*
 * Answers the tree's questions about children, rows and texts from flat arrays filled elsewhere.
 * Counts, later children and rows rest on binary searches of children_, which work only while it
 * stays sorted by parent and then by node. Nodes are numbered parent first, each subtree unbroken,
 * so a first child needs no search. Texts are cut from the shared answer bytes unless an edit
 * overrides them.
 */
#include "AddressTree.h"

#include "BreakScanner.h"
#include "StringList.h"
#include "Text.h"

#include <algorithm>
#include <utility>

namespace protocol {

// With parents noNode, 0, 1, 0, noNode for nodes 0 to 4, children_ is 1, 3, 2, 0, 4: node 1's
// children begin at 2 and end at 3.
std::size_t AddressTree::childrenBegin(NodeId parent) const
{
    const auto it =
        std::partition_point(children_.begin(), children_.end(), [&](NodeId c) { return parent_[c] < parent; });
    return static_cast<std::size_t>(it - children_.begin());
}

std::size_t AddressTree::childrenEnd(NodeId parent) const
{
    if (parent == noNode)
        return children_.size();
    const auto it =
        std::partition_point(children_.begin(), children_.end(), [&](NodeId c) { return parent_[c] <= parent; });
    return static_cast<std::size_t>(it - children_.begin());
}

std::size_t AddressTree::childCount(NodeId parent) const
{
    if (empty())
        return 0;
    // A node's first child is the node after it: a leaf is told at once.
    if (parent != noNode && (parent + std::size_t{1} >= size() || parent_[parent + 1] != parent))
        return 0;
    return childrenEnd(parent) - childrenBegin(parent);
}

// The row must be below childCount(parent): nothing here checks it.
NodeId AddressTree::child(NodeId parent, std::size_t row) const
{
    if (row == 0)
        return parent == noNode ? 0 : parent + 1;
    return children_[childrenBegin(parent) + row];
}

std::size_t AddressTree::row(NodeId node) const
{
    const NodeId parent = parent_[node];
    const std::size_t begin = childrenBegin(parent);
    // The siblings before node lie between its parent and it, so its row is at most
    // the number of nodes there, and the search looks no further.
    const std::size_t most = std::min<std::size_t>(parent == noNode ? node : node - parent - 1, size() - begin);
    const auto first = children_.begin() + static_cast<std::ptrdiff_t>(begin);
    // Stops at node itself: for node 9 under parent 5, at most nodes 6, 7 and 8 are searched.
    const auto it = std::partition_point(first, first + static_cast<std::ptrdiff_t>(most),
                                         [&](NodeId c) { return parent_[c] == parent && c < node; });
    return static_cast<std::size_t>(it - first);
}

std::string_view AddressTree::text(NodeId node, std::size_t atMost) const
{
    if (!edited_.empty()) {
        if (auto it = edited_.find(node); it != edited_.end())
            return std::string_view(it->second).substr(0, atMost);
    }
    const char* begin = bytes_.data() + textBegin_[node];
    // The last text may have no break after it, so textsEnd_ bounds the scan.
    const auto rest = static_cast<std::size_t>(bytes_.data() + textsEnd_ - begin);
    const char* end = findLineBreak(begin, begin + std::min(rest, atMost));
    return std::string_view(begin, static_cast<std::size_t>(end - begin));
}

// Views of this node's earlier edited text end here; those of other nodes stay valid.
void AddressTree::setText(NodeId node, std::string text)
{
    edited_[node] = std::move(text);
}

} // namespace protocol
