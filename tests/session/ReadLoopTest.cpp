// The shared read loop over a real connection: each read handed over as it came, each
// complete answer once, the pause that completes an answer whose closing line lacks
// its break, the end of the connection completing or cutting short what is pending,
// and an error of the loop's own timers handed to `failed`.
#include "session/AnswerReader.h"
#include "tests/common/LoopbackPeer.h"
#include "tests/common/NamedRow.h"
#include "tests/common/Wait.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using testsupport::PrintTo;
using testsupport::waitFor;

// A connection bound as both programs bind it, recording what the loop hands over.
struct Reading {
    net::TClientSocket socket;
    std::unique_ptr<session::AnswerReader> loop;
    std::string reads;
    std::vector<std::string> answers, cutShort, failures;
    std::vector<protocol::AnswerAssembler::Notice> notices;
    bool throwFromAnswer = false;
    bool ended = false;

    explicit Reading(quint16 port)
    {
        session::AnswerReader::Calls calls;
        calls.read = [this](std::string_view bytes, bool) {
            reads.append(bytes);
            return true;
        };
        calls.delivered = [this](session::AnswerReader::Delivery d) {
            for (const protocol::AnswerAssembler::Notice& notice : d.notices)
                notices.push_back(notice);
            if (d.cutShort)
                cutShort.push_back(d.cutShort->id + " " + std::to_string(d.cutShort->bytes) + " " +
                                   std::to_string(d.cutShort->lines));
            for (const protocol::SharedText& answer : d.answers) {
                answers.push_back(answer.str());
                if (throwFromAnswer)
                    throw std::runtime_error("handler failed");
            }
        };
        calls.failed = [this](const std::exception_ptr& e) {
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& error) {
                failures.emplace_back(error.what());
            }
        };
        loop = std::make_unique<session::AnswerReader>(std::move(calls));
        socket.OnRead = [this](net::TClientSocket&, net::TCustomWinSocket& s) { loop->read(s); };
        socket.OnDisconnect = [this](net::TClientSocket&, net::TCustomWinSocket&) {
            loop->connectionEnded();
            ended = true;
        };
        socket.OnError = [](net::TClientSocket&, net::TCustomWinSocket&, net::TErrorEvent, int& code) { code = 0; };
        socket.SetHost("127.0.0.1");
        socket.SetPort(port);
        socket.Open();
    }
};

struct Row {
    const char* name;
    std::vector<QByteArray> sends; // each sent once the one before has been read
    bool closeAfter;
    std::vector<std::string> answers;
    std::vector<std::string> cutShort;
};

class ReadLoop : public testing::TestWithParam<Row> {};

TEST_P(ReadLoop, HandsOverWhatArrived)
{
    const Row& row = GetParam();
    testsupport::LoopbackPeer peer;
    ASSERT_TRUE(peer.listening());
    Reading r(peer.port());
    ASSERT_TRUE(waitFor([&] { return peer.hasPeer() && r.socket.Active(); }));
    std::string sent;
    for (const QByteArray& bytes : row.sends) {
        peer.send(bytes);
        sent += bytes.toStdString();
        ASSERT_TRUE(waitFor([&] { return r.reads.size() == sent.size(); }));
    }
    if (row.closeAfter) {
        peer.closeInOrder();
        ASSERT_TRUE(waitFor([&] { return r.ended; }));
    } else {
        // Long enough for the pause, bounded by it.
        waitFor([&] { return r.answers.size() == row.answers.size(); },
                int(protocol::AnswerAssembler::pause.count()) * 3);
    }
    EXPECT_EQ(r.reads, sent);
    EXPECT_EQ(r.answers, row.answers);
    EXPECT_EQ(r.cutShort, row.cutShort);
    EXPECT_TRUE(r.failures.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Session, ReadLoop,
    testing::Values(
        Row{"a whole answer in one read", {"1\r\nROUTE\r\nx\r\n1\r\n"}, false, {"1\r\nROUTE\r\nx\r\n1"}, {}},
        Row{"an answer over two reads, then the next",
            {"1\r\nRCTH\r\na\r\n", "b\r\n1\r\n2\r\nROUTE\r\n2\r\n"},
            false,
            {"1\r\nRCTH\r\na\r\nb\r\n1", "2\r\nROUTE\r\n2"},
            {}},
        Row{"a closing line without its break: the pause completes it",
            {"7\r\nROUTE\r\nx\r\n7"},
            false,
            {"7\r\nROUTE\r\nx\r\n7"},
            {}},
        Row{"the end of the connection completes one waiting for its break",
            {"7\r\nROUTE\r\nx\r\n7"},
            true,
            {"7\r\nROUTE\r\nx\r\n7"},
            {}},
        Row{"the end of the connection cuts a pending answer short", {"7\r\nROUTE\r\nx\r\n"}, true, {}, {"7 13 3"}}),
    testsupport::rowName);

// The pause completes from a timer: what the answer call raises there is no
// exception in Qt's dispatch but the loop's `failed`.
TEST(Session, AnErrorInThePausesHandlingGoesToFailed)
{
    testsupport::LoopbackPeer peer;
    ASSERT_TRUE(peer.listening());
    Reading r(peer.port());
    r.throwFromAnswer = true;
    ASSERT_TRUE(waitFor([&] { return peer.hasPeer() && r.socket.Active(); }));
    peer.send("5\r\nROUTE\r\n5");
    ASSERT_TRUE(waitFor([&] { return !r.failures.empty(); }, int(protocol::AnswerAssembler::pause.count()) * 3));
    EXPECT_EQ(r.failures, std::vector<std::string>{"handler failed"});
    EXPECT_EQ(r.answers.size(), 1u);
}

} // namespace
