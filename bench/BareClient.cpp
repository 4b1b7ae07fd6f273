/*
 * Talks to a server on the loopback address through a blocking socket and cuts its answers into
 * lines, tree nodes or houses. An exchange sends the whole request, then gathers bytes until the
 * answer's first line comes round again as its last, noting the size of each piece received. The
 * socket stays open between exchanges and is closed with its client. The split functions copy no
 * text: their views point into the answer, which must outlive them.
 */
#include "BareClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <string>
#include <system_error>

namespace bench {

namespace {

[[noreturn]] void bareClientFailed(const char* what)
{
    throw std::system_error(errno, std::generic_category(), std::string("bare client: ") + what);
}

} // namespace

int connectLoopback(std::uint16_t port, const char* who)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(), std::string(who) + ": socket");
    // A receive that gets nothing for 30 seconds fails, so exchange() throws instead of waiting
    // for ever.
    const timeval timeout{30, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // Kept first, as close() may overwrite errno.
        const int error = errno;
        ::close(fd);
        throw std::system_error(error, std::generic_category(), std::string(who) + ": connect");
    }
    return fd;
}

BareClient::BareClient(std::uint16_t port) : fd_(connectLoopback(port, "bare client")) {}

BareClient::~BareClient()
{
    ::close(fd_);
}

Received BareClient::exchange(std::string_view request)
{
    for (std::size_t sent = 0; sent < request.size();) {
        // One call may take only part of the request, hence the loop. With MSG_NOSIGNAL a
        // connection closed by the peer gives an error to throw, not a SIGPIPE that ends the
        // process.
        const ssize_t n = ::send(fd_, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n < 0)
            bareClientFailed("send");
        sent += std::size_t(n);
    }

    Received received;
    std::string closing; // CR LF, the identifier, CR LF: known once line 0 is in
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n < 0)
            bareClientFailed("recv");
        if (n == 0)
            throw std::runtime_error("bare client: the server closed before the answer was complete");
        received.bytes.append(buffer, std::size_t(n));
        received.chunks.push_back(std::size_t(n));
        if (closing.empty()) {
            const std::size_t end = received.bytes.find("\r\n");
            if (end == std::string::npos)
                continue;
            closing = "\r\n" + received.bytes.substr(0, end) + "\r\n";
        }
        if (received.bytes.size() > closing.size() && received.bytes.ends_with(closing))
            return received;
    }
}

// A break at the very end starts no further, empty line.
std::vector<std::string_view> splitLines(std::string_view answer)
{
    std::vector<std::string_view> lines;
    while (!answer.empty()) {
        std::size_t end = answer.find('\n');
        std::string_view line = answer.substr(0, end);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        lines.push_back(line);
        answer.remove_prefix(end == std::string_view::npos ? answer.size() : end + 1);
    }
    return lines;
}

std::vector<TreeNode> splitTree(std::string_view answer)
{
    std::vector<TreeNode> nodes;
    nodes.reserve(std::size_t(std::count(answer.begin(), answer.end(), '\n')));
    std::vector<std::uint32_t> path; // the last node at each level so far
    std::string_view previous;       // held back one line: the last line is not a node
    std::size_t lineNo = 0;
    while (!answer.empty()) {
        const std::size_t end = answer.find('\n');
        std::string_view line = answer.substr(0, end);
        answer.remove_prefix(end == std::string_view::npos ? answer.size() : end + 1);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (lineNo++ >= 3) {
            std::size_t level = 0;
            while (level < previous.size() && (previous[level] == '\t' || previous[level] == ' '))
                ++level;
            // A line can be at most one level below the node before it: three tabs after a root
            // count as one.
            level = std::min(level, path.size());
            path.resize(level);
            nodes.push_back({previous.substr(level), level ? path.back() : noParent});
            path.push_back(std::uint32_t(nodes.size() - 1));
        }
        previous = line;
    }
    return nodes;
}

std::vector<std::string_view> splitHouses(std::string_view answer)
{
    std::vector<std::string_view> lines = splitLines(answer);
    // Five lines lead and one closes, so six give an empty list and fewer would cross the
    // iterators.
    if (lines.size() < 6)
        return {};
    return {lines.begin() + 5, lines.end() - 1};
}

} // namespace bench
