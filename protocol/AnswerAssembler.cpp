#include "AnswerAssembler.h"

#include "AnswerAssemblerBytes.h"
#include "BreakScanner.h"
#include "Text.h"
#include "platform/AddressSpace.h"
#include "platform/LargePages.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace protocol {

namespace {

// A pending answer is appended and scanned a slice at a time, so it outgrows its
// limit by one slice at most before it is dropped.
constexpr std::size_t pendingSlice = std::size_t(1) << 20;
// While idle a slice is appended only to be let go again but for its tail; small
// slices keep the buffer small.
constexpr std::size_t idleSlice = std::size_t(16) << 10;
// Room for reads up to this size is kept from one read to the next; a larger read's
// room is not held while its answer is handled.
constexpr std::size_t keptRoom = std::size_t(256) << 10;

std::atomic<std::size_t> growthBound{SIZE_MAX};

void refuseBeyond(std::size_t bytes)
{
    if (bytes > growthBound.load(std::memory_order_relaxed))
        throw std::bad_alloc();
}

} // namespace

using assembly::allBlank;

// Room for one read: never initialised, as the read writes every byte it reports.
class AnswerAssembler::Room {
public:
    Room() = default;
    Room(const Room&) = delete;
    Room& operator=(const Room&) = delete;
    ~Room() { release(); }

    char* get(std::size_t n)
    {
        discarded_ = 0;
        if (p_ == nullptr || n > bytes_) {
            release();
            const std::size_t want = std::max<std::size_t>(n, 1);
            if (want < platform::largePageBytes) {
                p_ = static_cast<char*>(std::malloc(want));
                if (p_ == nullptr)
                    throw std::bad_alloc();
            } else {
                p_ = static_cast<char*>(platform::mapLarge(want));
            }
            bytes_ = want;
        }
        return p_;
    }
    const char* data() const { return p_; }
    std::size_t bytes() const { return bytes_; }
    // What has been fed of a mapped room goes back as it is fed: a long read into a
    // pending answer is then not held twice, once here and once in the answer.
    void fedUpTo(std::size_t at) noexcept
    {
        // A megabyte at a time: idle slices are small, and one call each would cost more
        // than the pages.
        if (bytes_ < platform::largePageBytes || at < discarded_ + (std::size_t(1) << 20))
            return;
        platform::discardPages(p_ + discarded_, at - discarded_);
        discarded_ = at;
    }
    // What one long read needed is not kept for the reads after it.
    void trim()
    {
        if (bytes_ > keptRoom)
            release();
    }
    void release() noexcept
    {
        if (p_ == nullptr)
            return;
        if (bytes_ < platform::largePageBytes)
            std::free(p_);
        else
            platform::unmapLarge(p_, bytes_);
        p_ = nullptr;
        bytes_ = 0;
    }

private:
    char* p_ = nullptr;
    std::size_t bytes_ = 0;
    std::size_t discarded_ = 0;
};

AnswerAssembler::AnswerAssembler(std::size_t limit)
    : limit_(limit), room_(std::make_unique<Room>()), fallback_(std::make_unique<char[]>(fallbackRoom))
{}

AnswerAssembler::~AnswerAssembler() = default;

void AnswerAssembler::refuseGrowthBeyond(std::size_t bytes)
{
    growthBound.store(bytes, std::memory_order_relaxed);
}

const std::string& AnswerAssembler::answerId() const
{
    static const std::string none;
    return pending() ? frames_[0].id : none;
}

std::string_view AnswerAssembler::answerText() const
{
    return pending() ? std::string_view(text_).substr(frames_[0].begin) : std::string_view();
}

std::size_t AnswerAssembler::bytesHeld() const
{
    std::size_t held = text_.capacity() + room_->bytes() + beforePause_.capacity();
    for (const Frame& f : frames_)
        held += f.id.capacity() + f.alt.capacity() + f.beforePause.capacity();
    return held;
}

// --- reads ---------------------------------------------------------------------

AnswerAssembler::Fed AnswerAssembler::feed(std::string_view chunk, bool readEnds)
{
    return feedBytes(chunk.data(), chunk.size(), readEnds);
}

