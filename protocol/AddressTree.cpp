#include "AddressTree.h"

#include "BreakScanner.h"
#include "StringList.h"
#include "Text.h"

#include <algorithm>
#include <utility>

namespace protocol {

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
    const auto rest = static_cast<std::size_t>(bytes_.data() + textsEnd_ - begin);
    const char* end = findLineBreak(begin, begin + std::min(rest, atMost));
    return std::string_view(begin, static_cast<std::size_t>(end - begin));
}

void AddressTree::setText(NodeId node, std::string text)
{
    edited_[node] = std::move(text);
}

// Builds an AddressTree in one walk over its lines, then lays out the children of
// every node contiguously so that a view finds the n-th child of any node at once.
class TreeBuilder {
public:
    TreeBuilder(AddressTree& tree, SharedText bytes, std::size_t expectedNodes) : t_(tree)
    {
        // Bytes that no one keeps alive are copied: the tree reads them later.
        t_.bytes_ = std::move(bytes).kept();
        // Sized at once, not initialised: the load writes each node before the arrays
        // are cut to the nodes made.
        t_.parent_.resize(std::max<std::size_t>(expectedNodes, 1));
        t_.textBegin_.resize(t_.parent_.size());
    }

    // Makes a node of each line of bytes[from, from + length), which holds no NUL,
    // by the line list's rules; stops at a line too deep, with the error set.
    void load(std::size_t from, std::size_t length, std::optional<ETreeViewError>& error)
    {
        const char* const base = t_.bytes_.data();
        const char* p = base + from;
        const char* const end = p + length;
        BreakScanner breaks(p, end, BreakScanner::Nul::IsText);
        // The walk's state is kept in locals: the scanner's calls would otherwise
        // have it read back from memory at every line.
        std::size_t n = 0, room = t_.parent_.size();
        NodeId* parents = t_.parent_.data();
        std::uint32_t* begins = t_.textBegin_.data();
        std::size_t depth = 0;
        while (p < end) {
            const char* const brk = breaks.next(p);
            const char* text = p;
            while (text < brk && (*text == '\t' || *text == ' '))
                ++text;
            const auto level = static_cast<std::size_t>(text - p);
            // Levels are measured in the tree: the first node is at the top however
            // it is indented, and each later one at most one level below the node
            // before it.
            std::uint32_t parent = topLevel;
            if (depth == 0) {
                // The first node, or one at the top.
            } else if (level >= depth) {
                if (level > depth) {
                    tooDeep(level, std::string_view(text, static_cast<std::size_t>(brk - text)), error);
                    break;
                }
                // The first child of the node before it.
                Level& last = path_[depth - 1];
                last.number = static_cast<std::uint32_t>(counters_.size());
                counters_.push_back(0);
                parentIds_.push_back(last.node);
                parent = last.number;
            } else {
                // The node last made at this level is the new node's previous sibling.
                depth = level;
                if (level > 0)
                    parent = path_[level - 1].number;
            }
            if (parent != topLevel)
                ++counters_[parent];
            if (n == room) {
                // More lines than line feeds (lines that end at a CR alone).
                room *= 2;
                t_.parent_.resize(room);
                t_.textBegin_.resize(room);
                parents = t_.parent_.data();
                begins = t_.textBegin_.data();
            }
            parents[n] = parent;
            begins[n] = static_cast<std::uint32_t>(text - base);
            if (depth == path_.size())
                path_.push_back({static_cast<NodeId>(n), unnumbered});
            else
                path_[depth] = {static_cast<NodeId>(n), unnumbered};
            ++depth;
            ++n;
            if (brk == end)
                break;
            p = brk + 1;
            if (*brk == '\r' && p < end && *p == '\n')
                ++p;
        }
        t_.parent_.resize(n);
        t_.textBegin_.resize(n);
    }

