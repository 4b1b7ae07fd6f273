#pragma once
// The window against server text too long for any place on screen, and the log
// cleared at its bound with a screen reader listening: how long the window takes to
// answer again once a 50 MiB name has been handled (an invalid-level error quoting
// it; a street of that name added to the route), and the peak memory of "Очистить"
// on a full log.
#include <cstddef>

namespace bench {

// Prints the rows; `nameBytes` is the length of the long name (50 MiB in the
// benchmark), `nationalTreeMsPerMB` the window's time per megabyte of the national
// tree in the same run (0: not measured), for the ratio of the two.
// Throws std::runtime_error when something does not happen.
void serverTextRows(std::size_t nameBytes, double nationalTreeMsPerMB);
void clearPeakRow();

} // namespace bench
