#pragma once
// A peer that sends one answer that never ends: its identifier line, a keyword line,
// then tree lines (no line ever repeats the identifier), a fixed number of bytes in
// all, then closes. It runs on a thread of its own with plain sockets, so that what
// it holds (one reused buffer) stays out of the client's memory figures.
#include <QtGlobal>

#include <atomic>
#include <cstddef>
#include <thread>

namespace bench {

class EndlessAnswer {
public:
    // Listens on 127.0.0.1, a free port. Throws std::runtime_error.
    EndlessAnswer();
    // Stops feeding and joins the thread.
    ~EndlessAnswer();
    EndlessAnswer(const EndlessAnswer&) = delete;
    EndlessAnswer& operator=(const EndlessAnswer&) = delete;

    quint16 port() const { return port_; }

    // Accepts one connection and feeds it `bytes`, then closes it. The feed stops
    // early when the process's resident set grows more than `residentCap` bytes above
    // what it was at the start: a client that keeps what it is sent would otherwise
    // take the machine's memory.
    void start(std::size_t bytes, std::size_t residentCap);
    bool done() const { return done_; }
    std::size_t fed() const { return fed_; }
    bool cappedEarly() const { return capped_; }

private:
    void feed(std::size_t bytes, std::size_t residentCap);

    int listener_ = -1;
    quint16 port_ = 0;
    std::thread thread_;
    std::atomic<bool> done_{false};
    std::atomic<bool> capped_{false};
    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> fed_{0};
};

} // namespace bench
