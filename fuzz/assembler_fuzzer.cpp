// Answer assembly fed a sequence of chunks, every complete answer dispatched to the
// handlers' logic.
//
// Input: byte 0 says how many chunk-size bytes follow (its low four bits, 1 to 16)
// and the limit on a pending answer (its high four bits: the real one, or 64 bytes
// to 8 KiB); the sizes are used in turn, over and over, to cut the rest of the input
// into chunks (0 makes an empty chunk, 255 ends the connection there: the assembly is
// cleared).
//
// Two properties are checked on every input:
//  - against a reference that keeps every line of the stream and applies the rules
//    to them as they are written down (below), the same answers, statuses,
//    answerId and answerText after each chunk, and the same handler results for
//    each answer;
//  - split invariance: a stream of answers, each of a known keyword and a fresh
//    identifier that no body line can equal (the rest of the input cut at '{' into
//    bodies), cut anywhere, dispatches every answer once, in order, as when whole.
#include "FuzzCheck.h"

#include "protocol/AnswerAssembler.h"
#include "protocol/Answers.h"

#include <cstdint>

using namespace protocol;

namespace {

// The rules, over the lines of everything that has arrived:
//  - The stream is each chunk's text up to its first NUL; a NUL cut ends the line it
//    falls in. A line exists once its break (CR, LF or CR LF) has arrived.
//  - A start is a line, not blank and at most 4096 bytes, followed by a line that is
//    a keyword upper-cased. Idle, the first start begins an answer, whose identifier
//    is the start line; what comes before it is dropped.
//  - A start whose line comes after the keyword line of the pending answer ends that
//    answer at its last line (after line 0) equal to the identifier before the start
//    line, or drops it when there is none.
//  - At the end of a read a pending answer of more than `limit` bytes, from its
//    identifier line on, is dropped with a status; so is an answer that ends over
//    the limit.
//  - At the end of a read, when its last line has ended and equals the identifier
//    (after line 0), the answer ends there.
// After an answer ends at the end of a read, or is dropped there, its last line may
// still be the start of the next one.
class RefAssembler {
public:
    struct Out {
        std::vector<std::string> answers;
        bool status = false;
    };

    explicit RefAssembler(std::size_t limit) : limit_(limit) {}

    Out feed(std::string_view chunk)
    {
        Out out;
        const std::size_t nul = chunk.find('\0');
        for (char c : chunk.substr(0, nul))
            add(c);
        if (nul != std::string_view::npos && unfinished()) {
            lines_.back().brk = "\n";
            afterCr_ = false;
        }
        for (; examined_ < endedLines(); ++examined_)
            examine(examined_, out);
        if (pending_ && collected() > limit_) {
            out.status = true;
            pending_ = false;
            from_ = endedLines() - 1;
        }
        if (pending_ && !unfinished() && endedLines() - 1 > start_ && lines_.back().text == id()) {
            take(endedLines() - 1, out);
            pending_ = false;
            from_ = endedLines() - 1;
        }
        return out;
    }

    void clear() { *this = RefAssembler(limit_); }

    std::string answerId() const { return pending_ ? id() : std::string(); }
    std::string answerText() const
    {
        std::string text;
        for (std::size_t i = start_; pending_ && i < lines_.size(); ++i)
            text += lines_[i].text + lines_[i].brk;
        return text;
    }

private:
    struct Line {
        std::string text, brk; // brk empty: the line has not ended yet
    };

    void add(char c)
    {
        if (c == '\n' && afterCr_) {
            lines_.back().brk += c;
            afterCr_ = false;
            return;
        }
        afterCr_ = c == '\r';
        if (lines_.empty() || !lines_.back().brk.empty())
            lines_.emplace_back();
        if (c == '\r' || c == '\n')
            lines_.back().brk = std::string(1, c);
        else
            lines_.back().text += c;
    }

    bool unfinished() const { return !lines_.empty() && lines_.back().brk.empty(); }
    std::size_t endedLines() const { return lines_.size() - (unfinished() ? 1 : 0); }
    const std::string& id() const { return lines_[start_].text; }

