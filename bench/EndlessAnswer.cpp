#include "EndlessAnswer.h"

#include "Measure.h"
#include "protocol/Windows1251Literal.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>

namespace bench {

namespace {

using namespace protocol::literals;

// Street lines of a tree, a street after two tabs, without digits: no piece of one,
// wherever a read cuts it, is the identifier "77".
std::string treeLines(std::size_t size)
{
    const std::string_view names[] = {"Улица Ленина"_cp1251, "Советская улица"_cp1251, "Проспект Мира"_cp1251,
                                      "Лесная"_cp1251};
    std::string text;
    for (std::size_t i = 0; text.size() < size; ++i) {
        text += "\t\t";
        text += names[i % 4];
        text += ' ';
        text += char('a' + i % 26);
        text += char('a' + (i / 26) % 26);
        text += "\r\n";
    }
    return text;
}

} // namespace

EndlessAnswer::EndlessAnswer()
{
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0)
        throw std::runtime_error("endless answer: no socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free one, which getsockname then reads back.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 1) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(listener_);
        throw std::runtime_error("endless answer: cannot listen on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
}

EndlessAnswer::~EndlessAnswer()
{
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    ::close(listener_);
}

// Call once per object: assigning to a thread that is still joinable ends the program.
void EndlessAnswer::start(std::size_t bytes, std::size_t residentCap)
{
    thread_ = std::thread([this, bytes, residentCap] { feed(bytes, residentCap); });
}

void EndlessAnswer::feed(std::size_t bytes, std::size_t residentCap)
{
    // Waits for the client, giving up when told to stop.
    int peer = -1;
    // The poll wakes every 100 ms so that stop_ is noticed even when no client comes.
    while (!stop_ && peer < 0) {
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, 100) > 0)
            peer = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    }
    if (peer < 0) {
        done_ = true;
        return;
    }
    // Taken once the client is connected, so the cap limits growth from here on.
    const std::size_t base = residentBytes();
    const std::string head = "77\r\nrct\r\n";
    const std::string body = treeLines(std::size_t(1) << 20);
    std::size_t sent = 0;
    auto sendAll = [&](const std::string& piece) {
        std::size_t off = 0;
        while (off < piece.size() && !stop_) {
            const ssize_t n = ::send(peer, piece.data() + off, piece.size() - off, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            off += std::size_t(n);
            sent += std::size_t(n);
            fed_ = sent;
        }
        return off == piece.size();
    };
    bool ok = sendAll(head);
    while (ok && sent < bytes && !stop_) {
        // Checked between pieces, so about 1 MiB can go out before growth is noticed.
        if (residentBytes() > base + residentCap) {
            capped_ = true;
            break;
        }
        // The last piece is cut to end exactly on the target: with bytes at 100, the 9-byte head
        // is followed by 91 bytes of body.
        ok = sendAll(sent + body.size() <= bytes ? body : body.substr(0, bytes - sent));
    }
    ::shutdown(peer, SHUT_WR);
    ::close(peer);
    // Set last, after fed_ and capped_ have their final values.
    done_ = true;
}

} // namespace bench
