// The real address-server process's faults on demand, as a plain socket sees them.
#include "ServerSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>

namespace {

using namespace servertest;
using namespace std::chrono_literals;

TEST(ServerFaults, ChunkedAnswerArrivesInPiecesUnchanged)
{
    // Pieces of seven bytes with a pause between them, so that they tend to reach the client in
    // separate reads.
    Server server({"--chunk", "7", "--pause-ms", "15"});
    ASSERT_NE(server.port(), 0);
    Client c(server.port());
    c.send(bauman);
    EXPECT_EQ(c.bytes(baumanAnswer.size()), baumanAnswer);
    // More than one read is all that can be asked for, since TCP may join neighbouring pieces.
    EXPECT_GT(c.reads().size(), 1u);
    // Later answers on the connection come whole and in order too.
    c.send(bauman + bauman);
    EXPECT_EQ(c.bytes(2 * baumanAnswer.size()), baumanAnswer + baumanAnswer);
}

TEST(ServerFaults, CloseAfterAnswerClosesInOrderOnceTheAnswerIsOut)
{
    Server server({"--close-after-answer"});
    ASSERT_NE(server.port(), 0);
    Client c(server.port());
    c.send(bauman + bauman);
    // Two answers are asked for and one comes: the read ends early at the close, and the second
    // request stays unanswered.
    EXPECT_EQ(c.bytes(baumanAnswer.size() * 2), baumanAnswer);
    // Zero stands for an orderly close, unlike the ECONNRESET of the reset test.
    EXPECT_EQ(c.end(), 0);
}

TEST(ServerFaults, ResetMidAnswerSendsAPrefixThenResets)
{
    Server server({"--reset-mid-answer"});
    ASSERT_NE(server.port(), 0);
    Client c(server.port());
    c.send(bauman);
    const std::string got = c.bytes(baumanAnswer.size());
    // Half is rounded down when the length is odd.
    EXPECT_EQ(got, baumanAnswer.substr(0, baumanAnswer.size() / 2));
    EXPECT_EQ(c.end(), ECONNRESET);
}

TEST(ServerFaults, TwoAnswersInOneWrite)
{
    Server server({"--two-answers-in-one-write"});
    ASSERT_NE(server.port(), 0);
    Client c(server.port());
    const std::string route = routeRequest({"Республика Татарстан", "Казань", "улица Баумана", "1",
                                            "Республика Татарстан", "Казань", "улица Баумана", "1"});
    c.send(bauman);
    // The wait has to be shorter than the server's hold, after which a lone answer goes out
    // anyway, as the end of this test shows.
    EXPECT_TRUE(c.quietFor(100ms)) << "the first answer is held for the second";
    c.send(route);
    // Ten lines of houses, six framing and four houses, then the twelve of the route.
    const std::string both = c.lines(10 + 12);
    EXPECT_TRUE(both.starts_with(baumanAnswer));
    EXPECT_EQ(splitCrLf(both.substr(baumanAnswer.size())).size(), 12u);
    // Calling front() on an empty list is undefined, so the test stops here if nothing was read.
    ASSERT_FALSE(c.reads().empty());
    EXPECT_EQ(c.reads().front(), both.size()) << "one write, one read on loopback";
    // A lone answer still comes, alone, after the hold.
    c.send(bauman);
    EXPECT_EQ(c.bytes(baumanAnswer.size()), baumanAnswer);
}

} // namespace
