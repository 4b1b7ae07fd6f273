// The real address-server process over loopback TCP byte for byte: every answer,
// bad requests, requests cut anyhow and several clients at once.
#include "ServerSupport.h"
#include "protocol/Windows1251Literal.h"
#include "tests/common/NamedRow.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace servertest;
using namespace protocol::literals;
using testsupport::PrintTo;

// Sends the bytes behind a request the server answers at once, and reads that answer:
// the two went in one segment, so once the answer is in, the server has read the
// bytes too, and whatever is sent next reaches it in a read of its own.
const std::string probe = msg({"1", "probe"});
const std::string probeAnswer = msg({"1", "ERROR", "Неизвестная команда: probe", "1"});

void sendAndSeeItRead(Client& c, const std::string& bytes)
{
    // The probe has to go first: behind an unfinished request it would be taken as that request's
    // next lines and get no answer of its own.
    c.send(probe + bytes);
    EXPECT_EQ(c.bytes(probeAnswer.size()), probeAnswer);
}

// The next bytes are the answer to a probe sent now: nothing else was on its way.
void expectNothingMore(Client& c)
{
    c.send(probe);
    // Reads exactly as many bytes as the probe's answer has, so even one stray byte ahead of it
    // shifts the text and fails the comparison.
    EXPECT_EQ(c.bytes(probeAnswer.size()), probeAnswer) << "nothing may come before the probe's answer";
}

TEST_F(ServerTest, TreeAnswerByteForByte)
{
    Client c(server.port());
    c.send("123\r\nrct\r\n");
    // The tree text ends with its own line break, so the closing identifier follows it directly.
    const std::string expected = "123\r\nRCT\r\n" + testTree + "123\r\n";
    EXPECT_EQ(c.bytes(expected.size()), expected);
    expectNothingMore(c);
}

TEST_F(ServerTest, NamesGoOutInWindows1251)
{
    Client c(server.port());
    c.send("123\r\nrct\r\n");
    // Nine lines of tree and three around them.
    const std::string answer = c.lines(12);
    EXPECT_NE(answer.find("\tКазань\r\n"_cp1251), std::string::npos) << "Казань";
    // The name goes on after the space, so no line break is looked for here. Its "ё" is worth a
    // check of its own: in Windows-1251 that letter lies outside the unbroken run from "А" to "я",
    // where arithmetic on letter codes would miss it.
    EXPECT_NE(answer.find("\t\tКремлёвская "_cp1251), std::string::npos) << "Кремлёвская";
}

TEST_F(ServerTest, HousesAnswerByteForByte)
{
    Client c(server.port());
    c.send(bauman);
    EXPECT_EQ(c.bytes(baumanAnswer.size()), baumanAnswer);
    // A street without the houses given as a list in the file order.
    c.send(housesRequest("9", "Московская область", "Подольск", "улица Ленина"));
    // The one house of this street, "3", stands between the echoed names and the closing
    // identifier.
    const std::string lenina = msg({"9", "RCTH", "Московская область", "Подольск", "улица Ленина", "3", "9"});
    EXPECT_EQ(c.bytes(lenina.size()), lenina);
}

TEST_F(ServerTest, RouteAnswerHasTwelveLinesEchoingTheRequest)
{
    Client c(server.port());
    c.send(kazanRoute);
    const std::vector<std::string> answer = splitCrLf(c.lines(12));
    ASSERT_EQ(answer.size(), 12u);
    // The request's ten lines are the first ten of the answer, with the command in capitals. The
    // length and the identifier follow, which makes twelve.
    std::vector<std::string> expected = splitCrLf(kazanRoute);
    expected[1] = "ROUTE";
    // The length is copied from the answer itself, so this comparison covers the other eleven
    // lines and leaves the length to the range check below.
    expected.insert(expected.end(), {answer[10], "125"});
    EXPECT_EQ(answer, expected);
    // Kazan to Podolsk is some 720 km as the crow flies.
    const std::optional<int> km = routeKilometres(answer[10]);
    ASSERT_TRUE(km) << answer[10];
    // No route can be shorter than the straight line, so that distance is the lower bound; the
    // upper one leaves room for detours.
    EXPECT_GT(*km, 720);
    EXPECT_LT(*km, 1200);
    expectNothingMore(c);
}

