// What the log shows and finds of its text: the plain text of a range, a character,
// and the search, over its own blocks and its pieces alike.
#include "LogStore.h"

#include "codepage/Windows1251.h"
#include "protocol/FoldedSearch.h"

#include <algorithm>
#include <string>

QString LogStore::text(qsizetype start, qsizetype end) const
{
    start = std::clamp<qsizetype>(start, 0, characterCount());
    end = std::clamp<qsizetype>(end, start, characterCount());
    QString s;
    if (start == end)
        return s;
    s.reserve(end - start);
    const qsizetype from = droppedBytes_ + start;
    const qsizetype to = droppedBytes_ + end;
    for (std::size_t b = blockOfPosition(from); b < blocks_.size() && blocks_[b].start < to; ++b) {
        const Block& block = blocks_[b];
        const qsizetype lo = std::max(from, block.start);
        const qsizetype hi = std::min(to, block.start + block.used);
        if (!block.piece()) {
            s += cp1251::decode(block.bytes().substr(std::size_t(lo - block.start), std::size_t(hi - lo)));
            continue;
        }
        std::string plain;
        plain.reserve(std::size_t(hi - lo));
        plainOf(block, lo, hi, plain);
        s += cp1251::decode(plain);
    }
    return s;
}

QChar LogStore::charAt(qsizetype position) const
{
    return cp1251::decodeByte(byteAt(droppedBytes_ + position));
}

std::optional<qsizetype> LogStore::find(std::string_view needle, qsizetype from, Direction direction) const
{
    const qsizetype n = qsizetype(needle.size());
    const qsizetype chars = characterCount();
    if (n == 0 || n > chars)
        return std::nullopt;
    from = std::clamp<qsizetype>(from, 0, chars);
    const protocol::FoldedPattern folded(needle);
    const bool forward = direction == Direction::Forward;
    // Each block ends with a line break, so only a needle that holds one can match
    // across the end of a block.
    const bool crosses = needle.find('\n') != std::string_view::npos;

    // The bytes that may hold a match, absolute: forward every match starts at or
    // after `from`; backward it starts before `from`.
    const qsizetype lo = droppedBytes_ + (forward ? from : 0);
    const qsizetype hi = droppedBytes_ + (forward ? chars : std::min(from - 1 + n, chars));
    if (hi - lo < n)
        return std::nullopt;

    auto search = [&](const char* data, qsizetype dataStart, qsizetype a, qsizetype b) -> std::optional<qsizetype> {
        // [a, b) absolute, within the data that starts at dataStart.
        a = std::max(a, lo);
        b = std::min(b, hi);
        if (b - a < n)
            return std::nullopt;
        const char* begin = data + (a - dataStart);
        if (const char* m =
                forward ? folded.findFirst(begin, begin + (b - a)) : folded.findLast(begin, begin + (b - a)))
            return dataStart + (m - data) - droppedBytes_;
        return std::nullopt;
    };
    // Our own blocks are searched where they lie; a piece, whose breaks are its own,
    // in a copy of its plain text.
    auto inBlock = [&](const Block& block) -> std::optional<qsizetype> {
        if (!block.piece())
            return search(block.data.get(), block.start, block.start, block.start + block.used);
        const qsizetype a = std::max(block.start, lo);
        const qsizetype z = std::min(block.start + block.used, hi);
        if (z - a < n)
            return std::nullopt;
        if (!crosses && needle.find('\r') == std::string_view::npos) {
            // Within a line: the piece's own bytes, which hold its lines as they are.
            const char* const begin = rawOf(block, a);
            const char* const end = rawOf(block, z);
            const char* m = forward ? folded.findFirst(begin, end) : folded.findLast(begin, end);
            if (m == nullptr)
                return std::nullopt;
            return positionOfRaw(block, m) - droppedBytes_;
        }
        std::string plain;
        plain.reserve(std::size_t(z - a));
        plainOf(block, a, z, plain);
        return search(plain.data(), a, a, z);
    };
    // A match that runs from block b into the next one, looked for in a copy of the
    // bytes on both sides of their border.
    auto across = [&](std::size_t b) -> std::optional<qsizetype> {
        const Block& left = blocks_[b];
        const Block& right = blocks_[b + 1];
        const qsizetype border = right.start;
        const qsizetype a = std::max({border - (n - 1), left.start, lo});
        const qsizetype z = std::min({border + (n - 1), right.start + right.used, hi});
        if (z - a < n)
            return std::nullopt;
        std::string window(std::size_t(z - a), '\0');
        for (qsizetype p = a; p < z; ++p)
            window[std::size_t(p - a)] = byteAt(p);
        return search(window.data(), a, a, z);
    };

    if (forward) {
        for (std::size_t b = blockOfPosition(lo); b < blocks_.size() && blocks_[b].start < hi; ++b) {
            if (auto m = inBlock(blocks_[b]))
                return m;
            if (crosses && b + 1 < blocks_.size())
                if (auto m = across(b))
                    return m;
        }
    } else {
        for (std::size_t b = blockOfPosition(hi - 1) + 1; b-- > 0;) {
            const Block& block = blocks_[b];
            if (block.start + block.used <= lo)
                break;
            if (auto m = inBlock(block))
                return m;
            if (crosses && b > 0)
                if (auto m = across(b - 1))
                    return m;
        }
    }
    return std::nullopt;
}
