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

// Builds an AddressTree line by line, then lays out the children of every node
// contiguously so that a view finds the n-th child of any node at once.
class TreeBuilder {
public:
    TreeBuilder(AddressTree& tree, SharedText bytes, std::size_t expectedNodes) : t_(tree)
    {
        t_.bytes_ = std::move(bytes).kept();
        t_.parent_.reserve(expectedNodes);
        t_.textBegin_.reserve(expectedNodes);
    }

    // False, with the error set, for a line too deep.
    bool addLine(std::string_view line, std::size_t offset, std::optional<ETreeViewError>& error)
    {
        std::size_t indent = 0;
        while (indent < line.size() && (line[indent] == '\t' || line[indent] == ' '))
            ++indent;
        const std::string_view text = line.substr(indent);
        std::size_t level = indent;

        NodeId parent = noNode;
        if (path_.empty()) {
            // The first node is at the top however it is indented.
        } else if (level == path_.size()) {
            parent = path_.back();
        } else if (level < path_.size()) {
            // The node last made at this level is the new node's previous sibling.
            const NodeId sibling = path_[level];
            parent = t_.parent_[sibling];
            path_.resize(level);
        } else {
            // The text may be megabytes: copied once.
            std::string message = "Invalid level (" + std::to_string(level) + ") for item \"";
            message.reserve(message.size() + text.size() + 1);
            message.append(text).append(1, '"');
            error.emplace(std::move(message));
            return false;
        }
        const auto id = static_cast<NodeId>(t_.parent_.size());
        t_.parent_.push_back(parent);
        t_.textBegin_.push_back(static_cast<std::uint32_t>(offset + indent));
        path_.push_back(id);
        return true;
    }

    // Lines are read from the bytes the tree keeps, which may be a copy of those given.
    const char* bytes() const { return t_.bytes_.data(); }

    void finish(std::size_t textsEnd)
    {
        t_.textsEnd_ = textsEnd;
        const std::size_t n = t_.parent_.size();
        // A counting sort by parent with counters for the parents alone (numbered as
        // they come), not for every node: the load's peak is the three arrays kept.
        std::vector<std::uint32_t> cursor; // per parent, in the order of the parents
        std::uint32_t topCount = 0;
        forEachNode(
            [&](std::uint32_t parent) {
                if (parent == topLevel)
                    ++topCount;
                else
                    ++cursor[parent];
            },
            cursor);
        std::uint32_t sum = 0;
        for (std::uint32_t& c : cursor)
            sum += std::exchange(c, sum);
        std::uint32_t topCursor = sum;
        t_.children_.resize(n);
        NodeId id = 0;
        forEachNode(
            [&](std::uint32_t parent) { t_.children_[parent == topLevel ? topCursor++ : cursor[parent]++] = id++; },
            cursor);
    }

private:
    static constexpr std::uint32_t topLevel = UINT32_MAX;

    // Calls visit with the number of each node's parent (topLevel for none), in the
    // nodes' order; parents are numbered as they come, a counter appended for each
    // the first time the walk meets one.
    template <class Visit>
    void forEachNode(Visit visit, std::vector<std::uint32_t>& counters)
    {
        const std::size_t n = t_.parent_.size();
        std::vector<std::pair<NodeId, std::uint32_t>> ancestors; // with their numbers
        std::uint32_t parents = 0;
        for (std::size_t id = 0; id < n; ++id) {
            const NodeId parent = t_.parent_[id];
            while (!ancestors.empty() && ancestors.back().first != parent)
                ancestors.pop_back();
            visit(ancestors.empty() ? topLevel : ancestors.back().second);
            if (id + 1 < n && t_.parent_[id + 1] == id) {
                ancestors.emplace_back(static_cast<NodeId>(id), parents++);
                if (counters.size() < parents)
                    counters.push_back(0);
            }
        }
    }

    AddressTree& t_;
    std::vector<NodeId> path_; // the current node and its ancestors, by level
};

namespace {

// Loads the lines of text[from, from + extent.length), which holds no NUL;
// extent.lineFeeds (or more) sizes the node arrays, so they are allocated once.
TreeLoad loadLines(SharedText text, std::size_t from, TextExtent extent)
{
    TreeLoad load;
    TreeBuilder builder(load.tree, std::move(text), extent.lineFeeds + 1);
    const char* base = builder.bytes();
    LineCursor cursor(std::string_view(base + from, extent.length));
    std::string_view line;
    while (cursor.next(line)) {
        if (!builder.addLine(line, static_cast<std::size_t>(line.data() - base), load.error))
            break;
    }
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
