#include "AddressTree.h"

#include "StringList.h"
#include "Text.h"

#include <algorithm>

namespace protocol {

std::size_t AddressTree::childCount(NodeId parent) const
{
    if (childStart_.empty())
        return 0;
    const std::size_t p = parent == noNode ? size() : parent;
    return childStart_[p + 1] - childStart_[p];
}

NodeId AddressTree::child(NodeId parent, std::size_t row) const
{
    const std::size_t p = parent == noNode ? size() : parent;
    return children_[childStart_[p] + row];
}

std::string_view AddressTree::text(NodeId node) const
{
    if (!edited_.empty()) {
        if (auto it = edited_.find(node); it != edited_.end())
            return it->second;
    }
    const char* begin = bytes_.data() + textBegin_[node];
    const char* end = findLineBreak(begin, bytes_.data() + textsEnd_);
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
    TreeBuilder(AddressTree& tree, std::string bytes, std::size_t expectedNodes) : t_(tree)
    {
        t_.bytes_ = std::move(bytes);
        t_.parent_.reserve(expectedNodes);
        t_.textBegin_.reserve(expectedNodes);
        t_.row_.reserve(expectedNodes);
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
        std::uint32_t row = 0;
        if (path_.empty()) {
            level = 0; // the first node is at the top however it is indented
        } else if (level == path_.size()) {
            parent = path_.back();
        } else if (level < path_.size()) {
            // The node last made at this level is the new node's previous sibling.
            const NodeId sibling = path_[level];
            parent = t_.parent_[sibling];
            row = t_.row_[sibling] + 1;
            path_.resize(level);
        } else {
            // The text may be megabytes: copied once.
            std::string message = "Invalid level (" + std::to_string(level) + ") for item \"";
            message.reserve(message.size() + text.size() + 1);
            message.append(text).append(1, '"');
            error.emplace(message);
            return false;
        }
        const auto id = static_cast<NodeId>(t_.parent_.size());
        t_.parent_.push_back(parent);
        t_.row_.push_back(row);
        t_.textBegin_.push_back(static_cast<std::uint32_t>(offset + indent));
        path_.push_back(id);
        return true;
    }

    // Moving a std::string may move its bytes (short strings): lines are read from the owned copy.
    const char* bytes() const { return t_.bytes_.data(); }

    void finish(std::size_t textsEnd)
    {
        t_.textsEnd_ = textsEnd;
        const std::size_t n = t_.parent_.size();
        const std::size_t top = n; // the top level counts as one more parent
        t_.childStart_.assign(n + 2, 0);
        for (NodeId p : t_.parent_)
            ++t_.childStart_[(p == noNode ? top : p) + 1];
        for (std::size_t i = 1; i < t_.childStart_.size(); ++i)
            t_.childStart_[i] += t_.childStart_[i - 1];

        t_.children_.resize(n);
        for (std::size_t id = 0; id < n; ++id) {
            const NodeId p = t_.parent_[id];
            t_.children_[t_.childStart_[p == noNode ? top : p] + t_.row_[id]] = static_cast<NodeId>(id);
        }
    }

private:
    AddressTree& t_;
    std::vector<NodeId> path_; // the current node and its ancestors, by level
};

TreeLoad loadTree(std::string text, std::size_t from, std::size_t to)
{
    if (text.size() > UINT32_MAX)
        throw Exception("Answer too large");
    to = std::min(to, text.size());
    from = std::min(from, to);
    const std::string_view body = cutAtNul(std::string_view(text).substr(from, to - from));

    // Lines are counted ahead so the node arrays are allocated once.
    const std::size_t breaks = countByte(body, '\n');

    TreeLoad load;
    const std::size_t bodySize = body.size();
    TreeBuilder builder(load.tree, std::move(text), breaks + 1);
    const char* base = builder.bytes();
    LineCursor cursor(std::string_view(base + from, bodySize));
    std::string_view line;
    while (cursor.next(line)) {
        if (!builder.addLine(line, static_cast<std::size_t>(line.data() - base), load.error))
            break;
    }
    builder.finish(from + bodySize);
    return load;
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

TreeLoad parseRCT(std::string answer)
{
    // Drop the identifier and the keyword, then the closing identifier; what is left
    // is trimmed, which drops blank lines around the tree and the first line's indentation.
    answer.resize(cutAtNul(answer).size());
    LineCursor cursor(answer);
    std::string_view line;
    if (!cursor.next(line) || !cursor.next(line))
        throw EListError(0);
    const std::size_t bodyBegin = cursor.position();
    if (bodyBegin >= answer.size())
        throw EListError(-1);
    const std::size_t bodyEnd = std::max(bodyBegin, lastLineBegin(answer));
    const std::string_view body = Trim(std::string_view(answer).substr(bodyBegin, bodyEnd - bodyBegin));
    const auto begin = static_cast<std::size_t>(body.data() - answer.data());
    return loadTree(std::move(answer), begin, begin + body.size());
}

} // namespace protocol
