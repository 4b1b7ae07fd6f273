// Answer assembly fed a sequence of chunks, every complete answer dispatched to the
// handlers' logic.
//
// Input: byte 0 says how many chunk-size bytes follow (its low four bits, 1 to 16)
// and the limit on a pending answer (its high four bits: the real one, or 64 bytes
// to 8 KiB); the sizes are used in turn, over and over, to cut the rest of the input
// into chunks (0 makes an empty chunk, 254 lets the pause pass there, 255 ends the
// connection there: what awaits its break is completed, then the assembly is cleared).
//
// Two properties are checked on every input:
//  - against a reference that keeps every line of the stream and applies the rules
//    to them as they are written down (below), the same answers, notices,
//    answerId, answerText and awaitsBreak after each chunk and pause, and the same
//    handler results for each answer;
//  - split invariance: a stream of answers, each of a known keyword and a fresh
//    identifier that no body line can equal (the rest of the input cut at '{' into
//    bodies, no unindented line in them followed by a keyword line), cut anywhere and
//    with pauses anywhere, dispatches every answer once, in order, as when whole, with
//    no notice.
#include "FuzzCheck.h"

#include "protocol/AnswerAssembler.h"
#include "protocol/Answers.h"

#include <cstdint>

using namespace protocol;

namespace {

// The rules, over the lines of everything that has arrived:
//  - The stream is each chunk's text up to its first NUL; a NUL cut ends the line it
//    falls in. A line exists once its break (CR, LF or CR LF) has arrived.
//  - A line may be an identifier when it is not blank and at most 4096 bytes long;
//    inside an answer it must not begin with a tab or a space either. A start is such
//    a line followed by a line that is a keyword upper-cased. Idle, the first start
//    begins an answer, whose identifier is the start line; what comes before it is
//    dropped.
//  - A closing line is a line of the pending answer after its keyword line equal to
//    its identifier. Inside an answer:
//    - a line a read ended inside while it was equal to the identifier, and which then
//      went on, followed by a keyword line that is not a closing line, ends the answer
//      where the read ended; the rest of the line is the next answer's identifier;
//    - a closing line followed by a closing line that is a keyword ends the answer at
//      the first; the second may start the next;
//    - a start line after the keyword line ends the answer at its last closing line
//      before the start line, or drops it with a notice naming both; but a closing
//      line is the keyword line of a start only right after another closing line.
//  - A line that would be a start but is too long is a notice.
//  - At the end of a read a pending answer of more than `limit` bytes, from its
//    identifier line on, is dropped with a notice; so is an answer that ends over
//    the limit.
//  - At the end of a read whose last line has ended, when that line is a closing line
//    or only blank lines follow the last closing line, the answer ends there.
//  - A read that ends with an unfinished line equal to the identifier leaves the
//    answer waiting for the pause; at the pause the answer ends with that line. Then
//    a break goes on as after any closing line; any other character is a notice, and
//    begins a line of its own.
// After an answer ends at the end of a read, or at the pause, or is dropped there, its
// last line may still be the start of the next one, unless that line closed the answer
// and the next line equals it.
class RefAssembler {
public:
    struct Out {
        std::vector<std::string> answers;
        std::vector<std::string> notices;
    };

    explicit RefAssembler(std::size_t limit) : limit_(limit) {}

    Out feed(std::string_view chunk)
    {
        Out out;
        const std::size_t nul = chunk.find('\0');
        const std::string_view text = chunk.substr(0, nul);
        if (paused_ && !text.empty() && text.front() != '\r' && text.front() != '\n') {
            out.notices.push_back(AnswerAssembler::continuedText(lines_.back().text));
            lines_.back().cut = true;
            from_ = lines_.size();
        }
        if (!text.empty() || nul != std::string_view::npos)
            paused_ = false;
        for (char c : text)
            add(c);
        if (nul != std::string_view::npos && unfinished()) {
            lines_.back().brk = "\n";
            afterCr_ = false;
        }
        for (; examined_ < endedLines(); ++examined_)
            examine(examined_, out);
        if (pending_ && collected() > limit_) {
            out.notices.push_back(AnswerAssembler::tooLargeText(limit_));
            pending_ = false;
            from_ = endedLines() - 1;
        }
        if (pending_ && !unfinished()) {
            std::size_t last = endedLines() - 1;
            while (last > start_ + 1 && lines_[last].text != id() && fuzz::trimmed(lines_[last].text).empty())
                --last;
            if (last > start_ + 1 && lines_[last].text == id()) {
                take(last, lines_[last].text.size(), out);
                pending_ = false;
                from_ = last;
                closed_ = last;
            }
        }
        if (pending_ && unfinished() && lines_.back().text == id() && lines_.back().split == npos)
            lines_.back().split = lines_.back().text.size();
        return out;
    }

    bool awaitsBreak() const { return pending_ && unfinished() && lines_.back().split == lines_.back().text.size(); }

    Out completeWaiting()
    {
        Out out;
        if (!awaitsBreak())
            return out;
        take(lines_.size() - 1, lines_.back().text.size(), out);
        pending_ = false;
        paused_ = true;
        from_ = closed_ = lines_.size() - 1;
        return out;
    }

