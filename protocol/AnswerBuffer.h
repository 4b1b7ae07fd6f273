#pragma once
// The assembly's text: bytes appended at its end and let go of at its front, of which
// a part can be handed over (share()) to be read by others while the assembly goes on.
//
// Bytes handed over are never written again. The memory they lie in is a block that
// every SharedText made of it keeps alive; letting go of the front of a block that has
// handed bytes over moves nothing, and a write that would fall on bytes handed over
// goes to a block of its own instead, what is held copied there. A read can be taken
// straight into the room after the end (room(), received()): those bytes are the
// input, kept after the text wherever it goes, until take() makes them text. Room is
// never initialised.
#include "SharedText.h"

#include <cstddef>
#include <memory>
#include <string_view>

namespace protocol {

class AnswerBuffer {
public:
    AnswerBuffer();
    AnswerBuffer(const AnswerBuffer&) = delete;
    AnswerBuffer& operator=(const AnswerBuffer&) = delete;
    AnswerBuffer(AnswerBuffer&&) noexcept = default;
    AnswerBuffer& operator=(AnswerBuffer&&) noexcept = default;
    ~AnswerBuffer();

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const char* data() const { return base(); }
    // What the text may grow to without another block.
    std::size_t capacity() const { return block_ ? block_->bytes - begin_ : 0; }
    // Memory the buffer holds, room not yet touched included.
    std::size_t bytesHeld() const { return block_ ? block_->bytes : 0; }
    std::string_view view() const { return {data(), size_}; }
    operator std::string_view() const { return view(); } // NOLINT(google-explicit-constructor)

    // Room for at least `bytes` of text and input in all. Throws std::bad_alloc.
    void reserve(std::size_t bytes);
    // Grown by doubling where the room is short; the input must have been taken.
    void append(const char* p, std::size_t n);
    void push_back(char c) { append(&c, 1); }
    // Lets go of the first n bytes.
    void eraseFront(std::size_t n);
    // Cuts the text to n bytes (n <= size()); the input goes too.
    void truncate(std::size_t n);
    // Lets go of the text; the input stays.
    void clear() { eraseFront(size_); }
    // Lets go of the text, and of the memory too unless input is held in it.
    void dropText()
    {
        if (input_ == 0)
            release();
        else
            clear();
    }
    // Hands all memory back.
    void release();
    // What is held moves to a block of just its size, the input with it.
    void shrink();

    // `n` bytes of room after the text and its input, for a read to write; valid until
    // the next call. Throws std::bad_alloc.
    char* room(std::size_t n);
    // The read wrote `n` bytes into the room: they are input now.
    void received(std::size_t n) { input_ += n; }
    std::size_t input() const { return input_; }
    // The first n bytes of the input become text, nothing copied.
    void take(std::size_t n) { size_ += n, input_ -= n; }
    void dropInput() { input_ = 0; }

    // Bytes [begin, end) of the text, or of the text and its input, handed over: never
    // written again while any holder keeps them.
    SharedText share(std::size_t begin, std::size_t end);
    // Hands [begin, end) over, and the buffer starts afresh with the text from `keepFrom`
    // on (a few bytes, copied); the block's room past `end` goes back to the system.
    SharedText shareAndLeave(std::size_t begin, std::size_t end, std::size_t keepFrom);

private:
    struct Block {
        char* p = nullptr;
        std::size_t bytes = 0;
        std::size_t mapped = 0; // a mapping of its own, of this many bytes; else malloc's
        Block(const Block&) = delete;
        Block& operator=(const Block&) = delete;
        explicit Block(std::size_t n);
        ~Block();
        // The whole large pages past `keep` go back; only for a block nothing writes.
        void giveBackAfter(std::size_t keep) noexcept;
    };

    char* base() const { return block_ ? block_->p + begin_ : nullptr; }
    // A block of at least `bytes`, the text and input moved to its start.
    void moveTo(std::size_t bytes);
    // Writes of the text's end must not fall on bytes handed over.
    void ensureWritable(std::size_t extra);

    std::shared_ptr<Block> block_;
    std::size_t begin_ = 0;  // where the text starts in the block
    std::size_t size_ = 0;   // of the text
    std::size_t input_ = 0;  // bytes after the text, read but not yet taken
    std::size_t sealed_ = 0; // the block's bytes before this were handed over
};

} // namespace protocol
