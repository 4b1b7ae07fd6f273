#pragma once
// The address tree (regions, settlements, streets) and its loader from indented lines.
//
// Built for national directories of millions of nodes: 12 bytes a node in three flat
// arrays (the tree find's index among them), node texts are views into the answer's
// own bytes (which the tree keeps alive, shared with whoever else reads them). A node's parent and text are found at
// once; its children, their count and its row by a binary search over every node's place among its siblings, so no
// per-node start of the children is kept.
#include "Exception.h"
#include "SharedText.h"
#include "platform/LargePages.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace protocol {

using NodeId = std::uint32_t;
inline constexpr NodeId noNode = UINT32_MAX;

class AddressTree {
public:
    std::size_t size() const { return parent_.size(); }
    bool empty() const { return parent_.empty(); }

    // noNode for a top-level node.
    NodeId parent(NodeId node) const { return parent_[node]; }
    // Children of parent in order; parent == noNode means the top level.
    std::size_t childCount(NodeId parent) const;
    NodeId child(NodeId parent, std::size_t row) const;
    // Position of node among its parent's children.
    std::size_t row(NodeId node) const;

    // The node's text without its indentation, or the text it was edited to. A text
    // ends at its line's break, found by a scan: where only the start is shown, ask
    // for at most that many bytes and the scan stops there.
    std::string_view text(NodeId node, std::size_t atMost = std::string_view::npos) const;
    void setText(NodeId node, std::string text);

private:
    // Where parent's children start in children_, and where they end.
    std::size_t childrenBegin(NodeId parent) const;
    std::size_t childrenEnd(NodeId parent) const;

    friend class TreeBuilder;
    friend class TreeFind;     // searches the bytes in place
    SharedText bytes_;         // the answer the texts point into
    std::size_t textsEnd_ = 0; // where the last node's text ends
    // Millions of nodes: the arrays are sized once and mapped on large pages.
    template <class T>
    using Nodes = std::vector<T, platform::LargePageAllocator<T>>;
    Nodes<NodeId> parent_;
    // A node's text runs from here to its line's break (or to textsEnd_): one
    // offset a node rather than two, at millions of nodes.
    Nodes<std::uint32_t> textBegin_;
    // Every node ordered by its parent, then by itself (the top level, whose parent is
    // noNode, last): a parent's children are contiguous and in order, and where they
    // start is found by their parents rather than kept.
    Nodes<NodeId> children_;
    std::unordered_map<NodeId, std::string> edited_;
};

struct TreeLoad {
    AddressTree tree;
    // Set when the load stopped at a line too deep; tree holds the nodes before it.
    std::optional<ETreeViewError> error;
};

// Loads the lines of text[from, to), one node a line: its level is the
// number of tabs and spaces it starts with, its text the rest. Levels are measured
// in the tree: the first line makes a top-level node whatever its indentation, and
// each later one must be at most one level deeper than the node before it.
TreeLoad loadTree(SharedText text, std::size_t from = 0, std::size_t to = std::string::npos);

// An "RCT" answer: drops the identifier, the keyword and the closing identifier,
// trims what is left and loads it. Throws EListError when the answer has fewer than
// 3 lines (0 for fewer than 2, -1 for exactly 2).
TreeLoad parseRCT(SharedText answer);

} // namespace protocol