std::span<char> AnswerAssembler::readInto(std::size_t n)
{
    roomGiven_ = false;
    const auto roomFor = [this](std::size_t bytes) -> char* {
        try {
            return room_->get(bytes);
        } catch (const std::bad_alloc&) {
        }
        // The pending answer's buffer is what can be let go of; the notice goes out
        // with what the read brings.
        Fed dropped;
        dropForMemory(dropped);
        std::move(dropped.notices.begin(), dropped.notices.end(), std::back_inserter(deferred_));
        try {
            return room_->get(bytes);
        } catch (const std::bad_alloc&) {
            room_->release();
            return nullptr;
        }
    };
    // A read that fell back goes on through the small room to its end: asked for
    // again, the large room would drop an answer begun in the read's slice before.
    char* room = fallingBack_ ? nullptr : roomFor(n);
    if (room == nullptr) {
        // Idle, the assembly holds a few KiB: the read goes through the small room
        // slice by slice, and the starts in it are still found.
        room = fallback_.get();
        n = std::min(n, fallbackRoom);
        fallingBack_ = true;
    }
    roomGiven_ = true;
    roomBytes_ = n;
    roomData_ = room;
    return {room, n};
}

AnswerAssembler::Fed AnswerAssembler::feedRead(std::size_t got, bool readEnds)
{
    if (!roomGiven_)
        return feedBytes(nullptr, 0, readEnds);
    roomGiven_ = false;
    if (readEnds)
        fallingBack_ = false;
    Room* const room = roomData_ == room_->data() ? room_.get() : nullptr;
    Fed out = feedBytes(roomData_, std::min(got, roomBytes_), readEnds, room);
    room_->trim();
    return out;
}

AnswerAssembler::Fed AnswerAssembler::feedBytes(const char* data, std::size_t n, bool readEnds, Room* room)
{
    Fed out;
    out.notices = std::move(deferred_);
    deferred_.clear();
    if (state_ == State::PausedCloser && n > 0 && !readCut_ && data[0] != '\0' && data[0] != '\r' && data[0] != '\n') {
        // Rule 15: the line the pause took for a closing line goes on. The answer
        // handed over may have been cut short; what comes now begins a line of its own.
        if (!pausedSkipped_)
            notify(out, Notice{.kind = Notice::Kind::Continued,
                               .id = std::string(textOf(lineStart_, text_.size())),
                               .keyword = pausedKeyword_});
        text_.clear();
        lineStart_ = 0;
        prev_ = {};
        state_ = State::Idle;
    }
    for (std::size_t at = 0; at < n && !readCut_;) {
        const std::size_t slice = std::min(n - at, pending() ? pendingSlice : idleSlice);
        bool appended = false;
        try {
            const std::size_t from = text_.size();
            if (pending())
                makeRoom(slice);
            text_.append(data + at, slice);
            appended = true;
            if (scan(from, out)) {
                // The rest of the read is not part of the stream.
                readCut_ = true;
                endCutLine(out);
            }
            dropIfTooLarge(out);
            compact();
        } catch (const std::bad_alloc&) {
            if (!pending())
                throw;
            dropForMemory(out);
            // A slice that never got in is read again while idle: it may hold the
            // next start. One that was partly scanned is let go with the answer.
            if (!appended)
                continue;
        }
        at += slice;
        if (room != nullptr)
            room->fedUpTo(at);
    }
    if (readEnds) {
        readCut_ = false;
        atReadEnd(out);
        compact();
    }
    return out;
}

bool AnswerAssembler::scan(std::size_t from, Fed& out)
{
    const std::size_t size = text_.size();
    const char* const t = text_.data();
    if (afterCr_ && from < size && t[from] != '\0') {
        afterCr_ = false;
        if (t[from] == '\n')
            lineStart_ = ++from;
    }
    // Nothing a line's end does moves the buffer, so one scanner serves the slice.
    BreakScanner breaks(t + from, t + size, BreakScanner::Nul::Stops);
    while (from < size) {
        const char* const brk = breaks.next(t + from);
        if (brk == t + size)
            break;
        const auto end = static_cast<std::size_t>(brk - t);
        if (*brk == '\0') {
            text_.resize(end);
            return true;
        }
        std::size_t next = end + 1;
        if (*brk == '\r') {
            // A NUL right after it ends the stream's part of the read there too.
            if (next == size || t[next] == '\0')
                afterCr_ = true;
            else if (t[next] == '\n')
                ++next;
        }
        endLine(lineStart_, end, out);
        lineStart_ = from = next;
    }
    return false;
}

