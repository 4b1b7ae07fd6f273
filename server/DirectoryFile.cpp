/*
 * Reads the UTF-8 text of a directory into a Directory in one pass. The whole text is converted to
 * Windows-1251 first, so the parsing works on single bytes and the names are stored as they come.
 * The leading tabs of a line choose its level and the add call it leads to, and each line belongs
 * to the last parent added, so a parent must stand before its children. The first bad line ends
 * the parse with its number in the error and no directory.
 */
#include "DirectoryFile.h"

#include "Cp1251.h"
#include "Synthetic.h"

#include <array>
#include <charconv>

namespace demo {

namespace {

std::string_view trimSpaces(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    // A CR is taken from the back only, so that CR LF files read the same as LF ones.
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

bool parseDouble(std::string_view s, double& value)
{
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // The number has to fill the whole field: "12km" stops early and fails, and an empty field
    // fails through ec.
    return ec == std::errc() && end == s.data() + s.size();
}

} // namespace

std::optional<Directory> parseDirectory(std::string_view utf8, std::string& error)
{
    // Dropped before the conversion, so that a byte order mark cannot become part of the first
    // line.
    if (utf8.starts_with("\xEF\xBB\xBF"))
        utf8.remove_prefix(3);
    bool encoded = true;
    const std::string text = toCp1251(utf8, &encoded);
    if (!encoded) {
        error = "the data has characters that Windows-1251 cannot hold";
        return std::nullopt;
    }

    Directory dir;
    std::size_t lineNo = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        // The last line may lack its LF. pos then becomes size + 1, which ends the loop.
        if (end == std::string::npos)
            end = text.size();
        std::string_view line = std::string_view(text).substr(pos, end - pos);
        pos = end + 1;
        // Counted before blank lines and comments are skipped, so the number in an error matches
        // the file.
        ++lineNo;
        if (trimSpaces(line).empty() || trimSpaces(line).front() == '#')
            continue;

        const auto fail = [&](const char* what) {
            error = "line " + std::to_string(lineNo) + ": " + what;
            return std::nullopt;
        };
        // Counted on the untrimmed line, since trimSpaces would remove the very tabs that give the
        // level.
        int level = 0;
        while (level < static_cast<int>(line.size()) && line[static_cast<std::size_t>(level)] == '\t')
            ++level;
        line.remove_prefix(static_cast<std::size_t>(level));
        if (!line.empty() && line.front() == ' ')
            return fail("indent with tabs only: none for a region, one for a settlement, two for a street");
        line = trimSpaces(line);

        if (level == 0) {
            dir.addRegion(line);
        } else if (level == 1) {
            if (!dir.hasRegion())
                return fail("a settlement before any region");
            std::string_view name = line;
            // Without '@' the line is the name alone, so the default place depends only on the
            // name. An '@' part replaces both defaults below.
            const std::uint64_t h = stableHash(line);
            GeoPoint centre = defaultCentre(h);
            double radius = defaultRadius(h);
            if (const auto at = line.find('@'); at != std::string_view::npos) {
                name = trimSpaces(line.substr(0, at));
                std::string_view rest = trimSpaces(line.substr(at + 1));
                std::array<double, 3> values{};
                // For "55.79 49.12 12" the rounds read 55.79, 49.12 and 12, the last with no space
                // left, which empties rest. With two numbers the third round parses an empty field
                // and fails; a fourth number stays in rest and is refused after the loop.
                for (double& v : values) {
                    const auto space = rest.find(' ');
                    if (!parseDouble(rest.substr(0, space), v))
                        return fail(
                            "after '@' come latitude, longitude and radius in km, such as \"@ 55.79 49.12 12\"");
                    rest = space == std::string_view::npos ? std::string_view() : trimSpaces(rest.substr(space));
                }
                if (!rest.empty() || values[2] <= 0)
                    return fail("after '@' come latitude, longitude and radius in km, such as \"@ 55.79 49.12 12\"");
                centre = {values[0], values[1]};
                radius = values[2];
            }
            if (name.empty())
                return fail("a settlement without a name");
            dir.addSettlement(name, centre, radius);
        } else if (level == 2) {
            if (!dir.hasSettlement())
                return fail("a street before any settlement");
            // Without a colon the whole line is the name and the street gets no houses.
            const auto colon = line.find(':');
            const std::string_view name = trimSpaces(line.substr(0, colon));
            if (name.empty())
                return fail("a street without a name");
            dir.addStreet(name);
            if (colon == std::string_view::npos)
                continue;
            std::string_view rest = line.substr(colon + 1);
            while (!rest.empty()) {
                const auto comma = rest.find(',');
                const std::string_view house = trimSpaces(rest.substr(0, comma));
                if (house.empty())
                    return fail("an empty house number");
                dir.addHouse(house);
                // An empty item before a comma fails, as in "1,,2", while a comma at the very end
                // leaves rest empty and simply ends the loop.
                rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
            }
        } else {
            return fail("at most two tabs: a street is the deepest level");
        }
    }
    // Reached by a text of nothing but blank lines and comments, where no line was wrong.
    if (!dir.hasRegion()) {
        error = "no regions";
        return std::nullopt;
    }
    return dir;
}

} // namespace demo
