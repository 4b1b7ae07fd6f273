#pragma once
// The benchmark's printed rows: a measured figure, a ratio against its aim, and the
// number formats they share.
#include "Measure.h"

#include <cstddef>
#include <string>

namespace bench {

double mb(double bytes);

// n with its thousands apart: 1,700,000.
std::string grouped(std::size_t n);

// One measured row: the median time and peak growth of `s`, then `note`.
void row(const char* name, const Summary& s, const std::string& note = {});

// A ratio against its aim; relation is "<=" or ">=". A missed aim prints FAIL and
// fails nothing.
void ratio(const char* name, double value, const char* relation, double target);

} // namespace bench
