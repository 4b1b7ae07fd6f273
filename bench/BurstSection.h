#pragma once
// A burst of 100,000 small answers in one write, through the window: how long it
// takes to handle them all, and the longest turn of the event loop meanwhile, which
// is how long the window does not answer the user.
#include "Run.h"

namespace bench {

void burstSection(Run& run);

} // namespace bench
