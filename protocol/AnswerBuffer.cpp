#include "AnswerBuffer.h"

#include "platform/LargePages.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace protocol {

AnswerBuffer::Block::Block(std::size_t n) : bytes(std::max<std::size_t>(n, 1))
{
    if (bytes >= platform::ownMappingFrom) {
        // The largest answer's room: a mapping of its own, so that what an answer
        // handed over does not fill goes back, and on large pages from its start. It
        // is asked for only once an answer has outgrown its first megabyte, so the
        // large page it has begun and not yet filled is at most as much again; small
        // pages cost such an answer a fault every 4 KiB.
        p = static_cast<char*>(platform::mapLarge(bytes, 0));
        mapped = bytes;
    } else {
        p = static_cast<char*>(std::malloc(bytes));
        if (p == nullptr)
            throw std::bad_alloc();
    }
}

AnswerBuffer::Block::~Block()
{
    if (mapped > 0)
        platform::unmapLarge(p, mapped);
    else
        std::free(p);
}

void AnswerBuffer::Block::giveBackAfter(std::size_t keep) noexcept
{
    if (mapped == 0)
        return;
    const std::size_t kept = (keep + platform::largePageBytes - 1) & ~(platform::largePageBytes - 1);
    if (kept >= mapped)
        return;
    platform::unmapLarge(p + kept, mapped - kept);
    mapped = kept;
    bytes = std::min(bytes, kept);
}

AnswerBuffer::AnswerBuffer() = default;

AnswerBuffer::~AnswerBuffer() = default;

void AnswerBuffer::moveTo(std::size_t bytes)
{
    auto block = std::make_shared<Block>(std::max(bytes, size_ + input_));
    if (size_ + input_ > 0)
        std::memcpy(block->p, base(), size_ + input_);
    block_ = std::move(block);
    begin_ = 0;
    sealed_ = 0;
}

void AnswerBuffer::reserve(std::size_t bytes)
{
    if (bytes > capacity())
        moveTo(bytes);
}

void AnswerBuffer::ensureWritable(std::size_t extra)
{
    const std::size_t need = size_ + input_ + extra;
    if (block_ && begin_ + size_ < sealed_) {
        moveTo(std::max(need, std::min(2 * size_, capacity())));
        return;
    }
    if (need > capacity())
        moveTo(std::max(need, 2 * capacity()));
}

void AnswerBuffer::append(const char* p, std::size_t n)
{
    if (n == 0)
        return;
    ensureWritable(n);
    std::memcpy(base() + size_, p, n);
    size_ += n;
}

void AnswerBuffer::eraseFront(std::size_t n)
{
    n = std::min(n, size_);
    if (n == 0)
        return;
    if (sealed_ > begin_ || input_ > 0) {
        // Nothing is moved over bytes handed over, nor under a read not yet taken.
        begin_ += n;
    } else {
        std::memmove(base(), base() + n, size_ - n);
    }
    size_ -= n;
}

void AnswerBuffer::truncate(std::size_t n)
{
    size_ = std::min(n, size_);
    input_ = 0;
}

void AnswerBuffer::release()
{
    block_.reset();
    begin_ = size_ = input_ = sealed_ = 0;
}

void AnswerBuffer::shrink()
{
    if (size_ + input_ == 0) {
        release();
        return;
    }
    moveTo(size_ + input_);
}

char* AnswerBuffer::room(std::size_t n)
{
    if (input_ == 0) {
        ensureWritable(n);
    } else if (size_ + input_ + n > capacity()) {
        moveTo(std::max(size_ + input_ + n, 2 * capacity()));
    }
    return base() + size_ + input_;
}

SharedText AnswerBuffer::share(std::size_t begin, std::size_t end)
{
    sealed_ = std::max(sealed_, begin_ + end);
    return SharedText(block_, std::string_view(base() + begin, end - begin));
}

SharedText AnswerBuffer::shareAndLeave(std::size_t begin, std::size_t end, std::size_t keepFrom)
{
    SharedText shared = share(begin, end);
    AnswerBuffer rest;
    rest.append(base() + keepFrom, size_ - keepFrom);
    // Past what was handed over (a log may hold the bytes after the answer too),
    // nothing of the block is read again.
    if (block_)
        block_->giveBackAfter(sealed_);
    *this = std::move(rest);
    return shared;
}

} // namespace protocol
