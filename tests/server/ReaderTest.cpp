// The request reader must give the same requests however the stream is split.
#include "RequestReader.h"
#include "tests/common/NamedRow.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace {

using demo::Command;
using demo::RequestReader;
using testsupport::PrintTo;

using Lines = std::vector<std::string>;

// Takes requests until the reader has no complete one left. The reader keeps an unfinished rest,
// so a caller can feed more and drain again.
std::vector<Lines> drain(RequestReader& reader)
{
    std::vector<Lines> out;
    while (auto r = reader.next())
        out.push_back(r->lines);
    return out;
}

std::vector<Lines> allAtOnce(const std::string& s)
{
    RequestReader reader;
    reader.feed(s);
    return drain(reader);
}

// Drains after every byte, so each CR LF arrives in two writes. The CR may already end a request,
// and the LF that follows must not then count as an empty line.
std::vector<Lines> byteByByte(const std::string& s)
{
    RequestReader reader;
    std::vector<Lines> out;
    for (char c : s) {
        reader.feed(std::string_view(&c, 1));
        for (auto& l : drain(reader))
            out.push_back(l);
    }
    return out;
}

// Every split into two writes must give what the whole stream gives; the result of
// the first split that differs is returned.
std::vector<Lines> everySplit(const std::string& s)
{
    std::vector<Lines> whole = allAtOnce(s);
    // Both ends are included, so the first and the last split have an empty half. A reader is made
    // anew for each split, as nothing may be left over from the one before.
    for (std::size_t at = 0; at <= s.size(); ++at) {
        RequestReader reader;
        reader.feed(std::string_view(s).substr(0, at));
        std::vector<Lines> out = drain(reader);
        reader.feed(std::string_view(s).substr(at));
        for (auto& l : drain(reader))
            out.push_back(l);
        // Returning the differing result, not a flag, lets the test's comparison print what the
        // reader gave.
        if (out != whole)
            return out;
    }
    return whole;
}

// A stream and the requests it must give; a request still unfinished at the end of the stream is
// not among them.
struct Case {
    const char* name;
    std::string stream;
    std::vector<Lines> requests;
};

const Lines route{"125", "route", "r1", "s1", "t1", "h1", "r2", "s2", "t2", "h2"};

// The command decides how many lines a request has: two for rct or an unknown command, five for
// rcth, ten for route. CR LF is one break, but LF CR is two, which leaves an empty field between a
// and c. The strings with a zero byte are given their length, as a plain literal would end at that
// byte. The list copies `route`, so it must stay defined after it.
const std::vector<Case> cases = {
    {"list_crlf", "123\r\nrct\r\n", {{"123", "rct"}}},
    {"list_lf", "123\nrct\n", {{"123", "rct"}}},
    {"list_cr", "123\rrct\r", {{"123", "rct"}}},
    {"command_any_case", "1\r\nRcTh\r\na\r\nb\r\nc\r\n", {{"1", "RcTh", "a", "b", "c"}}},
    {"route_ten_lines", "125\r\nroute\r\nr1\r\ns1\r\nt1\r\nh1\r\nr2\r\ns2\r\nt2\r\nh2\r\n", {route}},
    {"route_mixed_breaks", "125\nroute\rr1\r\ns1\nt1\rh1\r\nr2\ns2\rt2\r\nh2\n", {route}},
    {"unknown_command_is_two_lines", "7\r\nfoo\r\n123\r\nrct\r\n", {{"7", "foo"}, {"123", "rct"}}},
    {"empty_lines_before_identifier_skipped", "\r\n\r\n\n123\r\nrct\r\n\r\n", {{"123", "rct"}}},
    {"empty_line_inside_request_kept", "124\r\nrcth\r\n\r\nb\r\nc\r\n", {{"124", "rcth", "", "b", "c"}}},
    {"lf_cr_is_two_breaks", "124\r\nrcth\r\na\n\rc\r\n", {{"124", "rcth", "a", "", "c"}}},
    {"pipelined", "123\r\nrct\r\n124\r\nrcth\r\na\r\nb\r\nc\r\n", {{"123", "rct"}, {"124", "rcth", "a", "b", "c"}}},
    {"unended_last_line_waits", "123\r\nrct\r\n124\r\nrcth\r\na\r\nb\r\nc", {{"123", "rct"}}},
    {"bytes_kept_as_they_are", std::string("\xC0\x00\xFF\r\nrct\r\n", 9), {{std::string("\xC0\x00\xFF", 3), "rct"}}},
};

struct Runner {
    const char* name;
    std::function<std::vector<Lines>(const std::string&)> run;
};

const std::vector<Runner> runners = {{"whole", allAtOnce}, {"byte_by_byte", byteByByte}, {"every_split", everySplit}};

// Each case is run by each runner: 13 streams by 3 ways of feeding, 39 tests.
class SplitStream : public ::testing::TestWithParam<std::tuple<Case, Runner>> {};

TEST_P(SplitStream, GivesTheSameRequests)
{
    const auto& [c, runner] = GetParam();
    EXPECT_EQ(runner.run(c.stream), c.requests);
}

