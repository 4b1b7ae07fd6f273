#include "fuzz/AnswerStreams.h"
#include "platform/LargePages.h"
#include "protocol/AnswerAssembler.h"
#include "protocol/Windows1251Literal.h"
#include "tests/common/AddressSanitizer.h"
#include "tests/common/NamedRow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <random>
#include <set>
#include <span>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace protocol;
using namespace std::string_literals;

// Rows are declared both inside and outside the unnamed namespace; each finds its
// printer where it is declared.
using testsupport::PrintTo;

namespace {

using testsupport::PrintTo;

using Notice = AnswerAssembler::Notice;
using NoticeKind = Notice::Kind;

} // namespace

namespace protocol {
// Named where gtest looks for it: the notice's namespace.
void PrintTo(const AnswerAssembler::Notice& n, std::ostream* os)
{
    static const char* const kinds[] = {"TooLarge",  "CutShort",    "LongIdentifier",
                                        "Continued", "BeforePause", "OutOfMemory"};
    *os << kinds[static_cast<int>(n.kind)] << "{id=" << ::testing::PrintToString(n.id)
        << ", by=" << ::testing::PrintToString(n.by) << ", limit=" << n.limit << ", received=" << n.received
        << ", keyword=" << static_cast<int>(n.keyword) << ", answersBefore=" << n.answersBefore << "}";
}
} // namespace protocol

namespace {

// The keyword is that of the answer the notice names.
Notice cutShort(std::string id, std::string by, Keyword keyword)
{
    return {NoticeKind::CutShort, std::move(id), std::move(by), 0, 0, keyword};
}
Notice longIdentifier()
{
    return {NoticeKind::LongIdentifier, {}, {}, AnswerAssembler::maxIdentifier};
}
Notice continued(std::string id, Keyword keyword)
{
    return {NoticeKind::Continued, std::move(id), {}, 0, 0, keyword};
}
Notice tooLarge(std::string id, std::size_t limit, Keyword keyword)
{
    return {NoticeKind::TooLarge, std::move(id), {}, limit, 0, keyword};
}
Notice beforePause(std::string id, std::string by, Keyword keyword)
{
    return {NoticeKind::BeforePause, std::move(id), std::move(by), 0, 0, keyword};
}

struct Outcome {
    std::vector<std::string> answers;
    std::vector<Notice> notices;
};

// Stand among the chunks for what the caller does between reads: the pause passing
// with nothing read (the caller's timer, run at once); the operator cancelling the
// pending answer; the connection ending (what waits for the pause completes, then the
// assembly is cleared). kSameRead after a chunk makes it a slice of a read that goes
// on in the next chunk: no read end.
const std::string kPause = "<the pause passes>";
const std::string kCancel = "<cancel>";
const std::string kConnectionEnds = "<the connection ends>";
const std::string kSameRead = "<the read goes on>";

// The answers' bytes, to compare as strings.
std::vector<std::string> answerTexts(const std::vector<protocol::SharedText>& answers)
{
    std::vector<std::string> out;
    for (const protocol::SharedText& answer : answers)
        out.push_back(answer.str());
    return out;
}

void collect(AnswerAssembler::Fed fed, Outcome& out)
{
    for (auto& answer : fed.answers)
        out.answers.push_back(answer.str());
    for (auto& notice : fed.notices)
        out.notices.push_back(std::move(notice));
}

// Feeds chunks in order; everything dispatched, and every notice.
Outcome feedAll(AnswerAssembler& a, const std::vector<std::string>& chunks)
{
    Outcome out;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        const std::string& chunk = chunks[i];
        if (chunk == kPause) {
            collect(a.completeWaiting(), out);
        } else if (chunk == kCancel) {
            a.cancel();
        } else if (chunk == kConnectionEnds) {
            collect(a.completeWaiting(), out);
            a.clear();
        } else if (chunk != kSameRead) {
            collect(a.feed(chunk, i + 1 == chunks.size() || chunks[i + 1] != kSameRead), out);
        }
    }
    return out;
}

std::vector<std::string> answersOf(const std::vector<std::string>& chunks)
{
    AnswerAssembler a;
    return feedAll(a, chunks).answers;
}

std::string trimmed(std::string s)
{
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32)
        s.pop_back();
    std::size_t head = 0;
    while (head < s.size() && static_cast<unsigned char>(s[head]) <= 32)
        ++head;
    return s.substr(head);
}

const std::string kPrivet = "\xEF\xF0\xE8\xE2\xE5\xF2"; // "привет"
// A region named "Rct" after a street: "Восточная обл.", "Город", "улица Мира", "Rct", "Село".
const std::string kRegionRct =
    "123\r\nRCT\r\n\xC2\xEE\xF1\xF2\xEE\xF7\xED\xE0\xFF \xEE\xE1\xEB.\r\n\t\xC3\xEE\xF0\xEE\xE4\r\n"
    "\t\t\xF3\xEB\xE8\xF6\xE0 \xCC\xE8\xF0\xE0\r\nRct\r\n\t\xD1\xE5\xEB\xEE\r\n123\r\n";
// The houses of a street named "Route", which the server echoes: "Регион", "Город", "Route".
const std::string kHousesOfRoute =
    "124\r\nRCTH\r\n\xD0\xE5\xE3\xE8\xEE\xED\r\n\xC3\xEE\xF0\xEE\xE4\r\nRoute\r\n1\r\n2\r\n3\r\n124\r\n";

std::string route(const std::string& id)
{
    return id + "\r\nROUTE\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n12.4 km\r\n" + id + "\r\n";
}
std::string houses(const std::string& id, const std::string& list = "1\r\n2\xE0\r\n15/2\r\n")
{
    return id + "\r\nrcth\r\nR\r\nS\r\nT\r\n" + list + id + "\r\n";
}
std::string tree(const std::string& id, const std::string& region = "\xCC\xEE\xF1\xEA\xE2\xE0") // "Москва"
{
    return id + "\r\nRCT\r\n" + region + "\r\n\t\xC3\xEE\xF0\xEE\xE4\r\n\t\t\xD3\xEB\xE8\xF6\xE0 1\r\n" + id + "\r\n";
}
// Every kind of line break, the keyword in mixed case.
std::string imgfrgps(const std::string& id)
{
    return id + "\nImgFrGps\rdata\n\r" + id + "\r";
}

} // namespace

TEST(Assembler, WholeAnswerInOneChunkIsDispatchedAndLeavesNothingPending)
{
    AnswerAssembler a;
    const AnswerAssembler::Fed fed = a.feed(route("123"));
    EXPECT_EQ(answerTexts(fed.answers), std::vector<std::string>{trimmed(route("123"))});
    EXPECT_TRUE(fed.notices.empty());
    EXPECT_FALSE(a.pending());
    EXPECT_EQ(a.answerId(), "");
    EXPECT_EQ(a.answerText(), "");
}

TEST(Assembler, PendingStateIsVisible)
{
    AnswerAssembler a;
    a.feed("junk\r\n42\r\nRCT\r\n\tx");
    EXPECT_TRUE(a.pending());
    EXPECT_EQ(a.answerId(), "42");
    EXPECT_EQ(a.answerText(), "42\r\nRCT\r\n\tx");
}

// The pending answer's ended lines, counted by the assembly as it scans, at every cut
// of an answer with CR, LF and CR LF breaks and a keyword-named line in it: the
// breaks in what it holds of the answer, by the line list's rules.
TEST(Assembler, CountsThePendingAnswersLinesAtEveryCut)
{
    const std::string stream = "junk\r\n42\r\nRCT\r\nR\n\tS\r\tRct\r\n\t\tst\r\n42\r\n";
    const auto breaks = [](std::string_view text) {
        std::size_t n = 0;
        for (std::size_t i = 0; i < text.size(); ++i)
            if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')))
                ++n;
        return n;
    };
    for (std::size_t cut = 0; cut < stream.size(); ++cut) {
        AnswerAssembler a;
        a.feed(stream.substr(0, cut));
        EXPECT_EQ(a.answerLines(), a.pending() ? breaks(a.answerText()) : 0) << "cut at " << cut;
    }
    AnswerAssembler a;
    EXPECT_EQ(a.feed(stream).answers.size(), 1u);
    EXPECT_EQ(a.answerLines(), 0u);
}

TEST(Assembler, ReturnsEveryAnswerOfAChunkInOrder)
{
    AnswerAssembler a;
    const AnswerAssembler::Fed fed = a.feed(tree("123") + houses("124") + route("125"));
    EXPECT_EQ(answerTexts(fed.answers),
              (std::vector<std::string>{trimmed(tree("123")), trimmed(houses("124")), trimmed(route("125"))}));
}

TEST(Assembler, ClearDropsAnAnswerCutShortByTheConnection)
{
    AnswerAssembler a;
    a.feed("123\r\nRCT\r\nA\r\n\tB");
    a.clear();
    EXPECT_FALSE(a.pending());
    EXPECT_EQ(feedAll(a, {"\r\n123\r\n", "5\r\nRCT\r\nC\r\n5\r\n"}).answers,
              std::vector<std::string>{"5\r\nRCT\r\nC\r\n5"});
}

// --- the rules, one named row each -------------------------------------------------

struct Row {
    const char* name;
    std::vector<std::string> chunks;
    std::vector<std::string> answers;
    bool pendingAfter = false;
    std::vector<Notice> notices = {};
    bool awaitsBreak = false; // after the last chunk
    std::size_t limit = AnswerAssembler::defaultLimit;
};

class AssemblerRules : public ::testing::TestWithParam<Row> {};

TEST_P(AssemblerRules, DispatchWhatTheRulesSay)
{
    const Row& row = GetParam();
    AnswerAssembler a(row.limit);
    const Outcome got = feedAll(a, row.chunks);
    EXPECT_EQ(got.answers, row.answers);
    EXPECT_EQ(got.notices, row.notices);
    EXPECT_EQ(a.pending(), row.pendingAfter);
    EXPECT_EQ(a.awaitsBreak(), row.awaitsBreak);
}

