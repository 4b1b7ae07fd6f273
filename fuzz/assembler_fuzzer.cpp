// Answer assembly fed a sequence of reads, every complete answer dispatched to the
// handlers' logic.
//
// Input: byte 0 says how many step bytes follow (its low four bits, 1 to 16) and the
// limit on a pending answer (its high four bits: the real one, or 64 bytes to 8 KiB);
// the steps are used in turn, over and over, to cut the rest of the input into reads:
// a size (0 makes an empty read), or 251 (the read goes on: the piece before was a
// slice of it), 252 (the operator cancels), 254 (the pause passes), 255 (the
// connection ends: what waits for the pause completes, then the assembly is cleared).
//
// Two properties are checked on every input:
//  - against RefAssembler (RefAssembler.h), which keeps every line of the stream and
//    applies the rules of protocol/AnswerAssembler.h to them as they are written
//    there, the same answers, notices, answerId, answerText, cancelled and
//    awaitsBreak after each step, and the same handler results for each answer;
//  - split invariance: a stream of answers as a real server may send them, built from
//    the input (fuzz/AnswerStreams.h), cut by the steps wherever no cut is a signal the
//    rules name, gives the answers and notices of one read.
#include "AnswerStreams.h"
#include "FuzzCheck.h"
#include "RefAssembler.h"

#include "protocol/AnswerAssembler.h"
#include "protocol/Answers.h"

#include <algorithm>
#include <cstdint>

using namespace protocol;
using fuzz::ref::RefAssembler;