    static bool isKeyword(const std::string& line)
    {
        const std::string k = UpperCase(line);
        return k == "RCT" || k == "RCTH" || k == "ROUTE" || k == "IMGFRGPS";
    }
    bool startsAt(std::size_t i) const
    {
        return !fuzz::trimmed(lines_[i].text).empty() && lines_[i].text.size() <= 4096 && isKeyword(lines_[i + 1].text);
    }

    // Line i has just ended: is the line before it a start?
    void examine(std::size_t i, Out& out)
    {
        if (i == 0 || !startsAt(i - 1))
            return;
        if (pending_) {
            if (i - 1 < start_ + 2)
                return;
            for (std::size_t j = i - 2; j > start_; --j) {
                if (lines_[j].text == id()) {
                    take(j, out);
                    break;
                }
            }
        } else if (i - 1 < from_) {
            return;
        }
        pending_ = true;
        start_ = i - 1;
    }

    // The answer from its start up to line `last`, trimmed.
    void take(std::size_t last, Out& out)
    {
        std::string text;
        for (std::size_t i = start_; i < last; ++i)
            text += lines_[i].text + lines_[i].brk;
        text += lines_[last].text;
        if (text.size() > limit_)
            out.status = true;
        else
            out.answers.push_back(fuzz::trimmed(text));
    }

    std::size_t collected() const { return answerText().size(); }

