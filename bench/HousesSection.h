#pragma once
// The houses of a street of 100,000 and of one of 1,000,000: A, B (on the smaller) and
// C, and C's peak memory against the answer's bytes.
#include "Run.h"

namespace bench {

void housesSection(Run& run);

} // namespace bench
