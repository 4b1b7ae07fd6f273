#pragma once
// C fed an answer that never ends, through the real window: its peak memory against
// the bounds on the log and on one answer.
#include "Run.h"

namespace bench {

void endlessSection(Run& run);

} // namespace bench
