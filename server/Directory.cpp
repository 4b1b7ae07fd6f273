#include "Directory.h"

#include "Cp1251.h"

#include <array>
#include <charconv>
#include <cmath>
#include <numbers>

namespace demo {

namespace {

constexpr double kmPerDegree = 111.32;
constexpr double earthRadiusKm = 6371.0;
constexpr double roadFactor = 1.3; // roads are longer than the straight line
constexpr std::size_t maxTreeLines = 50'000'000;
constexpr std::uint32_t maxHouses = 1'000'000;

std::uint64_t mix(std::uint64_t x)
{
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// A number in [0, 1) from a hash.
double unit(std::uint64_t h)
{
    return static_cast<double>(h >> 11) * 0x1.0p-53;
}

GeoPoint offset(GeoPoint from, double eastKm, double northKm)
{
    const double lat = from.lat + northKm / kmPerDegree;
    const double lon = from.lon + eastKm / (kmPerDegree * std::cos(from.lat * std::numbers::pi / 180));
    return {lat, lon};
}

std::string_view trimSpaces(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

bool parseDouble(std::string_view s, double& value)
{
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    return ec == std::errc() && end == s.data() + s.size();
}

bool parseUnsigned(std::string_view s, std::uint32_t& value)
{
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    return ec == std::errc() && end == s.data() + s.size() && !s.empty();
}

// A settlement's place when the data file gives none: somewhere in the inhabited
// belt of the country, by the names' hash.
GeoPoint defaultCentre(std::uint64_t h)
{
    return {44.0 + 24.0 * unit(mix(h)), 30.0 + 105.0 * unit(mix(h + 1))};
}
double defaultRadius(std::uint64_t h)
{
    return 3.0 + 22.0 * unit(mix(h + 2));
}

} // namespace

std::uint64_t stableHash(std::string_view bytes, std::uint64_t seed)
{
    std::uint64_t h = 0xCBF29CE484222325ull ^ mix(seed);
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 0x100000001B3ull;
    }
    return mix(h);
}

Directory::Name Directory::appendLine(int indent, std::string_view name)
{
    tree_.append(static_cast<std::size_t>(indent), '\t');
    const Name result{static_cast<std::uint32_t>(tree_.size()), static_cast<std::uint32_t>(name.size())};
    tree_.append(name);
    tree_.append("\r\n");
    return result;
}

void Directory::addRegion(std::string_view name)
{
    const auto first = static_cast<std::uint32_t>(settlements_.size());
    regions_.push_back({appendLine(0, name), first, first});
}

void Directory::addSettlement(std::string_view name, GeoPoint centre, double radiusKm)
{
    const auto first = static_cast<std::uint32_t>(streets_.size());
    const auto region = static_cast<std::uint32_t>(regions_.size() - 1);
    settlements_.push_back({appendLine(1, name), centre, radiusKm, region, first, first});
    regions_.back().endSettlement = static_cast<std::uint32_t>(settlements_.size());
}

void Directory::addStreet(std::string_view name)
{
    const auto first = static_cast<std::uint32_t>(houses_.size());
    const auto settlement = static_cast<std::uint32_t>(settlements_.size() - 1);
    streets_.push_back({appendLine(2, name), settlement, first, first});
    settlements_.back().endStreet = static_cast<std::uint32_t>(streets_.size());
}

void Directory::addHouse(std::string_view name)
{
    houses_.emplace_back(name);
    streets_.back().endHouse = static_cast<std::uint32_t>(houses_.size());
}

std::optional<std::uint32_t> Directory::streetOf(std::string_view region, std::string_view settlement,
                                                 std::string_view street, Miss& miss) const
{
    // Sibling lists are short enough (a few thousand at most) for a scan to cost
    // microseconds, and a scan needs no index memory for millions of names.
    for (const Region& r : regions_) {
        if (text(r.name) != region)
            continue;
        for (auto s = r.firstSettlement; s != r.endSettlement; ++s) {
            if (text(settlements_[s].name) != settlement)
                continue;
            for (auto t = settlements_[s].firstStreet; t != settlements_[s].endStreet; ++t) {
                if (text(streets_[t].name) == street) {
                    miss = Miss::None;
                    return t;
                }
            }
            miss = Miss::Street;
            return std::nullopt;
        }
        miss = Miss::Settlement;
        return std::nullopt;
    }
    miss = Miss::Region;
    return std::nullopt;
}

Directory::Lookup Directory::findStreet(std::string_view region, std::string_view settlement,
                                        std::string_view street) const
{
    Lookup result;
    if (auto t = streetOf(region, settlement, street, result.miss))
        result.street = *t;
    return result;
}

Directory::Lookup Directory::findHouse(std::string_view region, std::string_view settlement, std::string_view street,
                                       std::string_view house) const
{
    Lookup result = findStreet(region, settlement, street);
    if (result.miss != Miss::None)
        return result;
    const Street& s = streets_[result.street];
    if (generatedHouses_) {
        for (std::uint32_t i = 0; i < *generatedHouses_; ++i)
            if (generatedHouse(result.street, i) == house)
                return result;
    } else {
        for (auto h = s.firstHouse; h != s.endHouse; ++h)
            if (houses_[h] == house)
                return result;
    }
    result.miss = Miss::House;
    return result;
}

std::vector<std::string> Directory::houses(std::uint32_t street) const
{
    std::vector<std::string> result;
    if (generatedHouses_) {
        result.reserve(*generatedHouses_);
        for (std::uint32_t i = 0; i < *generatedHouses_; ++i)
            result.push_back(generatedHouse(street, i));
    } else {
        const Street& s = streets_[street];
        result.assign(houses_.begin() + s.firstHouse, houses_.begin() + s.endHouse);
    }
    return result;
}

GeoPoint Directory::locate(std::uint32_t street, std::string_view house) const
{
    const Street& s = streets_[street];
    const Settlement& place = settlements_[s.settlement];
    // A street is a straight stretch through a point of the settlement's disc; its
    // houses stand along it, so neighbours on one street are close. Both parts
    // together stay inside the settlement's radius.
    const std::uint64_t hs = stableHash(text(s.name), s.settlement);
    const double r = place.radiusKm * 0.85 * std::sqrt(unit(hs));
    const double a = 2 * std::numbers::pi * unit(mix(hs + 1));
    const GeoPoint anchor = offset(place.centre, r * std::cos(a), r * std::sin(a));
    const double direction = std::numbers::pi * unit(mix(hs + 2));
    const double length = std::min(3.0, place.radiusKm * 0.3);
    const double along = length * (unit(stableHash(house, hs)) - 0.5);
    return offset(anchor, along * std::cos(direction), along * std::sin(direction));
}

std::string routeLength(GeoPoint from, GeoPoint to)
{
    const double rad = std::numbers::pi / 180;
    const double dLat = (to.lat - from.lat) * rad;
    const double dLon = (to.lon - from.lon) * rad;
    const double h = std::sin(dLat / 2) * std::sin(dLat / 2) +
                     std::cos(from.lat * rad) * std::cos(to.lat * rad) * std::sin(dLon / 2) * std::sin(dLon / 2);
    const double km = 2 * earthRadiusKm * std::asin(std::min(1.0, std::sqrt(h))) * roadFactor;
    // to_chars, not printf: the C locale of a Russian desktop would write a comma.
    std::array<char, 32> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), km, std::chars_format::fixed, 1).ptr;
    return std::string(digits.data(), end) + " \xEA\xEC"; // "км"
}

