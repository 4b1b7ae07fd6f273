#pragma once
// A plain blocking socket to 127.0.0.1 or ::1, so a test decides every write and sees every
// read: the peer of the demo server's own tests.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

enum class Loopback { v4, v6 };

class PlainClient {
public:
    // Connects at once, with Nagle's delay off so each send leaves as its own segment.
    explicit PlainClient(std::uint16_t port, Loopback loopback = Loopback::v4);
    ~PlainClient();
    PlainClient(const PlainClient&) = delete;
    PlainClient& operator=(const PlainClient&) = delete;

    bool connected() const { return connected_; }

    void send(std::string_view bytes);
    // One write per byte, each given time to travel alone.
    void sendByteByByte(std::string_view bytes);

    // The next n bytes, or fewer if the connection ends or 5 s pass without a byte.
    std::string bytes(std::size_t n);
    // The next n lines, each with its CR LF, or what came before the connection ended
    // or 5 s passed without a byte.
    std::string lines(std::size_t n);
    // Everything up to and including the first occurrence of suffix, or what came
    // before the connection ended or 5 s passed without a byte.
    std::string until(std::string_view suffix);
    // Whether nothing arrives (and the connection does not end) within the time.
    bool quietFor(std::chrono::milliseconds time);
    // Reads until the connection ends; returns errno of the end (0 for an orderly
    // close, ECONNRESET for a reset, ETIMEDOUT when it does not end within 5 s).
    int end();
    // The sizes of the reads so far.
    const std::vector<std::size_t>& reads() const { return reads_; }

private:
    bool receive();
    std::string take(std::size_t n);

    int fd_ = -1;
    bool connected_ = false;
    std::string buf_;
    int closedBy_ = 0;
    bool ended_ = false;
    std::vector<std::size_t> reads_;
};

} // namespace testsupport