INSTANTIATE_TEST_SUITE_P(RequestReader, SplitStream,
                         ::testing::Combine(::testing::ValuesIn(cases), ::testing::ValuesIn(runners)),
                         [](const auto& row) {
                             // Test names must be unique within the suite, so both parts go in, as
                             // in "list_lf_byte_by_byte".
                             return testsupport::testName(std::string(std::get<0>(row.param).name) + "_" +
                                                          std::get<1>(row.param).name);
                         });

// Blanks are dropped around the name but not inside it, and the whole word must match: "rcthx" is
// not taken for rcth.
TEST(RequestReader, CommandNamesIgnoreCaseAndBlanks)
{
    EXPECT_EQ(demo::commandOf("rct"), Command::Rct);
    EXPECT_EQ(demo::commandOf(" RCT\t"), Command::Rct);
    EXPECT_EQ(demo::commandOf("Rcth"), Command::Rcth);
    EXPECT_EQ(demo::commandOf("ROUTE"), Command::Route);
    EXPECT_EQ(demo::commandOf("rc t"), Command::Unknown);
    EXPECT_EQ(demo::commandOf("rcthx"), Command::Unknown);
    EXPECT_EQ(demo::commandOf(""), Command::Unknown);
}

TEST(RequestReader, OverlongLineIsCutAndTheStreamGoesOn)
{
    const std::string longName(RequestReader::maxLine + 1000, 'x');
    const std::string stream = "124\r\nrcth\r\n" + longName + "\r\nb\r\nc\r\n123\r\nrct\r\n";
    // The long name keeps its first maxLine bytes and the rest is dropped up to its break. It
    // still counts as one line, so b and c stay in their places and the next request is read as
    // usual.
    const std::vector<Lines> expected = {{"124", "rcth", std::string(RequestReader::maxLine, 'x'), "b", "c"},
                                         {"123", "rct"}};
    EXPECT_EQ(allAtOnce(stream), expected);
    // Fed in pieces the cut falls inside a write and across writes.
    for (std::size_t piece : {std::size_t(1000), std::size_t(4096), RequestReader::maxLine}) {
        RequestReader reader;
        std::vector<Lines> out;
        for (std::size_t at = 0; at < stream.size(); at += piece) {
            reader.feed(std::string_view(stream).substr(at, piece));
            for (auto& l : drain(reader))
                out.push_back(l);
        }
        EXPECT_EQ(out, expected) << "pieces of " << piece;
        // One line was cut, and it counts once however many writes its excess was spread over.
        EXPECT_EQ(reader.takeCutLines(), 1u);
    }
}

// The limit itself is allowed. The first write ends with the line full and its break still to
// come, so the reader must not call it overlong before it sees another byte of the line.
TEST(RequestReader, LineOfExactlyTheLimitIsKept)
{
    const std::string name(RequestReader::maxLine, 'y');
    RequestReader reader;
    reader.feed("124\r\nrcth\r\n" + name);
    reader.feed("\r\nb\r\nc\r\n");
    const std::vector<Lines> expected = {{"124", "rcth", name, "b", "c"}};
    EXPECT_EQ(drain(reader), expected);
    EXPECT_EQ(reader.takeCutLines(), 0u);
}

// A stream whose last line may lack its break, and whether ending that line would complete a
// request.
struct OpenLine {
    const char* name;
    const char* stream;
    bool endsRequest;
};

class OpenLastLine : public ::testing::TestWithParam<OpenLine> {};

TEST_P(OpenLastLine, IsKnownAndCanBeEnded)
{
    const OpenLine& r = GetParam();
    RequestReader reader;
    reader.feed(r.stream);
    // The complete requests are taken out first, so that what is asked next concerns only the rest
    // of the stream.
    while (reader.next()) {
    }
    EXPECT_EQ(reader.openLineEndsRequest(), r.endsRequest);
    if (r.endsRequest) {
        // Ends the line as if its break had come, which makes the request ready for next().
        reader.endOpenLine();
        EXPECT_TRUE(reader.next());
        // A break that comes after all is an empty line between requests.
        reader.feed("\r\n123\r\nrct\r\n");
        const auto request = reader.next();
        // Were the late break taken for an identifier, the lines compared below would be shifted
        // by one.
        ASSERT_TRUE(request);
        EXPECT_EQ(request->lines, (Lines{"123", "rct"}));
    }
}

// An rcth request has five lines: with "c" open the fifth is there and lacks only its break, while
// with "b" open only four have begun. An open identifier is no more than the first line of a
// request, also when a complete request came before it.
INSTANTIATE_TEST_SUITE_P(RequestReader, OpenLastLine,
                         ::testing::Values(OpenLine{"list_request_unended", "123\r\nrct", true},
                                           OpenLine{"houses_request_unended", "124\r\nrcth\r\na\r\nb\r\nc", true},
                                           OpenLine{"houses_request_a_line_short", "124\r\nrcth\r\na\r\nb", false},
                                           OpenLine{"identifier_alone", "123", false},
                                           OpenLine{"request_ended", "123\r\nrct\r\n", false},
                                           OpenLine{"next_identifier_unended", "123\r\nrct\r\n124", false},
                                           OpenLine{"nothing", "", false}),
                         testsupport::rowName);

} // namespace
