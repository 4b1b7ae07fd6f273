// The log's pieces: lines appended from shared bytes that the log points into, with
// their own line breaks, and how a line's bytes are found in them again.
#include "LogStore.h"

#include "platform/Simd.h"
#include "protocol/BreakScanner.h"

#include <algorithm>
#include <array>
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
        // The lines that fit without a drop, up to 64 at a time in two steps: their
        // breaks found and their lengths kept in locals, then written to the index.
        // Kept apart, the scan's state stays in registers: in one loop, every store
        // of a length (a byte) would have it read back from memory.
        const qsizetype room = bound_ - size_;
        const qsizetype firstLine = droppedLines_ + lineCount_;
        const qsizetype firstStart = droppedBytes_ + size_;
        qsizetype inGroup = (firstLine - groupsFirstLine_) % kGroupLines;
        auto k = std::size_t(firstLine - piece->firstLine);
        qsizetype added = 0, lines = 0;
        bool full = false;
        while (p < end && !full) {
            std::array<qsizetype, 64> length;
            std::uint64_t pairsHere = 0;
            std::size_t n = 0;
            qsizetype left = room - added;
            while (n < length.size() && p < end) {
                if (end - p > 64) {
                    const platform::simd::BreakMasks m = platform::simd::breakMasks64(p);
                    if ((m.cr | m.lf) != 0) {
                        p += protocol::walkLines64(p, m, [&](unsigned begin, unsigned brk, unsigned width) {
                            const qsizetype l = brk - begin;
                            if (n == length.size())
                                return false;
                            if (l + 1 > left) {
                                full = true;
                                return false;
                            }
                            pairsHere |= std::uint64_t(width == 2) << n;
                            length[n++] = l;
                            left -= l + 1;
                            return true;
                        });
                        if (full)
                            break;
                        continue;
                    }
                }
                const char* const e = breaks.next(p);
                const qsizetype l = e - p;
                if (l + 1 > left) {
                    full = true;
                    break;
                }
                const char* const next = afterBreak(e, end);
                pairsHere |= std::uint64_t(next - e == 2) << n;
                length[n++] = l;
                left -= l + 1;
                p = next;
            }
            std::uint8_t* lengths = inGroup > 0 ? groups_.back().lengths.data() : nullptr;
            for (std::size_t j = 0; j < n; ++j) {
                if (inGroup == 0) {
                    groups_.push_back({firstStart + added, {}});
                    lengths = groups_.back().lengths.data();
                }
                lengths[inGroup] = std::uint8_t(std::min<qsizetype>(length[j], kLongLine));
                if (length[j] >= kLongLine)
                    longLines_.push_back({firstLine + lines, length[j]});
                inGroup = inGroup + 1 == kGroupLines ? 0 : inGroup + 1;
                added += length[j] + 1;
                ++lines;
            }
            // The CR LF marks, 64 lines a word from the piece's first line.
            for (std::size_t j = 0; j < n;) {
                const std::size_t at = k % 64;
                if (at == 0) {
                    piece->pairsBefore.push_back(
                        piece->pairs.empty() ? 0 : piece->pairsBefore.back() + std::popcount(piece->pairs.back()));
                    piece->pairs.push_back(0);
                }
                const std::size_t take = std::min(n - j, 64 - at);
                const std::uint64_t bits =
                    take == 64 ? pairsHere >> j : (pairsHere >> j) & ((std::uint64_t(1) << take) - 1);
                piece->pairs.back() |= bits << at;
                j += take;
                k += take;
            }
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