TEST_F(ServerTest, RouteLengthIsDeterministicSymmetricAndZeroToItself)
{
    // Each call opens a connection of its own and returns the length line as raw bytes, so the
    // comparisons below are of text and not of rounded numbers.
    const auto length = [](quint16 port, const std::string& request) {
        Client c(port);
        c.send(request);
        const auto lines = splitCrLf(c.lines(12));
        return lines.size() == 12 ? lines[10] : "(no answer)";
    };
    const std::string there = length(server.port(), kazanRoute);
    const std::string back =
        length(server.port(), routeRequest({"Московская область", "Подольск", "улица Ленина", "3",
                                            "Республика Татарстан", "Казань", "улица Баумана", "2а"}));
    EXPECT_EQ(there, back);
    // A second process, so the length may not depend on anything chosen anew at start, such as a
    // random seed.
    Server again;
    ASSERT_NE(again.port(), 0);
    EXPECT_EQ(length(again.port(), kazanRoute), there);

    const std::string self = routeRequest({"Республика Татарстан", "Казань", "улица Баумана", "15/2",
                                           "Республика Татарстан", "Казань", "улица Баумана", "15/2"});
    // Compared as text, which also fixes the format: one decimal after a point, a space and the
    // unit in Windows-1251.
    EXPECT_EQ(length(server.port(), self), cp1251("0.0 км"));
    const std::string neighbours = routeRequest({"Республика Татарстан", "Казань", "улица Баумана", "1",
                                                 "Республика Татарстан", "Казань", "улица Баумана", "124"});
    const std::string near = length(server.port(), neighbours);
    const std::optional<int> nearKm = routeKilometres(near);
    ASSERT_TRUE(nearKm) << near;
    EXPECT_LT(*nearKm, 10) << "one street is short: " << near;
}

// An identifier and the tree command in some case.
class IdentifierEchoedAndCommandInAnyCase : public ServerTest,
                                            public testing::WithParamInterface<std::tuple<const char*, const char*>> {};

TEST_P(IdentifierEchoedAndCommandInAnyCase, Tree)
{
    const auto [id, command] = GetParam();
    Client c(server.port());
    // The identifier goes out as text and has to come back unchanged at both ends. "abc" shows
    // that it need not be a number.
    c.send(std::string(id) + "\r\n" + command + "\r\n");
    const std::string expected = std::string(id) + "\r\nRCT\r\n" + testTree + id + "\r\n";
    EXPECT_EQ(c.bytes(expected.size()), expected);
}

// Four identifiers times three spellings make twelve tests. Both values go into the name, as gtest
// needs the names within a suite to be unique.
INSTANTIATE_TEST_SUITE_P(ServerTest, IdentifierEchoedAndCommandInAnyCase,
                         testing::Combine(testing::Values("123", "0", "987654321", "abc"),
                                          testing::Values("rct", "RCT", "Rct")),
                         [](const auto& row) {
                             return testsupport::testName(std::string("id_") + std::get<0>(row.param) + "_" +
                                                          std::get<1>(row.param));
                         });

TEST_F(ServerTest, RouteCommandInAnyCase)
{
    Client c(server.port());
    // Both ends are the same house, since only the spelling of the command and its capitals in the
    // answer matter here.
    c.send(msg({"77", "RoUtE", "Республика Татарстан", "Казань", "улица Баумана", "1", "Республика Татарстан", "Казань",
                "улица Баумана", "1"}));
    const auto route = splitCrLf(c.lines(12));
    ASSERT_EQ(route.size(), 12u);
    EXPECT_EQ(route[0], "77");
    EXPECT_EQ(route[1], "ROUTE");
    EXPECT_EQ(route[11], "77");
}

