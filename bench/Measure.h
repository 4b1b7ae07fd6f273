#pragma once
// Time and peak memory of one measured phase, and the medians the benchmark prints.
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace bench {

// Resident set now and its high-water mark, in bytes (VmRSS and VmHWM of
// /proc/self/status).
std::size_t residentBytes();
std::size_t peakResidentBytes();

// Hands freed heap back to the system and resets the high-water mark to the
// resident set now (clear_refs 5), so that what one phase left behind neither hides
// nor inflates the next phase's growth.
void resetPeak();

// Whether resetting the high-water mark works on this kernel: touches and frees a
// block, resets, and checks that the mark came down again.
bool peakResetWorks();

// The system's large-page setting as it reads ("always [madvise] never"), or "unknown".
std::string largePagesSetting();

struct Sample {
    double ms = 0;
    std::size_t peakGrowth = 0; // bytes above the resident set at the start
};

// Milliseconds since start, by the clock every figure here is taken with.
inline double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Runs work once and measures it; setup and teardown stay outside.
template <class F>
Sample measure(F&& work)
{
    resetPeak();
    const std::size_t base = residentBytes();
    const auto start = std::chrono::steady_clock::now();
    work();
    const double ms = msSince(start);
    const std::size_t peak = peakResidentBytes();
    return {ms, peak > base ? peak - base : 0};
}

double median(std::vector<double> values);

// The median time of `runs` runs of work, memory not measured.
template <class F>
double medianMs(int runs, F&& work)
{
    std::vector<double> ms;
    ms.reserve(static_cast<std::size_t>(runs));
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        ms.push_back(msSince(start));
    }
    return median(ms);
}

// Medians of time and of peak growth, taken separately.
struct Summary {
    double ms = 0;
    double peakGrowth = 0;
    std::size_t runs = 0;
};
Summary summarize(const std::vector<Sample>& samples);

} // namespace bench
