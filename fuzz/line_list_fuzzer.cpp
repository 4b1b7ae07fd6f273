// The line list set from arbitrary bytes: the fast splitter against a byte-at-a-time
// one, the joined text against the lines, and every way of reading lines against
// every other.
#include "FuzzCheck.h"

#include <algorithm>
#include <cstdint>

using namespace protocol;
using fuzz::errorOf;
using fuzz::linesOf;
using fuzz::trimmed;

namespace {

// Splitting by the rules, one byte at a time.
std::vector<std::string> splitPlain(std::string_view text)
{
    std::vector<std::string> lines;
    std::string line;
    bool open = false; // bytes seen since the last break
    for (std::size_t i = 0; i < text.size() && text[i] != '\0'; ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(line);
            line.clear();
            open = false;
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            line += c;
            open = true;
        }
    }
    if (open)
        lines.push_back(line);
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string_view cut = text.substr(0, std::min(text.find('\0'), text.size()));
    FUZZ_CHECK(cutAtNul(text) == cut);
    FUZZ_CHECK(cutAtNul(text).data() == text.data());

    TStringList list;
    list.Add("left over from before");
    list.SetText(text);
    const std::vector<std::string>& lines = list.lines();
    FUZZ_CHECK(lines == splitPlain(text));
    FUZZ_CHECK(static_cast<std::size_t>(list.Count()) == lines.size());
    FUZZ_CHECK(lineCount(text) == lines.size());
    for (const std::string& line : lines)
        FUZZ_CHECK(line.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos);

    // The joined text is every line and CR LF, and splits back into the same lines.
    std::string joined;
    for (const std::string& line : lines)
        joined += line + "\r\n";
    FUZZ_CHECK(list.Text() == joined);
    FUZZ_CHECK(linesOf(joined).lines() == lines);
    FUZZ_CHECK(linesOf(joined).Text() == joined);

    std::vector<std::string> each;
    forEachLine(text, [&](std::string_view line) { each.emplace_back(line); });
    FUZZ_CHECK(each == lines);

    // The cursor hands out views into the text itself, each starting where the
    // previous line's break ended.
    LineCursor cursor(text);
    FUZZ_CHECK(cursor.position() == 0);
    std::string_view line;
    std::size_t index = 0, pos = 0;
    while (cursor.next(line)) {
        FUZZ_CHECK(index < lines.size());
        FUZZ_CHECK(line == lines[index]);
        FUZZ_CHECK(line.data() == text.data() + pos);
        std::size_t after = pos + line.size();
        if (after < cut.size())
            after += (cut[after] == '\r' && after + 1 < cut.size() && cut[after + 1] == '\n') ? 2 : 1;
        FUZZ_CHECK(cursor.position() == after);
        pos = after;
        ++index;
    }
    FUZZ_CHECK(index == lines.size());
    FUZZ_CHECK(cursor.position() == cut.size());
    FUZZ_CHECK(!cursor.next(line));

    // Line breaks found in blocks against a plain search, from every start.
    for (std::size_t from = 0; from <= std::min<std::size_t>(text.size(), 40); ++from) {
        const char* p = findLineBreak(text.data() + from, text.data() + text.size());
        const std::size_t at = text.find_first_of("\r\n", from);
        FUZZ_CHECK(p == text.data() + (at == std::string_view::npos ? text.size() : at));
    }
    // The text's extent, as the answers are measured before they are read.
    const std::string_view uncut = cutAtNul(text);
    const TextExtent extent = measureText(text);
    FUZZ_CHECK(extent.length == uncut.size());
    FUZZ_CHECK(extent.lineFeeds == static_cast<std::size_t>(std::count(uncut.begin(), uncut.end(), '\n')));

    // Reading and deleting by index, and the index error at both ends.
    const int count = list.Count();
    for (int i = 0; i < count; ++i)
        FUZZ_CHECK(list.Get(i) == lines[static_cast<std::size_t>(i)]);
    for (int bad : {-1, count, count + 1}) {
        FUZZ_CHECK(errorOf([&] { list.Get(bad); }) == EListError(bad).what());
        FUZZ_CHECK(errorOf([&] { list.Delete(bad); }) == EListError(bad).what());
    }
    if (count > 0) {
        const int victim = size > 1 ? data[1] % count : 0;
        std::vector<std::string> expected = lines;
        expected.erase(expected.begin() + victim);
        list.Delete(victim);
        FUZZ_CHECK(list.lines() == expected);
    }

    // Trimming cuts codes 0 to 32 at both ends and nothing else.
    const std::string_view t = Trim(text);
    FUZZ_CHECK(t == trimmed(text));
    FUZZ_CHECK(t.empty() || (t.data() >= text.data() && t.data() + t.size() <= text.data() + text.size()));

    // Upper-casing changes letters only, one byte for one, and is settled after one pass.
    const std::string upper = UpperCase(text);
    FUZZ_CHECK(upper.size() == text.size());
    FUZZ_CHECK(UpperCase(upper) == upper);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const auto u = static_cast<unsigned char>(upper[i]);
        if (c >= 'a' && c <= 'z')
            FUZZ_CHECK(u == c - 32);
        else if (c >= 0xE0)
            FUZZ_CHECK(u == c - 32);
        else if (c < 0x80)
            FUZZ_CHECK(u == c);
    }
    return 0;
}
