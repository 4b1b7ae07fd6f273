#pragma once
// Streams of answers as a real server may send them, for the split property of the
// assembly: identifiers that a server or an operator picks (sequence numbers that are
// prefixes of each other, keywords in any letter case, the same one twice, one equal
// to a line of another answer), bodies of houses, tree lines and names, some of them
// keywords after lines that are not blank. Standard C++ only: the fuzz target and the
// property test both build them, from a fuzz input's bytes or from a seeded generator.
#include "protocol/Answers.h"
#include "protocol/Text.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace answerstreams {

inline const std::vector<std::string>& identifiers()
{
    static const std::vector<std::string> ids{"1", "12", "124", "1245", "RCT", "rcth", "Route", "ROUTE", "route", "7"};
    return ids;
}

inline const std::vector<std::string>& names()
{
    static const std::vector<std::string> n{"\xCC\xEE\xF1\xEA\xE2\xE0", // "Москва"
                                            "\xC3\xEE\xF0\xEE\xE4",     // "Город"
                                            "Rct",
                                            "Route",
                                            "rcth",
                                            "IMGFRGPS",
                                            "1",
                                            "12",
                                            "124",
                                            "1245",
                                            "2",
                                            "15/2",
                                            "ROUTE",
                                            "A",
                                            "7"};
    return n;
}

// A keyword with each letter's case picked.
template <class Pick>
std::string anyCase(std::string_view keyword, Pick& pick)
{
    std::string k(keyword);
    for (char& c : k)
        if (pick(2) == 1 && c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + ('a' - 'A'));
    return k;
}

// One to five answers; pick(n) gives a number in [0, n).
template <class Pick>
std::string build(Pick&& pick)
{
    std::string stream;
    std::vector<std::string> used;
    const std::size_t answers = 1 + pick(5);
    for (std::size_t a = 0; a < answers; ++a) {
        const std::string id =
            !used.empty() && pick(3) == 0 ? used[pick(used.size())] : identifiers()[pick(identifiers().size())];
        used.push_back(id);
        const std::size_t b = pick(8);
        const std::string brk = b == 0 ? "\n" : b == 1 ? "\r" : "\r\n";
        const auto name = [&] { return names()[pick(names().size())]; };
        std::vector<std::string> lines{id};
        switch (pick(3)) {
        case 0: // a tree: regions, settlements, streets; a region may be named like a keyword
            lines.push_back(anyCase("RCT", pick));
            for (std::size_t r = 1 + pick(3); r > 0; --r) {
                lines.push_back(name());
                for (std::size_t s = pick(3); s > 0; --s) {
                    lines.push_back("\t" + name());
                    for (std::size_t t = pick(3); t > 0; --t)
                        lines.push_back("\t\t" + name());
                }
            }
            break;
        case 1: // houses: the region, settlement and street echoed, then the houses
            lines.push_back(anyCase("RCTH", pick));
            for (int i = 0; i < 3; ++i)
                lines.push_back(name());
            for (std::size_t h = pick(6); h > 0; --h)
                lines.push_back(name());
            break;
        default: // a route: eight lines echoed, then the length
            lines.push_back(anyCase("ROUTE", pick));
            for (int i = 0; i < 8; ++i)
                lines.push_back(name());
            lines.push_back("12.4 km");
            break;
        }
        lines.push_back(id);
        for (const std::string& line : lines)
            stream += line + brk;
        if (pick(4) == 0)
            stream += "\r\n";
    }
    return stream;
}

// The read ends that the assembly takes as signals, at each position of the stream
// (0 to its size): right after a line (its break, or the CR of a CR LF) equal to a line
// that is followed by a keyword line anywhere in the stream, or after such a line and
// blank lines only; and inside a line whose part so far equals one. A read ending
// anywhere else changes nothing the stream gives.
inline std::vector<bool> signals(std::string_view stream)
{
    struct Line {
        std::size_t begin, end, breakEnd;
    };
    std::vector<Line> lines;
    for (std::size_t pos = 0; pos < stream.size();) {
        std::size_t end = pos;
        while (end < stream.size() && stream[end] != '\r' && stream[end] != '\n')
            ++end;
        std::size_t brk = end;
        if (brk < stream.size())
            brk += stream[brk] == '\r' && brk + 1 < stream.size() && stream[brk + 1] == '\n' ? 2 : 1;
        lines.push_back({pos, end, brk});
        pos = brk;
    }
    const auto text = [&](const Line& l) { return stream.substr(l.begin, l.end - l.begin); };
    std::vector<std::string_view> starts;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i)
        if (protocol::keywordNamed(protocol::UpperCase(text(lines[i + 1]))) != protocol::Keyword::None)
            starts.push_back(text(lines[i]));
    const auto isStart = [&](std::string_view s) {
        for (std::string_view id : starts)
            if (id == s)
                return true;
        return false;
    };
    std::vector<bool> at(stream.size() + 1, false);
    std::string_view lastNonBlank;
    bool any = false;
    for (const Line& l : lines) {
        for (std::size_t p = l.begin + 1; p <= l.end; ++p)
            if (isStart(stream.substr(l.begin, p - l.begin)))
                at[p] = true;
        const std::string_view t = text(l);
        if (!protocol::Trim(t).empty() || !any) {
            lastNonBlank = t;
            any = true;
        }
        if (any && isStart(lastNonBlank))
            for (std::size_t p = l.end + 1; p <= l.breakEnd; ++p)
                at[p] = true;
    }
    return at;
}

} // namespace answerstreams
