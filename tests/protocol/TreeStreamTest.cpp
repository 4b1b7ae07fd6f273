// A tree begun while its answer arrives is the tree of the complete answer: whatever
// lines were fed before, wherever the reads were cut, and whatever the assembly
// decided the answer was in the end.
#include "protocol/AddressTree.h"
#include "protocol/AnswerAssembler.h"
#include "protocol/TreeStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace protocol;

namespace {

// The tree as "parent:text" of every node in order, then each parent's children, and
// the error: what a view reads of it.
std::string dump(const TreeLoad& load)
{
    const AddressTree& t = load.tree;
    std::string out = std::to_string(t.size()) + " nodes\n";
    for (NodeId n = 0; n < t.size(); ++n)
        out += std::to_string(int(t.parent(n))) + ":" + std::string(t.text(n)) + "\n";
    for (NodeId p = 0; p <= t.size(); ++p) {
        const NodeId parent = p == t.size() ? noNode : p;
        for (std::size_t row = 0; row < t.childCount(parent); ++row)
            out += std::to_string(t.child(parent, row)) + " ";
        out += "|";
    }
    out += load.error ? std::string("\nerror: ") + load.error->what() : std::string("\nno error");
    return out;
}

std::string dumpOrError(const std::function<TreeLoad()>& load)
{
    try {
        return dump(load());
    } catch (const std::exception& e) {
        return std::string("threw: ") + e.what();
    }
}

// Where the lines that have ended in text[0, cut) end: as the assembly counts them, a
// CR at the cut ends its line, and an LF after it is the rest of that break.
std::size_t wholeLines(const std::string& text, std::size_t cut)
{
    while (cut > 0 && text[cut - 1] != '\n' && text[cut - 1] != '\r')
        --cut;
    return cut;
}

// Names a real directory and server have: identifiers, keywords, prefixes of each
// other, blank and space-only lines, trailing blanks.
const char* const kNames[] = {"12", "1", "123", "RCT", "rcth", "ROUTE", "Route", "ул. Ленина", "", "  ", "A  "};
const char* const kBreaks[] = {"\r\n", "\n", "\r"};

std::string randomAnswer(std::mt19937& rng, const std::string& id, bool mayBeTooDeep)
{
    const auto pick = [&](auto& list) { return list[rng() % std::size(list)]; };
    std::string a = id + pick(kBreaks) + "RCT" + pick(kBreaks);
    if (rng() % 3 == 0)
        a += std::string(rng() % 3, ' ') + pick(kBreaks); // blank lines before the tree
    int level = int(rng() % 2);                           // the first line may be indented
    const int lines = 1 + int(rng() % 40);
    for (int i = 0; i < lines; ++i) {
        a += std::string(std::size_t(level), rng() % 2 ? '\t' : ' ') + pick(kNames) + pick(kBreaks);
        const auto step = rng() % 10;
        if (step < 4 && level < 3)
            ++level;
        else if (step < 7 && level > 0)
            level = int(rng() % std::size_t(level));
        else if (step == 9 && mayBeTooDeep && rng() % 4 == 0)
            level += 2;
    }
    if (rng() % 3 == 0)
        a += std::string("\t ") + pick(kBreaks); // blanks after the tree
    return a + id + pick(kBreaks);
}

// Where two dumps part, with a little of each: the dumps are megabytes.
std::string firstDifference(const std::string& a, const std::string& b)
{
    const auto at = static_cast<std::size_t>(std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin());
    if (at == a.size() && a.size() == b.size())
        return "";
    const std::size_t from = at > 40 ? at - 40 : 0;
    return "at " + std::to_string(at) + ": \"" + a.substr(from, 80) + "\" against \"" + b.substr(from, 80) + "\"";
}

// Feeds text[0, whole lines before each cut), in order, then finishes on `answer`, a
// prefix of text: the tree of the answer as the stream makes it.
std::string streamed(const std::shared_ptr<const std::string>& text, std::size_t answerSize,
                     const std::vector<std::size_t>& cuts)
{
    return dumpOrError([&] {
        TreeStream stream;
        bool fed = false;
        for (const std::size_t cut : cuts) {
            const std::size_t end = wholeLines(*text, cut);
            EXPECT_TRUE(stream.feed(SharedText(text, std::string_view(*text).substr(0, end))));
            fed = fed || end > 0;
        }
        const SharedText answer(text, std::string_view(*text).substr(0, answerSize));
        // Nothing fed: the answer is walked whole, as the worker does.
        EXPECT_EQ(stream.follows(answer), fed);
        return fed ? stream.finish(answer) : parseRCT(answer);
    });
}

std::string whole(const std::shared_ptr<const std::string>& text, std::size_t answerSize)
{
    return dumpOrError([&] { return parseRCT(SharedText(text, std::string_view(*text).substr(0, answerSize))); });
}

TEST(TreeStream, AtEveryCutPointIsTheTreeOfTheWholeAnswer)
{
    std::mt19937 rng(20261219);
    for (int round = 0; round < 60; ++round) {
        const auto text = std::make_shared<const std::string>(randomAnswer(rng, round % 2 ? "12" : "RCT", true));
        const std::string expected = whole(text, text->size());
        for (std::size_t cut = 0; cut <= text->size(); ++cut)
            ASSERT_EQ(streamed(text, text->size(), {cut}), expected) << "cut " << cut << " of\n" << *text;
    }
}

TEST(TreeStream, FedInManyReadsIsTheTreeOfTheWholeAnswer)
{
    std::mt19937 rng(7);
    for (int round = 0; round < 300; ++round) {
        const auto text = std::make_shared<const std::string>(randomAnswer(rng, "1", true));
        std::vector<std::size_t> cuts(1 + rng() % 12);
        for (std::size_t& cut : cuts)
            cut = rng() % (text->size() + 1);
        std::sort(cuts.begin(), cuts.end());
        ASSERT_EQ(streamed(text, text->size(), cuts), whole(text, text->size())) << *text;
    }
}

TEST(TreeStream, LinesFedPastTheAnswersEndAreTakenBack)
{
    // The answer ended at a closing line before lines already fed: the next answer's
    // start, or body lines that a later closing line would have kept.
    std::mt19937 rng(11);
    const char* const tails[] = {"12\r\nRCTH\r\n1\r\n", "\t\t\t\tdeep\r\n", "  \r\n\tx\r\n", "RCT\r\n"};
    for (int round = 0; round < 200; ++round) {
        const std::string answer = randomAnswer(rng, "12", round % 3 == 0);
        const auto text = std::make_shared<const std::string>(answer + tails[round % std::size(tails)]);
        for (std::size_t cut = answer.size(); cut <= text->size(); ++cut)
            ASSERT_EQ(streamed(text, answer.size(), {cut / 2, cut}), whole(text, answer.size()))
                << "cut " << cut << " of\n"
                << *text;
    }
}

TEST(TreeStream, TheAnswersOfTheSizeOfNoTreeThrowAsAWholeWalkDoes)
{
    for (const char* s : {"1\r\n", "1\r\nRCT\r\n", "1\r\nRCT\r\n \r\n", "1\r\nRCT\r\n1\r\n"}) {
        const auto text = std::make_shared<const std::string>(s);
        for (std::size_t cut = 0; cut <= text->size(); ++cut)
            EXPECT_EQ(streamed(text, text->size(), {cut}), whole(text, text->size())) << s << " cut " << cut;
    }
}

TEST(TreeStream, BytesThatBeginElsewhereAreAnotherAnswers)
{
    const auto text = std::make_shared<const std::string>("1\r\nRCT\r\nA\r\n1\r\n2\r\nRCT\r\nB\r\n2\r\n");
    TreeStream stream;
    EXPECT_TRUE(stream.feed(SharedText(text, std::string_view(*text).substr(0, 11))));
    EXPECT_FALSE(stream.feed(SharedText(text, std::string_view(*text).substr(14, 8))));
    EXPECT_FALSE(stream.follows(SharedText(text, std::string_view(*text).substr(14))));
    EXPECT_TRUE(stream.follows(SharedText(text, std::string_view(*text).substr(0, 14))));
}

// The assembly fed reads straight into its buffer, as the window reads a socket; after
// each read, the pending tree's lines so far go to a stream, a new one for each answer
// that begins elsewhere. Each tree handed over is then finished from its stream.
struct Streamed {
    std::vector<std::string> trees; // each answer's tree as dumped
    std::size_t fed = 0;            // reads that fed lines
};

Streamed assemble(const std::string& bytes, const std::vector<std::size_t>& readSizes)
{
    AnswerAssembler assembly;
    std::unique_ptr<TreeStream> stream;
    Streamed out;
    std::size_t at = 0;
    for (std::size_t i = 0; at < bytes.size(); ++i) {
        const std::size_t n = std::min(readSizes[i % readSizes.size()], bytes.size() - at);
        const std::span<char> room = assembly.readInto(n);
        std::memcpy(room.data(), bytes.data() + at, n);
        at += n;
        AnswerAssembler::Fed fed = assembly.feedRead(n);
        for (SharedText& answer : fed.answers) {
            if (keywordOf(answer) != Keyword::RCT)
                continue;
            out.trees.push_back(dumpOrError([&] {
                if (stream && stream->follows(answer)) {
                    const std::unique_ptr<TreeStream> done = std::move(stream);
                    return done->finish(answer);
                }
                return parseRCT(answer);
            }));
        }
        if (assembly.answerKeyword() != Keyword::RCT)
            continue;
        const SharedText lines = assembly.answerLinesSoFar();
        if (lines.empty())
            continue;
        ++out.fed;
        if (!stream || !stream->feed(lines)) {
            stream = std::make_unique<TreeStream>();
            stream->feed(lines);
        }
    }
    for (const SharedText& answer : assembly.completeWaiting().answers)
        if (keywordOf(answer) == Keyword::RCT)
            out.trees.push_back(dumpOrError([&] { return parseRCT(answer); }));
    return out;
}

TEST(TreeStream, BuiltBesideTheAssemblyAreTheTreesOfTheAnswersHandedOver)
{
    // Trees of megabytes, so that the assembly keeps them where they arrive; named by
    // identifiers that are keywords and prefixes of each other, with street names
    // that equal the identifiers and the keywords, and a houses answer between.
    std::mt19937 rng(3);
    const auto tree = [&](const std::string& id, int regions) {
        std::string a = id + "\r\nRCT\r\n";
        for (int r = 0; r < regions; ++r) {
            a += "Region " + std::to_string(r) + "\r\n";
            for (int s = 0; s < 40; ++s) {
                a += "\tTown " + std::to_string(s) + "\r\n";
                for (int t = 0; t < 30; ++t)
                    a += std::string("\t\t") + kNames[rng() % 8] + " " + std::to_string(t) + "\r\n";
            }
        }
        return a + id + "\r\n";
    };
    const std::string first = tree("12", 200), second = tree("1", 170), third = tree("ROUTE", 190);
    const std::string bytes = first + "123\r\nRCTH\r\n1\r\n2\r\n123\r\n" + second + third;
    std::vector<std::string> expected;
    for (const std::string& answer : {first, second, third})
        expected.push_back(dumpOrError([&] { return parseRCT(std::string(answer.substr(0, answer.size() - 2))); }));
    for (const std::vector<std::size_t>& reads :
         std::vector<std::vector<std::size_t>>{{65536}, {1 << 20}, {1, 70000, 13, 300000}, {4096, 1000003}, {999999}}) {
        const Streamed got = assemble(bytes, reads);
        ASSERT_EQ(got.trees.size(), expected.size()) << reads[0];
        for (std::size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(firstDifference(got.trees[i], expected[i]), "") << "tree " << i << ", reads of " << reads[0];
        EXPECT_GT(got.fed, 0U) << "the trees were begun before they were complete, reads of " << reads[0];
    }
}

} // namespace
