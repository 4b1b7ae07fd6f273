// The assembly's reads: the room each read goes into, the slices a read is scanned
// in, the growth of the answer's buffer, and what memory that runs out does to them
// (the rules of AnswerAssembler.h, numbered as there).
#include "AnswerAssembler.h"

#include "AnswerAssemblerBytes.h"
#include "platform/AddressSpace.h"
#include "platform/LargePages.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace protocol {

using assembly::idleSlice;
using assembly::pendingSlice;

namespace {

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
    // The fallback is room for reads, written before it is read: not zeroed, as an
    // assembly is made for every connection and every test.
    : limit_(limit), room_(std::make_unique<Room>()), fallback_(std::make_unique_for_overwrite<char[]>(fallbackRoom))
{}

AnswerAssembler::~AnswerAssembler() = default;

void AnswerAssembler::refuseGrowthBeyond(std::size_t bytes)
{
    growthBound.store(bytes, std::memory_order_relaxed);
}

std::size_t AnswerAssembler::bytesHeld() const
{
    std::size_t held = text_.bytesHeld() + room_->bytes() + beforePause_.capacity();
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
    inPlace_ = false;
    if (pending() && !fallingBack_) {
        // Into the answer's own buffer, behind what it holds: the bytes are written
        // once, and the answer handed over, the log and the tree all read them there.
        try {
            // Asked of the system as a room of its own would be.
            if (text_.size() + n > text_.capacity() && n >= platform::largePageBytes)
                platform::mayAllocate(n);
            makeRoom(n);
            char* const room = text_.room(n);
            inPlace_ = roomGiven_ = true;
            roomBytes_ = n;
            roomData_ = room;
            return {room, n};
        } catch (const std::bad_alloc&) {
            // A room of its own, as below, and what memory then allows.
        }
    }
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

SharedText AnswerAssembler::readText(std::size_t got)
{
    if (!roomGiven_)
        return {};
    got = std::min(got, roomBytes_);
    if (inPlace_)
        return text_.share(text_.size(), text_.size() + got);
    return SharedText::borrowed({roomData_, got});
}

AnswerAssembler::Fed AnswerAssembler::feedRead(std::size_t got, bool readEnds)
{
    if (!roomGiven_)
        return feedBytes(nullptr, 0, readEnds);
    roomGiven_ = false;
    if (inPlace_) {
        inPlace_ = false;
        got = std::min(got, roomBytes_);
        text_.received(got);
        return feedBytes(text_.data() + text_.size(), got, readEnds, nullptr, true);
    }
    if (readEnds)
        fallingBack_ = false;
    Room* const room = roomData_ == room_->data() ? room_.get() : nullptr;
    Fed out = feedBytes(roomData_, std::min(got, roomBytes_), readEnds, room);
    room_->trim();
    return out;
}

AnswerAssembler::Fed AnswerAssembler::feedBytes(const char* data, std::size_t n, bool readEnds, Room* room,
                                                bool inPlace)
{
    // A read in place that is not all taken (a NUL ended it, memory ran out) leaves
    // nothing behind for the next read to take.
    const struct Untaken {
        AnswerBuffer& text;
        ~Untaken() { text.dropInput(); }
    } untaken{text_};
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
            if (inPlace) {
                text_.take(slice);
            } else {
                if (pending())
                    makeRoom(slice);
                text_.append(data + at, slice);
            }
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
    text_.dropInput();
    if (readEnds) {
        readCut_ = false;
        atReadEnd(out);
        compact();
    }
    return out;
}

void AnswerAssembler::clear()
{
    state_ = State::Idle;
    waiting_ = Waiting::Nothing;
    waitFrame_ = {};
    frames_.clear();
    text_.release();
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
    roomGiven_ = inPlace_ = false;
    roomBytes_ = 0;
    roomData_ = nullptr;
    fallingBack_ = false;
    deferred_.clear();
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
}

} // namespace protocol
