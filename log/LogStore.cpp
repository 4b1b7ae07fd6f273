#include "LogStore.h"

#include "platform/Heap.h"
#include "platform/LargePages.h"
#include "protocol/BreakScanner.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Storage comes in blocks so that growing the log never copies what it holds (a
// doubling buffer would briefly need three times the log's size), and so that the
// oldest text goes back a block at a time. A block is the size of a large page: past
// its first megabytes the log takes a page fault every 2 MiB, not every 4 KiB.
constexpr qsizetype kBlockBytes = qsizetype(platform::largePageBytes);

} // namespace

void LogStore::Block::Free::operator()(char* p) const
{
    if (mapped > 0)
        platform::unmapLarge(p, mapped);
    else
        delete[] p;
}

LogStore::LogStore(qsizetype bound) : bound_(std::max<qsizetype>(bound, 1)), ownBlockBytes_(kBlockBytes) {}

LogStore::~LogStore() = default;

void LogStore::append(std::string_view text)
{
    const char* p = text.data();
    const char* const end = p + text.size();
    protocol::BreakScanner breaks(text, protocol::BreakScanner::Nul::IsText);
    while (p < end) {
        p = appendShortLines(p, end, breaks);
        if (p >= end)
            break;
        const char* e = breaks.next(p);
        appendLine(p, e - p, end - p);
        p = afterBreak(e, end);
    }
}

const char* LogStore::appendShortLines(const char* p, const char* end, protocol::BreakScanner& breaks)
{
    if (blocks_.empty() || blocks_.back().piece())
        return p;
    // The state is kept in locals and written back when the run ends or the index
    // grows: the bytes are written through char pointers, which may alias every
    // member, so members used in the loop would be read again after each line.
    Block& block = blocks_.back();
    char* const base = block.data.get() + block.used;
    char* const blockEnd = block.data.get() + block.capacity;
    // Past this no line goes in without a new block or a drop.
    char* const fits = base + std::min(block.capacity - block.used, bound_ - size_);
    const qsizetype baseStart = droppedBytes_ + size_;
    qsizetype inGroup = (droppedLines_ + lineCount_ - groupsFirstLine_) % kGroupLines;
    char* out = base;
    qsizetype lines = 0;
    std::uint8_t* lengths = inGroup > 0 ? groups_.back().lengths.data() : nullptr;
    const qsizetype used = block.used;
    const qsizetype size = size_;
    auto commit = [&] {
        block.used = used + (out - base);
        size_ = size + (out - base);
        lineCount_ += lines;
        lines = 0;
    };
    while (p < end) {
        const char* e = breaks.next(p);
        const qsizetype length = e - p;
        if (length >= kLongLine || length + 1 > fits - out)
            break;
        if (inGroup == 0) {
            commit();
            groups_.push_back({baseStart + (out - base), {}});
            lengths = groups_.back().lengths.data();
        }
        lengths[inGroup] = std::uint8_t(length);
        inGroup = inGroup + 1 == kGroupLines ? 0 : inGroup + 1;
        // As in appendLine: one fixed copy for a short line.
        if (length <= kShortCopy && end - p >= kShortCopy && blockEnd - out >= kShortCopy)
            std::memcpy(out, p, std::size_t(kShortCopy));
        else
            std::memcpy(out, p, std::size_t(length));
        out[length] = '\n';
        out += length + 1;
        ++lines;
        p = afterBreak(e, end);
    }
    commit();
    return p;
}

void LogStore::appendLine(const char* text, qsizetype length, qsizetype readable)
{
    if (length + 1 > bound_) {
        text += length - (bound_ - 1);
        readable -= length - (bound_ - 1);
        length = bound_ - 1;
    }
    const qsizetype need = length + 1;
    if (size_ + need > bound_)
        dropFront(need);
    if (blocks_.empty() || blocks_.back().piece() || blocks_.back().capacity - blocks_.back().used < need)
        newBlock(need);
    Block& block = blocks_.back();
    const qsizetype line = droppedLines_ + lineCount_;
    const qsizetype inGroup = (line - groupsFirstLine_) % kGroupLines;
    if (inGroup == 0)
        groups_.push_back({droppedBytes_ + size_, {}});
    groups_.back().lengths[std::size_t(inGroup)] = std::uint8_t(std::min<qsizetype>(length, kLongLine));
    if (length >= kLongLine)
        longLines_.push_back({line, length});
    ++lineCount_;
    char* out = block.data.get() + block.used;
    // Most lines are short: one fixed copy of 32 bytes, which the compiler makes two
    // vector moves, costs less than a call for the exact length; what it writes past
    // the line's break lies beyond `used` and is written over by the next line.
    if (length <= kShortCopy && readable >= kShortCopy && block.capacity - block.used >= kShortCopy)
        std::memcpy(out, text, std::size_t(kShortCopy));
    else
        std::memcpy(out, text, std::size_t(length));
    out[length] = '\n';
    block.used += need;
    size_ += need;
}

