// The address space left under a limit, in a child process whose limit goes with it.
#include "platform/AddressSpace.h"
#include "tests/common/AddressSanitizer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Forks a child that lowers its own address-space limit and compares the reported room before and
// after a mapping of known size. The child reports through its exit code, a different one for each
// step that fails, and the parent waits for it and expects 0.
TEST(AddressSpaceLeft, IsTheLimitLessWhatIsMapped)
{
#ifdef TESTS_UNDER_ASAN
    GTEST_SKIP() << "the sanitizer's shadow memory does not live under an address-space limit";
#else
    const std::size_t mib = std::size_t(1) << 20;
    const pid_t child = fork();
    if (child == 0) {
        rlimit unlimited{};
        getrlimit(RLIMIT_AS, &unlimited);
        if (unlimited.rlim_cur == RLIM_INFINITY && platform::addressSpaceLeft() != SIZE_MAX)
            _exit(1);
        // Limited to 100 MiB past what is mapped now, then 10 MiB mapped on top.
        rlimit limit = unlimited;
        long pages = 0;
        if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%ld", &pages) != 1)
                pages = 0;
            std::fclose(f);
        }
        // The first number in statm counts pages: 5000 pages of 4096 bytes are 20480000 bytes, and
        // the limit becomes that plus 100 MiB.
        limit.rlim_cur = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + 100 * mib;
        if (pages == 0 || setrlimit(RLIMIT_AS, &limit) != 0)
            _exit(2);
        const std::size_t left = platform::addressSpaceLeft();
        if (left > 100 * mib || left < 99 * mib)
            _exit(3);
        void* p = mmap(nullptr, 10 * mib, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            _exit(4);
        const std::size_t after = platform::addressSpaceLeft();
        // With left at 100 MiB, after must lie between 89 and 90 MiB; the spare 1 MiB leaves room
        // for small mappings made in between.
        _exit(after <= left - 10 * mib && after >= left - 11 * mib ? 0 : 5);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: unlimited is not SIZE_MAX; 3: the limit's room; 5: a mapping not counted";
#endif
}

} // namespace
