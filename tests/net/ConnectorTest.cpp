// The connect over an address list, without a name lookup: the addresses are given
// directly, so the fallback is tested whatever this machine's hosts file says.
#include "NetTestSupport.h"

#include "net/Connector.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

using namespace nettest;

namespace {

using testsupport::PrintTo;

// Where an address of the list points, on the one port of the attempt.
enum class Slot {
    v4Peer,   // 127.0.0.1, a peer listens
    v4Nobody, // 127.0.0.1, bound by the test but not listening: refused (rows without a peer)
    v6Nobody, // ::1, nothing listens: refused, or unreachable where IPv6 is off
    noFamily, // a family no socket can be made for (EAFNOSUPPORT)
};

net::SocketAddress addressOf(Slot slot)
{
    net::SocketAddress a;
    switch (slot) {
    case Slot::v4Peer:
    case Slot::v4Nobody: {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&a.address);
        v4->sin_family = AF_INET;
        v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.length = sizeof(sockaddr_in);
        break;
    }
    case Slot::v6Nobody: {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&a.address);
        v6->sin6_family = AF_INET6;
        v6->sin6_addr = in6addr_loopback;
        a.length = sizeof(sockaddr_in6);
        break;
    }
    case Slot::noFamily:
        a.address.ss_family = AF_MAX + 1;
        a.length = sizeof(sockaddr_in);
        break;
    }
    return a;
}

// Holds ::1 on a port without listening, so that no one else listens there while
// the test runs. Where ::1 cannot be bound at all, connecting to it fails anyway.
class Ipv6Hold {
public:
    explicit Ipv6Hold(std::uint16_t port) : socket_(testsupport::BoundSocket::Family::v6, port) {}
    // Someone else has the port on ::1.
    bool takenElsewhere() const { return socket_.error() == EADDRINUSE; }

private:
    testsupport::BoundSocket socket_;
};

struct Row {
    const char* name;
    std::vector<Slot> addresses;
    // none: any kind of failure, with any code; which one depends on how far this
    // machine's IPv6 is switched off (refused, a connect that fails at once, no socket)
    std::optional<net::ConnectOutcome::Kind> kind;
    std::optional<int> code;
};

class ConnectorOverAnAddressList : public ::testing::TestWithParam<Row> {};

TEST_P(ConnectorOverAnAddressList, GoesOnUntilOneConnectsAndReportsOnce)
{
    const Row& row = GetParam();
    // The peer's port is the attempt's port; without a peer in the list the peer
    // only picks a port, and nobody connects to it.
    Server peer("127.0.0.1");
    ASSERT_TRUE(peer.listening());
    const auto port = peer.port();
    const Ipv6Hold hold(port);
    if (hold.takenElsewhere())
        GTEST_SKIP() << "another program listens on [::1]:" << port;

    std::vector<net::SocketAddress> list;
    bool toPeer = false;
    for (Slot slot : row.addresses) {
        list.push_back(addressOf(slot));
        toPeer = toPeer || slot == Slot::v4Peer;
    }
    // A peer-less row must be refused on 127.0.0.1: point it at a port nobody listens on.
    RefusingPort refusing;
    ASSERT_TRUE(refusing.valid());
    const Ipv6Hold holdRefusing(static_cast<std::uint16_t>(std::stoi(refusing.port())));
    const std::uint16_t used = toPeer ? port : static_cast<std::uint16_t>(std::stoi(refusing.port()));

    std::vector<net::ConnectOutcome> outcomes;
    std::unique_ptr<net::Connector> connector;
    connector = std::make_unique<net::Connector>(list, used, [&](const net::ConnectOutcome& outcome) {
        outcomes.push_back(outcome);
        connector.reset(); // the Connector may be destroyed from inside its report
    });
    net::Connector* starting = connector.get();
    starting->start(); // may report, and so destroy it, before it returns
    ASSERT_TRUE(waitFor([&] { return !outcomes.empty(); }));
    ASSERT_EQ(connector, nullptr) << "destroyed from its report, so nothing more can come";
    drainEvents();

    ASSERT_EQ(outcomes.size(), 1u) << "reported once";
    const net::ConnectOutcome& outcome = outcomes.front();
    if (row.kind) {
        EXPECT_EQ(outcome.kind, *row.kind);
    } else {
        EXPECT_NE(outcome.kind, net::ConnectOutcome::connected);
    }
    if (outcome.kind == net::ConnectOutcome::connected) {
        ASSERT_GE(outcome.fd, 0);
        sockaddr_in peerAddress{};
        socklen_t length = sizeof peerAddress;
        ASSERT_EQ(::getpeername(outcome.fd, reinterpret_cast<sockaddr*>(&peerAddress), &length), 0);
        EXPECT_EQ(peerAddress.sin_family, AF_INET);
        EXPECT_EQ(ntohs(peerAddress.sin_port), port);
        EXPECT_TRUE(waitFor([&] { return peer.connections() == 1; }));
        drainEvents(); // a second connection would be waiting to be accepted by now
        EXPECT_EQ(peer.connections(), 1) << "one connection, to the one address with a peer";
        ::close(outcome.fd);
    } else {
        EXPECT_EQ(outcome.fd, -1);
        if (row.code) {
            EXPECT_EQ(outcome.code, *row.code) << "the last address's failure";
        }
        EXPECT_NE(outcome.code, 0);
        EXPECT_EQ(peer.connections(), 0);
    }
}

using Kind = net::ConnectOutcome::Kind;

INSTANTIATE_TEST_SUITE_P(
    Fallback, ConnectorOverAnAddressList,
    ::testing::Values(
        Row{"first_has_nobody_second_a_peer", {Slot::v6Nobody, Slot::v4Peer}, Kind::connected, 0},
        Row{"first_cannot_have_a_socket_second_a_peer", {Slot::noFamily, Slot::v4Peer}, Kind::connected, 0},
        Row{"the_first_that_connects_ends_the_list", {Slot::v4Peer, Slot::v6Nobody}, Kind::connected, 0},
        Row{"every_address_fails_the_last_one_refused",
            {Slot::v6Nobody, Slot::v4Nobody},
            Kind::failedOnTheNetwork,
            ECONNREFUSED},
        Row{"every_address_fails_the_last_one_has_no_socket",
            {Slot::v4Nobody, Slot::noFamily},
            Kind::cannotCreateSocket,
            EAFNOSUPPORT},
        Row{"the_last_one_nobody_on_ipv6", {Slot::noFamily, Slot::v6Nobody}, std::nullopt, std::nullopt},
        Row{"an_empty_list", {}, Kind::failedAtOnce, EADDRNOTAVAIL}),
    testsupport::rowName);

TEST(Connector, DestroyedBeforeItEndsReportsNothing)
{
    Server peer;
    ASSERT_TRUE(peer.listening());
    int reports = 0;
    {
        net::Connector connector({addressOf(Slot::v4Peer)}, peer.port(), [&](const net::ConnectOutcome& outcome) {
            ++reports;
            if (outcome.fd >= 0)
                ::close(outcome.fd);
        });
        connector.start();
        // A loopback connect is still pending here, or reported already.
    }
    const int atOnce = reports;
    // The peer has the connection once the connect is complete: from then on its
    // outcome, had it not been cut off, would be ready to handle.
    EXPECT_TRUE(waitFor([&] { return peer.connections() == 1; }));
    drainEvents();
    EXPECT_EQ(reports, atOnce) << "nothing after the Connector is gone";
}

} // namespace