std::string generatedHouse(std::uint32_t street, std::uint32_t index)
{
    std::string name = std::to_string(index + 1);
    const std::uint64_t h = mix((std::uint64_t(street) << 32) | index);
    switch (h % 12) {
    case 0: name += '\xE0'; break;                                 // "а"
    case 1: name += '\xE1'; break;                                 // "б"
    case 2: name += '/' + std::to_string(2 + (h >> 8) % 3); break; // a building of a block
    default: break;
    }
    return name;
}

std::optional<Directory> parseDirectory(std::string_view utf8, std::string& error)
{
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
        if (end == std::string::npos)
            end = text.size();
        std::string_view line = std::string_view(text).substr(pos, end - pos);
        pos = end + 1;
        ++lineNo;
        if (trimSpaces(line).empty() || trimSpaces(line).front() == '#')
            continue;

        const auto fail = [&](const char* what) {
            error = "line " + std::to_string(lineNo) + ": " + what;
            return std::nullopt;
        };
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
            const std::uint64_t h = stableHash(line);
            GeoPoint centre = defaultCentre(h);
            double radius = defaultRadius(h);
            if (const auto at = line.find('@'); at != std::string_view::npos) {
                name = trimSpaces(line.substr(0, at));
                std::string_view rest = trimSpaces(line.substr(at + 1));
                std::array<double, 3> values{};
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
                rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
            }
        } else {
            return fail("at most two tabs: a street is the deepest level");
        }
    }
    if (!dir.hasRegion()) {
        error = "no regions";
        return std::nullopt;
    }
    return dir;
}

