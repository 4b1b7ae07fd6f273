#pragma once
// Finding the nodes of an address tree by a part of their text, letter case aside by
// the Windows-1251 rules of UpperCase, in the order the tree shows them (depth first,
// which is the order of the nodes' lines).
//
// Made for a find field that searches again at every keystroke in a tree of millions
// of nodes: one pass over the bytes the tree already holds, nothing copied, and the
// list of matches kept in a buffer that later searches reuse.
#include "AddressTree.h"
#include "FoldedSearch.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace protocol {

class TreeFind {
public:
    static constexpr std::size_t npos = SIZE_MAX;

    // Finds every node whose text contains `pattern` (Windows-1251), letter case
    // aside; texts edited in place are searched as edited. An empty pattern, or one
    // with a line break (which no node's text has), finds nothing. Allocates only
    // when more nodes match than in any search before.
    void search(const AddressTree& tree, std::string_view pattern);
    // Forgets the matches, as when the tree they were found in is replaced.
    void clear() { matches_.clear(); }

    // The matching nodes in the tree's order.
    const std::vector<NodeId>& matches() const { return matches_; }
    std::size_t count() const { return matches_.size(); }

    // Indexes into matches(), each npos when nothing matched. noNode stands before
    // the first node. The search wraps round: after the last match comes the first.
    // The first match that is `node` or comes after it.
    std::size_t atOrAfter(NodeId node) const;
    // The first match after `node`.
    std::size_t after(NodeId node) const;
    // The last match before `node`.
    std::size_t before(NodeId node) const;

private:
    std::vector<NodeId> matches_;
    FoldedPattern pattern_;
    std::vector<NodeId> editedMatches_; // texts edited in place that match
};

// Where `upperPattern` (upper-cased already) first occurs in [begin, end), letter case
// of the text aside, or null.
const char* findUpperCased(const char* begin, const char* end, std::string_view upperPattern);

} // namespace protocol