    std::size_t limit_;
    std::vector<Line> lines_;
    bool afterCr_ = false;
    std::size_t examined_ = 0; // lines before it have been looked at
    bool pending_ = false;
    std::size_t start_ = 0; // the pending answer's identifier line
    std::size_t from_ = 0;  // idle: the first line that may start an answer
};

Keyword refKeyword(const TStringList& lines)
{
    const std::string k = UpperCase(lines.Get(1));
    return k == "RCT"        ? Keyword::RCT
           : k == "RCTH"     ? Keyword::RCTH
           : k == "ROUTE"    ? Keyword::ROUTE
           : k == "IMGFRGPS" ? Keyword::IMGFRGPS
                             : Keyword::None;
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
void dispatch(const std::string& answer)
{
    const TStringList lines = fuzz::linesOf(answer);

    Keyword kw{}, ref{};
    const std::string kwError = fuzz::errorOf([&] { kw = keywordOf(answer); });
    FUZZ_CHECK(kwError == fuzz::errorOf([&] { ref = refKeyword(lines); }));
    FUZZ_CHECK(kw == ref);
    // Only a start starts an answer, so every answer has a keyword of the table.
    FUZZ_CHECK(kw != Keyword::None);

    fuzz::checkHouses(answer);

    FUZZ_CHECK(parseROUTE(answer) == refROUTE(answer));

    std::optional<TreeLoad> load;
    fuzz::RefTree refTree;
    const std::string treeError = fuzz::errorOf([&] { load = parseRCT(answer); });
    FUZZ_CHECK(treeError == fuzz::errorOf([&] { refTree = fuzz::refRCT(answer); }));
    if (load)
        fuzz::checkTree(*load, refTree);
}

constexpr std::size_t kConnectionEnds = 255;

struct Chunker {
    std::vector<std::size_t> sizes;
    std::size_t next = 0;

    // The input cut into chunks by the sizes in turn; no chunk stands for the end of
    // the connection. Sizes that never take a byte would never move on, so then the
    // whole input is one chunk.
    std::vector<std::optional<std::string_view>> cut(std::string_view text)
    {
        std::vector<std::optional<std::string_view>> chunks;
        bool moves = false;
        for (std::size_t s : sizes)
            moves = moves || (s > 0 && s != kConnectionEnds);
        if (!moves) {
            chunks.push_back(text);
            return chunks;
        }
        for (std::size_t pos = 0; pos < text.size();) {
            const std::size_t size = sizes[next++ % sizes.size()];
            if (size == kConnectionEnds) {
                chunks.push_back(std::nullopt);
                continue;
            }
            const std::size_t n = std::min(size, text.size() - pos);
            chunks.push_back(text.substr(pos, n));
            pos += n;
        }
        return chunks;
    }
};

void checkAgainstReference(Chunker chunker, std::size_t limit, std::string_view stream)
{
    AnswerAssembler a(limit);
    RefAssembler ref(limit);
    for (const auto& event : chunker.cut(stream)) {
        if (!event) {
            a.clear();
            ref.clear();
            FUZZ_CHECK(!a.pending() && a.answerId().empty() && a.answerText().empty());
            continue;
        }
        const std::string_view chunk = *event;
        const AnswerAssembler::Fed got = a.feed(chunk);
        const RefAssembler::Out want = ref.feed(chunk);
        FUZZ_CHECK(got.answers == want.answers);
        FUZZ_CHECK(got.status.has_value() == want.status);
        if (got.status)
            FUZZ_CHECK(*got.status == AnswerAssembler::tooLargeText(limit));
        FUZZ_CHECK(a.answerId() == ref.answerId());
        FUZZ_CHECK(a.answerText() == ref.answerText());
        FUZZ_CHECK(a.pending() == !ref.answerId().empty());
        for (const std::string& answer : got.answers)
            dispatch(answer);
    }
}

// The body with every line that is a keyword changed into one that is not, so that
// no start hides inside it; '{' cannot occur in a body otherwise.
std::string withoutStarts(std::string_view body)
{
    std::string out;
    std::size_t pos = 0;
    while (pos < body.size()) {
        std::size_t end = pos;
        while (end < body.size() && body[end] != '\r' && body[end] != '\n')
            ++end;
        const std::string line(body.substr(pos, end - pos));
        const std::string k = UpperCase(line);
        if (k == "RCT" || k == "RCTH" || k == "ROUTE" || k == "IMGFRGPS")
            out += '{';
        out += line;
        std::size_t brk = end;
        if (brk < body.size())
            brk += (body[brk] == '\r' && brk + 1 < body.size() && body[brk + 1] == '\n') ? 2 : 1;
        out += body.substr(end, brk - end);
        pos = brk;
    }
    return out;
}

void checkSplitInvariance(Chunker chunker, std::string_view rest)
{
    static const char* const keywords[] = {"RCT", "rcth", "Route", "IMGFRGPS"};
    static const char* const endings[] = {"\r\n", "\r", "\n"};
    std::string stream;
    std::vector<std::string> expected;
    std::size_t id = 0;
    for (std::size_t pos = 0; pos <= rest.size(); ++id) {
        const std::size_t end = std::min(rest.find('{', pos), rest.size());
        std::string body(rest.substr(pos, end - pos));
        for (char& c : body)
            if (c == '\0')
                c = ' ';
        body = withoutStarts(body);
        if (!body.empty() && body.back() != '\r' && body.back() != '\n')
            body += "\r\n";
        const std::string ident = "{" + std::to_string(id) + "}";
        const std::string whole = ident + "\r\n" + keywords[id % 4] + "\r\n" + body + ident + endings[id % 3];

        AnswerAssembler once;
        const AnswerAssembler::Fed alone = once.feed(whole);
        FUZZ_CHECK(alone.answers.size() == 1);
        FUZZ_CHECK(alone.answers[0] == fuzz::trimmed(whole));
        FUZZ_CHECK(!once.pending());

        stream += whole;
        expected.push_back(fuzz::trimmed(whole));
        pos = end + 1;
    }

    AnswerAssembler a;
    std::vector<std::string> got;
    for (const auto& chunk : chunker.cut(stream)) {
        if (!chunk)
            continue; // the connection ends only between answers in this check
        for (std::string& answer : a.feed(*chunk).answers)
            got.push_back(std::move(answer));
    }
    FUZZ_CHECK(got == expected);
    FUZZ_CHECK(!a.pending());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Chunker chunker;
    std::size_t head = 0;
    std::size_t limit = AnswerAssembler::defaultLimit;
    if (size > 0) {
        const std::size_t n = data[0] % 16 + 1;
        if (data[0] >= 128)
            limit = std::size_t(64) << (data[0] / 16 - 8);
        head = std::min(size, 1 + n);
        for (std::size_t i = 1; i < head; ++i)
            chunker.sizes.push_back(data[i]);
    }
    if (chunker.sizes.empty())
        chunker.sizes.push_back(1);
    const std::string_view stream(reinterpret_cast<const char*>(data) + head, size - head);

    checkAgainstReference(chunker, limit, stream);
    checkSplitInvariance(chunker, stream);
    return 0;
}