std::vector<std::string> repeated(const std::string& chunk, int times)
{
    return std::vector<std::string>(static_cast<std::size_t>(times), chunk);
}

const Row kRuleRows[] = {
    // Faults found against a scripted server, as they were found.
    {"StrayLineHoldsNothingBack",
     {kPrivet + "\r\n", route("125"), route("125")},
     {trimmed(route("125")), trimmed(route("125"))}},
    {"WhatFollowsAnEarlyEndHoldsNothingBack",
     {"124\r\nrcth\r\nR\r\nS\r\nT\r\n1\r\n124\r\n", "2\r\n124\r\n", route("125")},
     {"124\r\nrcth\r\nR\r\nS\r\nT\r\n1\r\n124", trimmed(route("125"))}},
    {"ReadEndsBeforeTheClosingBreak",
     {houses("124").substr(0, houses("124").size() - 2), "\r\n" + route("125")},
     {trimmed(houses("124")), trimmed(route("125"))}},
    {"ReadEndsBetweenTheClosingCrAndLf",
     {houses("124").substr(0, houses("124").size() - 1), "\n" + route("125")},
     {trimmed(houses("124")), trimmed(route("125"))}},
    {"HouseCutAfterTheIdentifiersDigits",
     {"124\r\nrcth\r\nR\r\nS\r\nT\r\n1\r\n124", "5\r\n124\r\n"},
     {"124\r\nrcth\r\nR\r\nS\r\nT\r\n1\r\n1245\r\n124"}},
    {"HouseWithALetterCutAfterTheDigits",
     {"124\r\nrcth\r\nR\r\nS\r\nT\r\n124", "\xE0\r\n124\r\n"},
     {"124\r\nrcth\r\nR\r\nS\r\nT\r\n124\xE0\r\n124"}},
    {"HousesAndRouteInOneWrite", {houses("124") + route("125")}, {trimmed(houses("124")), trimmed(route("125"))}},
    {"TwoTreesOfOneIdentifierInOneRead", {tree("123") + tree("123")}, {trimmed(tree("123")), trimmed(tree("123"))}},
    {"NulCutDoesNotGlueTheNextLineOn",
     {"123\r\nRCT\r\nAAA\0rest of the read\r\n123\r\n"s, "123\r\nRCT\r\nR1\r\n123\r\n"},
     {"123\r\nRCT\r\nR1\r\n123"},
     false,
     {cutShort("123", "123", Keyword::RCT)}},
    {"ServerStopsMidAnswer",
     {"123\r\nRCT\r\nAAA\r\n", tree("123")},
     {trimmed(tree("123"))},
     false,
     {cutShort("123", "123", Keyword::RCT)}},

    // Found later, against a scripted server: names like keywords, identifiers that
    // are keywords, a closing line without its break.
    {"RegionNamedLikeAKeywordAfterAStreet", {kRegionRct}, {trimmed(kRegionRct)}},
    // Changed: "Город" before "Route" is only a candidate, a name once the answer's
    // own closing line ends the read.
    {"HousesOfAStreetNamedLikeAKeywordAreShown", {kHousesOfRoute}, {trimmed(kHousesOfRoute)}},
    {"RouteWhoseIdentifierIsItsKeyword", {route("ROUTE")}, {trimmed(route("ROUTE"))}},
    {"TreeWhoseIdentifierIsItsKeyword",
     {"RCT\r\nRCT\r\n\xCA\xEB\xFE\xF7 \xF0\xE5\xE3\xE8\xEE\xED\r\nRCT\r\n"}, // "Ключ регион"
     {"RCT\r\nRCT\r\n\xCA\xEB\xFE\xF7 \xF0\xE5\xE3\xE8\xEE\xED\r\nRCT"}},
    // After the pause the next answer's first characters cannot be told from the
    // closing line going on: both answers are shown, and the first is named.
    {"ClosingLineWithoutItsBreakCompletesAfterThePause",
     {"124\r\nRCTH\r\nr\r\ns\r\nst\r\n1\r\n2\r\n124", kPause, route("125")},
     {"124\r\nRCTH\r\nr\r\ns\r\nst\r\n1\r\n2\r\n124", trimmed(route("125"))},
     false,
     {continued("124", Keyword::RCTH)}},
    {"BlankReadsStartNothing", repeated("\r\n\r\n", 200), {}},

    // Only a start starts an answer.
    {"StrayLinesBeforeAnAnswerInTheSameRead", {"x\r\n" + kPrivet + "\r\n\r\n" + route("125")}, {trimmed(route("125"))}},
    {"SplitAfterTheIdentifierLine", {"125\r\n", route("125").substr(5)}, {trimmed(route("125"))}},
    {"SplitInsideTheKeyword", {"125\r\nRO", route("125").substr(7)}, {trimmed(route("125"))}},
    {"KeywordInAnyLetterCase", {"5\r\nrOuTe\r\nx\r\n5\r\n"}, {"5\r\nrOuTe\r\nx\r\n5"}},
    {"UnknownKeywordIsNotCollected", {"5\r\nIMGFRADR\r\nx\r\n5\r\n", "5\r\n"}, {}},
    {"KeywordLineIsNotTrimmed", {"5\r\nRCT \r\nx\r\n5\r\n5\r\n ROUTE\r\n5\r\n"}, {}},
    {"BlankLineIsNeverAnIdentifier", {"\r\nRCT\r\nA\r\n\r\n", " \t\r\nRCT\r\nA\r\n \t\r\n"}, {}},
    {"LongestIdentifier",
     {std::string(4096, '9') + "\r\nRCT\r\nA\r\n" + std::string(4096, '9') + "\r\n"},
     {std::string(4096, '9') + "\r\nRCT\r\nA\r\n" + std::string(4096, '9')}},
    {"LineTooLongForAnIdentifier",
     {std::string(4097, '9') + "\r\nRCT\r\nA\r\n" + std::string(4097, '9') + "\r\n"},
     {},
     false,
     {longIdentifier()}},
    {"LineTooLongForAnIdentifierInPieces",
     {std::string(3000, '9'), std::string(1097, '9'), "\r\nRCT\r\nA\r\n", tree("1")},
     {trimmed(tree("1"))},
     false,
     {longIdentifier()}},
    {"BlankLineTooLongForAnIdentifierIsNoNotice", {std::string(5000, ' '), "\r\nRCT\r\nA\r\n"}, {}},
    {"LineTooLongForAnIdentifierInsideAnAnswer",
     {"7\r\nRCT\r\nA\r\n" + std::string(4097, 'z') + "\r\nRCT\r\n\t" + std::string(4097, 'z') + "\r\nRCT\r\n7\r\n"},
     {"7\r\nRCT\r\nA\r\n" + std::string(4097, 'z') + "\r\nRCT\r\n\t" + std::string(4097, 'z') + "\r\nRCT\r\n7"},
     false,
     {longIdentifier()}},
    {"IdentifierLineMayHoldAnything", {"\x01 id \xFF\rRCT\rA\r\x01 id \xFF\r"}, {"id \xFF\rRCT\rA\r\x01 id \xFF"}},
    {"KeywordLineAfterTheKeywordLineIsNoStart", {"X\r\nRCT\r\nRCT\r\nB\r\nX\r\n"}, {"X\r\nRCT\r\nRCT\r\nB\r\nX"}},
    // Changed on purpose: the keyword line is never the closing line, so the two lines
    // are the beginning of an answer, as for any other identifier.
    {"TwoLineMessageWhoseIdentifierIsAKeyword", {"RCT\r\nRCT\r\n"}, {}, true},
    {"TwoAnswersWhoseIdentifierIsAKeywordInOneRead",
     {route("ROUTE") + route("ROUTE") + tree("ROUTE")},
     {trimmed(route("ROUTE")), trimmed(route("ROUTE")), trimmed(tree("ROUTE"))}},
    {"ClosingLineThatIsAKeywordEndsARead",
     {route("ROUTE"), route("ROUTE").substr(0, 7), route("ROUTE").substr(7)},
     {trimmed(route("ROUTE")), trimmed(route("ROUTE"))}},
    {"TreeRightAfterAnAnswerWhoseIdentifierIsTheTreesKeyword",
     {route("RCT") + tree("123")},
     {trimmed(route("RCT")), trimmed(tree("123"))}},
    {"TreeAfterAStrayLineFollowingAnAnswerWhoseIdentifierIsTheTreesKeyword", // kept: "RCT" reads as the closing line
     {route("RCT") + "x\r\n" + tree("123")},
     {},
     true},
    {"LineBeforeTheClosingLineOfAKeywordIdentifierIsNoStart",
     {"RCTH\r\nRCTH\r\nr\r\ns\r\nt\r\n1\r\nRCTH\r\n", "x\r\nrcth\r\n"},
     {"RCTH\r\nRCTH\r\nr\r\ns\r\nt\r\n1\r\nRCTH"},
     true},

    // Inside an answer an indented line is never an identifier; an unindented line
    // followed by a line like a keyword still is, and the answer it cuts is named.
    {"KeywordNamesAfterIndentedLines",
     {"5\r\nRCT\r\nA\r\n\tB\r\nroute\r\n\t\tC\r\nImgFrGps\r\n \r\nRCTH\r\n\tRct\r\n5\r\n"},
     {"5\r\nRCT\r\nA\r\n\tB\r\nroute\r\n\t\tC\r\nImgFrGps\r\n \r\nRCTH\r\n\tRct\r\n5"}},
    {"IndentedLineStartsWhileIdle", {"\t5\r\nRCT\r\nA\r\n\t5\r\n"}, {"5\r\nRCT\r\nA\r\n\t5"}},
    // Changed, as above: the start inside is a candidate that never completes.
    {"RegionNamedLikeAKeywordAfterARegionWithoutSettlements",
     {"5\r\nRCT\r\nA\r\nRct\r\n\tB\r\n5\r\n"},
     {"5\r\nRCT\r\nA\r\nRct\r\n\tB\r\n5"}},
    {"RouteLineTypedLikeAKeyword",
     {"125\r\nROUTE\r\nr\r\ns\r\nst\r\nrct\r\nr\r\ns\r\nst\r\n2\r\n5 km\r\n125\r\n"},
     {"125\r\nROUTE\r\nr\r\ns\r\nst\r\nrct\r\nr\r\ns\r\nst\r\n2\r\n5 km\r\n125"}},
    {"TwoAnswersCutShortInOneRead",
     {"7\r\nRCT\r\nA\r\n8\r\nRCT\r\nB\r\n9\r\nROUTE\r\nC\r\n9\r\n"},
     {"9\r\nROUTE\r\nC\r\n9"},
     false,
     {cutShort("7", "8", Keyword::RCT), cutShort("8", "9", Keyword::RCT)}},
    // Changed: a start with no closing line before it cuts nothing yet.
    {"StartInsideAnAnswerCutsNothingYet", {"7\r\nRCT\r\nA\r\n" + std::string(100, 'z') + "\r\nRCT\r\n"}, {}, true},

    // The closing line completes an answer once its break has arrived.
    {"ClosingLineAloneCompletes", {"7\r\nRCT\r\n", "7\r\n"}, {"7\r\nRCT\r\n7"}},
    {"ClosingLineEndedByCrAlone", {"7\r\nRCT\r\nA\r\n7\r", "\n"}, {"7\r\nRCT\r\nA\r\n7"}},
    {"ClosingLineWithoutItsBreakWaits", {"7\r\nRCT\r\nA\r\n7"}, {}, true, {}, true},
    {"AnEmptyChunkKeepsTheWait", {"7\r\nRCT\r\nA\r\n7", ""}, {}, true, {}, true},
    {"PauseCompletesOnlyAWaitingClosingLine", {"7\r\nRCT\r\nA\r\n", kPause, "7", kPause}, {"7\r\nRCT\r\nA\r\n7"}},
    {"LineWaitingForItsBreakWhenTheNextAnswerComes",
     {"124\r\nRCTH\r\nr\r\ns\r\nst\r\n1\r\n124", route("125")},
     {"124\r\nRCTH\r\nr\r\ns\r\nst\r\n1\r\n124", trimmed(route("125"))}},
    {"LineWaitingForItsBreakWhenTheNextAnswerComesInPieces",
     {"124\r\nRCTH\r\nr\r\ns\r\nst\r\n1\r\n124", "12", "5\r", "\nRO", route("125").substr(7)},
     {"124\r\nRCTH\r\nr\r\ns\r\nst\r\n1\r\n124", trimmed(route("125"))}},
    {"LineWaitingForItsBreakGoesOnAsAHouse",
     {"124\r\nRCTH\r\nr\r\ns\r\nst\r\n1\r\n124", "5\r\n", "2\r\n124\r\n"},
     {"124\r\nRCTH\r\nr\r\ns\r\nst\r\n1\r\n1245\r\n2\r\n124"}},
    {"LateBreakAfterThePauseContinuesNothing",
     {"7\r\nRCT\r\nA\r\n7", kPause, "\r", "\n", route("125")},
     {"7\r\nRCT\r\nA\r\n7", trimmed(route("125"))}},
    {"LateBreakAfterThePauseThenTheNextAnswer",
     {"7\r\nRCT\r\nA\r\n7", kPause, "\r\n" + tree("7")},
     {"7\r\nRCT\r\nA\r\n7", trimmed(tree("7"))}},
    {"LateNulAfterThePauseContinuesNothing",
     {"7\r\nRCT\r\nA\r\n7", kPause, "\0x"s, "8\r\nRCT\r\nB\r\n8\r\n"},
     {"7\r\nRCT\r\nA\r\n7", "8\r\nRCT\r\nB\r\n8"}},
    {"LateCharactersAfterThePauseAreANotice",
     {"124\r\nRCTH\r\nr\r\ns\r\nst\r\n1\r\n124", kPause, "5\r\n124\r\n", route("125")},
     {"124\r\nRCTH\r\nr\r\ns\r\nst\r\n1\r\n124", trimmed(route("125"))},
     false,
     {continued("124", Keyword::RCTH)}},
    {"TwoAnswersWithNoBreakBetweenInOneReadAreLost", // kept; changed: "124125" is only a candidate
     {"124\r\nRCTH\r\nr\r\ns\r\nst\r\n1\r\n124" + route("125")},
     {},
     true},
    {"IdentifierIsCaseSensitive", {"a\r\nRCT\r\nA\r\n"}, {}, true},
    {"IdentifierOnAnEarlierLineOfTheReadDoesNotComplete", {"7\r\nRCTH\r\n7\r\nmore\r\n"}, {}, true},
    {"BlankLinesAfterTheClosingLineInTheSameRead", {"7\r\nRCT\r\nA\r\n7\r\n\r\n \t\n"}, {"7\r\nRCT\r\nA\r\n7"}},
    {"BlankLinesAfterTheClosingLineThenTheNextAnswer",
     {"7\r\nRCT\r\nA\r\n7\r\n\r\n", "7\r\nROUTE\r\n"},
     {"7\r\nRCT\r\nA\r\n7"},
     true},
    {"AnEmptyChunkChangesNothing", {"7\r\nRCT\r\n", "", "7\r\n"}, {"7\r\nRCT\r\n7"}},

    // A new start ends the answer before it.
    {"StrayLinesBetweenAnswersInOneRead",
     {tree("123") + kPrivet + "\r\nx\r\n" + route("125")},
     {trimmed(tree("123")), trimmed(route("125"))}},
    {"StartEndsTheAnswerAtItsLastClosingLine",
     {houses("124", "124\r\n5\r\n") + "x\r\n" + route("125")},
     {trimmed(houses("124", "124\r\n5\r\n")), trimmed(route("125"))}},
    {"StartAfterAnAnswerThatNeverClosed",
     {"7\r\nRCT\r\nA\r\n8\r\nROUTE\r\n8\r\n"},
     {"8\r\nROUTE\r\n8"},
     false,
     {cutShort("7", "8", Keyword::RCT)}},
    {"ThreeAnswersOfOneIdentifierInOneRead",
     {route("5") + route("5") + route("5")},
     {trimmed(route("5")), trimmed(route("5")), trimmed(route("5"))}},

    // A NUL cut ends its line.
    {"NulCutEndsTheClosingLine", {"7\r\nRCT\r\nA\r\n7\0junk"s}, {"7\r\nRCT\r\nA\r\n7"}},
    {"NulAtTheStartOfAChunkEndsTheLineBefore", {"7\r\nRCT\r\nAB", "\0x"s, "7\r\n"}, {"7\r\nRCT\r\nAB\n7"}},
    {"NulRightAfterABreakAddsNoLine", {"7\r\nRCT\r\nA\r\n\0x"s, "7\r\n"}, {"7\r\nRCT\r\nA\r\n7"}},
    {"CrRightBeforeANulPairsWithTheNextReadsLf", {"8\r\0x"s, "\nRCT\r\nB\r\n8\r\n"}, {"8\r\nRCT\r\nB\r\n8"}},
    {"NulCutMakesTheLineAfterItAStart",
     {"7\r\nRCT\r\nA\0"s, "8\r\nRCT\r\nB\r\n8\r\n"},
     {"8\r\nRCT\r\nB\r\n8"},
     false,
     {cutShort("7", "8", Keyword::RCT)}},

    // A body line equal to the identifier at the end of a read ends the answer; what
    // follows holds nothing back.
    {"HouseEqualToTheIdentifierEndsARead",
     {"124\r\nrcth\r\nR\r\nS\r\nT\r\n1\r\n124\r\n", "2\r\n124\r\n"},
     {"124\r\nrcth\r\nR\r\nS\r\nT\r\n1\r\n124"}},
    {"HouseEqualToTheIdentifierInsideARead",
     {houses("124", "1\r\n124\r\n2\r\n")},
     {trimmed(houses("124", "1\r\n124\r\n2\r\n"))}},
    {"LastHouseEqualToTheIdentifierInOneRead",
     {houses("124", "1\r\n124\r\n")},
     {trimmed(houses("124", "1\r\n124\r\n"))}},
    {"ReadEndsRightAfterTheNextAnswersIdentifier",
     {route("5") + "5\r\n", route("5").substr(3)},
     {trimmed(route("5")) + "\r\n5", trimmed(route("5"))}},
};

