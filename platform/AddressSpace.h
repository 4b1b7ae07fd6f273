#pragma once
// How much address space the process may still map, where it is limited.
//
// A limit on the address space (ulimit -v, prlimit --as) counts what is reserved as
// well as what is used: room reserved up front for the largest answer there can be
// costs nothing while untouched, but under such a limit it leaves the tree, the log
// and the system's own libraries too little to map. A buffer that would reserve
// generously asks here first.
#include <cstddef>
#include <cstdint>

namespace platform {

// Bytes the process may still map before the system refuses: its address-space limit
// less what it has mapped now. SIZE_MAX where no limit is set or the figures cannot be
// read.
std::size_t addressSpaceLeft() noexcept;

} // namespace platform
