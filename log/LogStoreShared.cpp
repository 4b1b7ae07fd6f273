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
        const char* const e = breaks.next(p);
        const qsizetype length = e - p;
        const char* const next = afterBreak(e, end);
        if (length + 1 > bound_) {
            // Only its last bytes are kept: a copy, and the next line starts a piece.
            appendLine(p, length, end - p);
            piece = nullptr;
            p = next;
            continue;
        }
        const qsizetype need = length + 1;
        if (size_ + need > bound_) {
            dropFront(need);
            // The piece may have gone with the lines dropped.
            if (piece != nullptr && (blocks_.empty() || &blocks_.back() != piece))
                piece = nullptr;
        }
        if (piece == nullptr)
            piece = &newPiece(text, p);
        const qsizetype line = droppedLines_ + lineCount_;
        const qsizetype inGroup = (line - groupsFirstLine_) % kGroupLines;
        if (inGroup == 0)
            groups_.push_back({droppedBytes_ + size_, {}});
        groups_.back().lengths[std::size_t(inGroup)] = std::uint8_t(std::min<qsizetype>(length, kLongLine));
        if (length >= kLongLine)
            longLines_.push_back({line, length});
        const auto k = std::size_t(line - piece->firstLine);
        if (k % 64 == 0) {
            piece->pairsBefore.push_back(
                piece->pairs.empty() ? 0 : piece->pairsBefore.back() + std::popcount(piece->pairs.back()));
            piece->pairs.push_back(0);
        }
        if (next - e == 2)
            piece->pairs.back() |= std::uint64_t(1) << (k % 64);
        ++lineCount_;
        piece->used += need;
        size_ += need;
        p = next;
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
