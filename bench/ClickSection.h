#pragma once
// One click on a street of the national tree against the same on a ten-line tree:
// the street selected and its houses asked for until they show.
#include "Run.h"

namespace bench {

void clickSection(Run& run);

} // namespace bench
