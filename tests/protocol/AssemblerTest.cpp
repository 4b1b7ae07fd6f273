#include "protocol/AnswerAssembler.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace protocol;
using namespace std::string_literals;

namespace {

// Feeds chunks in order; returns every answer dispatched.
std::vector<std::string> feedAll(AnswerAssembler& a, const std::vector<std::string>& chunks)
{
    std::vector<std::string> answers;
    for (const auto& chunk : chunks)
        if (auto fed = a.feed(chunk); fed.answer)
            answers.push_back(*fed.answer);
    return answers;
}

std::vector<std::string> feedAll(const std::vector<std::string>& chunks)
{
    AnswerAssembler a;
    return feedAll(a, chunks);
}

const std::string kRoute = "123\r\nROUTE\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n12.4 km\r\n123\r\n";
const std::string kRouteTrimmed = "123\r\nROUTE\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n12.4 km\r\n123";

} // namespace

TEST(Assembler, LogsEveryChunkAsItsLinesAndOneEmptyLine)
{
    AnswerAssembler a;
    EXPECT_EQ(a.feed("a\rb").log, "a\r\nb\r\n\r\n");
    EXPECT_EQ(a.feed("").log, "\r\n");
    EXPECT_EQ(a.feed("x\0y"s).log, "x\r\n\r\n");
    EXPECT_EQ(a.feed("\n\r").log, "\r\n\r\n\r\n");
}

TEST(Assembler, WholeAnswerInOneChunkIsDispatchedAndLeavesTheStateEmpty)
{
    AnswerAssembler a;
    auto fed = a.feed(kRoute);
    ASSERT_TRUE(fed.answer);
    EXPECT_EQ(*fed.answer, kRouteTrimmed);
    EXPECT_EQ(a.answerId(), "");
    EXPECT_EQ(a.answerText(), "");
}

TEST(Assembler, CompletesOnlyWhenTheEndOfWhatArrivedRepeatsTheIdentifier)
{
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        std::vector<std::string> answers;
    };
    const Case cases[] = {
        {"two chunks, dispatched once after the second", {"7\r\nRCTH\r\na\r\n", "b\r\nc\r\nh1\r\n7\r\n"},
         {"7\r\nRCTH\r\na\r\nb\r\nc\r\nh1\r\n7"}},
        {"closing identifier alone completes", {"7\r\nX\r\n", "7\r\n"}, {"7\r\nX\r\n7"}},
        {"closing identifier split over two chunks", {"77\r\nX\r\n7", "7\r\n"}, {"77\r\nX\r\n77"}},
        {"a one-line chunk belongs to the pending answer", {"7\r\nX\r\n", "body\r\n", "7"}, {"7\r\nX\r\nbody\r\n7"}},
        {"an empty chunk changes nothing", {"7\r\nX\r\n", "", "7\r\n"}, {"7\r\nX\r\n7"}},
        {"identifier on an earlier line does not complete", {"7\r\nRCTH\r\n7\r\nmore\r\n"}, {}},
        {"house equal to the identifier inside a chunk", {"124\r\nRCTH\r\nr\r\ns\r\nt\r\n124\r\n125\r\n", "124\r\n"},
         {"124\r\nRCTH\r\nr\r\ns\r\nt\r\n124\r\n125\r\n124"}},
        {"end of one answer and start of the next are collected together",
         {"1\r\nA\r\n", "1\r\n2\r\nB\r\n", "2\r\n", "1\r\n"}, {"1\r\nA\r\n1\r\n2\r\nB\r\n2\r\n1"}},
        {"a one-line chunk while idle starts nothing", {"\r\n", "5\r\nX\r\n5\r\n"}, {"5\r\nX\r\n5"}},
        {"identifier is case-sensitive", {"a\r\nX\r\nA\r\n"}, {}},
        {"empty line 0 with an empty last line completes at once", {"\r\nX\r\n\r\n"}, {"X"}},
        {"empty line 0 leaves nothing pending; the next chunk starts afresh", {"\r\nX\r\ny", "3\r\nY\r\n3\r\n"},
         {"3\r\nY\r\n3"}},
        {"answers one after the other", {kRoute, kRoute}, {kRouteTrimmed, kRouteTrimmed}},
        {"NUL cuts the chunk, not the answer", {"7\r\nX\0junk\r\n7\r\n"s, "\r\n7\r\n"}, {"7\r\nX\r\n7"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(feedAll(c.chunks), c.answers);
    }
}

TEST(Assembler, PendingStateIsVisible)
{
    AnswerAssembler a;
    a.feed("42\r\nRCT\r\n\tx");
    EXPECT_TRUE(a.pending());
    EXPECT_EQ(a.answerId(), "42");
    EXPECT_EQ(a.answerText(), "42\r\nRCT\r\n\tx");
}

// However the network splits an answer, the same answer is dispatched, once.
class AssemblerSplits : public ::testing::TestWithParam<std::string> {};

TEST_P(AssemblerSplits, EverySplitDispatchesTheSameAnswer)
{
    const std::string& whole = GetParam();
    const std::vector<std::string> expected = feedAll({whole});
    ASSERT_EQ(expected.size(), 1u);

    for (std::size_t cut = 0; cut <= whole.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        EXPECT_EQ(feedAll({whole.substr(0, cut), whole.substr(cut)}), expected);
    }

    std::mt19937 rng(20261218);
    for (int round = 0; round < 2000; ++round) {
        std::vector<std::string> chunks;
        for (std::size_t pos = 0; pos < whole.size();) {
            const std::size_t len = std::uniform_int_distribution<std::size_t>(1, 9)(rng);
            chunks.push_back(whole.substr(pos, len));
            pos += len;
        }
        ASSERT_EQ(feedAll(chunks), expected) << "round " << round;
    }

    // Byte by byte, and the state is idle again afterwards.
    AnswerAssembler a;
    std::vector<std::string> bytes;
    for (char c : whole)
        bytes.emplace_back(1, c);
    EXPECT_EQ(feedAll(a, bytes), expected);
    EXPECT_FALSE(a.pending());
}

std::string answerKindName(const ::testing::TestParamInfo<std::string>& param)
{
    static const char* const kinds[] = {"Tree", "Houses", "Route", "UnknownKeywordMixedBreaks"};
    return kinds[param.index];
}

INSTANTIATE_TEST_SUITE_P(
    AnswerKinds, AssemblerSplits,
    ::testing::Values(
        "9\r\nRCT\r\n\xCC\xEE\xF1\xEA\xE2\xE0\r\n\t\xC3\xEE\xF0\xEE\xE4\r\n \t\xD3\xEB\xE8\xF6\xE0 1 \r\n\t \xD3\xEB 2\r\nB\r\n9\r\n",
        "124\r\nRCTH\r\nR\r\nS\r\nT\r\n1\r\n2\xE0\r\n15/2\r\n124\r\n",
        kRoute,
        "55\nSOMETHING\rbody\n\r55\r\n"),
    answerKindName);
