#include "DirectReader.h"

#include "BareClient.h"

#include "protocol/BreakScanner.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>

namespace bench {

namespace {

[[noreturn]] void directReaderFailed(const char* what)
{
    throw std::system_error(errno, std::generic_category(), std::string("direct reader: ") + what);
}

// The lines of text in order, as the line list splits them: CR, LF and CR LF each
// end a line, and a break at the very end starts no further line.
template <class F>
void forEachLine(std::string_view text, F&& f)
{
    const char* p = text.data();
    const char* const end = p + text.size();
    protocol::BreakScanner scanner(p, end, protocol::BreakScanner::Nul::IsText);
    while (p < end) {
        const char* const brk = scanner.next(p);
        f(std::string_view(p, std::size_t(brk - p)));
        if (brk == end)
            break;
        p = brk + 1;
        if (*brk == '\r' && p < end && *p == '\n')
            ++p;
    }
}

} // namespace

DirectReader::DirectReader(std::uint16_t port, std::size_t answerBytes, std::size_t nodes) : capacity_(answerBytes)
{
    fd_ = connectLoopback(port, "direct reader");
    // As the client's answer buffer: mapped, advised, and not touched before the run.
    buffer_ = capacity_ >= platform::largePageBytes ? static_cast<char*>(platform::mapLarge(capacity_))
                                                    : static_cast<char*>(::operator new(capacity_));
    nodes_.reserve(nodes);
    path_.reserve(64);
}

DirectReader::~DirectReader()
{
    ::close(fd_);
    if (capacity_ >= platform::largePageBytes)
        platform::unmapLarge(buffer_, capacity_);
    else
        ::operator delete(buffer_);
}

void DirectReader::exchange(std::string_view request)
{
    for (std::size_t sent = 0; sent < request.size();) {
        const ssize_t n = ::send(fd_, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n < 0)
            directReaderFailed("send");
        sent += std::size_t(n);
    }
    size_ = 0;
    std::size_t idLength = std::string_view::npos; // known once line 0 is in
    for (;;) {
        if (size_ == capacity_)
            throw std::runtime_error("direct reader: the answer outgrew its room");
        const ssize_t n = ::recv(fd_, buffer_ + size_, capacity_ - size_, 0);
        if (n < 0)
            directReaderFailed("recv");
        if (n == 0)
            throw std::runtime_error("direct reader: the server closed before the answer was complete");
        const std::size_t before = size_;
        size_ += std::size_t(n);
        if (idLength == std::string_view::npos) {
            // Line 0 is short; only the bytes that just came are looked at.
            const void* cr = std::memchr(buffer_ + (before ? before - 1 : 0), '\r', size_ - (before ? before - 1 : 0));
            if (cr == nullptr)
                continue;
            idLength = std::size_t(static_cast<const char*>(cr) - buffer_);
        }
        // The tail only: CR LF, the identifier, CR LF.
        const std::size_t closing = idLength + 4;
        if (size_ > closing + idLength) {
            const char* tail = buffer_ + size_ - closing;
            if (tail[0] == '\r' && tail[1] == '\n' && std::memcmp(tail + 2, buffer_, idLength) == 0 &&
                tail[closing - 2] == '\r' && tail[closing - 1] == '\n')
                break;
        }
    }
    link();
}

void DirectReader::link()
{
    nodes_.clear();
    path_.clear();
    std::size_t lineNo = 0;
    std::string_view previous; // held back one line: the last line is not a node
    forEachLine(answer(), [&](std::string_view line) {
        if (lineNo++ >= 3) {
            std::size_t level = 0;
            while (level < previous.size() && (previous[level] == '\t' || previous[level] == ' '))
                ++level;
            if (level > path_.size())
                level = path_.size();
            path_.resize(level);
            nodes_.push_back({previous.substr(level), level ? path_.back() : UINT32_MAX});
            path_.push_back(std::uint32_t(nodes_.size() - 1));
        }
        previous = line;
    });
}

Sample measureDirect(std::uint16_t port, std::string_view request, std::size_t answerBytes, std::size_t nodes)
{
    DirectReader reader(port, answerBytes, nodes);
    const Sample sample = measure([&] { reader.exchange(request); });
    if (reader.nodes().size() != nodes)
        throw std::runtime_error("direct reader: " + std::to_string(reader.nodes().size()) + " nodes, not " +
                                 std::to_string(nodes));
    return sample;
}

} // namespace bench
