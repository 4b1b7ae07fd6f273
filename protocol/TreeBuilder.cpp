#include "TreeBuilder.h"

#include "BreakScanner.h"
#include "StringList.h"
#include "Text.h"
#include "platform/LargePages.h"

#include <algorithm>
#include <string>
#include <utility>

namespace protocol {

TreeBuilder::TreeBuilder(AddressTree& tree, SharedText bytes, std::size_t expectedNodes, Sizing sizing)
    : t_(tree), sizing_(sizing)
{
    // Bytes that no one keeps alive are copied: the tree reads them later.
    t_.bytes_ = std::move(bytes).kept();
    // Sized at once, not initialised: the load writes each node before the arrays
    // are cut to the nodes made.
    t_.parent_.resize(std::max<std::size_t>(expectedNodes, 1));
    t_.textBegin_.resize(t_.parent_.size());
    keepRoomSmall(0);
}

namespace {

template <class Nodes>
void roomOnSmallPages(Nodes& nodes, std::size_t filled)
{
    using T = typename Nodes::value_type;
    if (nodes.capacity() * sizeof(T) >= platform::largePageBytes && nodes.capacity() > filled)
        platform::adviseSmallPages(nodes.data() + filled, (nodes.capacity() - filled) * sizeof(T));
}

} // namespace

namespace {

template <class Nodes>
void populate(Nodes& nodes, std::size_t from, std::size_t count)
{
    using T = typename Nodes::value_type;
    if (nodes.size() * sizeof(T) < platform::largePageBytes || from >= nodes.size())
        return;
    platform::populatePages(nodes.data() + from, std::min(count, nodes.size() - from) * sizeof(T));
}

} // namespace

void TreeBuilder::takePagesFor(std::size_t nodes)
{
    if (sizing_ != Sizing::Growing)
        return;
    if (made_ + nodes > t_.parent_.size())
        grow();
    populate(t_.parent_, made_, nodes);
    populate(t_.textBegin_, made_, nodes);
    populate(t_.children_, slots_, made_ + nodes - slots_);
}

void TreeBuilder::keepRoomSmall(std::size_t filled)
{
    if (sizing_ != Sizing::Growing)
        return;
    roomOnSmallPages(t_.parent_, filled);
    roomOnSmallPages(t_.textBegin_, filled);
}

void TreeBuilder::grow()
{
    // Untouched room costs no memory: the arrays' pages are taken as nodes are written.
    const std::size_t room = t_.parent_.size() * 2;
    const std::size_t filled = t_.parent_.size();
    t_.parent_.resize(room);
    t_.textBegin_.resize(room);
    keepRoomSmall(filled);
}

void TreeBuilder::layOut(std::size_t end, std::size_t numbers)
{
    if (end <= laidOut_)
        return;
    if (t_.children_.size() < t_.parent_.size()) {
        // Only the places filled are copied: a resize would write the whole array
        // and take the pages of room no node has reached.
        decltype(t_.children_) grown;
        grown.resize(t_.parent_.size());
        std::copy_n(t_.children_.begin(), slots_, grown.begin());
        t_.children_ = std::move(grown);
        if (sizing_ == Sizing::Growing)
            roomOnSmallPages(t_.children_, slots_);
    }
    // A counting sort by parent, with counters for the parents alone (numbered as
    // they come), not for every node: the load's peak is the three arrays kept. The
    // load counted each parent's children and left in parent_ the parent's number;
    // here each node takes its place and its parent back.
    for (; numbered_ < numbers; ++numbered_)
        slots_ += std::exchange(counters_[numbered_], slots_);
    NodeId* const children = t_.children_.data();
    NodeId* const parents = t_.parent_.data();
    for (std::size_t id = laidOut_; id < end; ++id) {
        const std::uint32_t number = parents[id];
        if (number == topLevel) {
            top_.push_back(static_cast<NodeId>(id));
            parents[id] = noNode;
        } else {
            children[counters_[number]++] = static_cast<NodeId>(id);
            parents[id] = parentIds_[number];
        }
    }
    laidOut_ = end;
}

void TreeBuilder::layOutClosed()
{
    layOut(lastTop_, numbersBeforeLastTop_);
}

void TreeBuilder::tooDeep(std::size_t level, const char* text, const char* end, std::optional<ETreeViewError>& error)
{
    const char* const base = t_.bytes_.data();
    tooDeepAt_ = static_cast<std::size_t>(text - base);
    tooDeepEnd_ = static_cast<std::size_t>(end - base);
    tooDeepLevel_ = level;
    // The text may be megabytes: copied once.
    std::string message = "Invalid level (" + std::to_string(level) + ") for item \"";
    message.reserve(message.size() + static_cast<std::size_t>(end - text) + 1);
    message.append(text, end).append(1, '"');
    error.emplace(std::move(message));
}

void TreeBuilder::load(std::size_t from, std::size_t length, std::optional<ETreeViewError>& error)
{
    if (stopped())
        return;
    const char* const base = t_.bytes_.data();
    const char* p = base + from;
    const char* const end = p + length;
    loadedTo_ = from + length;
    if (afterCr_ && p < end) {
        afterCr_ = false;
        if (*p == '\n')
            ++p;
    }
    BreakScanner breaks(p, end, BreakScanner::Nul::IsText);
    // The walk's state is kept in locals: the scanner's calls would otherwise have it
    // read back from memory at every line.
    std::size_t n = made_, room = t_.parent_.size();
    NodeId* parents = t_.parent_.data();
    std::uint32_t* begins = t_.textBegin_.data();
    std::size_t depth = depth_;
    while (p < end) {
        const char* const brk = breaks.next(p);
        const char* text = p;
        while (text < brk && (*text == '\t' || *text == ' '))
            ++text;
        const auto level = static_cast<std::size_t>(text - p);
        // Levels are measured in the tree: the first node is at the top however it is
        // indented, and each later one at most one level below the node before it.
        std::uint32_t parent = topLevel;
        if (depth == 0) {
            // The first node, or one at the top: every subtree before it is closed.
            lastTop_ = n;
            numbersBeforeLastTop_ = counters_.size();
        } else if (level >= depth) {
            if (level > depth) {
                tooDeep(level, text, brk, error);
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
            if (level > 0) {
                parent = path_[level - 1].number;
            } else {
                lastTop_ = n;
                numbersBeforeLastTop_ = counters_.size();
            }
        }
        if (parent != topLevel)
            ++counters_[parent];
        if (n == room) {
            // More lines than the arrays were sized for: line feeds counted, or lines
            // that end at a CR alone.
            grow();
            room = t_.parent_.size();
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
        if (*brk == '\r') {
            if (p == end)
                afterCr_ = true;
            else if (*p == '\n')
                ++p;
        }
    }
    made_ = n;
    depth_ = depth;
}

bool TreeBuilder::takeBackFrom(std::size_t textEnd, std::optional<ETreeViewError>& error)
{
    if (laidOut_ > 0 && t_.textBegin_[laidOut_ - 1] >= textEnd)
        return false;
    if (stopped() && tooDeepAt_ >= textEnd) {
        tooDeepAt_ = SIZE_MAX;
        error.reset();
    } else if (stopped() && tooDeepEnd_ > textEnd) {
        const char* const base = t_.bytes_.data();
        tooDeep(tooDeepLevel_, base + tooDeepAt_, base + textEnd, error);
    }
    const std::uint32_t* const begins = t_.textBegin_.data();
    while (made_ > 0 && begins[made_ - 1] >= textEnd) {
        --made_;
        const std::uint32_t parent = t_.parent_[made_];
        if (parent == topLevel)
            continue;
        // A parent numbered for this node, its first child, goes with it: numbers are
        // given in the order the nodes came, so it is the last one.
        if (--counters_[parent] == 0) {
            counters_.pop_back();
            parentIds_.pop_back();
        }
    }
    return true;
}

namespace {

// The room an array grew to and the tree does not fill goes back: a large page the
// last node reached is otherwise held whole, for each array.
template <class Nodes>
void giveBackRoom(Nodes& nodes)
{
    using T = typename Nodes::value_type;
    const std::size_t room = (nodes.capacity() - nodes.size()) * sizeof(T);
    if (nodes.capacity() * sizeof(T) >= platform::largePageBytes && room > 0)
        platform::discardPages(nodes.data() + nodes.size(), room);
}

} // namespace

void TreeBuilder::finish(std::size_t textsEnd)
{
    t_.textsEnd_ = textsEnd;
    layOut(made_, counters_.size());
    t_.parent_.resize(made_);
    t_.textBegin_.resize(made_);
    t_.children_.resize(made_);
    // The top level goes last, in order.
    std::copy(top_.begin(), top_.end(), t_.children_.begin() + static_cast<std::ptrdiff_t>(made_ - top_.size()));
    giveBackRoom(t_.parent_);
    giveBackRoom(t_.textBegin_);
    giveBackRoom(t_.children_);
}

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

TreeLoad loadTree(SharedText text, std::size_t from, std::size_t to)
{
    if (text.size() > UINT32_MAX)
        throw Exception("Answer too large");
    to = std::min(to, text.size());
    from = std::min(from, to);
    const TextExtent extent = measureText(text.view().substr(from, to - from));
    return loadLines(std::move(text), from, extent);
}

TreeBody rctBody(std::string_view answer)
{
    // Drop the identifier and the keyword, then the closing identifier; what is left
    // is trimmed, which drops blank lines around the tree and the first line's
    // indentation.
    LineCursor cursor(answer);
    std::string_view line;
    if (!cursor.next(line) || !cursor.next(line))
        throw EListError(0);
    const std::size_t bodyBegin = cursor.position();
    if (bodyBegin >= answer.size())
        throw EListError(-1);
    const std::size_t bodyEnd = std::max(bodyBegin, lastLineBegin(answer));
    const std::string_view body = Trim(answer.substr(bodyBegin, bodyEnd - bodyBegin));
    const auto begin = static_cast<std::size_t>(body.data() - answer.data());
    return {begin, begin + body.size()};
}

TreeLoad parseRCT(SharedText answer)
{
    const TextExtent whole = measureText(answer);
    answer = answer.substr(0, whole.length);
    if (answer.size() > UINT32_MAX)
        throw Exception("Answer too large");
    const TreeBody body = rctBody(answer);
    // The answer's LFs are the body's and a few more: enough to size the nodes by.
    return loadLines(std::move(answer), body.begin, {body.end - body.begin, whole.lineFeeds});
}

} // namespace protocol
