#pragma once
// The national tree measured against its fair limit: the direct reader
// (DirectReader) and C, the client's window, run by turns in one process, with the
// longest turn of C's event loop from the click until the tree is shown; and the same
// figures again with the benchmark and its server on the same two cores.
#include "Measure.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <string>

namespace bench {

struct TreeFigures {
    Summary direct;           // the fair limit
    Summary c;                // the client's window, Button2Click to all shown
    double longestTurnMs = 0; // median over runs of each run's longest gap
    double ticks = 0;         // median ticks of the 1 ms timer a run
    std::size_t answerBytes = 0;
};

// Runs the direct reader and C by turns, `runs` of each, on the tree answer of
// `answerBytes` bytes, `nodes` nodes and `lines` lines that `request` asks for.
TreeFigures treeFigures(quint16 port, const std::string& request, std::size_t answerBytes, std::size_t nodes,
                        std::size_t lines, int runs);

// The rows and the aims: C/A against the direct reader, peak growth against the
// answer's bytes, the longest event-loop turn.
void printTreeFigures(const TreeFigures& f);

// The same figures with this process and a server of its own (`program`, started
// with `arguments`) both pinned to the first two cores this process may use, as
// `taskset -c` pins them: the two of those that were least busy a moment before. The
// pinning is undone before it returns.
void pinnedTreeFigures(const QString& program, const QStringList& arguments, const std::string& request, int runs);

} // namespace bench
