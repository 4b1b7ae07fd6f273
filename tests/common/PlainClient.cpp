/*
 * A client on a plain blocking socket, independent of Qt's event loop. Everything read passes
 * through receive() into buf_, and take() cuts the answer off its front, so bytes beyond what was
 * asked for wait for the next call. When the data stops coming, the reading methods return what
 * they have, and a short result is how a test notices.
 */
#include "PlainClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

namespace testsupport {

PlainClient::PlainClient(std::uint16_t port, Loopback loopback)
{
    if (loopback == Loopback::v6) {
        fd_ = ::socket(AF_INET6, SOCK_STREAM, 0);
        sockaddr_in6 addr{};
        addr.sin6_family = AF_INET6;
        addr.sin6_port = htons(port);
        addr.sin6_addr = in6addr_loopback;
        connected_ = fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    } else {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    // Without this, small writes could be held back and merged, which would defeat
    // sendByteByByte().
    const int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

PlainClient::~PlainClient()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void PlainClient::send(std::string_view bytes)
{
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE
        // that would end the test process.
        const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0)
            return;
        // send() may accept only part of the bytes; the loop goes on with the rest.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void PlainClient::sendByteByByte(std::string_view bytes)
{
    for (char c : bytes) {
        send(std::string_view(&c, 1));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

std::string PlainClient::bytes(std::size_t n)
{
    while (buf_.size() < n && receive()) {
    }
    return take(std::min(n, buf_.size()));
}

std::string PlainClient::lines(std::size_t n)
{
    for (;;) {
        // Counting restarts at the front after every read, so a line end split between two reads
        // is found. With n = 2, "A\r\nB\r" gives one line; once "\n" arrives the recount finds two
        // and end is 6.
        std::size_t end = 0, found = 0;
        while (found < n && (end = buf_.find("\r\n", end)) != std::string::npos) {
            end += 2;
            ++found;
        }
        if (found == n)
            return take(end);
        if (!receive())
            return take(buf_.size());
    }
}

std::string PlainClient::until(std::string_view suffix)
{
    std::size_t at;
    while ((at = buf_.find(suffix)) == std::string::npos && receive()) {
    }
    return take(at == std::string::npos ? buf_.size() : at + suffix.size());
}

bool PlainClient::quietFor(std::chrono::milliseconds time)
{
    pollfd p{fd_, POLLIN, 0};
    // Bytes left over from an earlier read count as noise, and so does a close by the other end,
    // which makes the socket readable.
    return buf_.empty() && ::poll(&p, 1, static_cast<int>(time.count())) == 0;
}

int PlainClient::end()
{
    // What arrives on the way stays in buf_ and can still be taken afterwards.
    while (receive()) {
    }
    return closedBy_;
}

bool PlainClient::receive()
{
    if (ended_)
        return false;
    pollfd p{fd_, POLLIN, 0};
    // A timeout does not set ended_, so a later call waits again.
    if (::poll(&p, 1, 5000) <= 0) {
        closedBy_ = ETIMEDOUT;
        return false;
    }
    char chunk[65536];
    const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) {
        // Zero bytes mean an orderly close, recorded as 0; a reset leaves its errno.
        closedBy_ = n == 0 ? 0 : errno;
        ended_ = true;
        return false;
    }
    reads_.push_back(static_cast<std::size_t>(n));
    buf_.append(chunk, static_cast<std::size_t>(n));
    return true;
}

std::string PlainClient::take(std::size_t n)
{
    std::string out = buf_.substr(0, n);
    buf_.erase(0, n);
    return out;
}

} // namespace testsupport
