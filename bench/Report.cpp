/*
 * Formats the benchmark's figures and prints them in columns of fixed width, so that rows from
 * different sections line up.
 */
#include "Report.h"

#include <cstdio>

namespace bench {

double mb(double bytes)
{
    return bytes / 1e6;
}

std::string grouped(std::size_t n)
{
    const std::string digits = std::to_string(n);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in wherever the digits left are a multiple of three: 1700000 gets one
        // before its second and fifth digits.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

void row(const char* name, const Summary& s, const std::string& note)
{
    std::printf("  %-40s %9.1f ms  %+9.1f MB  (%zu runs)%s\n", name, s.ms, mb(s.peakGrowth), s.runs, note.c_str());
}

void ratio(const char* name, double value, const char* relation, double target)
{
    // Only the first character decides the direction; a value equal to the target passes either
    // way.
    const bool pass = relation[0] == '<' ? value <= target : value >= target;
    std::printf("  %-40s %9.2f    target %s %g   %s\n", name, value, relation, target, pass ? "PASS" : "FAIL");
}

} // namespace bench
