#pragma once
// The answer log's text, with no widget: Windows-1251 bytes in blocks, the line
// index over them, the rules that split appended text into lines, the bound on what
// is kept, and the search. The log view (LogView) shows it; everything here is
// tested without a window.
//
// Positions count characters of the plain text, the lines joined by "\n" (no break
// after the last one). Every Windows-1251 byte decodes to exactly one UTF-16 unit
// (app/Windows1251), so a position is also a byte count. Line indexes and positions
// are those of the lines kept now: after the oldest lines are dropped, line 0 is the
// oldest line left and position 0 its first character.
//
// Text is kept in two ways, which show alike: copied into the log's own blocks, or,
// for a share of bytes someone else keeps too (an answer's), as a piece that points
// into them, with their own line breaks, and holds them while any of its lines is
// kept. The bound counts a line the same either way, so shared bytes count once.
//
// The bound: the kept lines, each counted with its break, take at most `bound`
// bytes. Appending past it drops the oldest lines whole, before the storage for new
// ones is taken, so the blocks never hold much more than the bound. A single line
// longer than the bound is the one exception to "whole": only its last bytes that fit
// are kept, so the log still shows what arrived last.
#include "protocol/SharedText.h"

#include <QString>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace protocol {
class BreakScanner;
}

class LogStore {
public:
    static constexpr qsizetype defaultBound = qsizetype(256) << 20; // 256 MiB

    explicit LogStore(qsizetype bound = defaultBound);
    ~LogStore();
    LogStore(const LogStore&) = delete;
    LogStore& operator=(const LogStore&) = delete;

    // Appends text whose lines end in CR LF (CR or LF alone also break a line). The
    // text is split on its own, as a line list splits a text: a break at its very end
    // starts no further line, an empty text adds no line, and a CR that ends one call
    // is never paired with an LF that starts the next ("a\r" then "\nb" gives the
    // lines "a", "", "b"). Bytes are kept as they are, NUL included.
    void append(std::string_view windows1251);
    // The same for shared bytes, which the log points into rather than copies (all but
    // a line longer than the bound, and a share too short to be worth a piece);
    // borrowed ones are copied.
    void appendShared(const protocol::SharedText& windows1251);
    // Drops every line and hands the storage back to the system.
    void clear();

    qsizetype bound() const { return bound_; }
    // A smaller bound than what is held drops the oldest lines at once. At least 1.
    void setBound(qsizetype bytes);
    // Called just before the oldest lines are dropped, with the number of bytes
    // they take with their breaks; they can still be read then. For a view that
    // tells screen readers what went.
    void setBeforeDrop(std::function<void(qsizetype bytes)> callback) { beforeDrop_ = std::move(callback); }

    qsizetype lineCount() const { return lineCount_; }
    // Line i's bytes without its break; i must be in range. Valid until lines are
    // dropped or the log is cleared.
    std::string_view line(qsizetype i) const;
    qsizetype lineStart(qsizetype i) const;
    qsizetype lineLength(qsizetype i) const { return lengthOf(droppedLines_ + i); }
    // The line holding position (its end, the "\n", included); position in
    // 0..characterCount(), the log not empty.
    qsizetype lineAt(qsizetype position) const;

    // Length of the plain text.
    qsizetype characterCount() const { return size_ > 0 ? size_ - 1 : 0; }
    // The bytes the kept lines take with their breaks: what the bound limits.
    qsizetype heldBytes() const { return size_; }
    // Plain text [start, end), clamped to the text.
    QString text(qsizetype start, qsizetype end) const;
    // The character at position, which must be below characterCount(); "\n" between lines.
    QChar charAt(qsizetype position) const;

    // Totals dropped from the front since the log was created or last cleared:
    // a view subtracts the change to keep its own places on the same text.
    qsizetype droppedLines() const { return droppedLines_; }
    qsizetype droppedCharacters() const { return droppedBytes_; }

    // Where the needle (Windows-1251 bytes) stands in the plain text, letter case
    // ignored by the Windows-1251 rules (protocol::UpperCase). Forward: the first
    // match starting at or after `from`; backward: the last match starting before
    // `from`. Nothing for an empty needle. No wrapping: that is the caller's choice.
    enum class Direction { Forward, Backward };
    std::optional<qsizetype> find(std::string_view needle, qsizetype from, Direction direction) const;

