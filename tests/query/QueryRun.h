#pragma once
// The address-query program of this build run as a child process, its standard
// output and standard error collected while the test's own event loop goes on (a peer
// in the test answers it meanwhile).
#include <QByteArray>
#include <QProcess>
#include <QStringList>

#include <functional>
#include <string>

namespace querytest {

struct Ran {
    int status = -1; // -1: it did not end in time, or crashed
    std::string out, err;
};

QString queryProgram();

// Runs the program with the arguments and `input` on its standard input.
Ran runQuery(const QStringList& args, const QByteArray& input = {}, int timeoutMs = 60'000);

// The same, started: `whileRunning` is called on the event loop each round with the
// output so far; it may kill what the program talks to.
Ran runQuery(const QStringList& args, const QByteArray& input, int timeoutMs,
             const std::function<void(const QByteArray& outSoFar)>& whileRunning);

} // namespace querytest