// What the server cannot serve is answered in the forms the client shows: a route as
// an answer of fewer than 12 lines (an error on screen), the houses of an unknown
// street as none; only an unknown command gets an "ERROR" answer. Each one is logged.
struct UnservedRow {
    const char* name;
    // A std::string, not a C string, because the binary row has a zero byte inside, at which a C
    // string would end.
    std::string request;
    std::string answer;
    // Searched for in the log just as it is written in this source, without the Windows-1251
    // conversion the answers need.
    const char* logged; // a part of the line it leaves in the server's log
};

class RequestsItCannotServe : public ServerTest, public testing::WithParamInterface<UnservedRow> {};

TEST_P(RequestsItCannotServe, GetAnswersTheClientShowsAndALogLine)
{
    const UnservedRow& r = GetParam();
    Client c(server.port());
    c.send(r.request);
    EXPECT_EQ(c.bytes(r.answer.size()), r.answer);
    // Sent on the same connection, so it proves two things: the connection outlived the refused
    // request, and nothing followed the expected answer, as extra bytes would spoil this one.
    c.send(bauman);
    EXPECT_EQ(c.bytes(baumanAnswer.size()), baumanAnswer) << "the server goes on";
    // The start-up line, then this request's.
    const std::string log = server.log(2);
    EXPECT_NE(log.find(r.logged), std::string::npos) << log;
}

// Names are looked up inside their parent: "Казань" exists, but not in "Московская область", and
// "улица Ленина" is in "Подольск", not in "Казань". A failed route names the first part not found,
// so the help text, wrong in all its parts, is answered with its first region. The binary row
// gives its length, 3 + 4 + 2 = 9 bytes, because the zero byte would otherwise cut it short.
INSTANTIATE_TEST_SUITE_P(
    ServerTest, RequestsItCannotServe,
    testing::Values(
        UnservedRow{"unknown command", msg({"5", "hello"}), msg({"5", "ERROR", "Неизвестная команда: hello", "5"}),
                    "Неизвестная команда: \"hello\""},
        UnservedRow{"command with a typo", msg({"123", "rtc"}),
                    msg({"123", "ERROR", "Неизвестная команда: rtc", "123"}), "Неизвестная команда: \"rtc\""},
        UnservedRow{"binary command", std::string("6\r\n\xFF\x01\x00\x7F\r\n", 9),
                    "6\r\nERROR\r\n" + cp1251("Неизвестная команда: ") + std::string("\xFF\x01\x00\x7F", 4) +
                        "\r\n6\r\n",
                    "Неизвестная команда: \""},
        UnservedRow{"houses, unknown region", housesRequest("124", "Тверская область", "Казань", "улица Баумана"),
                    msg({"124", "RCTH", "Тверская область", "Казань", "улица Баумана", "124"}),
                    "Регион не найден: \"Тверская область\""},
        UnservedRow{"houses, settlement of another region",
                    housesRequest("124", "Московская область", "Казань", "улица Баумана"),
                    msg({"124", "RCTH", "Московская область", "Казань", "улица Баумана", "124"}),
                    "Населенный пункт не найден: \"Казань\""},
        UnservedRow{"houses, unknown street", housesRequest("124", "Республика Татарстан", "Казань", "улица Ленина"),
                    msg({"124", "RCTH", "Республика Татарстан", "Казань", "улица Ленина", "124"}),
                    "Улица не найдена: \"улица Ленина\""},
        UnservedRow{"houses, names are exact", housesRequest("124", "Республика Татарстан", "казань", "улица Баумана"),
                    msg({"124", "RCTH", "Республика Татарстан", "казань", "улица Баумана", "124"}),
                    "Населенный пункт не найден: \"казань\""},
        UnservedRow{"route, unknown first house",
                    routeRequest({"Республика Татарстан", "Казань", "улица Баумана", "3", "Московская область",
                                  "Подольск", "улица Ленина", "3"}),
                    msg({"125", "ROUTE", "Дом не найден: 3", "125"}), "Дом не найден: \"3\""},
        UnservedRow{"route, unknown second street",
                    routeRequest({"Республика Татарстан", "Казань", "улица Баумана", "1", "Московская область",
                                  "Подольск", "улица Мира", "3"}),
                    msg({"125", "ROUTE", "Улица не найдена: улица Мира", "125"}), "Улица не найдена: \"улица Мира\""},
        UnservedRow{
            "route editor's help text sent as it is",
            msg({"ID", "route", "регион 1 объекта", "населенный пункт 1 объекта", "улица 1 объекта", "дом 1 объекта",
                 "регион 2 объекта", "населенный пункт 2 объекта", "улица 2 объекта", "дом 2 объекта"}),
            msg({"ID", "ROUTE", "Регион не найден: регион 1 объекта", "ID"}),
            "Регион не найден: \"регион 1 объекта\""}),
    testsupport::rowName);

