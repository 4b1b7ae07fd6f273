#pragma once
// C's load of an answer split into the parts it spends its time and memory on, each
// replayed alone on the chunks A read: the log's append, the reads into the assembly, the
// tree's parse and build, the model's reset and first paint. What C's whole run takes
// beyond them is the socket's reads and the event loop.
#include "BareClient.h"
#include "Measure.h"

#include <QtGlobal>

namespace bench {

// Prints one row a part, medians of `runs`; cTotal is C's median for the same answer.
void profileRows(quint16 port, const Received& answer, std::size_t nodes, const Summary& cTotal, int runs);

} // namespace bench