    void finish(std::size_t textsEnd)
    {
        t_.textsEnd_ = textsEnd;
        const std::size_t n = t_.parent_.size();
        // A counting sort by parent, with counters for the parents alone (numbered as
        // they come), not for every node: the load's peak is the three arrays kept.
        // The load counted each parent's children and left in parent_ the parent's
        // number; here each node takes its place and its parent back.
        std::uint32_t sum = 0;
        for (std::uint32_t& c : counters_)
            sum += std::exchange(c, sum);
        std::uint32_t topCursor = sum;
        t_.children_.resize(n);
        NodeId* const children = t_.children_.data();
        NodeId* const parents = t_.parent_.data();
        for (std::size_t id = 0; id < n; ++id) {
            const std::uint32_t number = parents[id];
            if (number == topLevel) {
                children[topCursor++] = static_cast<NodeId>(id);
                parents[id] = noNode;
            } else {
                children[counters_[number]++] = static_cast<NodeId>(id);
                parents[id] = parentIds_[number];
            }
        }
    }

private:
    static constexpr std::uint32_t topLevel = UINT32_MAX;
    static constexpr std::uint32_t unnumbered = UINT32_MAX;

    // A node on the path from the top to the last node made, with its number as a
    // parent once its first child has come.
    struct Level {
        NodeId node;
        std::uint32_t number;
    };

    static void tooDeep(std::size_t level, std::string_view text, std::optional<ETreeViewError>& error)
    {
        // The text may be megabytes: copied once.
        std::string message = "Invalid level (" + std::to_string(level) + ") for item \"";
        message.reserve(message.size() + text.size() + 1);
        message.append(text).append(1, '"');
        error.emplace(std::move(message));
    }

    AddressTree& t_;
    std::vector<Level> path_;             // by level: the last node made and its ancestors
    std::vector<std::uint32_t> counters_; // children of each parent, by the parents' numbers
    std::vector<NodeId> parentIds_;       // each parent's node, by its number
};

namespace {

// Loads the lines of text[from, from + extent.length), which holds no NUL;
// extent.lineFeeds (or more) sizes the node arrays, so they are allocated once.
TreeLoad loadLines(SharedText text, std::size_t from, TextExtent extent)
{
    TreeLoad load;
    TreeBuilder builder(load.tree, std::move(text), extent.lineFeeds + 1);
    builder.load(from, extent.length, load.error);
    builder.finish(from + extent.length);
    return load;
}

} // namespace

TreeLoad loadTree(SharedText text, std::size_t from, std::size_t to)
{
    if (text.size() > UINT32_MAX)
        throw Exception("Answer too large");
    to = std::min(to, text.size());
    from = std::min(from, to);
    const TextExtent extent = measureText(text.view().substr(from, to - from));
    return loadLines(std::move(text), from, extent);
}

namespace {

// Where the last line of text starts, found from the end: the final line break is
// skipped, then the line runs back to the break before it.
std::size_t lastLineBegin(std::string_view text)
{
    std::size_t end = text.size();
    if (end > 0 && text[end - 1] == '\n')
        --end;
    if (end > 0 && text[end - 1] == '\r' && (end == text.size() || text[end] == '\n'))
        --end; // a CR alone, or the CR of the final CR LF
    const char* lastBreak = findLastLineBreak(text.data(), text.data() + end);
    return lastBreak ? static_cast<std::size_t>(lastBreak - text.data()) + 1 : 0;
}

} // namespace

TreeLoad parseRCT(SharedText answer)
{
    // Drop the identifier and the keyword, then the closing identifier; what is left
    // is trimmed, which drops blank lines around the tree and the first line's indentation.
    const TextExtent whole = measureText(answer);
    answer = answer.substr(0, whole.length);
    if (answer.size() > UINT32_MAX)
        throw Exception("Answer too large");
    LineCursor cursor(answer);
    std::string_view line;
    if (!cursor.next(line) || !cursor.next(line))
        throw EListError(0);
    const std::size_t bodyBegin = cursor.position();
    if (bodyBegin >= answer.size())
        throw EListError(-1);
    const std::size_t bodyEnd = std::max(bodyBegin, lastLineBegin(answer));
    const std::string_view body = Trim(answer.view().substr(bodyBegin, bodyEnd - bodyBegin));
    const auto begin = static_cast<std::size_t>(body.data() - answer.data());
    // The answer's LFs are the body's and a few more: enough to size the nodes by.
    return loadLines(std::move(answer), begin, {body.size(), whole.lineFeeds});
}

} // namespace protocol
