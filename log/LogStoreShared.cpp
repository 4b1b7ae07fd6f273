// The log's pieces: lines appended from shared bytes that the log points into, with
// their own line breaks, and how a line's bytes are found in them again.
#include "LogStore.h"

#include "protocol/BreakScanner.h"

#include <algorithm>
#include <bit>

namespace {

// A share shorter than this is copied: a piece costs more than its bytes.
constexpr std::size_t kShareFrom = 4096;
// The first block of our own after a piece.
constexpr qsizetype kSmallBlock = 4096;

} // namespace

void LogStore::appendShared(const protocol::SharedText& text)
{
    if (!text.owned() || text.size() < kShareFrom) {
        append(text.view());
        return;
    }
    appendPieces(text);
}

LogStore::Block& LogStore::newPiece(const protocol::SharedText& text, const char* p)
{
    Block piece;
    piece.owner = text.owner();
    piece.shared = p;
    piece.firstLine = droppedLines_ + lineCount_;
    piece.start = droppedBytes_ + size_;
    blocks_.push_back(std::move(piece));
    // What comes between pieces is a line or two: it takes a small block.
    ownBlockBytes_ = kSmallBlock;
    return blocks_.back();
}

void LogStore::appendPieces(const protocol::SharedText& text)
{
    const char* p = text.data();
    const char* const end = p + text.size();
    protocol::BreakScanner breaks(text.view(), protocol::BreakScanner::Nul::IsText);
    Block* piece = nullptr;
    while (p < end) {
        if (piece == nullptr)
            piece = &newPiece(text, p);
        // The lines that fit without a drop, in one loop whose state is kept in
        // locals and written back when the run ends (see appendShortLines).
        const qsizetype room = bound_ - size_;
        const qsizetype firstLine = droppedLines_ + lineCount_;
        const qsizetype firstStart = droppedBytes_ + size_;
        qsizetype inGroup = (firstLine - groupsFirstLine_) % kGroupLines;
        std::uint8_t* lengths = inGroup > 0 ? groups_.back().lengths.data() : nullptr;
        auto k = std::size_t(firstLine - piece->firstLine);
        std::uint64_t* pairs = k % 64 != 0 ? &piece->pairs.back() : nullptr;
        qsizetype added = 0, lines = 0;
        while (p < end) {
            const char* const e = breaks.next(p);
            const qsizetype length = e - p;
            if (length + 1 > room - added)
                break;
            if (inGroup == 0) {
                groups_.push_back({firstStart + added, {}});
                lengths = groups_.back().lengths.data();
            }
            lengths[inGroup] = std::uint8_t(std::min<qsizetype>(length, kLongLine));
            if (length >= kLongLine)
                longLines_.push_back({firstLine + lines, length});
            inGroup = inGroup + 1 == kGroupLines ? 0 : inGroup + 1;
            if (k % 64 == 0) {
                piece->pairsBefore.push_back(
                    piece->pairs.empty() ? 0 : piece->pairsBefore.back() + std::popcount(piece->pairs.back()));
                pairs = &piece->pairs.emplace_back(0);
            }
            const char* const next = afterBreak(e, end);
            *pairs |= std::uint64_t(next - e == 2) << (k % 64);
            ++k;
            added += length + 1;
            ++lines;
            p = next;
        }
        lineCount_ += lines;
        size_ += added;
        piece->used += added;
        if (p >= end)
            break;
        // The next line does not fit: longer than the bound, or the oldest lines go.
        const char* const e = breaks.next(p);
        const qsizetype length = e - p;
        if (length + 1 > bound_) {
            // Only its last bytes are kept: a copy, and the next line starts a piece.
            appendLine(p, length, end - p);
            piece = nullptr;
            p = afterBreak(e, end);
            continue;
        }
        dropFront(length + 1);
        // The piece may have gone with the lines dropped.
        if (blocks_.empty() || &blocks_.back() != piece)
            piece = nullptr;
    }
}

const char* LogStore::lineBytes(const Block& b, qsizetype line, qsizetype start) const
{
    if (!b.piece())
        return b.data.get() + (start - b.start);
    const auto k = std::size_t(line - b.firstLine);
    const std::uint64_t before = b.pairs[k / 64] & ((std::uint64_t(1) << (k % 64)) - 1);
    return b.shared + (start - b.start) + b.pairsBefore[k / 64] + std::popcount(before);
}

char LogStore::byteAt(qsizetype absolute) const
{
    const Block& block = blocks_[blockOfPosition(absolute)];
    if (!block.piece())
        return block.data[std::size_t(absolute - block.start)];
    const qsizetype line = droppedLines_ + lineAt(absolute - droppedBytes_);
    const qsizetype start = startOf(line);
    if (absolute - start >= lengthOf(line))
        return '\n';
    return lineBytes(block, line, start)[absolute - start];
}

void LogStore::plainOf(const Block& b, qsizetype from, qsizetype to, std::string& out) const
{
    if (!b.piece()) {
        out.append(b.data.get() + (from - b.start), std::size_t(to - from));
        return;
    }
    qsizetype line = droppedLines_ + lineAt(from - droppedBytes_);
    qsizetype start = startOf(line);
    while (start < to) {
        const qsizetype length = lengthOf(line);
        const qsizetype lo = std::max(from, start) - start;
        const qsizetype hi = std::min(to - start, length);
        if (hi > lo)
            out.append(lineBytes(b, line, start) + lo, std::size_t(hi - lo));
        if (start + length >= from && start + length < to)
            out.push_back('\n');
        start += length + 1;
        ++line;
    }
}

const char* LogStore::rawOf(const Block& b, qsizetype absolute) const
{
    const qsizetype end = b.start + b.used;
    // The piece's end: past its last line, whose break it may not hold.
    const qsizetype at = absolute < end ? absolute : end - 1;
    const qsizetype line = droppedLines_ + lineAt(at - droppedBytes_);
    const qsizetype start = startOf(line);
    const qsizetype within = std::min(absolute - start, lengthOf(line));
    return lineBytes(b, line, start) + within;
}

qsizetype LogStore::positionOfRaw(const Block& b, const char* raw) const
{
    // The last mark of 64 lines at or before the byte, then its line; the piece's
    // oldest lines may have been dropped, and the walk starts at the first kept.
    const qsizetype lines = std::min(droppedLines_ + lineCount_, b.firstLine + qsizetype(b.pairs.size()) * 64);
    const qsizetype first = std::max(b.firstLine, droppedLines_);
    const auto lineOfMark = [&](std::size_t g) { return b.firstLine + qsizetype(g) * 64; };
    qsizetype line = first;
    std::size_t lo = std::size_t(first - b.firstLine + 63) / 64, hi = b.pairs.size();
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        const qsizetype at = lineOfMark(mid);
        if (at < lines && lineBytes(b, at, startOf(at)) <= raw) {
            line = at;
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    qsizetype start = startOf(line);
    const char* p = lineBytes(b, line, start);
    for (;;) {
        const qsizetype length = lengthOf(line);
        const auto k = std::size_t(line - b.firstLine);
        const qsizetype brk = (b.pairs[k / 64] >> (k % 64)) & 1 ? 2 : 1;
        if (raw < p + length + brk || line + 1 >= lines)
            return start + (raw - p);
        p += length + brk;
        start += length + 1;
        ++line;
    }
}
