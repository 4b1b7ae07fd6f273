#pragma once
// The command-line tool's batch of routes: 100,000 pairs from a generated directory
// (5 % with a house the street lacks) from a CSV file to /dev/null, timed end to end,
// against a bare pipelined client with the same window and identifiers that counts
// answers by identifier; the tool with a window of 1 beside them. Medians of the same
// run, with the server's share of a CPU while each ran.
#include <QString>

namespace bench {

// `server` and `tool` are the programs; runs at least 9 of each (3 of the window of 1).
// Throws std::runtime_error when a run fails.
void routesRows(const QString& server, const QString& tool, int runs);

} // namespace bench
