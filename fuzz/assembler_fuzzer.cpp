// Answer assembly fed a sequence of chunks, every complete answer dispatched to the
// handlers' logic.
//
// Input: byte 0 says how many chunk-size bytes follow (1 to 16); the sizes are used in
// turn, over and over, to cut the rest of the input into chunks (0 makes an empty
// chunk, 255 ends the connection there: the assembly is cleared).
//
// Two properties are checked on every input:
//  - against a reference assembly that applies the rules plainly, re-reading all it
//    has collected on every chunk (by the line rules the line list target checks):
//    the same log text, answer, answerId and answerText after each chunk, and the
//    same handler results for each answer;
//  - split invariance where it truly holds: a stream of answers each sent whole (the
//    rest of the input cut at '{' into bodies, each framed by a fresh identifier no
//    body line can begin with), cut anywhere inside each answer, dispatches every
//    answer once, exactly as if it had arrived in one chunk. (Where a chunk holds the
//    end of one answer and the start of the next, or a chunk ends where its partial
//    last line happens to equal the identifier, the result rightly depends on the cut.)
#include "FuzzCheck.h"

#include "protocol/AnswerAssembler.h"
#include "protocol/Answers.h"

#include <cstdint>

using namespace protocol;

namespace {

// How many lines a text has, and its first and last: all the rules look at.
struct LineSummary {
    std::size_t count = 0;
    std::string_view first, last;
};

LineSummary summarize(std::string_view text)
{
    LineSummary s;
    forEachLine(text, [&](std::string_view line) {
        if (s.count++ == 0)
            s.first = line;
        s.last = line;
    });
    return s;
}

// The assembly rules, applied to everything collected, every time.
class RefAssembler {
public:
    AnswerAssembler::Fed feed(std::string_view chunk)
    {
        const std::string c(cutAtNul(chunk));
        AnswerAssembler::Fed out;
        out.log = fuzz::linesOf(c).Text() + "\r\n";
        if (id_.empty()) {
            if (!held_)
                text_.clear();
            text_ += c;
            const LineSummary lines = summarize(text_);
            if (lines.count < 2) {
                // One non-empty line waits for the rest of its answer; nothing else is kept.
                held_ = lines.count == 1 && !lines.first.empty();
                if (!held_)
                    text_.clear();
                return out;
            }
            held_ = false;
            id_ = lines.first;
        } else {
            text_ += c;
        }
        const LineSummary lines = summarize(text_);
        if (lines.count > 0 && lines.last == id_) {
            out.answer = fuzz::trimmed(text_);
            id_.clear();
            text_.clear();
        }
        return out;
    }
    void clear()
    {
        id_.clear();
        text_.clear();
        held_ = false;
    }
    const std::string& answerId() const { return id_; }
    const std::string& answerText() const { return text_; }

private:
    std::string id_, text_;
    bool held_ = false;
};

Keyword refKeyword(const TStringList& lines)
{
    const std::string k = UpperCase(lines.Get(1));
    return k == "RCT" ? Keyword::RCT
         : k == "RCTH" ? Keyword::RCTH
         : k == "ROUTE" ? Keyword::ROUTE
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

void checkAgainstReference(Chunker chunker, std::string_view stream)
{
    AnswerAssembler a;
    RefAssembler ref;
    for (const auto& event : chunker.cut(stream)) {
        if (!event) {
            a.clear();
            ref.clear();
            FUZZ_CHECK(!a.pending() && a.answerId().empty() && a.answerText().empty());
            continue;
        }
        const std::string_view chunk = *event;
        AnswerAssembler::Fed got = a.feed(chunk);
        const AnswerAssembler::Fed want = ref.feed(chunk);
        FUZZ_CHECK(got.log == want.log);
        FUZZ_CHECK(got.answer == want.answer);
        FUZZ_CHECK(a.answerId() == ref.answerId());
        FUZZ_CHECK(a.answerText() == ref.answerText());
        FUZZ_CHECK(a.pending() == !ref.answerId().empty());
        if (got.answer)
            dispatch(*got.answer);
    }
}

void checkSplitInvariance(Chunker chunker, std::string_view rest)
{
    std::vector<std::string> answers;
    std::size_t id = 0;
    for (std::size_t pos = 0; pos <= rest.size(); ++id) {
        const std::size_t end = std::min(rest.find('{', pos), rest.size());
        std::string body(rest.substr(pos, end - pos));
        for (char& c : body)
            if (c == '\0')
                c = ' ';
        if (!body.empty() && body.back() != '\r' && body.back() != '\n')
            body += "\r\n";
        const std::string ident = "{" + std::to_string(id) + "}";
        // The closing identifier ends in CR LF, CR, LF or nothing.
        static const char* const endings[] = {"\r\n", "\r", "\n", ""};
        answers.push_back(ident + "\r\n" + body + ident + endings[id % 4]);
        pos = end + 1;
    }

    AnswerAssembler a;
    for (const std::string& whole : answers) {
        AnswerAssembler once;
        const auto expected = once.feed(whole).answer;
        FUZZ_CHECK(expected.has_value());
        FUZZ_CHECK(*expected == fuzz::trimmed(whole));
        FUZZ_CHECK(!once.pending() && once.answerText().empty());

        // The connection stays up while an answer arrives; between answers ending it
        // changes nothing.
        std::vector<std::string> got;
        for (const auto& chunk : chunker.cut(whole))
            if (!chunk)
                continue;
            else if (auto fed = a.feed(*chunk); fed.answer)
                got.push_back(*fed.answer);
        a.clear();
        FUZZ_CHECK(got.size() == 1);
        FUZZ_CHECK(got[0] == *expected);
        FUZZ_CHECK(!a.pending());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Chunker chunker;
    std::size_t head = 0;
    if (size > 0) {
        const std::size_t n = data[0] % 16 + 1;
        head = std::min(size, 1 + n);
        for (std::size_t i = 1; i < head; ++i)
            chunker.sizes.push_back(data[i]);
    }
    if (chunker.sizes.empty())
        chunker.sizes.push_back(1);
    const std::string_view stream(reinterpret_cast<const char*>(data) + head, size - head);

    checkAgainstReference(chunker, stream);
    checkSplitInvariance(chunker, stream);
    return 0;
}
