#include "TreeStream.h"

#include "StringList.h"
#include "platform/LargePages.h"

#include <algorithm>

#include <utility>

namespace protocol {

namespace {

// The first byte of the tree: after the identifier and keyword lines, past what a
// trim drops. None while it has not come.
std::optional<std::size_t> treeStart(std::string_view lines)
{
    LineCursor cursor(lines);
    std::string_view line;
    if (!cursor.next(line) || !cursor.next(line))
        return std::nullopt;
    for (std::size_t i = cursor.position(); i < lines.size(); ++i)
        if (static_cast<unsigned char>(lines[i]) > 32)
            return i;
    return std::nullopt;
}

} // namespace

bool TreeStream::feed(const SharedText& linesSoFar)
{
    if (linesSoFar.empty() || linesSoFar.size() > UINT32_MAX)
        return linesSoFar.empty();
    if (begin_ == nullptr)
        begin_ = linesSoFar.data();
    if (linesSoFar.data() != begin_ || linesSoFar.size() < fed_)
        return false;
    fed_ = linesSoFar.size();
    if (!bodyBegin_) {
        bodyBegin_ = treeStart(linesSoFar);
        if (!bodyBegin_)
            return true;
        // Sized for a large page at least, so that the arrays are mappings of their
        // own from the start: outgrown, they go back to the system whole, where room
        // the allocator kept would stay with the process.
        const std::size_t expected = std::max(platform::largePageBytes / sizeof(NodeId), linesSoFar.size() / 16);
        builder_.emplace(load_.tree, linesSoFar, expected, TreeBuilder::Sizing::Growing);
    } else {
        builder_->rebase(linesSoFar);
    }
    const std::size_t from = std::max(*bodyBegin_, builder_->loadedTo());
    const std::size_t before = builder_->made();
    builder_->load(from, fed_ - from, load_.error);
    builder_->layOutClosed();
    // The next read is likely as long as this one: its nodes' pages are taken now.
    builder_->takePagesFor(builder_->made() - before);
    return true;
}

bool TreeStream::follows(const SharedText& answer) const
{
    return begin_ != nullptr && answer.data() == begin_;
}

TreeLoad TreeStream::finish(SharedText answer)
{
    if (answer.size() > UINT32_MAX)
        throw Exception("Answer too large");
    const TreeBody body = rctBody(answer);
    // A tree whose first line came only with the last read, or an answer that ended
    // before its tree began: walked whole.
    if (!builder_ || *bodyBegin_ != body.begin)
        return parseRCT(std::move(answer));
    // A copy of the owner: the answer itself is still walked whole should the stream
    // prove to have placed lines past it.
    builder_->rebase(answer);
    if (builder_->loadedTo() < body.end) {
        const std::size_t from = std::max(body.begin, builder_->loadedTo());
        builder_->load(from, body.end - from, load_.error);
    }
    // Lines fed past the tree's end that were laid out already (the answer ended at
    // an earlier closing line, before whole subtrees fed): walked whole instead.
    if (!builder_->takeBackFrom(body.end, load_.error)) {
        builder_.reset();
        return parseRCT(std::move(answer));
    }
    builder_->finish(body.end);
    builder_.reset();
    return std::move(load_);
}

} // namespace protocol
