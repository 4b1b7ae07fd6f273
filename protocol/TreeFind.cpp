#include "TreeFind.h"

#include "FoldedSearch.h"
#include "StringList.h"

#include <algorithm>

namespace protocol {

namespace {

// The last node whose text begins at or before `pos`, found forward from `from`,
// whose text begins at or before it: a step that doubles, then a binary search, so
// finding the next match costs the logarithm of how far it is.
std::size_t nodeAt(const std::uint32_t* begins, std::size_t n, std::size_t from, std::size_t pos)
{
    std::size_t lo = from, step = 1;
    while (lo + step < n && begins[lo + step] <= pos) {
        lo += step;
        step *= 2;
    }
    const std::size_t hi = std::min(lo + step, n);
    return static_cast<std::size_t>(std::upper_bound(begins + lo + 1, begins + hi, pos) - begins) - 1;
}

} // namespace

const char* findUpperCased(const char* begin, const char* end, std::string_view upperPattern)
{
    return FoldedPattern(upperPattern).findFirst(begin, end);
}

void TreeFind::search(const AddressTree& tree, std::string_view pattern)
{
    matches_.clear();
    pattern_.assign(pattern);
    const std::string& upper = pattern_.upper();
    if (upper.empty() || tree.empty() || upper.find_first_of("\r\n") != std::string::npos)
        return;

    const char* const base = tree.bytes_.data();
    const char* const end = base + tree.textsEnd_;
    const std::uint32_t* const begins = tree.textBegin_.data();
    const std::size_t n = tree.size();
    // Only a pattern that starts with a blank can match in the indentation before a
    // node's text; every other match lies within one node's text, since no pattern
    // here spans a line break.
    const bool startsBlank = upper.front() == ' ' || upper.front() == '\t';
    const bool anyEdited = !tree.edited_.empty();

    std::size_t node = 0;
    const char* p = base + begins[0];
    while (const char* hit = pattern_.findFirst(p, end)) {
        node = nodeAt(begins, n, node, static_cast<std::size_t>(hit - base));
        const bool inText = !startsBlank || findLineBreak(base + begins[node], hit) == hit;
        // An edited node's bytes here are the text it had: it is looked at below.
        if (inText && !(anyEdited && tree.edited_.count(static_cast<NodeId>(node))))
            matches_.push_back(static_cast<NodeId>(node));
        // One match a node is enough: go on at the next node's text.
        if (++node >= n)
            break;
        p = base + begins[node];
    }

    if (anyEdited) {
        editedMatches_.clear();
        for (const auto& [id, text] : tree.edited_) {
            if (pattern_.findFirst(text.data(), text.data() + text.size()))
                editedMatches_.push_back(id);
        }
        std::sort(editedMatches_.begin(), editedMatches_.end());
        for (NodeId id : editedMatches_)
            matches_.insert(std::lower_bound(matches_.begin(), matches_.end(), id), id);
    }
}

std::size_t TreeFind::atOrAfter(NodeId node) const
{
    if (matches_.empty())
        return npos;
    if (node == noNode)
        return 0;
    const auto it = std::lower_bound(matches_.begin(), matches_.end(), node);
    return it == matches_.end() ? 0 : static_cast<std::size_t>(it - matches_.begin());
}

std::size_t TreeFind::after(NodeId node) const
{
    if (matches_.empty())
        return npos;
    if (node == noNode)
        return 0;
    const auto it = std::upper_bound(matches_.begin(), matches_.end(), node);
    return it == matches_.end() ? 0 : static_cast<std::size_t>(it - matches_.begin());
}

std::size_t TreeFind::before(NodeId node) const
{
    if (matches_.empty())
        return npos;
    const auto it = node == noNode ? matches_.end() : std::lower_bound(matches_.begin(), matches_.end(), node);
    return it == matches_.begin() ? matches_.size() - 1 : static_cast<std::size_t>(it - matches_.begin()) - 1;
}

} // namespace protocol
