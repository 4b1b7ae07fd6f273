// Bytes handed over by the assembly (an answer, a read taken in place) are read by
// others while the assembly goes on: whatever it does next, they must never change.
#include "protocol/AnswerAssembler.h"
#include "protocol/AnswerBuffer.h"
#include "tests/common/NamedRow.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using protocol::AnswerAssembler;
using protocol::AnswerBuffer;
using protocol::SharedText;
using testsupport::PrintTo;

// What was handed over, and a copy of what it held then.
struct Kept {
    SharedText shared;
    std::string was;
};

void expectUnchanged(const std::vector<Kept>& kept, const std::string& when)
{
    for (std::size_t i = 0; i < kept.size(); ++i)
        ASSERT_EQ(kept[i].shared.view(), kept[i].was) << "share " << i << " after " << when;
}

} // namespace

// The buffer against a string doing the same, every operation in random turns, and
// every share taken checked after each: writes after a share go elsewhere.
TEST(AnswerBufferShares, NeverWrittenAgainWhateverFollows)
{
    std::mt19937 random(2026);
    for (int round = 0; round < 40; ++round) {
        AnswerBuffer buffer;
        std::string model;
        std::vector<Kept> kept;
        for (int step = 0; step < 400; ++step) {
            const auto op = random() % 8;
            std::string name;
            if (op <= 2) {
                std::string more(1 + random() % 3000, char('a' + random() % 26));
                buffer.append(more.data(), more.size());
                model += more;
                name = "append";
            } else if (op == 3 && !model.empty()) {
                const std::size_t n = random() % (model.size() + 1);
                buffer.eraseFront(n);
                model.erase(0, n);
                name = "eraseFront";
            } else if (op == 4 && !model.empty()) {
                const std::size_t n = random() % (model.size() + 1);
                buffer.truncate(n);
                model.resize(n);
                name = "truncate";
            } else if (op == 5) {
                // A read straight into the room, then taken in two parts.
                const std::size_t n = 1 + random() % 5000;
                char* room = buffer.room(n);
                const std::string read(n, char('A' + random() % 26));
                std::copy(read.begin(), read.end(), room);
                buffer.received(n);
                if (random() % 2 == 0)
                    kept.push_back({buffer.share(buffer.size(), buffer.size() + n), read});
                const std::size_t first = random() % (n + 1);
                buffer.take(first);
                buffer.take(n - first);
                model += read;
                name = "read";
            } else if (op == 6 && !model.empty()) {
                const std::size_t a = random() % model.size();
                const std::size_t b = a + random() % (model.size() - a + 1);
                kept.push_back({buffer.share(a, b), model.substr(a, b - a)});
                name = "share";
            } else if (op == 7) {
                if (random() % 4 == 0 && !model.empty()) {
                    const std::size_t keepFrom = random() % (model.size() + 1);
                    kept.push_back({buffer.shareAndLeave(0, keepFrom, keepFrom), model.substr(0, keepFrom)});
                    model.erase(0, keepFrom);
                    name = "shareAndLeave";
                } else {
                    buffer.shrink();
                    name = "shrink";
                }
            }
            ASSERT_EQ(buffer.view(), model) << "after " << name << " in round " << round;
            expectUnchanged(kept, name);
            if (kept.size() > 30)
                kept.erase(kept.begin(), kept.begin() + 10);
        }
    }
}

namespace {

std::string houses(const std::string& id, std::size_t count)
{
    std::string a = id + "\r\nRCTH\r\nregion\r\nsettlement\r\nstreet\r\n";
    for (std::size_t i = 0; i < count; ++i)
        a += std::to_string(i) + (i % 7 == 0 ? "\n" : "\r\n");
    return a + id + "\r\n";
}

// The stream is made when its test runs: the streams are megabytes, and rows made at
// start-up would be made again by every process that lists or runs any one test.
struct StreamCase {
    const char* name;
    std::string (*stream)();
};

class SharedReads : public ::testing::TestWithParam<StreamCase> {};

} // namespace

// A stream read as the window reads it, in reads of random sizes into the rooms the
// assembly gives: each read's bytes as handed to the log stay as they came after all
// that follows, and the answers are those of the same reads fed as copies.
TEST_P(SharedReads, StayAsTheyCameAndTheAnswersAreTheSame)
{
    const std::string stream = GetParam().stream();
    std::mt19937 random(7);
    std::size_t inPlace = 0;
    for (int round = 0; round < 6; ++round) {
        AnswerAssembler a, copied;
        std::vector<Kept> kept;
        std::vector<SharedText> answers, copies;
        for (std::size_t at = 0; at < stream.size();) {
            const std::size_t want = std::min<std::size_t>(1 + random() % (std::size_t(3) << 20), stream.size() - at);
            const std::span<char> room = a.readInto(want);
            const std::size_t got = std::min(room.size(), want);
            std::copy_n(stream.data() + at, got, room.data());
            const SharedText read = a.readText(got);
            ASSERT_EQ(read.view(), std::string_view(stream).substr(at, got));
            if (read.owned())
                kept.push_back({read, std::string(read.view())});
            at += got;
            AnswerAssembler::Fed fed = a.feedRead(got, true);
            for (SharedText& answer : fed.answers)
                answers.push_back(std::move(answer));
            for (SharedText& answer : copied.feed(std::string_view(stream).substr(at - got, got)).answers)
                copies.push_back(std::move(answer));
            expectUnchanged(kept, "a read");
        }
        for (SharedText& answer : a.completeWaiting().answers)
            answers.push_back(std::move(answer));
        for (SharedText& answer : copied.completeWaiting().answers)
            copies.push_back(std::move(answer));
        ASSERT_EQ(answers, copies) << "round " << round;
        inPlace += kept.size();
        a.clear();
        expectUnchanged(kept, "the end");
    }
    EXPECT_GT(inPlace, 0u) << "reads went into the pending answer's buffer";
}

INSTANTIATE_TEST_SUITE_P(, SharedReads,
                         ::testing::Values(StreamCase{"one_large_answer", [] { return houses("124", 400000); }},
                                           StreamCase{"answers_one_after_another",
                                                      [] {
                                                          return houses("124", 300000) + houses("1245", 250000) +
                                                                 "125\r\nROUTE\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n"
                                                                 "8\r\n10 km\r\n125\r\n";
                                                      }},
                                           StreamCase{"a_NUL_inside_the_answer",
                                                      [] {
                                                          return houses("124", 200000) + std::string(1, '\0') +
                                                                 "lost\r\n" + houses("126", 200000);
                                                      }},
                                           StreamCase{"a_closing_line_without_its_break",
                                                      [] { return houses("124", 300000) + "stray\r\n124"; }}),
                         testsupport::rowName);
