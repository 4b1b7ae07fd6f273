#pragma once
// Handing freed heap memory back to the system.
//
// glibc keeps large freed chunks for reuse once it has seen a few, so memory a
// program has let go of can stay resident for good; where a program means to shrink
// (a cleared log, a national tree replaced), it asks for the memory back here.
namespace platform {

// Returns the heap's free memory to the system where the allocator can (glibc's
// malloc_trim); elsewhere nothing happens.
void trimHeap() noexcept;

} // namespace platform