TEST_F(ServerTest, GarbageAndOverlongLinesDoNotStopTheServer)
{
    Client c(server.port());
    std::string garbage;
    // As 37 is odd, the products run through all 256 byte values before they repeat, so the 4096
    // bytes hold each value 16 times, with zero, CR and LF among them.
    for (int i = 0; i < 4096; ++i)
        garbage += static_cast<char>((i * 37) % 256);
    // The second part is one line of 200,000 bytes, which cannot be counted on to arrive in a
    // single read.
    c.send(garbage + "\r\n\r\n" + std::string(200'000, 'x') + "\r\n\r\n");
    // Whatever those lines made, a fresh request after a line of its own is answered.
    c.send("\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n");
    // The ten breaks sent just before are as many as the lines of a route request, enough to fill
    // up one of that size that the garbage had begun.
    c.send("\r\n" + bauman);
    // How many answers the garbage brings is left open, so the read goes on until the known answer
    // appears and only the end is checked.
    const std::string all = c.until(baumanAnswer);
    EXPECT_TRUE(all.ends_with(baumanAnswer)) << all.size();
    // A new connection shows that the process still accepts clients, not just that the old
    // connection works.
    Client other(server.port());
    other.send(bauman);
    EXPECT_EQ(other.bytes(baumanAnswer.size()), baumanAnswer);
}

struct BreakRow {
    const char* name;
    const char* breakBytes;
};

class AnyLineBreaksInTheRequest : public ServerTest, public testing::WithParamInterface<BreakRow> {};

TEST_P(AnyLineBreaksInTheRequest, AnswerAlwaysCrLf)
{
    std::string request = bauman;
    // The breaks are replaced in two passes through a placeholder. Putting "\r\n" in directly
    // would let the search find the same break again and loop for ever in the CrLf row. This
    // relies on the request having no "|" of its own.
    for (std::size_t at; (at = request.find("\r\n")) != std::string::npos;)
        request.replace(at, 2, "|");
    for (std::size_t at; (at = request.find('|')) != std::string::npos;)
        request.replace(at, 1, GetParam().breakBytes);
    Client c(server.port());
    c.send(request);
    // The expected bytes are the same for all the rows: the breaks of a request do not carry over
    // into its answer.
    EXPECT_EQ(c.bytes(baumanAnswer.size()), baumanAnswer);
}

INSTANTIATE_TEST_SUITE_P(ServerTest, AnyLineBreaksInTheRequest,
                         testing::Values(BreakRow{"Lf", "\n"}, BreakRow{"Cr", "\r"}, BreakRow{"CrLf", "\r\n"}),
                         testsupport::rowName);

TEST_F(ServerTest, RequestSentByteByByte)
{
    const std::string& request = kazanRoute;
    Client whole(server.port());
    whole.send(request);
    // The route's length is no constant of the tests, so the same request sent whole gives the
    // text to compare with.
    const std::string expected = whole.lines(12);
    // Without this check two empty answers would count as equal and the test would pass with
    // nothing served.
    ASSERT_EQ(splitCrLf(expected).size(), 12u);
    Client c(server.port());
    // Every boundary in the request may now fall between two reads, inside a name or between CR
    // and LF. The server may still get several bytes at once; the split tests below control where
    // the cut falls.
    c.sendByteByByte(request);
    EXPECT_EQ(c.lines(12), expected);
}

// A request cut in two, each part read by the server on its own: at the boundaries
// that matter.
struct CutRow {
    const char* name;
    // A function of the request, so that an offset can be worked out from its text. The lambdas in
    // the rows capture nothing, which lets them convert to this plain pointer.
    std::size_t (*at)(const std::string& request);
};

class RequestSplitInTwo : public ServerTest, public testing::WithParamInterface<CutRow> {};

TEST_P(RequestSplitInTwo, IsAnsweredAsAWholeOne)
{
    const std::string& request = kazanRoute;
    Client whole(server.port());
    whole.send(request);
    const std::string expected = whole.lines(12);
    ASSERT_EQ(splitCrLf(expected).size(), 12u);

    const std::size_t at = GetParam().at(request);
    // Keeps the second part from being empty, as then there would be no cut to test.
    ASSERT_LT(at, request.size());
    Client c(server.port());
    // Returns once the server has read the first part, so the rest cannot be joined to it in one
    // read.
    sendAndSeeItRead(c, request.substr(0, at));
    c.send(request.substr(at));
    EXPECT_EQ(c.lines(12), expected) << "cut at " << at;
}

// The request opens with "125\r\n", so offset 4 leaves "125\r" in the first part. A lone CR also
// ends a line, so the LF that comes later must not count as a second, empty line. The searches
// start at 6, past that first break, and find the one after the command: +1 cuts it in half, +2
// cuts behind it. Offset 20 falls within the region's name.
INSTANTIATE_TEST_SUITE_P(
    ServerTest, RequestSplitInTwo,
    testing::Values(
        CutRow{"InsideTheIdentifier", [](const std::string&) -> std::size_t { return 1; }},
        CutRow{"BetweenCrAndLf", [](const std::string&) -> std::size_t { return 4; }},
        CutRow{"BetweenCrAndLfOfTheCommand", [](const std::string& r) -> std::size_t { return r.find("\r\n", 6) + 1; }},
        CutRow{"RightAfterABreak", [](const std::string& r) -> std::size_t { return r.find("\r\n", 6) + 2; }},
        CutRow{"InsideACyrillicName", [](const std::string&) -> std::size_t { return 20; }},
        CutRow{"BeforeTheLastLf", [](const std::string& r) -> std::size_t { return r.size() - 1; }}),
    testsupport::rowName);

TEST_F(ServerTest, RequestWithoutTheLastBreakIsServedAfterAPause)
{
    // A route typed by hand into the client's editor often ends without a break.
    Client c(server.port());
    std::string route = kazanRoute;
    // Takes off the final CR and LF, two bytes, so the last house is a line that nothing ends.
    route.resize(route.size() - 2);
    c.send(route);
    EXPECT_EQ(splitCrLf(c.lines(12)).size(), 12u);
    // The same for the two-line request: its command has no break, and the answer still has to
    // come, now on a connection that has already served one request this way.
    c.send("123\r\nrct");
    EXPECT_EQ(c.lines(12), "123\r\nRCT\r\n" + testTree + "123\r\n");
    // The break arriving late does not disturb the next request.
    c.send("\r\n" + bauman);
    EXPECT_EQ(c.bytes(baumanAnswer.size()), baumanAnswer);
}

TEST_F(ServerTest, SeveralRequestsInOneWriteAnsweredInOrder)
{
    Client c(server.port());
    c.send("123\r\nrct\r\n" + bauman + msg({"1", "nope"}) + kazanRoute + bauman);
    // The opening lines "123\r\nRCT\r\n" take 10 bytes and the closing "123\r\n" takes 5. Each
    // read takes exactly one answer, so a wrong order or a stray byte shows up in the next
    // comparison.
    EXPECT_EQ(c.bytes(10 + testTree.size() + 5), "123\r\nRCT\r\n" + testTree + "123\r\n");
    EXPECT_EQ(c.bytes(baumanAnswer.size()), baumanAnswer);
    // The unknown command sits in the middle on purpose: its error must not drop the requests
    // queued behind it.
    EXPECT_EQ(c.lines(4), msg({"1", "ERROR", "Неизвестная команда: nope", "1"}));
    EXPECT_EQ(splitCrLf(c.lines(12)).size(), 12u);
    EXPECT_EQ(c.bytes(baumanAnswer.size()), baumanAnswer);
}

TEST_F(ServerTest, ServesSeveralClientsAtOnce)
{
    // Every client sends the first half of its request, then all send the rest, so
    // the server holds all the partial requests at the same time.
    struct Job {
        // Held by pointer, so the client stays at one address while its job moves into the vector
        // and the vector grows.
        std::unique_ptr<Client> client;
        std::string request, answer;
    };
    std::vector<Job> jobs;
    for (int i = 0; i < 12; ++i) {
        // Identifiers 1000 to 1011, one for each client, so an answer sent to the wrong connection
        // cannot pass for the right one.
        const std::string id = std::to_string(1000 + i);
        Job job{std::make_unique<Client>(server.port()), {}, {}};
        // The three kinds of request take turns, four clients each: number 4, for example, has
        // identifier 1004 and, as 4 % 3 is 1, asks for houses.
        if (i % 3 == 0) {
            job.request = id + "\r\nrct\r\n";
            job.answer = id + "\r\nRCT\r\n";
            job.answer += testTree;
            job.answer += id + "\r\n";
        } else if (i % 3 == 1) {
            job.request = housesRequest(id, "Республика Татарстан", "Казань", "Кремлёвская улица");
            job.answer = msg({id, "RCTH", "Республика Татарстан", "Казань", "Кремлёвская улица", "2", "6", id});
        } else {
            job.request = housesRequest(id, "Республика Татарстан", "Елабуга", "улица Казанская");
            job.answer = msg({id, "RCTH", "Республика Татарстан", "Елабуга", "улица Казанская", "1", id});
        }
        ASSERT_TRUE(job.client->connected());
        jobs.push_back(std::move(job));
    }
    // The cut is at half the bytes, wherever that falls: "1000\r\nrct\r\n" has 11, so its first 5
    // are "1000\r" and the break itself is split.
    for (Job& j : jobs)
        j.client->send(probe + j.request.substr(0, j.request.size() / 2));
    // A loop of its own: no second half may go out until all the first halves are known to have
    // been read, or some requests would be complete before others were begun.
    for (Job& j : jobs)
        ASSERT_EQ(j.client->bytes(probeAnswer.size()), probeAnswer) << "every first half has been read";
    // Finished in reverse, the client with 1011 first, so the answers cannot depend on the order
    // in which the clients connected.
    for (auto it = jobs.rbegin(); it != jobs.rend(); ++it)
        it->client->send(it->request.substr(it->request.size() / 2));
    for (Job& j : jobs)
        EXPECT_EQ(j.client->bytes(j.answer.size()), j.answer) << j.request.substr(0, 4);
}

TEST_F(ServerTest, ClientLeavingMidRequestOrWithoutReadingDoesNotDisturbOthers)
{
    {
        // The client is destroyed at the end of its block, with its command cut off after "rc".
        Client gone(server.port());
        gone.send("123\r\nrc");
    }
    {
        Client deaf(server.port());
        // Fifty trees are asked for and none is read before this client is destroyed as well, so
        // the server may still have answers to write when their reader is gone.
        for (int i = 0; i < 50; ++i)
            deaf.send("123\r\nrct\r\n");
    }
    // Connects after both have left, so its answer shows that neither of them stopped the process.
    Client c(server.port());
    c.send(bauman);
    EXPECT_EQ(c.bytes(baumanAnswer.size()), baumanAnswer);
}

} // namespace