std::optional<GenerateSize> parseGenerateSize(std::string_view text)
{
    std::array<std::uint32_t, 4> v{};
    for (std::size_t i = 0; i < v.size(); ++i) {
        const auto comma = text.find(',');
        if ((comma == std::string_view::npos) != (i + 1 == v.size()))
            return std::nullopt;
        if (!parseUnsigned(text.substr(0, comma), v[i]) || v[i] == 0)
            return std::nullopt;
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    }
    const double lines = double(v[0]) * (1 + double(v[1]) * (1 + double(v[2])));
    if (lines > double(maxTreeLines) || v[3] > maxHouses)
        return std::nullopt;
    return GenerateSize{v[0], v[1], v[2], v[3]};
}

namespace {

// Names are built from syllables of one length each, so that distinct syllable
// sequences can never spell the same name.
struct Syllables {
    std::vector<std::string> first, next, settlementEnds, streets;
    std::string regionEnd, street, nth;
};

Syllables makeSyllables()
{
    const auto list = [](std::initializer_list<std::string_view> words) {
        std::vector<std::string> out;
        for (auto w : words)
            out.push_back(toCp1251(w));
        return out;
    };
    Syllables s;
    s.first = list({"Бел", "Вер", "Гор", "Дуб", "Зар", "Кам", "Лип", "Мал", "Нов", "Оль", "Пес", "Рад", "Сос", "Тих",
                    "Ясн", "Чер"});
    s.next = list({"бор", "вин", "гор", "дол", "зер", "кам", "лес", "мир", "нов", "пол", "рад", "сов", "тур", "хол",
                   "чин", "ярь"});
    s.settlementEnds = list({"ово", "ино", "ск", "ка", "евка", "ое", "ь", "ец"});
    s.streets =
        list({"Садовая",    "Лесная",      "Школьная",     "Центральная", "Молодёжная", "Полевая",    "Новая",
              "Советская",  "Набережная",  "Заречная",     "Луговая",     "Мира",       "Ленина",     "Гагарина",
              "Пушкина",    "Лермонтова",  "Чехова",       "Гоголя",      "Кирова",     "Солнечная",  "Зелёная",
              "Речная",     "Береговая",   "Весенняя",     "Озёрная",     "Парковая",   "Строителей", "Рабочая",
              "Вокзальная", "Октябрьская", "Первомайская", "Сиреневая"});
    s.regionEnd = toCp1251("ская область");
    s.street = toCp1251("улица ");
    s.nth = toCp1251("-я ");
    return s;
}

// Digits needed to give `count` names distinct 16-syllable stems.
int stemLength(std::uint32_t count)
{
    int k = 1;
    for (std::uint64_t n = 16; n < count; n *= 16)
        ++k;
    return k;
}

// A stem for name `index` of a sibling list: a bijection of [0, 16^k), so distinct
// indexes give distinct stems, shuffled by the parent so sibling lists differ.
void appendStem(std::string& out, const Syllables& s, std::uint32_t index, int k, std::uint64_t salt)
{
    const std::uint64_t mask = (std::uint64_t(1) << (4 * k)) - 1;
    std::uint64_t p = (index * 0x9E3779B97F4A7C15ull + salt) & mask;
    out += s.first[p & 15];
    for (int i = 1; i < k; ++i) {
        p >>= 4;
        out += s.next[p & 15];
    }
}

} // namespace

Directory generateDirectory(GenerateSize size)
{
    const Syllables s = makeSyllables();
    const int regionStem = std::max(2, stemLength(size.regions));
    const int settlementStem = std::max(3, stemLength(size.settlements));
    const auto streetTypes = static_cast<std::uint32_t>(s.streets.size());

    Directory dir;
    std::string name;
    std::uint32_t settlementNo = 0;
    for (std::uint32_t r = 0; r < size.regions; ++r) {
        name.clear();
        appendStem(name, s, r, regionStem, 0);
        name += s.regionEnd;
        dir.addRegion(name);
        for (std::uint32_t c = 0; c < size.settlements; ++c, ++settlementNo) {
            const std::uint64_t h = mix(0x5E771E ^ settlementNo);
            name.clear();
            appendStem(name, s, c, settlementStem, mix(r));
            name += s.settlementEnds[h % s.settlementEnds.size()];
            dir.addSettlement(name, defaultCentre(h), defaultRadius(h));
            for (std::uint32_t t = 0; t < size.streets; ++t) {
                name.clear();
                // An odd step through the street names visits each once per round.
                if (t >= streetTypes)
                    name += std::to_string(t / streetTypes + 1) + s.nth;
                name += s.street;
                name += s.streets[(std::size_t{t} * 7 + h) % streetTypes];
                dir.addStreet(name);
            }
        }
    }
    dir.generateHouses(size.houses);
    return dir;
}

} // namespace demo
