// Memory for large buffers: mapped on its own, starting on a large page, every byte
// of it the buffer's; arrays that grow through the allocator keep their elements.
#include "platform/LargePages.h"
#include "tests/common/NamedRow.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

using platform::largePageBytes;
using testsupport::PrintTo;

namespace {

struct SizeCase {
    const char* name;
    std::size_t bytes;
};

class MapLarge : public ::testing::TestWithParam<SizeCase> {};

TEST_P(MapLarge, GivesAlignedMemoryWhollyWritable)
{
    const std::size_t bytes = GetParam().bytes;
    auto* p = static_cast<unsigned char*>(platform::mapLarge(bytes));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % largePageBytes, 0u);
    std::memset(p, 0xA5, bytes);
    EXPECT_EQ(p[0], 0xA5);
    EXPECT_EQ(p[bytes - 1], 0xA5);
    platform::unmapLarge(p, bytes);
}

INSTANTIATE_TEST_SUITE_P(Sizes, MapLarge,
                         ::testing::Values(SizeCase{"one_byte", 1}, SizeCase{"one_small_page", 4096},
                                           SizeCase{"a_byte_short_of_a_large_page", largePageBytes - 1},
                                           SizeCase{"one_large_page", largePageBytes},
                                           SizeCase{"a_byte_past_a_large_page", largePageBytes + 1},
                                           SizeCase{"several_large_pages_and_a_part", 5 * largePageBytes + 12345}),
                         testsupport::rowName);

// Growing past a large page moves the elements from the allocator's own memory into a
// mapping, and from one mapping to the next.
TEST(LargePageAllocator, AnArrayGrownPastSeveralLargePagesKeepsItsElements)
{
    std::vector<std::uint32_t, platform::LargePageAllocator<std::uint32_t>> values;
    const std::uint32_t n = 3 * largePageBytes / sizeof(std::uint32_t) + 17;
    for (std::uint32_t i = 0; i < n; ++i)
        values.push_back(i * 2654435761u);
    ASSERT_EQ(values.size(), n);
    for (std::uint32_t i = 0; i < n; ++i)
        ASSERT_EQ(values[i], i * 2654435761u) << i;
    values.shrink_to_fit();
    EXPECT_EQ(values[n - 1], (n - 1) * 2654435761u);
}

} // namespace