INSTANTIATE_TEST_SUITE_P(Rows, AssemblerRules, ::testing::ValuesIn(kRuleRows), testsupport::rowName);

// Streams a server may send when its identifiers are the operator's or its sequence
// numbers, and its names look like keywords; then each way a start inside an answer,
// a candidate, is decided.
std::string unbroken(std::string answer)
{
    while (answer.back() == '\r' || answer.back() == '\n')
        answer.pop_back();
    return answer;
}
std::string cp(std::string_view text)
{
    return std::string(text);
}
// A tree of 17 candidates, each a region followed by a region named like a keyword.
std::string seventeenCandidates()
{
    std::string text = "0\r\nRCT\r\n";
    for (int i = 1; i <= 17; ++i)
        text += "n" + std::to_string(i) + "\r\nRCT\r\n";
    return text;
}
std::string afterSeventeen(const std::string& rest)
{
    const std::string all = seventeenCandidates() + rest;
    return trimmed(all.substr(all.find("n2\r\n")));
}

const Row kFramingRows[] = {
    // A route whose identifier the operator typed as a keyword, after any answer: the
    // earlier closing line is held at its read's end, and the keyword line after it is
    // followed by another keyword line.
    {"RouteIdentifiedROUTEAfterAnAnswer", {tree("7"), route("ROUTE")}, {trimmed(tree("7")), trimmed(route("ROUTE"))}},
    {"RouteIdentifiedRouteAfterAnAnswer", {tree("7"), route("route")}, {trimmed(tree("7")), trimmed(route("route"))}},
    // The same in one read: the closing line is followed by two keyword lines, and the
    // first is the identifier, as at a read's end; so for a tree identified by a
    // keyword, and after a candidate's answer.
    {"RouteIdentifiedROUTEAfterAnAnswerInOneRead",
     {tree("7") + route("ROUTE")},
     {trimmed(tree("7")), trimmed(route("ROUTE"))}},
    {"TreeIdentifiedROUTEAfterAnAnswerInOneRead",
     {houses("12") + tree("ROUTE")},
     {trimmed(houses("12")), trimmed(tree("ROUTE"))}},
    {"TreeIdentifiedRCTAfterAnAnswerInOneRead",
     {tree("12") + tree("RCT")},
     {trimmed(tree("12")), trimmed(tree("RCT"))}},
    {"HousesIdentifiedRCTHAfterAnAnswerInOneRead",
     {route("9") + houses("RCTH")},
     {trimmed(route("9")), trimmed(houses("RCTH"))}},
    {"RouteIdentifiedRCTHAfterAnAnswer",
     {houses("124"), route("RCTH")},
     {trimmed(houses("124")), trimmed(route("RCTH"))}},
    // Sequence numbers that are prefixes of each other, a read ending right after the
    // "1" of "12": the complete closing line before the line that went on wins.
    {"PrefixIdentifiersReadEndingInsideTheNext",
     {"1\r\nRCT\r\n" + cp("Альфа"_cp1251) + "\r\n1\r\n1", "2\r\nRCT\r\n" + cp("Бета"_cp1251) + "\r\n12\r\n"},
     {"1\r\nRCT\r\n" + cp("Альфа"_cp1251) + "\r\n1", "12\r\nRCT\r\n" + cp("Бета"_cp1251) + "\r\n12"}},
    {"PrefixIdentifiersInOneRead",
     {"1\r\nRCT\r\n" + cp("Альфа"_cp1251) + "\r\n1\r\n12\r\nRCT\r\n" + cp("Бета"_cp1251) + "\r\n12\r\n"},
     {"1\r\nRCT\r\n" + cp("Альфа"_cp1251) + "\r\n1", "12\r\nRCT\r\n" + cp("Бета"_cp1251) + "\r\n12"}},
    // Houses of a street, settlement or region the server echoes, named like a keyword;
    // then an answer whose identifier is a keyword.
    {"HousesOfStreetRoute", {kHousesOfRoute, route("ROUTE")}, {trimmed(kHousesOfRoute), trimmed(route("ROUTE"))}},
    {"HousesOfStreetRCTCutInsideIt",
     {"124\r\nRCTH\r\nR\r\nS\r\nR", "CT\r\n1\r\n2\r\n124\r\n"},
     {"124\r\nRCTH\r\nR\r\nS\r\nRCT\r\n1\r\n2\r\n124"}},
    {"HousesOfSettlementRcth",
     {"124\r\nRCTH\r\nR\r\nrcth\r\nT\r\n1\r\n124\r\n" + houses("125")},
     {"124\r\nRCTH\r\nR\r\nrcth\r\nT\r\n1\r\n124", trimmed(houses("125"))}},
    // A stray line with no break, the pause, then a whole answer: the part after the
    // pause is the identifier, what came before it a notice.
    {"StrayCharactersThenThePauseThenAnAnswer",
     {tree("7"), "X", kPause, route("127")},
     {trimmed(tree("7")), trimmed(route("127"))},
     false,
     {beforePause("127", "X", Keyword::ROUTE)}},
    // A server that stalls inside its identifier: the whole line closes.
    {"ServerStallsInsideTheIdentifier", {"12", kPause, houses("124").substr(2)}, {trimmed(houses("124"))}},
    // A closing line without its break, the pause, one late byte, the pause again, then
    // a whole answer.
    {"LateByteAfterThePauseThenAnAnswer",
     {unbroken(houses("124")), kPause, "5", kPause, route("127")},
     {trimmed(houses("124")), trimmed(route("127"))},
     false,
     {continued("124", Keyword::RCTH), beforePause("127", "5", Keyword::ROUTE)}},
    // A houses answer cut short by the next houses answer: the notice names both.
    {"HousesCutShortThenHousesOfTheSameIdentifier",
     {"124\r\nRCTH\r\nR\r\nS\r\nA\r\n1\r\n", houses("124")},
     {trimmed(houses("124"))},
     false,
     {cutShort("124", "124", Keyword::RCTH)}},

    // Candidates: several, none completing, the pending answer completes.
    {"SeveralCandidatesThePendingAnswerCompletes",
     {"5\r\nRCT\r\nA\r\nRct\r\n\tB\r\nC\r\nRoute\r\n\tD\r\n5\r\n"},
     {"5\r\nRCT\r\nA\r\nRct\r\n\tB\r\nC\r\nRoute\r\n\tD\r\n5"}},
    {"SeveralCandidatesThePendingAnswerCompletesAtTheNextStart",
     {"5\r\nRCT\r\nA\r\nRct\r\n\tB\r\n5\r\n" + route("6")},
     {"5\r\nRCT\r\nA\r\nRct\r\n\tB\r\n5", trimmed(route("6"))}},
    // A candidate inside a candidate; the outer one completes, with the inner inside it.
    {"CandidateInsideACandidate",
     {"7\r\nRCT\r\nA\r\n8\r\nRCT\r\nB\r\n9\r\nRCT\r\nC\r\n8\r\n"},
     {"8\r\nRCT\r\nB\r\n9\r\nRCT\r\nC\r\n8"},
     false,
     {cutShort("7", "8", Keyword::RCT)}},
    {"InnerCandidateCompletes",
     {"7\r\nRCT\r\nA\r\n8\r\nRCT\r\nB\r\n9\r\nRCT\r\nC\r\n9\r\n"},
     {"9\r\nRCT\r\nC\r\n9"},
     false,
     {cutShort("7", "8", Keyword::RCT), cutShort("8", "9", Keyword::RCT)}},
    // A start of the pending answer's own identifier: a line equal to both closes it.
    {"SameIdentifierStart",
     {"123\r\nRCT\r\nAAA\r\n" + tree("123")},
     {trimmed(tree("123"))},
     false,
     {cutShort("123", "123", Keyword::RCT)}},
    // The limit counts from the pending answer's start, and drops its candidates.
    {"CandidatesDroppedWithTheAnswerAtTheLimit",
     {"7\r\nRCT\r\nA\r\n8\r\nRCT\r\n" + std::string(1000, 'b') + "\r\n8\r\n", route("9")},
     {trimmed(route("9"))},
     false,
     {tooLarge("7", 1000, Keyword::RCT)},
     false,
     1000},
    // The pause completes a candidate whose closing line awaits its break.
    {"PauseCompletesACandidate",
     {"7\r\nRCT\r\nA\r\n8\r\nRCT\r\nB\r\n8", kPause},
     {"8\r\nRCT\r\nB\r\n8"},
     false,
     {cutShort("7", "8", Keyword::RCT)}},
    // Past maxCandidates the oldest is forgotten: its closing line closes nothing.
    {"OldestCandidateForgotten",
     {seventeenCandidates() + "n1\r\nn2\r\n"},
     {afterSeventeen("n1\r\nn2\r\n")},
     false,
     {cutShort("0", "n2", Keyword::RCT)}},
    {"SixteenCandidatesKept",
     {seventeenCandidates().substr(0, seventeenCandidates().find("n17")) + "n1\r\n"},
     {trimmed(seventeenCandidates().substr(seventeenCandidates().find("n1\r\n"),
                                           seventeenCandidates().find("n17") - seventeenCandidates().find("n1\r\n")) +
              "n1\r\n")},
     false,
     {cutShort("0", "n1", Keyword::RCT)}},
    // At the end of a connection candidates are lost with the pending answer.
    {"CandidatesLostAtTheEndOfAConnection",
     {"7\r\nRCT\r\nA\r\n8\r\nRCT\r\nB\r\n", kConnectionEnds, "8\r\n", tree("9")},
     {trimmed(tree("9"))}},

    // Cancelled: skipped up to its own closing line at a read's end, or the next start
    // after one of its closing lines; its candidates go with it.
    {"CancelledSkippedToItsClosingLine", {"7\r\nRCT\r\nA\r\n", kCancel, "B\r\n7\r\n", tree("8")}, {trimmed(tree("8"))}},
    {"CancelledSkippedToTheNextStartAfterItsClosingLine",
     {"7\r\nRCT\r\nA\r\n", kCancel, "7\r\nx\r\n" + tree("8")},
     {trimmed(tree("8"))}},
    {"CancelledCandidateClosesNothing",
     {"7\r\nRCT\r\nA\r\n8\r\nRCT\r\nB\r\n", kCancel, "8\r\n", "C\r\n7\r\n", tree("9")},
     {trimmed(tree("9"))}},
    {"CancelledWithNothingPendingChangesNothing", {kCancel, tree("9")}, {trimmed(tree("9"))}},
    {"CancelledAtThePause", {unbroken(tree("7")), kCancel, kPause, "\r\n" + tree("8")}, {trimmed(tree("8"))}},
    // Its closing line is still held after the pause: the next answer begins a line of
    // its own, and no notice tells of an answer that was never handed over.
    {"CancelledAtThePauseThenAnAnswerWithNoLateBreak",
     {unbroken(tree("124")), kCancel, kPause, tree("125")},
     {trimmed(tree("125"))}},

    // A read handed on in slices: only its last slice is a read end.
    {"SliceEndingAtABodyLineEqualToTheIdentifierIsNoReadEnd",
     {"124\r\nrcth\r\nR\r\nS\r\nT\r\n1\r\n124\r\n", kSameRead, "2\r\n124\r\n"},
     {"124\r\nrcth\r\nR\r\nS\r\nT\r\n1\r\n124\r\n2\r\n124"}},
    {"NulEndsTheRestOfTheReadInLaterSlices",
     {"7\r\nRCT\r\nA\0junk"s, kSameRead, "more junk\r\n", "7\r\n"},
     {"7\r\nRCT\r\nA\n7"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, AssemblerRules, ::testing::ValuesIn(kFramingRows), testsupport::rowName);

TEST(Assembler, CancelledDescribesNothing)
{
    AnswerAssembler a;
    a.feed("7\r\nRCT\r\nA\r\n8\r\nRCT\r\nB\r\n");
    ASSERT_TRUE(a.pending());
    a.cancel();
    EXPECT_TRUE(a.cancelled());
    EXPECT_FALSE(a.pending());
    EXPECT_EQ(a.answerId(), "");
    EXPECT_EQ(a.answerText(), "");
    EXPECT_EQ(a.answerLines(), 0u);
    EXPECT_TRUE(a.feed("C\r\n7\r\n").answers.empty());
    EXPECT_FALSE(a.cancelled());
}

// --- bounds ------------------------------------------------------------------------

// An answer whose collected text, closing break included, is `size` bytes.
std::string answerOfSize(std::size_t size)
{
    std::string answer = "7\r\nRCT\r\n";
    const std::size_t closing = 3; // "7\r\n"
    while (answer.size() + closing < size) {
        const std::size_t line = std::min<std::size_t>(size - answer.size() - closing, 80);
        answer += line >= 3 ? std::string(line - 2, 'x') + "\r\n" : std::string(line, '\n');
    }
    return answer + "7\r\n";
}

TEST(AssemblerBounds, AnswerUpToTheLimitIsDispatchedAndOneByteMoreIsDropped)
{
    for (const std::size_t limit : {std::size_t(1000), std::size_t(65536)}) {
        SCOPED_TRACE(limit);
        AnswerAssembler a(limit);
        const std::string fits = answerOfSize(limit), over = answerOfSize(limit + 1);
        ASSERT_EQ(fits.size(), limit);
        ASSERT_EQ(over.size(), limit + 1);
        EXPECT_EQ(feedAll(a, {fits}).answers, std::vector<std::string>{trimmed(fits)});
        const AnswerAssembler::Fed fed = a.feed(over);
        EXPECT_TRUE(fed.answers.empty());
        EXPECT_EQ(fed.notices, std::vector<Notice>{tooLarge("7", limit, Keyword::RCT)});
        EXPECT_FALSE(a.pending());
        EXPECT_EQ(feedAll(a, {fits}).answers, std::vector<std::string>{trimmed(fits)})
            << "later answers are not held back";
    }
}

TEST(AssemblerBounds, TheDefaultLimitIs256MiB)
{
    // A default assembler at 256 MiB, not at whatever the constant says, fed in reads
    // of 1 MiB as the connection would.
    const std::size_t limit = std::size_t(256) << 20;
    std::string block;
    while (block.size() < (std::size_t(1) << 20))
        block += std::string(62, 'x') + "\r\n";
    for (const std::size_t extra : {std::size_t(0), std::size_t(1)}) {
        SCOPED_TRACE(extra);
        AnswerAssembler a;
        a.feed("7\r\nRCT\r\n");
        std::size_t body = limit + extra - 8 - 3; // less the identifier and keyword lines, and the closing line
        for (; body >= block.size(); body -= block.size())
            a.feed(block);
        const AnswerAssembler::Fed last = a.feed(std::string(body - 2, 'y') + "\r\n7\r\n");
        EXPECT_EQ(last.answers.size(), extra == 0 ? 1u : 0u);
        if (!last.answers.empty()) {
            EXPECT_EQ(last.answers[0].size(), limit - 2);
        }
        if (extra == 1) {
            EXPECT_EQ(last.notices, std::vector<Notice>{tooLarge("7", limit, Keyword::RCT)});
        } else {
            EXPECT_TRUE(last.notices.empty());
        }
    }
}

TEST(AssemblerBounds, EndlessAnswerIsReportedOnceAndHoldsBoundedMemory)
{
    const std::size_t limit = std::size_t(1) << 20;
    AnswerAssembler a(limit);
    std::string chunk;
    while (chunk.size() < 65536)
        chunk += "\t\tstreet of an endless answer\r\n";
    std::size_t notices = a.feed("7\r\nRCT\r\n").notices.size();
    std::size_t held = 0;
    for (int i = 0; i < 1600; ++i) { // 100 MiB
        const AnswerAssembler::Fed fed = a.feed(chunk);
        EXPECT_TRUE(fed.answers.empty());
        notices += fed.notices.size();
        held = std::max(held, a.bytesHeld());
    }
    EXPECT_EQ(notices, 1u);
    EXPECT_LE(held, 2 * (limit + (std::size_t(1) << 20)));
    EXPECT_LE(a.bytesHeld(), 64u << 10) << "skipping holds a tail only";
    EXPECT_EQ(feedAll(a, {route("125")}).answers, std::vector<std::string>{trimmed(route("125"))});
}

TEST(AssemblerBounds, StartInTheChunkThatOverflowsIsNotLost)
{
    // The overflow found where the next start ends the answer, and found at the end
    // of a slice of a read several MiB long.
    for (const std::size_t body : {std::size_t(3000), std::size_t(5) << 20}) {
        SCOPED_TRACE(body);
        AnswerAssembler a(1000);
        std::string read = "7\r\nRCT\r\n";
        while (read.size() < body)
            read += "\tbody line\r\n";
        read += "7\r\n" + route("8") + "9\r\nRCTH\r\nx";
        const AnswerAssembler::Fed fed = a.feed(read);
        EXPECT_EQ(answerTexts(fed.answers), std::vector<std::string>{trimmed(route("8"))});
        EXPECT_EQ(fed.notices, std::vector<Notice>{tooLarge("7", 1000, Keyword::RCT)});
        EXPECT_EQ(a.answerId(), "9");
    }
}

// Memory the system refuses, through the assembly's seam: growth past `bytes` fails.
class RefusedGrowth {
public:
    explicit RefusedGrowth(std::size_t bytes) { AnswerAssembler::refuseGrowthBeyond(bytes); }
    ~RefusedGrowth() { AnswerAssembler::refuseGrowthBeyond(SIZE_MAX); }
    RefusedGrowth(const RefusedGrowth&) = delete;
    RefusedGrowth& operator=(const RefusedGrowth&) = delete;
};

// A tree answer of about `size` bytes, fed in reads of 64 KiB.
Outcome feedLargeTree(AnswerAssembler& a, std::size_t size)
{
    std::string block;
    while (block.size() < (std::size_t(64) << 10))
        block += "\t\tstreet of a large tree\r\n";
    Outcome out;
    collect(a.feed("7\r\nRCT\r\n"), out);
    for (std::size_t fed = 0; fed < size; fed += block.size())
        collect(a.feed(block), out);
    collect(a.feed("7\r\n"), out);
    return out;
}

TEST(AssemblerMemory, WithoutTheLargeReservationTheRoomGrowsAsTheAnswerDoes)
{
    const RefusedGrowth refused(std::size_t(16) << 20);
    AnswerAssembler a;
    const Outcome got = feedLargeTree(a, std::size_t(6) << 20);
    ASSERT_EQ(got.answers.size(), 1u);
    EXPECT_GT(got.answers[0].size(), std::size_t(6) << 20);
    EXPECT_TRUE(got.notices.empty());
}

// Under a limit on the address space the reservation for the largest answer would
// leave too little of, the room grows as the answer does; unlimited, the reservation
// is made. Each in a child process, whose limit goes with it.
TEST(AssemblerMemory, UnderAnAddressSpaceLimitTheRoomGrowsAsTheAnswerDoes)
{
#ifdef TESTS_UNDER_ASAN
    GTEST_SKIP() << "the sanitizer's shadow memory does not live under an address-space limit";
#else
    // 0: as expected; 1: the room is not what it should be; 2: the answer was lost.
    const auto heldInChild = [](bool limited) {
        const pid_t child = fork();
        if (child == 0) {
            if (limited) {
                const std::size_t left = std::size_t(384) << 20; // the reservation fits, but takes most
                rlimit limit{};
                getrlimit(RLIMIT_AS, &limit);
                std::FILE* f = std::fopen("/proc/self/statm", "r");
                unsigned long long pages = 0;
                if (!f || std::fscanf(f, "%llu", &pages) != 1)
                    _exit(3);
                std::fclose(f);
                limit.rlim_cur = rlim_t(pages * std::size_t(sysconf(_SC_PAGESIZE)) + left);
                if (setrlimit(RLIMIT_AS, &limit) != 0)
                    _exit(3);
            }
            AnswerAssembler a;
            std::string block;
            while (block.size() < (std::size_t(64) << 10))
                block += "\t\tstreet of a large tree\r\n";
            a.feed("7\r\nRCT\r\n");
            for (std::size_t fed = 0; fed < (std::size_t(6) << 20); fed += block.size())
                a.feed(block);
            const bool reserved = a.bytesHeld() >= AnswerAssembler::defaultLimit;
            if (reserved == limited)
                _exit(1);
            _exit(a.feed("7\r\n").answers.size() == 1 ? 0 : 2);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(heldInChild(false), 0) << "unlimited, the largest answer's room is reserved at once";
    EXPECT_EQ(heldInChild(true), 0) << "limited, the room grows as the answer does";
#endif
}

TEST(AssemblerMemory, AnAnswerMemoryCannotHoldIsDroppedAndTheNextIsHandled)
{
    const std::size_t bound = std::size_t(2) << 20;
    const RefusedGrowth refused(bound);
    AnswerAssembler a;
    Outcome got = feedLargeTree(a, std::size_t(3) << 20);
    collect(a.feed(route("125")), got);
    EXPECT_EQ(got.answers, std::vector<std::string>{trimmed(route("125"))});
    ASSERT_EQ(got.notices.size(), 1u);
    EXPECT_EQ(got.notices[0].kind, NoticeKind::OutOfMemory);
    EXPECT_EQ(got.notices[0].id, "7");
    // What the answer held when its room could grow no more.
    EXPECT_GE(got.notices[0].received, bound / 2);
    EXPECT_LE(got.notices[0].received, bound);
    EXPECT_FALSE(a.pending());
}

// Memory refused to every large allocation while it lives, through the platform's seam.
std::atomic<bool> refusingLarge{false};
bool refuseWhileAsked(std::size_t)
{
    return refusingLarge.load();
}
class LargeAllocationsRefused {
public:
    LargeAllocationsRefused()
    {
        refusingLarge = true;
        platform::setAllocationRefusal(&refuseWhileAsked);
    }
    ~LargeAllocationsRefused()
    {
        refusingLarge = false;
        platform::setAllocationRefusal(nullptr);
    }
    LargeAllocationsRefused(const LargeAllocationsRefused&) = delete;
    LargeAllocationsRefused& operator=(const LargeAllocationsRefused&) = delete;
};

// One read as the window takes it: into the room the assembly gives, slice after
// slice where the room is smaller than the read.
AnswerAssembler::Fed readThroughRoom(AnswerAssembler& a, std::string_view read, std::size_t* largest = nullptr)
{
    AnswerAssembler::Fed fed;
    for (std::size_t at = 0;;) {
        const std::span<char> room = a.readInto(read.size() - at);
        const std::size_t got = std::min(room.size(), read.size() - at);
        std::copy_n(read.data() + at, got, room.data());
        if (largest != nullptr)
            *largest = std::max(*largest, room.size());
        at += got;
        fed.append(a.feedRead(got, at == read.size()));
        if (at == read.size())
            return fed;
    }
}

// The room for a read refused even with the pending answer let go: that answer is
// dropped, the read still goes in whole through the assembly's small room, and the
// answers in it and after it are found.
TEST(AssemblerMemory, AReadMemoryHasNoRoomForGoesInThroughTheSmallRoom)
{
    AnswerAssembler a;
    const std::string pendingHouses = "124\r\nRCTH\r\nR\r\nS\r\nT\r\n1\r\n";
    EXPECT_TRUE(a.feed(pendingHouses).answers.empty());
    // The route straddles the first slice's end, and the room asked for after it is
    // still too large to be had.
    std::string read(AnswerAssembler::fallbackRoom - 20, 'x');
    read += "\r\n" + route("125");
    while (read.size() < (std::size_t(4) << 20))
        read += "2\r\n";
    read += houses("126");
    std::size_t largest = 0;
    AnswerAssembler::Fed fed;
    {
        const LargeAllocationsRefused refused;
        fed = readThroughRoom(a, read, &largest);
    }
    EXPECT_EQ(largest, AnswerAssembler::fallbackRoom);
    EXPECT_EQ(answerTexts(fed.answers), (std::vector<std::string>{trimmed(route("125")), trimmed(houses("126"))}));
    ASSERT_EQ(fed.notices.size(), 1u);
    EXPECT_EQ(fed.notices[0].kind, NoticeKind::OutOfMemory);
    EXPECT_EQ(fed.notices[0].id, "124");
    EXPECT_EQ(fed.notices[0].keyword, Keyword::RCTH);
    EXPECT_EQ(fed.notices[0].received, pendingHouses.size());
    EXPECT_EQ(fed.notices[0].answersBefore, 0u);
    EXPECT_FALSE(a.pending());
    // With memory back, a read has its room whole again.
    EXPECT_EQ(answerTexts(readThroughRoom(a, tree("7")).answers), std::vector<std::string>{trimmed(tree("7"))});
}

// What a notice says of the answer it names, and its place among the answers of the
// same read: the answers handed over before it. The same however the read was sliced.
struct Placed {
    NoticeKind kind;
    std::string id;
    Keyword keyword;
    std::size_t answersBefore;
    bool operator==(const Placed&) const = default;
};
void PrintTo(const Placed& p, std::ostream* os)
{
    *os << static_cast<int>(p.kind) << " " << ::testing::PrintToString(p.id) << " keyword "
        << static_cast<int>(p.keyword) << " after " << p.answersBefore;
}

struct PlaceRow {
    const char* name;
    std::string read;
    std::size_t answers;
    std::vector<Placed> notices;
};

std::vector<Placed> placesOf(const AnswerAssembler::Fed& fed)
{
    std::vector<Placed> placed;
    for (const Notice& n : fed.notices)
        placed.push_back({n.kind, n.id, n.keyword, n.answersBefore});
    return placed;
}

class NoticePlaces : public ::testing::TestWithParam<PlaceRow> {};

TEST_P(NoticePlaces, NameTheKeywordAndTheAnswersBefore)
{
    const PlaceRow& row = GetParam();
    {
        AnswerAssembler a;
        const AnswerAssembler::Fed fed = a.feed(row.read);
        EXPECT_EQ(fed.answers.size(), row.answers);
        EXPECT_EQ(placesOf(fed), row.notices);
    }
    for (std::size_t cut = 1; cut < row.read.size(); ++cut) {
        AnswerAssembler a;
        AnswerAssembler::Fed fed = a.feed(std::string_view(row.read).substr(0, cut), false);
        fed.append(a.feed(std::string_view(row.read).substr(cut)));
        ASSERT_EQ(fed.answers.size(), row.answers) << "cut at " << cut;
        ASSERT_EQ(placesOf(fed), row.notices) << "cut at " << cut;
    }
}

const std::string kHousesCut = "124\r\nRCTH\r\nR\r\nS\r\nT\r\n1\r\n";

const PlaceRow kPlaceRows[] = {
    {"HousesCutShortBetweenTwoAnswers",
     tree("7") + kHousesCut + houses("125"),
     2,
     {{NoticeKind::CutShort, "124", Keyword::RCTH, 1}}},
    {"HousesCutShortFirstInTheRead", kHousesCut + houses("125"), 1, {{NoticeKind::CutShort, "124", Keyword::RCTH, 0}}},
    {"AChainOfAnswersCutShort",
     houses("5") + kHousesCut + "8\r\nRct\r\nA\r\n" + route("9"),
     2,
     {{NoticeKind::CutShort, "124", Keyword::RCTH, 1}, {NoticeKind::CutShort, "8", Keyword::RCT, 1}}},
    {"ShownDroppedShownDropped",
     houses("1") + kHousesCut + route("2") + "3\r\nROUTE\r\nx\r\n" + houses("4"),
     3,
     {{NoticeKind::CutShort, "124", Keyword::RCTH, 1}, {NoticeKind::CutShort, "3", Keyword::ROUTE, 2}}},
    // Told as the long line is read, while the tree before it may still go on: before
    // that tree is handed over. It names no answer, so no request goes with it.
    {"ALongIdentifierNamesNoAnswer",
     tree("6") + std::string(5000, 'x') + "\r\nRCT\r\nA\r\n" + tree("7"),
     2,
     {{NoticeKind::LongIdentifier, "", Keyword::None, 0}}},
};

INSTANTIATE_TEST_SUITE_P(Assembler, NoticePlaces, ::testing::ValuesIn(kPlaceRows), testsupport::rowName);

TEST(AssemblerBounds, IdleHoldsOnlyATailOfAFewKiB)
{
    AnswerAssembler a;
    // A long stray line, then many short ones, then one that never ends.
    EXPECT_TRUE(a.feed(std::string(10 << 20, 'z') + "\r\n").answers.empty());
    std::string lines;
    while (lines.size() < (10u << 20))
        lines += kPrivet + "\r\n";
    a.feed(lines);
    for (int i = 0; i < 100; ++i) {
        a.feed(std::string(100'000, 'q'));
        EXPECT_LE(a.bytesHeld(), 64u << 10);
    }
    EXPECT_FALSE(a.pending());
    EXPECT_EQ(feedAll(a, {"\r\n", route("125")}).answers, std::vector<std::string>{trimmed(route("125"))});
}

// --- however the network splits answers, each is dispatched once, as when whole -------

// One answer, split at every byte, in random pieces, and byte by byte.
class AssemblerSplits : public ::testing::TestWithParam<std::string> {};

TEST_P(AssemblerSplits, EverySplitDispatchesTheSameAnswer)
{
    const std::string& whole = GetParam();
    const std::vector<std::string> expected = answersOf({whole});
    ASSERT_EQ(expected.size(), 1u);
    EXPECT_EQ(expected[0], trimmed(whole));

    for (std::size_t cut = 0; cut <= whole.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        EXPECT_EQ(answersOf({whole.substr(0, cut), whole.substr(cut)}), expected);
    }

    std::mt19937 rng(20261218);
    for (int round = 0; round < 2000; ++round) {
        std::vector<std::string> chunks;
        for (std::size_t pos = 0; pos < whole.size();) {
            const std::size_t len = std::uniform_int_distribution<std::size_t>(1, 9)(rng);
            chunks.push_back(whole.substr(pos, len));
            pos += len;
        }
        ASSERT_EQ(answersOf(chunks), expected) << "round " << round;
    }

    AnswerAssembler a;
    std::vector<std::string> bytes;
    for (char c : whole)
        bytes.emplace_back(1, c);
    EXPECT_EQ(feedAll(a, bytes).answers, expected);
    EXPECT_FALSE(a.pending());
}

std::string answerKindName(const ::testing::TestParamInfo<std::string>& param)
{
    static const char* const kinds[] = {"Tree", "Houses", "Route", "ImgfrgpsMixedBreaks"};
    return kinds[param.index];
}

INSTANTIATE_TEST_SUITE_P(AnswerKinds, AssemblerSplits,
                         ::testing::Values(tree("9"), houses("124"), route("123"), imgfrgps("55")), answerKindName);

// Sequences of two and three answers, of every kind, in one stream.
namespace {

enum class Ids { Same, Different, SameKeyword, FirstAKeyword };
enum class Between { Nothing, StrayLines, BlankLines };
// How the closing lines end: each with its break; the last without, then silence (the
// pause passes); or each but the last without, the next answer right after it.
enum class Closing { Broken, LastUnbrokenThenSilence, UnbrokenThenTheNextAnswer };

struct SequenceRow {
    const char* name;
    int answers;
    Ids ids;
    Between between;
    Closing closing = Closing::Broken;
};

bool isKeyword(const std::string& line)
{
    std::string k = line;
    for (char& c : k)
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c);
    return k == "RCT" || k == "RCTH" || k == "ROUTE" || k == "IMGFRGPS";
}

// A stream of answers and what lies between them, with where each answer's lines end.
struct Sequence {
    std::string stream;
    std::vector<std::string> pieces; // answers and separators, in order: the writes
    bool silenceAtTheEnd = false;
    struct Answer {
        std::size_t begin;
        std::size_t idEnd, idBreakEnd;         // its identifier line: text end, break end
        std::size_t closerEnd, closerBreakEnd; // its closing line
        std::size_t blankEnd;                  // the blank lines after it
        std::string id;
        bool glued; // its closing line has no break, the next answer right after it
    };
    std::vector<Answer> answers;

    void add(const std::string& piece)
    {
        pieces.push_back(piece), stream += piece;
        if (!answers.empty() && !piece.empty() &&
            std::all_of(piece.begin(), piece.end(), [](char c) { return static_cast<unsigned char>(c) <= 32; }))
            answers.back().blankEnd = stream.size();
    }
    void addAnswer(const std::string& id, std::string text, bool unbroken)
    {
        Answer a{stream.size(), 0, 0, 0, 0, 0, id, false};
        a.idEnd = a.begin + id.size();
        a.idBreakEnd = a.idEnd + (text.compare(id.size(), 2, "\r\n") == 0 ? 2 : 1);
        std::size_t closer = text.size();
        while (text[closer - 1] == '\r' || text[closer - 1] == '\n')
            --closer;
        if (unbroken)
            text.resize(closer);
        a.closerEnd = a.begin + closer;
        a.closerBreakEnd = a.blankEnd = a.begin + text.size();
        if (!answers.empty() && answers.back().closerBreakEnd == answers.back().closerEnd)
            answers.back().glued = true;
        answers.push_back(a);
        add(text);
    }

    // What the reads cut at these positions (ascending) must dispatch: every answer
    // once, in order, as when whole. The exceptions are the kept ambiguities:
    // - a read that ends right after the next answer's identifier line, while an
    //   answer of the same identifier is still pending, ends that answer there (an
    //   identifier that is a keyword is told apart by the keyword line after it);
    // - a closing line without its break, followed by the next answer, ends its
    //   answer only where a read ends right after it; elsewhere the two lines are one,
    //   a candidate's start: both answers are lost, unless the next one's closing line
    //   closes the first, which is then shown with the next inside it.
    std::vector<std::string> expected(const std::vector<std::size_t>& cuts) const
    {
        const auto cutIn = [&](std::size_t after, std::size_t upTo) {
            return std::any_of(cuts.begin(), cuts.end(), [&](std::size_t c) { return c > after && c <= upTo; });
        };
        std::vector<std::string> out;
        bool started = true;
        for (std::size_t k = 0; k < answers.size(); ++k) {
            const Answer& a = answers[k];
            const bool split = !a.glued || cutIn(a.closerEnd - 1, a.closerEnd);
            if (started && !split && k + 1 < answers.size() && answers[k + 1].id == a.id && !answers[k + 1].glued) {
                // The glued line is only a candidate's start, and the next answer's
                // closing line closes this one: the two are shown as one.
                out.push_back(trimmed(stream.substr(a.begin, answers[k + 1].closerEnd - a.begin)));
                ++k;
                continue;
            }
            const bool recovered = started && split;
            started = recovered;
            if (!recovered)
                continue;
            std::size_t end = a.closerEnd;
            if (k + 1 < answers.size() && !a.glued) {
                const Answer& next = answers[k + 1];
                if (next.id == a.id && !isKeyword(a.id) && !cutIn(a.closerEnd, a.blankEnd) &&
                    cutIn(next.idEnd, next.idBreakEnd))
                    end = next.idEnd;
            }
            out.push_back(trimmed(stream.substr(a.begin, end - a.begin)));
        }
        return out;
    }

    std::vector<std::string> cutAt(const std::vector<std::size_t>& cuts) const
    {
        std::vector<std::string> chunks;
        std::size_t from = 0;
        for (std::size_t c : cuts)
            chunks.push_back(stream.substr(from, c - from)), from = c;
        chunks.push_back(stream.substr(from));
        if (silenceAtTheEnd)
            chunks.push_back(kPause);
        return chunks;
    }
};

using Kind = std::string (*)(const std::string&);
std::string treeKind(const std::string& id)
{
    return tree(id);
}
std::string housesKind(const std::string& id)
{
    return houses(id);
}
// Regions named like every keyword in some letter case, each after an indented line,
// and settlements named like keywords.
std::string treeOfKeywordNamesKind(const std::string& id)
{
    return id +
           "\r\nRCT\r\nA\r\n\tB\r\n\t\tC\r\nRct\r\n\tRoute\r\n\t\tD\r\nRoute\r\n\trcth\r\nImgFrGps\r\n\t IMGFRGPS\r\n"
           "rCtH\r\n" +
           id + "\r\n";
}
// A house whose name begins with the identifier.
std::string housesLikeTheIdentifierKind(const std::string& id)
{
    return houses(id, "1\r\n" + id + "5\r\n2\r\n");
}
const Kind kKinds[] = {treeKind, housesKind, route, imgfrgps, treeOfKeywordNamesKind, housesLikeTheIdentifierKind};

std::vector<Sequence> sequences(const SequenceRow& row)
{
    static const std::string differentIds[] = {"123", "124", "125"};
    // Not "RCT", the tree's keyword line: the line before a keyword line equal to the
    // pending identifier is no start unless a closing line comes right before it, so
    // after stray or blank lines the next tree would be taken into the answer.
    static const std::string firstAKeyword[] = {"RCTH", "124", "125"};
    std::vector<Sequence> out;
    const std::size_t kinds = std::size(kKinds);
    std::size_t combinations = 1;
    for (int i = 0; i < row.answers; ++i)
        combinations *= kinds;
    for (std::size_t c = 0; c < combinations; ++c) {
        Sequence s;
        std::size_t pick = c;
        for (int i = 0; i < row.answers; ++i, pick /= kinds) {
            if (i > 0) {
                if (row.between == Between::StrayLines)
                    s.add(kPrivet + "\r\n" + "x\n");
                else if (row.between == Between::BlankLines)
                    s.add("\r\n\r\n");
            }
            const std::string id = row.ids == Ids::Same            ? "77"
                                   : row.ids == Ids::SameKeyword   ? "ROUTE"
                                   : row.ids == Ids::FirstAKeyword ? firstAKeyword[i]
                                                                   : differentIds[i];
            const bool last = i + 1 == row.answers;
            const bool unbroken = row.closing == Closing::UnbrokenThenTheNextAnswer
                                      ? !last
                                      : row.closing == Closing::LastUnbrokenThenSilence && last;
            s.addAnswer(id, kKinds[pick % kinds](id), unbroken);
        }
        s.silenceAtTheEnd = row.closing == Closing::LastUnbrokenThenSilence;
        out.push_back(std::move(s));
    }
    return out;
}

} // namespace

class AssemblerSequences : public ::testing::TestWithParam<SequenceRow> {};

TEST_P(AssemblerSequences, EveryAnswerIsDispatchedOnceInOrder)
{
    const SequenceRow& row = GetParam();
    std::mt19937 rng(20261218 + static_cast<unsigned>(row.answers));
    for (const Sequence& s : sequences(row)) {
        SCOPED_TRACE(s.stream);
        const std::vector<std::string> whole = s.expected({});
        ASSERT_EQ(answersOf(s.cutAt({})), whole);
        std::vector<std::size_t> writes;
        for (std::size_t i = 0, at = 0; i + 1 < s.pieces.size(); ++i)
            writes.push_back(at += s.pieces[i].size());
        ASSERT_EQ(answersOf(s.cutAt(writes)), s.expected(writes)) << "each answer and separator a read of its own";

        const std::size_t n = s.stream.size();
        for (std::size_t cut = 0; cut <= n; ++cut)
            ASSERT_EQ(answersOf(s.cutAt({cut})), s.expected({cut})) << "cut at " << cut;

        if (row.answers == 2) {
            for (std::size_t first = 1; first < n; ++first)
                for (std::size_t second = first; second < n; ++second)
                    ASSERT_EQ(answersOf(s.cutAt({first, second})), s.expected({first, second}))
                        << "cuts at " << first << " and " << second;
        }

        for (int round = 0; round < 300; ++round) {
            std::vector<std::size_t> cuts;
            for (std::size_t pos = 0;;) {
                pos += std::uniform_int_distribution<std::size_t>(0, 12)(rng); // 0: an empty read
                if (pos >= n)
                    break;
                cuts.push_back(pos);
            }
            ASSERT_EQ(answersOf(s.cutAt(cuts)), s.expected(cuts)) << "round " << round;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Streams, AssemblerSequences,
    ::testing::Values(SequenceRow{"TwoOfOneIdentifier", 2, Ids::Same, Between::Nothing},
                      SequenceRow{"TwoOfOneIdentifierStrayLinesBetween", 2, Ids::Same, Between::StrayLines},
                      SequenceRow{"TwoOfOneIdentifierBlankLinesBetween", 2, Ids::Same, Between::BlankLines},
                      SequenceRow{"TwoIdentifiers", 2, Ids::Different, Between::Nothing},
                      SequenceRow{"TwoIdentifiersStrayLinesBetween", 2, Ids::Different, Between::StrayLines},
                      SequenceRow{"TwoIdentifiersBlankLinesBetween", 2, Ids::Different, Between::BlankLines},
                      SequenceRow{"ThreeOfOneIdentifier", 3, Ids::Same, Between::Nothing},
                      SequenceRow{"ThreeOfOneIdentifierStrayLinesBetween", 3, Ids::Same, Between::StrayLines},
                      SequenceRow{"ThreeOfOneIdentifierBlankLinesBetween", 3, Ids::Same, Between::BlankLines},
                      SequenceRow{"ThreeIdentifiers", 3, Ids::Different, Between::Nothing},
                      SequenceRow{"ThreeIdentifiersStrayLinesBetween", 3, Ids::Different, Between::StrayLines},
                      SequenceRow{"ThreeIdentifiersBlankLinesBetween", 3, Ids::Different, Between::BlankLines},
                      // Identifiers that are keywords: one for all, told apart from the keyword line
                      // where the closing line meets the next identifier; or the first answer's.
                      SequenceRow{"TwoOfAKeywordIdentifier", 2, Ids::SameKeyword, Between::Nothing},
                      SequenceRow{"ThreeOfAKeywordIdentifier", 3, Ids::SameKeyword, Between::Nothing},
                      SequenceRow{"TwoTheFirstAKeyword", 2, Ids::FirstAKeyword, Between::Nothing},
                      SequenceRow{"TwoTheFirstAKeywordStrayLinesBetween", 2, Ids::FirstAKeyword, Between::StrayLines},
                      SequenceRow{"ThreeTheFirstAKeywordBlankLinesBetween", 3, Ids::FirstAKeyword, Between::BlankLines},
                      // Closing lines without their break.
                      SequenceRow{"TwoOfOneIdentifierThenSilence", 2, Ids::Same, Between::Nothing,
                                  Closing::LastUnbrokenThenSilence},
                      SequenceRow{"ThreeIdentifiersThenSilence", 3, Ids::Different, Between::StrayLines,
                                  Closing::LastUnbrokenThenSilence},
                      SequenceRow{"TwoOfAKeywordIdentifierThenSilence", 2, Ids::SameKeyword, Between::Nothing,
                                  Closing::LastUnbrokenThenSilence},
                      SequenceRow{"TwoOfOneIdentifierUnbrokenThenTheNext", 2, Ids::Same, Between::Nothing,
                                  Closing::UnbrokenThenTheNextAnswer},
                      SequenceRow{"TwoIdentifiersUnbrokenThenTheNext", 2, Ids::Different, Between::Nothing,
                                  Closing::UnbrokenThenTheNextAnswer},
                      SequenceRow{"ThreeIdentifiersUnbrokenThenTheNext", 3, Ids::Different, Between::Nothing,
                                  Closing::UnbrokenThenTheNextAnswer}),
    testsupport::rowName);

// --- the split property, with the identifiers and names of real servers ---------------

// Streams of one to five answers (fuzz/AnswerStreams.h), one read, cut at every
// position and at random sets of positions: the same answers and notices as in one
// read, wherever no cut is one of the signals the assembly's rules name.
TEST(AssemblerSplitProperty, RealIdentifiersGiveTheSameAnswersAwayFromTheSignals)
{
    std::mt19937 rng(20261219);
    const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    std::size_t checkedCuts = 0, streamsWithCandidates = 0;
    for (int round = 0; round < 400; ++round) {
        const std::string stream = answerstreams::build(pick);
        SCOPED_TRACE(stream);
        const std::vector<bool> signal = answerstreams::signals(stream);
        AnswerAssembler whole;
        const Outcome once = feedAll(whole, {stream});
        std::vector<std::size_t> quiet;
        for (std::size_t cut = 1; cut < stream.size(); ++cut)
            if (!signal[cut])
                quiet.push_back(cut);
        for (const std::size_t cut : quiet) {
            AnswerAssembler a;
            const Outcome got = feedAll(a, {stream.substr(0, cut), stream.substr(cut)});
            ASSERT_EQ(got.answers, once.answers) << "cut at " << cut;
            ASSERT_EQ(got.notices, once.notices) << "cut at " << cut;
            ++checkedCuts;
        }
        for (int multi = 0; multi < 30 && !quiet.empty(); ++multi) {
            std::set<std::size_t> cuts;
            for (std::size_t k = 1 + pick(8); k > 0; --k)
                cuts.insert(quiet[pick(quiet.size())]);
            std::vector<std::string> chunks;
            std::size_t from = 0;
            for (const std::size_t c : cuts)
                chunks.push_back(stream.substr(from, c - from)), from = c;
            chunks.push_back(stream.substr(from));
            AnswerAssembler a;
            const Outcome got = feedAll(a, chunks);
            ASSERT_EQ(got.answers, once.answers) << "multi-cut " << multi;
            ASSERT_EQ(got.notices, once.notices) << "multi-cut " << multi;
        }
        streamsWithCandidates += once.answers.empty() || !once.notices.empty() ? 1 : 0;
    }
    // The streams reach what they are for: many cuts, and starts inside answers.
    EXPECT_GT(checkedCuts, 10000u);
    EXPECT_GT(streamsWithCandidates, 10u);
}

// --- a read straight into the assembly is fed as the same chunk would be -------------

struct InPlaceRow {
    const char* name;
    std::string stream;
    std::size_t limit = AnswerAssembler::defaultLimit;
};

class AssemblerReadsInPlace : public ::testing::TestWithParam<InPlaceRow> {};

// Feeds the stream in random chunks, each to one assembler as a chunk and to the
// other read in place, with now and then a pause; both must give the same answers
// and notices and hold the same pending answer after every chunk.
TEST_P(AssemblerReadsInPlace, AsAChunk)
{
    const InPlaceRow& row = GetParam();
    std::mt19937 rng(20261218);
    for (int round = 0; round < 300; ++round) {
        AnswerAssembler chunked(row.limit), inPlace(row.limit);
        Outcome want, got;
        for (std::size_t pos = 0; pos < row.stream.size();) {
            const std::size_t len = std::uniform_int_distribution<std::size_t>(0, 40)(rng);
            const std::string chunk = row.stream.substr(pos, len);
            pos += len;
            collect(chunked.feed(chunk), want);
            char* room = inPlace.readInto(chunk.size() + 3).data();
            std::copy(chunk.begin(), chunk.end(), room);
            collect(inPlace.feedRead(chunk.size()), got);
            ASSERT_EQ(got.answers, want.answers) << "round " << round << ", at " << pos;
            ASSERT_EQ(got.notices, want.notices) << "round " << round << ", at " << pos;
            ASSERT_EQ(inPlace.answerText(), chunked.answerText()) << "round " << round << ", at " << pos;
            ASSERT_EQ(inPlace.awaitsBreak(), chunked.awaitsBreak());
            if (chunked.awaitsBreak() && len % 2 == 0) {
                collect(chunked.completeWaiting(), want);
                collect(inPlace.completeWaiting(), got);
            }
        }
    }
}

std::vector<InPlaceRow> inPlaceRows()
{
    std::string big = "7\r\nRCT\r\n";
    while (big.size() < 3000)
        big += "\tbody line\r\n";
    return {
        {"answers with stray text between them", "stray\r\n" + tree("9") + "x\r\n" + houses("124") + route("123")},
        {"a NUL inside an answer and before the next",
         route("5").substr(0, 12) + '\0' + "lost\r\n" + tree("8") + '\0' + imgfrgps("55")},
        {"closing lines without their break", "12\r\nROUTE\r\n1\r\n12" + route("13") + "13"},
        {"an answer over the limit, then one within it", big + "7\r\n" + route("8") + houses("9"), 1000},
    };
}

INSTANTIATE_TEST_SUITE_P(Streams, AssemblerReadsInPlace, ::testing::ValuesIn(inPlaceRows()), testsupport::rowName);

namespace {

// Long answers whose lines the scan tells plain by their length, 64 bytes at a time:
// lines of every length around the look's size, breaks of each kind falling on every
// place of the look, a CR LF split across two looks, and lines of an identifier's
// and a keyword's length that are neither. Whatever the place the answers begin at,
// each is handed over whole, and nothing else.
TEST(AssemblerPlainRuns, LongAnswersAreHandedOverWholeWhereverTheirLinesFall)
{
    std::mt19937 rng(64);
    const char* const breaks[] = {"\r\n", "\n", "\r"};
    const char* const odd[] = {"13", "ABC", "RCTX", "rct1", "\t12", "1 2"};
    const auto answer = [&](const std::string& id, const char* keyword) {
        std::string a = id + "\r\n" + keyword + "\r\n";
        for (int line = 0; line < 400; ++line) {
            if (rng() % 8 == 0)
                a += odd[rng() % std::size(odd)];
            else
                a += "\t" + std::string(rng() % 90, char('a' + rng() % 26));
            a += breaks[rng() % std::size(breaks)];
        }
        return a + id;
    };
    for (std::size_t shift = 0; shift <= 66; ++shift) {
        const std::string first = answer("12", "RCT"), second = answer("1", "RCTH"), third = answer("123", "RCT");
        const std::string stream = std::string(shift, ' ') + "\r\n" + first + "\r\n" + second + "\r\n" + third + "\r\n";
        AnswerAssembler a;
        const Outcome got = feedAll(a, {stream});
        EXPECT_EQ(got.answers, (std::vector<std::string>{first, second, third})) << "shifted by " << shift;
        EXPECT_TRUE(got.notices.empty()) << "shifted by " << shift;
    }
}

} // namespace
