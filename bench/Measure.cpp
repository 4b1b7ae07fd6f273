/*
 * Reads this process's memory figures from /proc and reduces repeated samples to medians. The
 * measure() template calls resetPeak() before it reads its baseline, so that the high-water mark
 * covers one phase alone; peakResetWorks() tests that the kernel honours the reset.
 */
#include "Measure.h"

#include "platform/Heap.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

namespace bench {

namespace {

std::size_t statusField(const char* name)
{
    std::ifstream status("/proc/self/status");
    const std::size_t nameLength = std::strlen(name);
    // The colon test stops a name from matching a longer one it begins. The value is in kB, so
    // 12345 becomes 12,641,280 bytes.
    for (std::string line; std::getline(status, line);)
        if (line.compare(0, nameLength, name) == 0 && line.size() > nameLength && line[nameLength] == ':')
            return std::stoull(line.substr(nameLength + 1)) * 1024; // "VmHWM:   12345 kB"
    return 0;
}

} // namespace

std::size_t residentBytes()
{
    return statusField("VmRSS");
}

std::size_t peakResidentBytes()
{
    return statusField("VmHWM");
}

void resetPeak()
{
    // Trimmed first, since the mark falls to whatever is resident at that moment.
    platform::trimHeap();
    if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

bool peakResetWorks()
{
    resetPeak();
    const std::size_t before = peakResidentBytes();
    constexpr std::size_t block = 64u << 20;
    {
        // Touched page by page, so that it is resident; mmap-sized, so that freeing it
        // returns it to the system at once.
        // Volatile, so that the compiler keeps the writes and the block.
        const std::unique_ptr<char[]> bytes(new char[block]);
        volatile char* const pages = bytes.get();
        for (std::size_t i = 0; i < block; i += 4096)
            pages[i] = 1;
    }
    const std::size_t raised = peakResidentBytes();
    resetPeak();
    const std::size_t after = peakResidentBytes();
    // Half a block of slack allows for other memory moving: from 50 MiB, the mark must reach 82,
    // then drop by at least 32. Adding keeps the unsigned values from wrapping below zero.
    return raised >= before + block / 2 && after + block / 2 <= raised;
}

std::string largePagesSetting()
{
    std::ifstream in("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string setting;
    return std::getline(in, setting) ? setting : "unknown";
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    // An even count averages the middle two: 1, 2, 3, 10 gives 2.5.
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

Summary summarize(const std::vector<Sample>& samples)
{
    std::vector<double> ms, peak;
    for (const Sample& s : samples) {
        ms.push_back(s.ms);
        peak.push_back(double(s.peakGrowth));
    }
    return {median(ms), median(peak), samples.size()};
}

} // namespace bench
