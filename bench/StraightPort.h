#pragma once
// B: the straightforward port onto Qt's convenience widgets. The log is a
// QPlainTextEdit that each chunk is appended to; the tree a QTreeWidget with one item
// per node; the house list a QComboBox filled with addItems. The widgets are shown
// on the screen (offscreen), at the client window's sizes, and painted once at the end.
#include "BareClient.h"
#include "Measure.h"

namespace bench {

struct StraightSample {
    Sample total;
    double logMs = 0; // the chunks into the log
};

// The chunks into the log, then the tree built from the whole answer.
StraightSample straightTree(const Received& answer);
// The chunks into the log, then the house list filled.
StraightSample straightHouses(const Received& answer);

} // namespace bench
