#include "AddressSpace.h"

#include <cstdio>

#include <sys/resource.h>
#include <unistd.h>

namespace platform {

namespace {

// The size of the process's mappings, from the first field of /proc/self/statm (in
// pages); 0 where it cannot be read.
std::size_t mappedBytes() noexcept
{
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f)
        return 0;
    unsigned long long pages = 0;
    const bool read = std::fscanf(f, "%llu", &pages) == 1;
    std::fclose(f);
    const long pageSize = sysconf(_SC_PAGESIZE);
    return read && pageSize > 0 ? std::size_t(pages) * std::size_t(pageSize) : 0;
}

} // namespace

std::size_t addressSpaceLeft() noexcept
{
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return SIZE_MAX;
    const std::size_t mapped = mappedBytes();
    if (mapped == 0)
        return SIZE_MAX;
    return limit.rlim_cur > mapped ? std::size_t(limit.rlim_cur - mapped) : 0;
}

} // namespace platform