    void clear() { *this = RefAssembler(limit_); }

    std::string answerId() const { return pending_ ? id() : std::string(); }
    std::string answerText() const
    {
        std::string text;
        for (std::size_t i = start_; pending_ && i < lines_.size(); ++i)
            text += lines_[i].text + lines_[i].brk;
        return pending_ ? text.substr(offset_) : text;
    }

private:
    static constexpr std::size_t npos = std::string::npos;

    struct Line {
        std::string text, brk; // brk empty: the line has not ended yet
        bool cut = false;      // ended with no break: late characters after the pause
        std::size_t split = npos;
        bool ended() const { return !brk.empty() || cut; }
    };

    void add(char c)
    {
        if (c == '\n' && afterCr_) {
            lines_.back().brk += c;
            afterCr_ = false;
            return;
        }
        afterCr_ = c == '\r';
        if (lines_.empty() || lines_.back().ended())
            lines_.emplace_back();
        if (c == '\r' || c == '\n')
            lines_.back().brk = std::string(1, c);
        else
            lines_.back().text += c;
    }

    bool unfinished() const { return !lines_.empty() && !lines_.back().ended(); }
    std::size_t endedLines() const { return lines_.size() - (unfinished() ? 1 : 0); }
    std::string id() const { return lines_[start_].text.substr(offset_); }

    static bool isKeyword(const std::string& line)
    {
        const std::string k = UpperCase(line);
        return k == "RCT" || k == "RCTH" || k == "ROUTE" || k == "IMGFRGPS";
    }
    bool identifierLike(const std::string& line) const
    {
        return !fuzz::trimmed(line).empty() && !(pending_ && (line[0] == '\t' || line[0] == ' '));
    }
    bool closing(std::size_t i) const { return pending_ && i > start_ + 1 && lines_[i].text == id(); }

    // Line i has just ended: is the line before it a start?
    void examine(std::size_t i, Out& out)
    {
        if (i == 0 || !isKeyword(lines_[i].text))
            return;
        const std::size_t j = i - 1;
        const Line& line = lines_[j];
        if (pending_) {
            if (j < start_ + 2)
                return;
            if (line.split < line.text.size() && !closing(i)) {
                const std::string rest = line.text.substr(line.split);
                if (rest.size() <= 4096 && identifierLike(rest)) {
                    take(j, line.split, out);
                    start_ = j;
                    offset_ = line.split;
                    return;
                }
            }
            if (closing(j) && closing(i)) {
                take(j, line.text.size(), out);
                pending_ = false;
                from_ = i;
                return;
            }
            if (closing(i) && !closing(j - 1))
                return;
        } else if (j < from_ || (j == closed_ && lines_[i].text == line.text)) {
            return;
        }
        if (!identifierLike(line.text))
            return;
        if (line.text.size() > 4096) {
            out.notices.push_back(AnswerAssembler::longIdentifierText());
            return;
        }
        if (pending_) {
            std::size_t last = j - 1;
            while (last > start_ + 1 && lines_[last].text != id())
                --last;
            if (last > start_ + 1)
                take(last, lines_[last].text.size(), out);
            else
                out.notices.push_back(AnswerAssembler::cutShortText(id(), line.text));
        }
        pending_ = true;
        start_ = j;
        offset_ = 0;
    }

    // The answer from its start up to `size` bytes of line `last`, trimmed.
    void take(std::size_t last, std::size_t size, Out& out)
    {
        std::string text;
        for (std::size_t i = start_; i < last; ++i)
            text += lines_[i].text + lines_[i].brk;
        text += lines_[last].text.substr(0, size);
        text = text.substr(offset_);
        if (text.size() > limit_)
            out.notices.push_back(AnswerAssembler::tooLargeText(limit_));
        else
            out.answers.push_back(fuzz::trimmed(text));
    }

    std::size_t collected() const { return answerText().size(); }

    std::size_t limit_;
    std::vector<Line> lines_;
    bool afterCr_ = false;
    std::size_t examined_ = 0; // lines before it have been looked at
    bool pending_ = false;
    std::size_t start_ = 0;     // the pending answer's identifier line
    std::size_t offset_ = 0;    //   and where in it the identifier begins
    std::size_t from_ = 0;      // idle: the first line that may start an answer
    std::size_t closed_ = npos; // the line that closed the answer completed last
    bool paused_ = false;       // the unfinished last line closed an answer at the pause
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
constexpr std::size_t kPausePasses = 254;

struct Event {
    enum { Read, ConnectionEnds, PausePasses } kind;
    std::string_view chunk;
};

struct Chunker {
    std::vector<std::size_t> sizes;
    std::size_t next = 0;

