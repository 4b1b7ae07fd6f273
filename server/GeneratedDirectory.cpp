/*
 * Makes up a directory of a requested size from fixed syllable tables and integer mixing, with no
 * random source. parseGenerateSize bounds the counts, and generateDirectory then adds the tree
 * depth first, as Directory requires. Houses are not stored: only their count is handed over, and
 * generatedHouse makes each name from the street's index and its own whenever Directory needs it.
 */
#include "GeneratedDirectory.h"

#include "Cp1251.h"
#include "Synthetic.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <initializer_list>

namespace demo {

namespace {

constexpr std::size_t maxTreeLines = 50'000'000;
constexpr std::uint32_t maxHouses = 1'000'000;

bool parseUnsigned(std::string_view s, std::uint32_t& value)
{
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // A number too large for 32 bits sets ec, and a sign or space is not accepted, so only plain
    // digits pass.
    return ec == std::errc() && end == s.data() + s.size() && !s.empty();
}

} // namespace

std::optional<GenerateSize> parseGenerateSize(std::string_view text)
{
    std::array<std::uint32_t, 4> v{};
    for (std::size_t i = 0; i < v.size(); ++i) {
        const auto comma = text.find(',');
        // The first three fields must be followed by a comma and the fourth must not: "1,2,3"
        // fails at the third field and "1,2,3,4,5" at the fourth.
        if ((comma == std::string_view::npos) != (i + 1 == v.size()))
            return std::nullopt;
        if (!parseUnsigned(text.substr(0, comma), v[i]) || v[i] == 0)
            return std::nullopt;
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    }
    // Regions, settlements and streets each take a line: 2,3,4 gives 2 * (1 + 3 * (1 + 4)) = 32,
    // that is 2 + 6 + 24. Computed in double because the product of three 32-bit counts can
    // overflow 64 bits.
    const double lines = double(v[0]) * (1 + double(v[1]) * (1 + double(v[2])));
    if (lines > double(maxTreeLines) || v[3] > maxHouses)
        return std::nullopt;
    return GenerateSize{v[0], v[1], v[2], v[3]};
}

std::string generatedHouse(std::uint32_t street, std::uint32_t index)
{
    std::string name = std::to_string(index + 1);
    // The street fills the high half and the index the low half, so no two houses share an input
    // to mix.
    const std::uint64_t h = mix((std::uint64_t(street) << 32) | index);
    // The number comes first and no suffix starts with a digit, so names of one street stay
    // distinct. Index 14 gives "15", "15а", "15б" or one of "15/2" to "15/4".
    switch (h % 12) {
    case 0: name += '\xE0'; break;                                 // "а"
    case 1: name += '\xE1'; break;                                 // "б"
    case 2: name += '/' + std::to_string(2 + (h >> 8) % 3); break; // a building of a block
    default: break;
    }
    return name;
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
        // Converted once here, so that building millions of names only joins ready bytes.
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
    // Each further syllable multiplies the choices by 16: a count of 16 needs 1, 17 needs 2 and
    // 257 needs 3. n is 64 bits wide so that it can pass any 32-bit count without wrapping.
    for (std::uint64_t n = 16; n < count; n *= 16)
        ++k;
    return k;
}

// A stem for name `index` of a sibling list: a bijection of [0, 16^k), so distinct
// indexes give distinct stems, shuffled by the parent so sibling lists differ.
void appendStem(std::string& out, const Syllables& s, std::uint32_t index, int k, std::uint64_t salt)
{
    const std::uint64_t mask = (std::uint64_t(1) << (4 * k)) - 1;
    // The multiplier is odd, hence invertible modulo a power of two, and adding the salt only
    // shifts the result, so no two indexes below 16^k collide. Index 1 with k = 2 and salt 0 gives
    // 0x15: digit 5 picks "Кам", then digit 1 picks "вин".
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
    // The minimum keeps even a single region's stem at two syllables, and a settlement's at three.
    const int regionStem = std::max(2, stemLength(size.regions));
    const int settlementStem = std::max(3, stemLength(size.settlements));
    const auto streetTypes = static_cast<std::uint32_t>(s.streets.size());

    Directory dir;
    std::string name;
    // Runs on across regions, so settlements at the same place in different regions get different
    // hashes.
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
                // With 32 names and a step of 7, which share no factor, t from 0 to 31 meets each
                // name once; a table whose length is a multiple of 7 would repeat within a round.
                // At t = 32 the prefix "2-я " begins and keeps the second round apart from the
                // first.
                name += s.streets[(std::size_t{t} * 7 + h) % streetTypes];
                dir.addStreet(name);
            }
        }
    }
    dir.generateHouses(size.houses);
    return dir;
}

} // namespace demo
