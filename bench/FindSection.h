#pragma once
// Searches against the plainest scan of the same bytes: one search of the national
// tree's log, and the tree's find field as a user types, keystroke by keystroke.
#include "Run.h"

namespace bench {

void logFindSection(Run& run);
void treeFindSection(Run& run);

} // namespace bench