    // The input cut into reads by the sizes in turn, with the ends of the connection
    // and the pauses among them. Sizes that never take a byte would never move on, so
    // then the whole input is one read.
    std::vector<Event> cut(std::string_view text)
    {
        std::vector<Event> events;
        bool moves = false;
        for (std::size_t s : sizes)
            moves = moves || (s > 0 && s != kConnectionEnds && s != kPausePasses);
        if (!moves) {
            events.push_back({Event::Read, text});
            return events;
        }
        for (std::size_t pos = 0; pos < text.size();) {
            const std::size_t size = sizes[next++ % sizes.size()];
            if (size == kConnectionEnds || size == kPausePasses) {
                events.push_back({size == kConnectionEnds ? Event::ConnectionEnds : Event::PausePasses, {}});
                continue;
            }
            const std::size_t n = std::min(size, text.size() - pos);
            events.push_back({Event::Read, text.substr(pos, n)});
            pos += n;
        }
        return events;
    }
};

// Reads of an odd size go into the assembly in place, as the window reads, the
// others as chunks: either way is checked against the same rules.
AnswerAssembler::Fed read(AnswerAssembler& a, std::string_view chunk)
{
    if (chunk.size() % 2 == 0)
        return a.feed(chunk);
    char* const room = a.readInto(chunk.size() + 1);
    std::copy(chunk.begin(), chunk.end(), room);
    return a.feedRead(chunk.size());
}

void checkAgainstReference(Chunker chunker, std::size_t limit, std::string_view stream)
{
    AnswerAssembler a(limit);
    RefAssembler ref(limit);
    for (const Event& event : chunker.cut(stream)) {
        if (event.kind == Event::ConnectionEnds) {
            // As the window does: what waits only for its break is complete.
            const AnswerAssembler::Fed got = a.completeWaiting();
            const RefAssembler::Out want = ref.completeWaiting();
            FUZZ_CHECK(got.answers == want.answers);
            FUZZ_CHECK(got.notices == want.notices);
            a.clear();
            ref.clear();
            FUZZ_CHECK(!a.pending() && a.answerId().empty() && a.answerText().empty() && !a.awaitsBreak());
            continue;
        }
        const AnswerAssembler::Fed got = event.kind == Event::Read ? read(a, event.chunk) : a.completeWaiting();
        const RefAssembler::Out want = event.kind == Event::Read ? ref.feed(event.chunk) : ref.completeWaiting();
        FUZZ_CHECK(got.answers == want.answers);
        FUZZ_CHECK(got.notices == want.notices);
        FUZZ_CHECK(a.answerId() == ref.answerId());
        FUZZ_CHECK(a.answerText() == ref.answerText());
        FUZZ_CHECK(a.pending() == !ref.answerId().empty());
        FUZZ_CHECK(a.awaitsBreak() == ref.awaitsBreak());
        for (const std::string& answer : got.answers)
            dispatch(answer);
    }
}

// The body with every keyword line that would make the line before it a start
// changed into one that is not; '{' cannot occur in a body otherwise. Keyword lines
// after indented or blank lines stay: inside an answer they start nothing.
std::string withoutStarts(std::string_view body)
{
    std::string out;
    std::string before = "RCT"; // the keyword line, never a start
    std::size_t pos = 0;
    while (pos < body.size()) {
        std::size_t end = pos;
        while (end < body.size() && body[end] != '\r' && body[end] != '\n')
            ++end;
        const std::string line(body.substr(pos, end - pos));
        const std::string k = UpperCase(line);
        const bool mayStart = !fuzz::trimmed(before).empty() && before[0] != '\t' && before[0] != ' ';
        if (mayStart && (k == "RCT" || k == "RCTH" || k == "ROUTE" || k == "IMGFRGPS"))
            out += '{';
        out += line;
        std::size_t brk = end;
        if (brk < body.size())
            brk += (body[brk] == '\r' && brk + 1 < body.size() && body[brk + 1] == '\n') ? 2 : 1;
        out += body.substr(end, brk - end);
        before = line;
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
        // The last closing line may come without its break, and then the pause passes.
        const bool unbroken = end == rest.size() && id % 2 == 1;
        const std::string whole =
            ident + "\r\n" + keywords[id % 4] + "\r\n" + body + ident + (unbroken ? "" : endings[id % 3]);

        AnswerAssembler once;
        AnswerAssembler::Fed alone = once.feed(whole);
        FUZZ_CHECK(once.awaitsBreak() == unbroken);
        if (unbroken)
            alone = once.completeWaiting();
        FUZZ_CHECK(alone.answers.size() == 1);
        FUZZ_CHECK(alone.answers[0] == fuzz::trimmed(whole));
        FUZZ_CHECK(!once.pending());

        stream += whole;
        expected.push_back(fuzz::trimmed(whole));
        pos = end + 1;
    }

    AnswerAssembler a;
    std::vector<std::string> got;
    const auto collect = [&](AnswerAssembler::Fed fed) {
        FUZZ_CHECK(fed.notices.empty());
        for (std::string& answer : fed.answers)
            got.push_back(std::move(answer));
    };
    for (const Event& event : chunker.cut(stream)) {
        // The connection ends only between answers in this check. A pause may pass
        // anywhere: it completes an answer only where its closing line awaits its break.
        if (event.kind == Event::Read)
            collect(a.feed(event.chunk));
        else if (event.kind == Event::PausePasses)
            collect(a.completeWaiting());
    }
    collect(a.completeWaiting());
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
