#include "BurstSection.h"

#include "ClientWindow.h"
#include "Report.h"

#include "app/Unit1.h"
#include "log/LogView.h"

#include <QEventLoop>
#include <QLabel>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

// One connection on 127.0.0.1, written to from a thread of its own with a plain
// socket, so that the window's reads are all the main thread does.
class BurstPeer {
public:
    BurstPeer()
    {
        listening_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listening_ < 0 || ::bind(listening_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listening_, 1) != 0 ||
            ::getsockname(listening_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            if (listening_ >= 0)
                ::close(listening_);
            throw std::runtime_error("burst: cannot listen");
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~BurstPeer()
    {
        {
            const std::lock_guard lock(mutex_);
            stop_ = true;
        }
        woken_.notify_all();
        ::shutdown(listening_, SHUT_RDWR);
        thread_.join();
        ::close(listening_);
    }
    BurstPeer(const BurstPeer&) = delete;
    BurstPeer& operator=(const BurstPeer&) = delete;

    quint16 port() const { return port_; }
    // Written at once, in as few calls as the socket takes.
    void send(std::string bytes)
    {
        {
            const std::lock_guard lock(mutex_);
            bytes_ = std::move(bytes);
            go_ = true;
        }
        woken_.notify_all();
    }

private:
    void serve()
    {
        const int peer = ::accept(listening_, nullptr, nullptr);
        if (peer < 0)
            return;
        std::unique_lock lock(mutex_);
        for (;;) {
            woken_.wait(lock, [this] { return go_ || stop_; });
            if (stop_)
                break;
            go_ = false;
            const std::string bytes = std::move(bytes_);
            lock.unlock();
            for (std::size_t sent = 0; sent < bytes.size();) {
                const ssize_t n = ::send(peer, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                sent += std::size_t(n);
            }
            lock.lock();
        }
        ::close(peer);
    }

    int listening_ = -1;
    quint16 port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable woken_;
    std::string bytes_;
    bool go_ = false, stop_ = false;
};

const std::string lastAnswer = "last\r\nROUTE\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9 km\r\nlast\r\n";

struct Burst {
    double ms = 0;         // from the write until the last answer is shown
    double longestMs = 0;  // the longest turn of the event loop meanwhile
    std::size_t reads = 0; // as the log shows them
    QString status;        // the status line at the end
};

Burst handle(const std::string& bytes)
{
    BurstPeer peer;
    ClientWindow window(peer.port());
    TForm1& form = window.form();
    // A timer of no interval fires once each turn of the loop: the gap between two of
    // its firings is the turn between them.
    Burst b;
    QTimer turns;
    auto last = Clock::now();
    QObject::connect(&turns, &QTimer::timeout, [&] {
        const auto now = Clock::now();
        b.longestMs = std::max(b.longestMs, std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
    });
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (form.Label7->text().endsWith(QStringLiteral("9 km")))
            loop.quit();
    });
    QTimer timeout;
    timeout.setSingleShot(true);
    bool timedOut = false;
    QObject::connect(&timeout, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    const auto start = Clock::now();
    last = start;
    turns.start(0);
    check.start(1);
    timeout.start(60'000);
    peer.send(bytes);
    loop.exec();
    b.ms = msSince(start);
    turns.stop();
    if (timedOut)
        throw std::runtime_error("burst: the last answer was not shown");
    for (qsizetype i = 0; i < form.Memo2->lineCount(); ++i)
        b.reads += form.Memo2->line(i).empty();
    b.status = form.statusText();
    return b;
}

void burstRow(const char* name, int runs, std::size_t answers, std::string (*answer)(std::size_t))
{
    std::string bytes;
    for (std::size_t i = 0; i < answers; ++i)
        bytes += answer(i);
    bytes += lastAnswer;
    std::vector<double> total, longest;
    Burst b;
    for (int r = 0; r < runs; ++r) {
        b = handle(bytes);
        total.push_back(b.ms);
        longest.push_back(b.longestMs);
    }
    std::printf("  %-40s %9.1f ms  longest turn %6.1f ms  (%.2f MB, %zu reads in the last run)\n", name, median(total),
                median(longest), mb(double(bytes.size())), b.reads);
    std::printf("  %-40s %s\n", "  the status line then", b.status.toUtf8().constData());
    ratio("longest turn, ms", median(longest), "<=", 100);
}

// Every other one cut short by the whole one after it: dropped, with a notice.
std::string cutAnswer(std::size_t i)
{
    const std::string id = std::to_string(i);
    return i % 2 == 0 ? id + "\r\nRCT\r\n" : id + "\r\nIMGFRGPS\r\n" + id + "\r\n";
}

// Whole, of a kind the window does not show.
std::string unshownAnswer(std::size_t i)
{
    const std::string id = std::to_string(i);
    return id + "\r\nIMGFRGPS\r\n" + id + "\r\n";
}

} // namespace

void burstSection(Run& run)
{
    constexpr std::size_t answers = 100'000;
    std::printf("\nA burst of %s small answers in one write, through TForm1, until the last one shows; medians of %d\n",
                grouped(answers).c_str(), run.options.runs);
    burstRow("half cut short by the whole one after", run.options.runs, answers, cutAnswer);
    burstRow("whole, of a kind the window does not show", run.options.runs, answers, unshownAnswer);
}

} // namespace bench