    // Calls f(std::string_view line) for every line, oldest first, in one walk
    // along the index.
    template <class F>
    void forEachLine(F&& f) const
    {
        if (lineCount_ == 0)
            return;
        qsizetype start = startOf(droppedLines_);
        for (qsizetype i = droppedLines_; i < droppedLines_ + lineCount_; ++i) {
            const std::string_view l = lineAtStart(i, start);
            f(l);
            start += qsizetype(l.size()) + 1;
        }
    }

private:
    // The blocks, one after another, hold the lines, each followed by "\n"; a line
    // never spans two blocks. Start and first line are counted from the log's
    // beginning, dropped lines included, so dropping never rewrites them. A piece is a
    // block whose lines lie in shared bytes, one after another with their own breaks
    // (CR, LF or CR LF): a line's first byte is found from its position, the CR LFs
    // before it counted from the piece's marks.
    struct Block {
        // Allocated at its full size up front and filled in place; the pages are
        // only touched as text arrives. Past the log's first megabytes a block is
        // mapped on large pages of its own (platform/LargePages), `mapped` bytes.
        struct Free {
            std::size_t mapped;
            void operator()(char* p) const;
        };
        std::unique_ptr<char[], Free> data;
        qsizetype used = 0;
        qsizetype capacity = 0;
        qsizetype firstLine = 0; // absolute
        qsizetype start = 0;     // absolute position of data[0]
        std::string_view bytes() const { return {data.get(), std::size_t(used)}; }
        // A piece: `used` counts its lines as positions do, each with one break.
        std::shared_ptr<const void> owner;
        const char* shared = nullptr;       // its first line's first byte
        std::vector<std::uint64_t> pairs;   // for each 64 of its lines, which end in CR LF
        std::vector<qsizetype> pairsBefore; // the CR LFs before each 64
        bool piece() const { return shared != nullptr; }
    };

    // The line index, about a byte and an eighth a line: the lines' lengths, a byte
    // each, in groups of 64 that each know where their first line starts. A length
    // of 255 or more is kept apart, with its line's number. Groups go only when all
    // their lines have gone, so the first group may begin with dropped lines.
    static constexpr qsizetype kGroupLines = 64;
    static constexpr std::uint8_t kLongLine = 255;
    struct LineGroup {
        qsizetype start = 0; // absolute position of the group's first line
        std::array<std::uint8_t, kGroupLines> lengths{};
    };
    struct LongLine {
        qsizetype line; // absolute
        qsizetype length;
    };

    // Appends the lines from p on, up to the first that is long (kLongLine), would
    // need a new block or would pass the bound, as appendLine would; gives where it
    // stopped. The common case, in one loop.
    const char* appendShortLines(const char* p, const char* end, protocol::BreakScanner& breaks);
    // `readable`: bytes that may be read from text on, the line's and what follows it.
    void appendLine(const char* text, qsizetype length, qsizetype readable = 0);
    static constexpr qsizetype kShortCopy = 32;
    // Where the line whose break (or the text's end) is at e is followed.
    static const char* afterBreak(const char* e, const char* end)
    {
        return (e + 1 < end && e[0] == '\r' && e[1] == '\n') ? e + 2 : e + 1;
    }
    void dropFront(qsizetype neededBytes);
    std::size_t blockOfPosition(qsizetype absolutePosition) const;
    // The first byte of the line with absolute number `line`, which starts at `start`
    // in block b.
    const char* lineBytes(const Block& b, qsizetype line, qsizetype start) const;
    // The byte at an absolute position of the plain text ("\n" between lines).
    char byteAt(qsizetype absolutePosition) const;
    // Where an absolute position within piece b lies in its bytes (a line's end: its
    // break, or past the piece's last byte), and the position of a byte of a line.
    const char* rawOf(const Block& b, qsizetype absolutePosition) const;
    qsizetype positionOfRaw(const Block& b, const char* raw) const;
    // The plain text of [from, to), absolute, within block b, into out.
    void plainOf(const Block& b, qsizetype from, qsizetype to, std::string& out) const;
    // A new block of our own for at least `need` bytes, at the end.
    void newBlock(qsizetype need);
    // The lines of a share, as appendLine would put them, pointing into it.
    void appendPieces(const protocol::SharedText& text);
    // Starts a piece at p, the first byte of the next line.
    Block& newPiece(const protocol::SharedText& text, const char* p);
    // Of the line with absolute number `line`, which is kept.
    qsizetype lengthOf(qsizetype line) const;
    qsizetype startOf(qsizetype line) const;
    std::string_view lineAtStart(qsizetype line, qsizetype start) const;

    qsizetype bound_;
    std::function<void(qsizetype)> beforeDrop_;
    std::deque<Block> blocks_;
    std::deque<LineGroup> groups_;
    std::deque<LongLine> longLines_;
    qsizetype groupsFirstLine_ = 0; // absolute number of groups_[0]'s first line
    qsizetype lineCount_ = 0;
    qsizetype size_ = 0; // bytes of the kept lines with their breaks
    qsizetype droppedLines_ = 0;
    qsizetype droppedBytes_ = 0;
    // The size of the next block of our own: after a piece, the few lines between
    // pieces (a read's empty last line) take small blocks, which grow back to full ones.
    qsizetype ownBlockBytes_ = 0;
};
