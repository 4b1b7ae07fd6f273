#pragma once
// A client that records what its connection tells it, the way the main window's
// handlers would see it, and the shared loopback support under the names these
// tests use.
#include "net/ClientSocket.h"
#include "net/ConnectCommand.h"
#include "tests/common/LoopbackName.h"
#include "tests/common/LoopbackPeer.h"
#include "tests/common/NamedRow.h"
#include "tests/common/RefusingPort.h"
#include "tests/common/Wait.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nettest {

using testsupport::drainEvents;
using testsupport::kWaitMs;
using testsupport::loopbackName;
using testsupport::waitFor;

inline const char* eventName(net::TErrorEvent event)
{
    static const char* const names[] = {"eeGeneral",    "eeSend",   "eeReceive", "eeConnect",
                                        "eeDisconnect", "eeAccept", "eeLookup"};
    return names[event];
}

// What the window's connection label would say, in these tests' own words: they check
// which notification the label follows; the window's own wording is its tests'.
namespace caption {
inline constexpr std::string_view initial = "not connected yet";
inline constexpr std::string_view disconnected = "disconnected";
inline std::string connected(std::string_view peerName)
{
    return "connected to " + std::string(peerName);
}
} // namespace caption

// A client as the main window binds it: the status text follows the connect and
// disconnect notifications, and the error handler clears the code unless told not to.
struct Client {
    net::TClientSocket socket;
    std::vector<std::string> events; // "connect", "read", "error eeX", "disconnect", "exception ..."
    std::vector<int> errorCodes;
    std::vector<bool> activeAtEvent;
    std::string received;
    std::string status{caption::initial};
    bool leaveErrorCode = false;

    Client()
    {
        socket.OnConnect = [this](net::TClientSocket& sender, net::TCustomWinSocket& s) {
            record("connect", sender);
            status = caption::connected(s.RemoteHost());
        };
        socket.OnDisconnect = [this](net::TClientSocket& sender, net::TCustomWinSocket&) {
            record("disconnect", sender);
            status = caption::disconnected;
        };
        socket.OnRead = [this](net::TClientSocket& sender, net::TCustomWinSocket& s) {
            // One answer may take any number of reads; the order of kinds is what counts.
            if (events.empty() || events.back() != "read")
                record("read", sender);
            received += s.ReceiveText();
        };
        socket.OnError = [this](net::TClientSocket& sender, net::TCustomWinSocket&, net::TErrorEvent event, int& code) {
            record(std::string("error ") + eventName(event), sender);
            errorCodes.push_back(code);
            if (!leaveErrorCode)
                code = 0;
        };
        socket.OnException = [this](std::exception_ptr error) {
            try {
                std::rethrow_exception(std::move(error));
            } catch (const std::exception& e) {
                record(std::string("exception ") + e.what(), socket);
            }
        };
    }

    void record(std::string event, net::TClientSocket& sender)
    {
        events.push_back(std::move(event));
        activeAtEvent.push_back(sender.Active());
    }

    bool waitForEvents(std::size_t count, int ms = kWaitMs)
    {
        return waitFor([&] { return events.size() >= count; }, ms);
    }

    // Once no attempt is under way, only what has already happened can notify, and
    // that is handled here: after it, nothing more can come.
    void settle()
    {
        EXPECT_FALSE(socket.Connecting()) << "an attempt is still under way";
        drainEvents();
    }
};

// A peer on a loopback address; the one every test folder uses.
using Server = testsupport::LoopbackPeer;
using testsupport::RefusingPort;

} // namespace nettest