void LogStore::newBlock(qsizetype need)
{
    Block block;
    block.capacity = std::max(std::min(ownBlockBytes_, bound_), need);
    ownBlockBytes_ = std::min(2 * ownBlockBytes_, kBlockBytes);
    const auto bytes = std::size_t(block.capacity);
    // A block made for one line longer than a block is filled at once: no large
    // page of it is taken for nothing, however small the log.
    if ((size_ >= qsizetype(platform::largePagesFrom) && block.capacity >= kBlockBytes) || need > kBlockBytes)
        block.data = {static_cast<char*>(platform::mapLarge(bytes)), Block::Free{bytes}};
    else {
        platform::mayAllocate(bytes);
        block.data = {new char[bytes], Block::Free{0}};
    }
    block.firstLine = droppedLines_ + lineCount();
    block.start = droppedBytes_ + size_;
    blocks_.push_back(std::move(block));
}

void LogStore::dropFront(qsizetype neededBytes)
{
    qsizetype lines = 0;
    qsizetype bytes = 0;
    while (lines < lineCount() && size_ - bytes + neededBytes > bound_) {
        bytes += lineLength(lines) + 1;
        ++lines;
    }
    if (lines == 0)
        return;
    if (beforeDrop_)
        beforeDrop_(bytes);
    droppedLines_ += lines;
    lineCount_ -= lines;
    while (!groups_.empty() && groupsFirstLine_ + kGroupLines <= droppedLines_) {
        groups_.pop_front();
        groupsFirstLine_ += kGroupLines;
    }
    while (!longLines_.empty() && longLines_.front().line < groupsFirstLine_)
        longLines_.pop_front();
    droppedBytes_ += bytes;
    size_ -= bytes;
    // A block goes once none of its lines is left.
    while (!blocks_.empty()) {
        const bool emptied = blocks_.size() > 1 ? blocks_[1].firstLine <= droppedLines_ : lineCount() == 0;
        if (!emptied)
            break;
        blocks_.pop_front();
    }
}

void LogStore::clear()
{
    std::deque<Block>().swap(blocks_);
    std::deque<LineGroup>().swap(groups_);
    std::deque<LongLine>().swap(longLines_);
    groupsFirstLine_ = 0;
    lineCount_ = 0;
    size_ = 0;
    droppedLines_ = 0;
    droppedBytes_ = 0;
    ownBlockBytes_ = kBlockBytes;
    // Freed blocks stay with the allocator, which keeps large freed chunks for
    // reuse once it has seen a few; a cleared log is meant to give its memory back.
    platform::trimHeap();
}

void LogStore::setBound(qsizetype bytes)
{
    bound_ = std::max<qsizetype>(bytes, 1);
    if (size_ > bound_)
        dropFront(0);
}

std::size_t LogStore::blockOfPosition(qsizetype absolutePosition) const
{
    auto it = std::upper_bound(blocks_.begin(), blocks_.end(), absolutePosition,
                               [](qsizetype v, const Block& b) { return v < b.start; });
    return std::size_t(it - blocks_.begin()) - 1;
}

qsizetype LogStore::lengthOf(qsizetype line) const
{
    const qsizetype k = line - groupsFirstLine_;
    const std::uint8_t length = groups_[std::size_t(k / kGroupLines)].lengths[std::size_t(k % kGroupLines)];
    if (length != kLongLine)
        return length;
    const auto it = std::lower_bound(longLines_.begin(), longLines_.end(), line,
                                     [](const LongLine& l, qsizetype v) { return l.line < v; });
    return it->length;
}

qsizetype LogStore::startOf(qsizetype line) const
{
    const qsizetype k = line - groupsFirstLine_;
    const qsizetype groupFirst = line - k % kGroupLines;
    qsizetype start = groups_[std::size_t(k / kGroupLines)].start;
    for (qsizetype j = groupFirst; j < line; ++j)
        start += lengthOf(j) + 1;
    return start;
}

std::string_view LogStore::lineAtStart(qsizetype line, qsizetype start) const
{
    const Block& block = blocks_[blockOfPosition(start)];
    return {lineBytes(block, line, start), std::size_t(lengthOf(line))};
}

std::string_view LogStore::line(qsizetype i) const
{
    const qsizetype absolute = droppedLines_ + i;
    return lineAtStart(absolute, startOf(absolute));
}

qsizetype LogStore::lineStart(qsizetype i) const
{
    return startOf(droppedLines_ + i) - droppedBytes_;
}

qsizetype LogStore::lineAt(qsizetype position) const
{
    const qsizetype absolute = droppedBytes_ + position;
    const auto group = std::upper_bound(groups_.begin(), groups_.end(), absolute,
                                        [](qsizetype v, const LineGroup& g) { return v < g.start; }) -
                       1;
    qsizetype line = groupsFirstLine_ + qsizetype(group - groups_.begin()) * kGroupLines;
    const qsizetype last = droppedLines_ + lineCount_ - 1;
    // The line whose text and break hold the position; the last line's end is its own.
    for (qsizetype start = group->start; line < last; ++line) {
        start += lengthOf(line) + 1;
        if (absolute < start)
            break;
    }
    return line - droppedLines_;
}