void AnswerAssembler::endCutLine(Fed& out)
{
    // The rest of the read after the NUL is lost, so the line it cut is over: the
    // next read begins a line of its own instead of lengthening this one.
    if (!overlong_ && lineStart_ == text_.size())
        return;
    text_.push_back('\n');
    endLine(lineStart_, text_.size() - 1, out);
    lineStart_ = text_.size();
}

void AnswerAssembler::clear()
{
    state_ = State::Idle;
    waiting_ = Waiting::Nothing;
    waitFrame_ = {};
    frames_.clear();
    std::string().swap(text_);
    lineStart_ = 0;
    prev_ = {};
    beforePrev_ = {};
    trailing_ = {};
    heldBegin_ = heldEnd_ = 0;
    pauseAt_ = splitAt_ = npos;
    wholeLetGo_ = false;
    std::string().swap(beforePause_);
    splitCloses_ = {};
    afterCr_ = overlong_ = overlongNonBlank_ = readCut_ = triedReserve_ = false;
    lines_ = 0;
    room_->release();
    roomGiven_ = false;
    roomBytes_ = 0;
    roomData_ = nullptr;
    fallingBack_ = false;
    deferred_.clear();
}

// --- bounds and memory ---------------------------------------------------------

void AnswerAssembler::dropIfTooLarge(Fed& out)
{
    if (!pending() || text_.size() - frames_[0].begin <= limit_)
        return;
    // Rule 18.
    notify(out,
           Notice{.kind = Notice::Kind::TooLarge, .id = frames_[0].id, .limit = limit_, .keyword = frames_[0].keyword});
    const Line last = prev_;
    forgetFrames();
    becomeIdleAfter(last);
    // Idle, an indented line may be an identifier too.
    const char* const t = text_.data();
    prev_.tooLong =
        prev_.tooLong || (prev_.end - prev_.begin > maxIdentifier && !allBlank(t + prev_.begin, t + prev_.end));
}

void AnswerAssembler::dropForMemory(Fed& out)
{
    if (pending())
        notify(out, Notice{.kind = Notice::Kind::OutOfMemory,
                           .id = frames_[0].id,
                           .received = text_.size() - std::min(text_.size(), frames_[0].begin),
                           .keyword = frames_[0].keyword});
    forgetFrames();
    waiting_ = Waiting::Nothing;
    std::string().swap(text_);
    lineStart_ = 0;
    prev_ = {};
    pauseAt_ = npos;
    wholeLetGo_ = overlong_ = overlongNonBlank_ = afterCr_ = false;
}

void AnswerAssembler::makeRoom(std::size_t n)
{
    const std::size_t needed = text_.size() + n;
    if (needed <= text_.capacity())
        return;
    // Asked for, and where the seam refuses it, refused as the system would: by what
    // is asked or by what the string makes of it.
    const auto reserve = [this](std::size_t bytes) {
        refuseBeyond(bytes);
        text_.reserve(bytes);
        refuseBeyond(text_.capacity());
    };
    // An answer past its first slice may be a national tree: room for the largest
    // answer there can be is asked for at once. Only the pages the answer fills are
    // ever touched, nothing it holds is copied again as it grows, and no buffer it
    // outgrew is left behind in the allocator while the answer is handled. Where the
    // system will not reserve that much, the room grows as the answer does; so it
    // does under a limit on the address space that the reservation would take more
    // than half of what is left of, as the tree and the log built from the answer
    // need room of their own.
    const std::size_t largest = std::max(needed, limit_ + pendingSlice);
    bool reserved = false;
    if (needed > pendingSlice && !triedReserve_ && largest <= platform::addressSpaceLeft() / 2) {
        triedReserve_ = true;
        try {
            reserve(largest);
            reserved = true;
        } catch (const std::bad_alloc&) {
        }
    }
    if (!reserved) {
        // Doubled, or where even that is refused, just what this slice needs.
        const std::size_t grown = std::min(std::max(needed, 2 * text_.capacity()), largest);
        try {
            reserve(grown);
        } catch (const std::bad_alloc&) {
            reserve(needed);
        }
    }
    if (text_.capacity() >= platform::ownMappingFrom)
        platform::adviseLargePages(text_.data() + platform::largePagesFrom,
                                   text_.capacity() - platform::largePagesFrom);
}

