#pragma once
// Memory for large buffers, on the system's large pages where it has them.
//
// A national tree's buffers are tens of megabytes written once, front to back, each
// freshly mapped: with 4 KiB pages every page costs a fault of its own, and those
// faults took about a fifth of a tree's load. Systems that hand large pages only to
// programs that ask (Linux's "madvise" setting) are asked here; elsewhere this is
// plain memory.
//
// The advice is given only to memory mapped for one buffer and handed back whole when
// it is freed: given to memory the allocator keeps, it would outlive the buffer and put
// later small allocations on large pages, each taken whole at its first byte.
#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace platform {

inline constexpr std::size_t largePageBytes = std::size_t(2) << 20;

// A large page is taken whole at its first byte written, so a buffer that grows as
// text arrives may hold up to a large page more than it has written: its first
// megabytes keep small pages, and only what lies beyond here is advised. A
// few-megabyte answer or log then costs what it holds, a national tree most of its
// faults less. Buffers whose size is known when they are made need no such margin.
inline constexpr std::size_t largePagesFrom = std::size_t(8) << 20;

// Allocations of at least this size are mappings of their own, whatever the allocator
// has seen before (glibc's threshold for mapping a block apart grows up to 32 MiB).
inline constexpr std::size_t ownMappingFrom = std::size_t(32) << 20;

// A seam for the tests of memory that runs out: while a refusal is set, mapLarge,
// LargePageAllocator and every large buffer that calls mayAllocate first ask it, and
// what it refuses throws std::bad_alloc as a refusal of the system would. Null (the
// default) refuses nothing.
using AllocationRefusal = bool (*)(std::size_t bytes);
void setAllocationRefusal(AllocationRefusal refusal) noexcept;
// Throws std::bad_alloc when the refusal set refuses `bytes`.
void mayAllocate(std::size_t bytes);

// Advises the whole large pages of [begin, begin + bytes), which must be memory of
// its own mapping: from mapLarge, or an allocation of ownMappingFrom or more.
void adviseLargePages(const void* begin, std::size_t bytes);

// Keeps [begin, begin + bytes), memory of its own mapping, on small pages, whatever
// the advice before: for an array that grows as it is filled, whose last large page
// would be taken whole however little of it is filled.
void adviseSmallPages(const void* begin, std::size_t bytes);

// Takes the pages of [begin, begin + bytes), memory of its own mapping, at once, as
// writing them would: one call instead of a fault for each small page, for an array
// about to be filled. Where the system cannot, the pages come as they are written.
void populatePages(void* begin, std::size_t bytes) noexcept;

// Memory of its own mapping, starting on a large page and advised from `adviseFrom`
// on (whole, by default). Throws std::bad_alloc. Freed by unmapLarge with the same
// size; a tail of whole pages may be unmapped first, and the rest freed with its size.
void* mapLarge(std::size_t bytes, std::size_t adviseFrom = 0);
void unmapLarge(void* p, std::size_t bytes) noexcept;

// Hands the whole pages of [begin, begin + bytes), memory of a mapLarge mapping, back
// to the system; read again, they are zero. For a buffer read once, front to back, so
// that what has been read of it is not held while the rest is.
void discardPages(void* begin, std::size_t bytes) noexcept;

// For arrays whose size is known when they are made: those of a large page or more
// are mapped on their own and advised whole. Elements made without a value (by
// resize) are left uninitialised, as an array sized once is written before it is
// read: zeroing it first would write every byte twice.
template <class T>
struct LargePageAllocator {
    using value_type = T;
    LargePageAllocator() = default;
    template <class U>
    LargePageAllocator(const LargePageAllocator<U>&) noexcept
    {}
    T* allocate(std::size_t n)
    {
        if (n > SIZE_MAX / sizeof(T))
            throw std::bad_alloc();
        mayAllocate(n * sizeof(T));
        if (n * sizeof(T) < largePageBytes)
            return std::allocator<T>().allocate(n);
        return static_cast<T*>(mapLarge(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept
    {
        if (n * sizeof(T) < largePageBytes)
            std::allocator<T>().deallocate(p, n);
        else
            unmapLarge(p, n * sizeof(T));
    }
    template <class U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>)
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    template <class U>
    bool operator==(const LargePageAllocator<U>&) const noexcept
    {
        return true;
    }
};

} // namespace platform
