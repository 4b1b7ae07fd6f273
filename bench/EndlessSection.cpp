#include "EndlessSection.h"

#include "ClientWindow.h"
#include "EndlessAnswer.h"
#include "Report.h"

#include "app/Unit1.h"
#include "log/LogStore.h"
#include "log/LogView.h"
#include "net/ClientSocket.h"
#include "protocol/AnswerAssembler.h"

#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <stdexcept>

namespace bench {
namespace {

constexpr double answerBound = double(protocol::AnswerAssembler::defaultLimit);

// Runs the event loop until done() holds, looking every few milliseconds, for at
// most timeoutMs. Blocks in the loop meanwhile, so the socket is read at full speed.
template <class Done>
bool spinUntil(Done done, int timeoutMs)
{
    QEventLoop loop;
    QTimer tick;
    const auto start = std::chrono::steady_clock::now();
    bool met = false;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        met = done();
        if (met || std::chrono::steady_clock::now() - start > std::chrono::milliseconds(timeoutMs))
            loop.quit();
    });
    tick.start(20);
    loop.exec();
    return met;
}

} // namespace

// C fed an answer that never ends, `bytes` of it, through the real window: its
// peak growth against the bounds of the log and of one answer.
void endlessSection(Run& run)
{
    const Options& o = run.options;
    const double logBound = double(LogStore::defaultBound);
    const double bounds = logBound + answerBound;
    EndlessAnswer peer;
    ClientWindow window(peer.port());
    double seconds = 0;
    const Sample sample = measure([&] {
        const auto start = std::chrono::steady_clock::now();
        peer.start(o.endlessBytes, std::size_t(3 * bounds));
        if (!spinUntil([&] { return peer.done() && !window.form().ClientSocket->Active(); }, 900'000))
            throw std::runtime_error("endless answer: the client did not read it all");
        seconds = msSince(start) / 1000;
    });
    const LogView& log = *window.form().Memo2;
    std::printf("\nAn answer that never ends: %.2f GB of tree lines fed at loopback speed\n",
                double(o.endlessBytes) / 1e9);
    if (peer.cappedEarly())
        std::printf("  STOPPED EARLY at %.2f GB: resident growth passed 3 x (log bound + answer bound)\n",
                    double(peer.fed()) / 1e9);
    std::printf("  %-40s %9.1f s   %+9.1f MB  (1 run)  %.0f MB/s; the log keeps %.1f MB, %s lines\n",
                "C  TForm1, fed until the peer closes", seconds, mb(double(sample.peakGrowth)),
                mb(double(peer.fed())) / seconds, mb(double(log.store().heldBytes())),
                grouped(std::size_t(log.lineCount())).c_str());
    std::printf("  %-40s %9.1f MB  (log %.0f MiB + answer %.0f MiB)\n", "bounds", mb(bounds), logBound / (1 << 20),
                answerBound / (1 << 20));
    ratio("C peak growth / (log + answer bound)", double(sample.peakGrowth) / bounds, "<=", 1.5);
}

} // namespace bench
