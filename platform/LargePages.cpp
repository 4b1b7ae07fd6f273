#include "LargePages.h"

#include <atomic>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace platform {

namespace {

// The bytes from p up to the next multiple of `to` (a power of two).
std::size_t gapToBoundary(const void* p, std::size_t to)
{
    return static_cast<std::size_t>(-reinterpret_cast<std::uintptr_t>(p)) & (to - 1);
}

std::atomic<AllocationRefusal> refusal{nullptr};

#if defined(__linux__)
std::size_t smallPageBytes()
{
    static const auto bytes = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return bytes;
}

// The advice for the whole `unit`s (a power of two) inside [begin, begin + bytes).
// Advice only: where the system refuses it, the memory works as before.
void adviseWhole(const void* begin, std::size_t bytes, std::size_t unit, int advice) noexcept
{
    const std::size_t head = gapToBoundary(begin, unit);
    if (bytes <= head)
        return;
    const std::size_t whole = (bytes - head) & ~(unit - 1);
    if (whole > 0)
        (void)madvise(const_cast<char*>(static_cast<const char*>(begin)) + head, whole, advice);
}
#endif

} // namespace

void setAllocationRefusal(AllocationRefusal r) noexcept
{
    refusal.store(r);
}

void mayAllocate(std::size_t bytes)
{
    if (const AllocationRefusal r = refusal.load(std::memory_order_relaxed); r != nullptr && r(bytes))
        throw std::bad_alloc();
}

void adviseLargePages(const void* begin, std::size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    adviseWhole(begin, bytes, largePageBytes, MADV_HUGEPAGE);
#else
    (void)begin;
    (void)bytes;
#endif
}

void adviseSmallPages(const void* begin, std::size_t bytes)
{
#if defined(__linux__) && defined(MADV_NOHUGEPAGE)
    adviseWhole(begin, bytes, smallPageBytes(), MADV_NOHUGEPAGE);
#else
    (void)begin;
    (void)bytes;
#endif
}

#if defined(__linux__)

void* mapLarge(std::size_t bytes, std::size_t adviseFrom)
{
    mayAllocate(bytes);
    // Mapped a large page longer than asked, then cut to a start on a large page's
    // boundary: only then can its first pages be large ones.
    const std::size_t pageBytes = smallPageBytes();
    const std::size_t length = (bytes + pageBytes - 1) & ~(pageBytes - 1);
    void* const mapped =
        mmap(nullptr, length + largePageBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    char* const whole = static_cast<char*>(mapped);
    const std::size_t head = gapToBoundary(whole, largePageBytes);
    char* const begin = whole + head;
    if (head > 0)
        munmap(whole, head);
    munmap(begin + length, largePageBytes - head);
    if (adviseFrom < length)
        adviseLargePages(begin + adviseFrom, length - adviseFrom);
    return begin;
}

void unmapLarge(void* p, std::size_t bytes) noexcept
{
    if (p != nullptr)
        munmap(p, bytes); // the whole pages it spans, as mapLarge mapped them
}

void discardPages(void* begin, std::size_t bytes) noexcept
{
    adviseWhole(begin, bytes, smallPageBytes(), MADV_DONTNEED);
}

void populatePages(void* begin, std::size_t bytes) noexcept
{
#if defined(MADV_POPULATE_WRITE)
    adviseWhole(begin, bytes, smallPageBytes(), MADV_POPULATE_WRITE);
#else
    (void)begin;
    (void)bytes;
#endif
}

#else

void* mapLarge(std::size_t bytes, std::size_t)
{
    mayAllocate(bytes);
    return ::operator new(bytes, std::align_val_t(largePageBytes));
}

void unmapLarge(void* p, std::size_t) noexcept
{
    ::operator delete(p, std::align_val_t(largePageBytes));
}

void discardPages(void*, std::size_t) noexcept {}

void populatePages(void*, std::size_t) noexcept {}

#endif

} // namespace platform