void AnswerAssembler::compact()
{
    if (state_ == State::HeldThenKeyword && text_.size() - lineStart_ > longestKeyword) {
        // Rule 2, decided early: the line after the keyword line cannot be one.
        const Line keyword = prev_;
        startAnswer(heldBegin_, heldEnd_, keyword);
    }
    std::size_t keep = 0;
    switch (state_) {
    case State::Pending:
    case State::PendingWithCandidates: keep = frames_[0].begin; break;
    case State::HeldThenKeyword: keep = heldBegin_; break;
    case State::PausedCloser: keep = lineStart_; break;
    case State::Idle:
    case State::HeldCloser:
    case State::Cancelled: {
        // Only the tail that may still take part in a start is held.
        const std::size_t unfinished = text_.size() - lineStart_;
        const bool spansPause = pauseAt_ != npos && !wholeLetGo_ && text_.size() - pauseAt_ <= maxIdentifier;
        if (!overlong_ && unfinished > maxIdentifier && spansPause) {
            // Rule 4: the whole line is too long to be an identifier; its part after the
            // pause may still be one.
            beforePause_.assign(textOf(lineStart_, std::min(pauseAt_, lineStart_ + maxIdentifier)));
            wholeLetGo_ = true;
            lineStart_ = pauseAt_;
            prev_.fits = prev_.tooLong = false;
            keep = lineStart_;
        } else if (overlong_ || unfinished > maxIdentifier) {
            // No identifier is this long, and no keyword: neither this line nor the
            // one before it can take part in a start.
            const std::size_t from = overlong_ ? 0 : lineStart_;
            overlongNonBlank_ = overlongNonBlank_ || !allBlank(text_.data() + from, text_.data() + text_.size());
            overlong_ = true;
            pauseAt_ = npos;
            wholeLetGo_ = false;
            prev_.fits = prev_.tooLong = false;
            lineStart_ = keep = text_.size();
        } else if ((prev_.fits || prev_.tooLong || prev_.split != npos) && unfinished <= longestKeyword) {
            keep = prev_.fits || prev_.split != npos ? prev_.begin : lineStart_;
        } else {
            prev_.fits = prev_.tooLong = false;
            keep = lineStart_;
        }
        break;
    }
    }
    if (keep > 0) {
        text_.erase(0, keep);
        shift(keep);
    }
    // Idle, a few KiB are held at most: what an answer or a long read left behind goes back.
    if (!pending() && state_ != State::HeldThenKeyword && text_.capacity() > 4 * idleSlice)
        std::string(text_).swap(text_);
}

void AnswerAssembler::shift(std::size_t by)
{
    if (by == 0)
        return;
    const auto move = [by](std::size_t& at) {
        if (at != npos)
            at = at >= by ? at - by : 0;
    };
    move(lineStart_);
    for (Frame& f : frames_) {
        move(f.begin);
        move(f.altBegin);
        move(f.closerEnd);
    }
    if (prev_.begin >= by) {
        move(prev_.begin);
        move(prev_.end);
        move(prev_.pauseAt);
        move(prev_.split);
    } else {
        // Let go of: what it may still be for the lines after it is kept.
        const bool tooLong = prev_.tooLong;
        const Closes closes = prev_.closes;
        prev_ = {};
        prev_.tooLong = tooLong;
        prev_.closes = closes;
    }
    move(heldBegin_);
    move(heldEnd_);
    move(trailing_.end);
    move(pauseAt_);
    move(splitAt_);
}

bool AnswerAssembler::sameText(std::size_t aBegin, std::size_t aEnd, std::size_t bBegin, std::size_t bEnd) const
{
    return aEnd - aBegin == bEnd - bBegin &&
           std::memcmp(text_.data() + aBegin, text_.data() + bBegin, aEnd - aBegin) == 0;
}

std::string_view AnswerAssembler::textOf(std::size_t begin, std::size_t end) const
{
    return std::string_view(text_).substr(begin, end - begin);
}

} // namespace protocol
