#pragma once
// The national tree's list answer, A, B and C, with C's load split into its parts; and
// a tenth of it, to see how C's time grows with the answer.
#include "Run.h"

namespace bench {

void treeSection(Run& run);
void tenthSection(Run& run);

} // namespace bench