namespace {

using Notice = AnswerAssembler::Notice;

Keyword refKeyword(const TStringList& lines)
{
    return keywordNamed(UpperCase(lines.Get(1)));
}

std::string refROUTE(const std::string& answer)
{
    const TStringList l = fuzz::linesOf(answer);
    if (l.Count() != 12)
        return std::string(texts::routeError);
    return std::string(texts::routeLengthPrefix) + l.Get(10);
}

// Every handler's logic on the answer, the one its keyword picks among them, against
// the reference forms; a handler's error must be the reference's error.
void dispatch(const protocol::SharedText& answer)
{
    const TStringList lines = fuzz::linesOf(answer);

    Keyword kw{}, ref{};
    const std::string kwError = fuzz::errorOf([&] { kw = keywordOf(answer); });
    FUZZ_CHECK(kwError == fuzz::errorOf([&] { ref = refKeyword(lines); }));
    FUZZ_CHECK(kw == ref);
    // Only a start starts an answer, so every answer has a keyword of the table.
    FUZZ_CHECK(kw != Keyword::None);

    fuzz::checkHouses(answer);

    FUZZ_CHECK(parseROUTE(answer) == refROUTE(answer.str()));

    std::optional<TreeLoad> load;
    fuzz::RefTree refTree;
    const std::string treeError = fuzz::errorOf([&] { load = parseRCT(answer); });
    FUZZ_CHECK(treeError == fuzz::errorOf([&] { refTree = fuzz::refRCT(answer); }));
    if (load)
        fuzz::checkTree(*load, refTree);
}

constexpr std::size_t kSliceEnds = 251;
constexpr std::size_t kCancel = 252;
constexpr std::size_t kPausePasses = 254;
constexpr std::size_t kConnectionEnds = 255;

struct Event {
    enum { Read, Slice, Cancel, PausePasses, ConnectionEnds } kind;
    std::string_view chunk;
};

bool moves(std::size_t step)
{
    return step > 0 && step != kSliceEnds && step != kCancel && step != kPausePasses && step != kConnectionEnds &&
           step != 253;
}

// The input cut into reads by the steps in turn. Steps that never take a byte would
// never move on, so then the whole input is one read.
std::vector<Event> cut(const std::vector<std::size_t>& steps, std::string_view text)
{
    std::vector<Event> events;
    if (std::none_of(steps.begin(), steps.end(), moves)) {
        events.push_back({Event::Read, text});
        return events;
    }
    for (std::size_t pos = 0, next = 0; pos < text.size();) {
        const std::size_t step = steps[next++ % steps.size()];
        if (!moves(step) && step != 0) {
            if (step == kSliceEnds && !events.empty() && events.back().kind == Event::Read)
                events.back().kind = Event::Slice;
            else if (step == kCancel)
                events.push_back({Event::Cancel, {}});
            else if (step == kPausePasses)
                events.push_back({Event::PausePasses, {}});
            else if (step == kConnectionEnds)
                events.push_back({Event::ConnectionEnds, {}});
            continue;
        }
        const std::size_t n = std::min(step, text.size() - pos);
        events.push_back({Event::Read, text.substr(pos, n)});
        pos += n;
    }
    return events;
}

#ifdef ASSEMBLER_FUZZER_TRACE
// Each step and what both sides gave, for replaying an input that failed: build this
// file with -DASSEMBLER_FUZZER_TRACE and a main that feeds it the input.
void trace(int kind, std::string_view chunk, const AnswerAssembler::Fed& got, const RefAssembler::Out& want,
           const std::string& id, const std::string& refId)
{
    std::fprintf(stderr, "step %d [", kind);
    for (const char c : chunk)
        std::fprintf(stderr, static_cast<unsigned char>(c) >= 32 ? "%c" : "\\x%02x", static_cast<unsigned char>(c));
    std::fprintf(stderr, "] pending [%s] [%s]\n", id.c_str(), refId.c_str());
    for (const protocol::SharedText& x : got.answers)
        std::fprintf(stderr, "  answer [%s]\n", x.str().c_str());
    for (const std::string& x : want.answers)
        std::fprintf(stderr, "  ref answer [%s]\n", x.c_str());
    for (const Notice& x : got.notices)
        std::fprintf(stderr, "  notice %d [%s] [%s]\n", static_cast<int>(x.kind), x.id.c_str(), x.by.c_str());
    for (const Notice& x : want.notices)
        std::fprintf(stderr, "  ref notice %d [%s] [%s]\n", static_cast<int>(x.kind), x.id.c_str(), x.by.c_str());
}
#endif

// Reads of an odd size go into the assembly in place, as the window reads, the
// others as chunks: either way is checked against the same rules. What the log is
// handed of a read in place stays as it came, whatever the assembly does with it.
AnswerAssembler::Fed read(AnswerAssembler& a, std::string_view chunk, bool readEnds)
{
    if (chunk.size() % 2 == 0)
        return a.feed(chunk, readEnds);
    const std::span<char> room = a.readInto(chunk.size() + 1);
    const std::size_t got = std::min(room.size(), chunk.size());
    std::copy_n(chunk.begin(), got, room.data());
    const protocol::SharedText logged = a.readText(got);
    FUZZ_CHECK(logged.view() == chunk.substr(0, got));
    AnswerAssembler::Fed fed = a.feedRead(got, readEnds && got == chunk.size());
    if (got < chunk.size())
        fed.append(read(a, chunk.substr(got), readEnds));
    FUZZ_CHECK(!logged.owned() || logged.view() == chunk.substr(0, got));
    return fed;
}

void checkAgainstReference(const std::vector<std::size_t>& steps, std::size_t limit, std::string_view stream)
{
    AnswerAssembler a(limit);
    RefAssembler ref(limit);
    for (const Event& event : cut(steps, stream)) {
        AnswerAssembler::Fed got;
        RefAssembler::Out want;
        switch (event.kind) {
        case Event::Read:
        case Event::Slice:
            got = read(a, event.chunk, event.kind == Event::Read);
            want = ref.feed(event.chunk, event.kind == Event::Read);
            break;
        case Event::Cancel:
            a.cancel();
            ref.cancel();
            break;
        case Event::PausePasses:
            got = a.completeWaiting();
            want = ref.completeWaiting();
            break;
        case Event::ConnectionEnds:
            got = a.completeWaiting();
            want = ref.completeWaiting();
            a.clear();
            ref.clear();
            FUZZ_CHECK(!a.pending() && a.answerId().empty() && a.answerText().empty() && !a.awaitsBreak());
            break;
        }
#ifdef ASSEMBLER_FUZZER_TRACE
        trace(event.kind, event.chunk, got, want, a.answerId(), ref.answerId());
#endif
        FUZZ_CHECK(std::ranges::equal(got.answers, want.answers));
        FUZZ_CHECK(got.notices == want.notices);
        if (event.kind == Event::Slice)
            continue; // the rest of the read decides the rest
        FUZZ_CHECK(a.answerId() == ref.answerId());
        FUZZ_CHECK(a.answerText() == ref.answerText());
        FUZZ_CHECK(a.pending() == ref.pending());
        FUZZ_CHECK(a.cancelled() == ref.cancelled());
        FUZZ_CHECK(a.awaitsBreak() == ref.awaitsBreak());
        for (const protocol::SharedText& answer : got.answers)
            dispatch(answer);
    }
}

// The stream the input's bytes pick, cut by the steps at positions that are no signal
// (a cut that would fall on one moves on to the next that is not), against one read.
void checkSplitInvariance(const std::vector<std::size_t>& steps, std::string_view input)
{
    std::size_t at = 0;
    const auto pick = [&](std::size_t n) {
        return at < input.size() ? static_cast<unsigned char>(input[at++]) % n : 0;
    };
    const std::string stream = answerstreams::build(pick);
    const std::vector<bool> signal = answerstreams::signals(stream);

    AnswerAssembler once;
    const AnswerAssembler::Fed whole = once.feed(stream);

    AnswerAssembler a;
    std::vector<protocol::SharedText> answers;
    std::vector<Notice> notices;
    std::size_t from = 0, next = 0;
    const bool anyMoves = std::any_of(steps.begin(), steps.end(), moves);
    while (from < stream.size()) {
        std::size_t to = stream.size();
        if (anyMoves) {
            std::size_t step = 0;
            while (!moves(step))
                step = steps[next++ % steps.size()];
            to = std::min(stream.size(), from + step);
            while (to < stream.size() && signal[to])
                ++to;
        }
        AnswerAssembler::Fed fed = read(a, std::string_view(stream).substr(from, to - from), true);
        std::move(fed.answers.begin(), fed.answers.end(), std::back_inserter(answers));
        std::move(fed.notices.begin(), fed.notices.end(), std::back_inserter(notices));
        from = to;
    }
    FUZZ_CHECK(answers == whole.answers);
    FUZZ_CHECK(notices == whole.notices);
    FUZZ_CHECK(a.pending() == once.pending());
    FUZZ_CHECK(a.answerId() == once.answerId());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::size_t> steps;
    std::size_t head = 0;
    std::size_t limit = AnswerAssembler::defaultLimit;
    if (size > 0) {
        const std::size_t n = data[0] % 16 + 1;
        if (data[0] >= 128)
            limit = std::size_t(64) << (data[0] / 16 - 8);
        head = std::min(size, 1 + n);
        for (std::size_t i = 1; i < head; ++i)
            steps.push_back(data[i]);
    }
    if (steps.empty())
        steps.push_back(1);
    const std::string_view stream(reinterpret_cast<const char*>(data) + head, size - head);

    checkAgainstReference(steps, limit, stream);
    checkSplitInvariance(steps, stream);
    return 0;
}
