// The directory: its file format, the generator's size and names, route lengths.
#include "Cp1251.h"
#include "Directory.h"
#include "DirectoryFile.h"
#include "GeneratedDirectory.h"
#include "RouteGeometry.h"
#include "protocol/Windows1251Literal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

namespace {

using namespace protocol::literals;

using demo::Directory;

// Counts CR LF pairs, stepping two bytes past each; a last line without its break would not be
// counted.
std::size_t countLines(const std::string& text)
{
    std::size_t n = 0;
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2))
        ++n;
    return n;
}

TEST(DirectoryFile, ParsesTreeHousesAndPlaces)
{
    // The text mixes LF and CR LF and has a comment, an empty line, a position after '@' and
    // blanks around house numbers. None of these shows in the tree or in the house list: "2а " is
    // found as "2а".
    const std::string file = "# comment\n"
                             "\n"
                             "Область\r\n"
                             "\tГород @ 55.0 37.0 5\n"
                             "\t\tулица Мира: 1, 2а , 15/2,124\n"
                             "\t\tпереулок Тихий\n"
                             "\tСело\n"
                             "Край\n";
    std::string error;
    const auto dir = demo::parseDirectory(file, error);
    ASSERT_TRUE(dir) << error;
    EXPECT_EQ(dir->treeText(), demo::toCp1251("Область\r\n\tГород\r\n\t\tулица Мира\r\n\t\tпереулок Тихий\r\n"
                                              "\tСело\r\nКрай\r\n"));
    // Two regions, two settlements and two streets; houses are no lines of the tree.
    EXPECT_EQ(dir->treeLineCount(), 6u);
    const auto found =
        dir->findStreet(demo::toCp1251("Область"), demo::toCp1251("Город"), demo::toCp1251("улица Мира"));
    ASSERT_EQ(found.miss, Directory::Miss::None);
    const std::vector<std::string> houses{"1", demo::toCp1251("2а"), "15/2", "124"};
    EXPECT_EQ(dir->houses(found.street), houses);
    // A street written without a colon is still found; it just has no houses, which is not a miss.
    const auto empty =
        dir->findStreet(demo::toCp1251("Область"), demo::toCp1251("Город"), demo::toCp1251("переулок Тихий"));
    ASSERT_EQ(empty.miss, Directory::Miss::None);
    EXPECT_TRUE(dir->houses(empty.street).empty());
}

TEST(DirectoryFile, LookupNamesTheLevelThatMisses)
{
    std::string error;
    const auto dir = demo::parseDirectory("A\n\tB\n\t\tC: 1, 2\nA2\n", error);
    ASSERT_TRUE(dir) << error;
    struct Row {
        const char *region, *settlement, *street, *house;
        Directory::Miss miss;
    };
    // The miss is the first level that fails, and names are compared exactly: "a" is not "A", and
    // "B " with its blank is not "B". Region A2 exists but has no settlements, so the B of region
    // A does not serve for it.
    for (const Row& r :
         {Row{"A", "B", "C", "2", Directory::Miss::None}, Row{"a", "B", "C", "1", Directory::Miss::Region},
          Row{"A", "B ", "C", "1", Directory::Miss::Settlement}, Row{"A2", "B", "C", "1", Directory::Miss::Settlement},
          Row{"A", "B", "D", "1", Directory::Miss::Street}, Row{"A", "B", "C", "3", Directory::Miss::House}})
        EXPECT_EQ(dir->findHouse(r.region, r.settlement, r.street, r.house).miss, r.miss)
            << r.region << "/" << r.settlement << "/" << r.street << "/" << r.house;
}

TEST(DirectoryFile, RejectsMalformedTextWithItsLine)
{
    struct Row {
        const char* text;
        const char* error;
    };
    for (const Row& r : {
             // Lines are counted from 1. The last two rows are about the text as a whole, so their
             // messages name no line.
             Row{"\tB\n", "line 1: a settlement before any region"},
             Row{"A\n\t\tC\n", "line 2: a street before any settlement"},
             Row{"A\n\tB\n\t\t\tD\n", "line 3: at most two tabs: a street is the deepest level"},
             Row{"A\n  B\n",
                 "line 2: indent with tabs only: none for a region, one for a settlement, two for a street"},
             Row{"A\n\tB @ 55 37\n",
                 "line 2: after '@' come latitude, longitude and radius in km, such as \"@ 55.79 49.12 12\""},
             Row{"A\n\tB\n\t\tC: 1,,2\n", "line 3: an empty house number"},
             Row{"# only a comment\n", "no regions"},
             Row{"\xE4\xB8\xAD\n", "the data has characters that Windows-1251 cannot hold"},
         }) {
        std::string error;
        EXPECT_FALSE(demo::parseDirectory(r.text, error)) << r.text;
        // The whole message is compared, so a change of its wording in the parser needs the same
        // change here.
        EXPECT_EQ(error, r.error) << r.text;
    }
}

TEST(DirectoryFile, ShippedSampleParses)
{
    // The sample is built into the server; a broken edit must fail here, not at start-up.
    FILE* f = std::fopen(SAMPLE_DATA_FILE, "rb");
    // A file that cannot be opened must stop the test here, before fread is given a null stream.
    ASSERT_TRUE(f);
    std::string text;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
        text.append(buf, n);
    std::fclose(f);
    std::string error;
    const auto dir = demo::parseDirectory(text, error);
    ASSERT_TRUE(dir) << error;
    // A lower bound, not the exact count, so that lines can be added to the sample without
    // touching the test.
    EXPECT_GE(dir->treeLineCount(), 40u);
}

TEST(Generator, SizeParsing)
{
    const auto size = demo::parseGenerateSize("85,1800,10,20");
    ASSERT_TRUE(size);
    EXPECT_EQ(size->regions, 85u);
    EXPECT_EQ(size->settlements, 1800u);
    EXPECT_EQ(size->streets, 10u);
    EXPECT_EQ(size->houses, 20u);
    // Too few or too many fields, a zero, a letter, a blank, a minus sign, and sizes too large:
    // 1,000,001 houses is one more than the largest count accepted below, and the last entry asks
    // for 50,000 × 1000 × 1000 = 5·10^10 streets.
    for (const char* bad : {"", "1,2,3", "1,2,3,4,5", "0,1,1,1", "1,1,1,0", "1,x,1,1", "1, 2,3,4", "-1,2,3,4",
                            "1,2,3,1000001", "50000,1000,1000,1"})
        EXPECT_FALSE(demo::parseGenerateSize(bad)) << bad;
    EXPECT_TRUE(demo::parseGenerateSize("1,1,1,1000000"));
}

TEST(Generator, LineCountAndLevels)
{
    const Directory dir = demo::generateDirectory({2, 3, 4, 5});
    const std::string& tree = dir.treeText();
    // 2 regions, 6 settlements and 24 streets make 32 lines; the 5 houses of each street add none.
    EXPECT_EQ(countLines(tree), 2u + 2 * 3 + 2 * 3 * 4);
    EXPECT_EQ(dir.treeLineCount(), 32u);
    // Depth first: a region, then each settlement followed by its four streets.
    std::string levels;
    // Each step goes to just after the next CR LF, and the tabs counted there are the level. The
    // walk relies on the tree ending in CR LF: the last step then lands on size() and the loop
    // stops.
    for (std::size_t at = 0; at < tree.size(); at = tree.find("\r\n", at) + 2)
        levels += char('0' + (tree.find_first_not_of('\t', at) - at));
    // One region is 0 followed by three times 12222, 16 digits; two regions give the 32.
    EXPECT_EQ(levels, "01222212222122220122221222212222");
}

TEST(Generator, SiblingNamesAndHousesAreDistinctCyrillic)
{
    const demo::GenerateSize size{20, 300, 40, 30};
    const Directory dir = demo::generateDirectory(size);
    const std::string& tree = dir.treeText();
    // One set of names for each level, holding what has been seen so far under the current parent.
    std::vector<std::set<std::string>> siblings(3);
    std::size_t lines = 0;
    for (std::size_t at = 0; at < tree.size(); ++lines) {
        const std::size_t end = tree.find("\r\n", at);
        const std::size_t level = tree.find_first_not_of('\t', at) - at;
        const std::string name = tree.substr(at + level, end - at - level);
        ASSERT_LT(level, 3u);
        // A new region or settlement starts fresh sets below it, so a street name may come back in
        // another settlement but not twice in the same one.
        for (std::size_t deeper = level + 1; deeper < 3; ++deeper)
            siblings[deeper].clear();
        EXPECT_TRUE(siblings[level].insert(name).second) << "repeated: " << demo::fromCp1251(name);
        // In Windows-1251 the bytes from 0xC0 up are the letters А to я. One of them is enough, so
        // a name may also hold digits, blanks or punctuation.
        const bool cyrillic =
            std::any_of(name.begin(), name.end(), [](char ch) { return static_cast<unsigned char>(ch) >= 0xC0; });
        EXPECT_TRUE(cyrillic) << demo::fromCp1251(name);
        at = end + 2;
    }
    EXPECT_EQ(lines, dir.treeLineCount());
    // Streets are numbered from 0 through the whole directory: 20 × 300 × 40 = 240,000 of them, so
    // 239,999 is the last.
    for (std::uint32_t street : {0u, 7u, 239'999u}) {
        const auto houses = dir.houses(street);
        EXPECT_EQ(houses.size(), size.houses);
        EXPECT_EQ(std::set<std::string>(houses.begin(), houses.end()).size(), houses.size());
    }
}

TEST(Generator, SameBytesEveryTime)
{
    // Houses and places are compared apart from the tree, since its text holds neither. Street 100
    // is well inside the 3 × 50 × 12 = 1800 streets.
    const Directory a = demo::generateDirectory({3, 50, 12, 7});
    const Directory b = demo::generateDirectory({3, 50, 12, 7});
    EXPECT_EQ(a.treeText(), b.treeText());
    EXPECT_EQ(a.houses(100), b.houses(100));
    EXPECT_EQ(a.locate(100, "3"), b.locate(100, "3"));
}

TEST(Route, LengthIsGreatCircleTimesRoadFactor)
{
    // The lengths come back in Windows-1251, so the unit expected has to be in those bytes too.
    const std::string km(" км"_cp1251);
    EXPECT_EQ(demo::routeLength({55.0, 37.0}, {55.0, 37.0}), "0.0" + km);
    // One degree of a meridian is 111.19 km; by road 1.3 times that.
    EXPECT_EQ(demo::routeLength({55.0, 37.0}, {56.0, 37.0}), "144.6" + km);
    // The same two points the other way round: the direction must not change the length.
    EXPECT_EQ(demo::routeLength({56.0, 37.0}, {55.0, 37.0}), "144.6" + km);
    // Opposite points of the equator are half a great circle apart, about 20,015.1 km, and 1.3
    // times that is 26,019.6. This is the longest route there can be, where rounding in the
    // formula matters most.
    EXPECT_EQ(demo::routeLength({0.0, 0.0}, {0.0, 180.0}), "26019.6" + km);
}

TEST(Route, HousesStandInsideTheirSettlement)
{
    std::string error;
    const auto dir = demo::parseDirectory("A\n\tB @ 55.0 37.0 5\n\t\tC: 1, 2, 3, 4, 5, 6, 7, 8\n\t\tD: 1\n", error);
    ASSERT_TRUE(dir) << error;
    // Street 0 is C and street 1 is D, in the order of the text.
    for (std::uint32_t street : {0u, 1u})
        for (const auto& house : dir->houses(street)) {
            const demo::GeoPoint p = dir->locate(street, house);
            // 5 km around the centre: within 0.05 degrees of latitude and 0.08 of longitude.
            EXPECT_NEAR(p.lat, 55.0, 0.05) << house;
            // At latitude 55 a degree of longitude is about 111.19 × cos 55° = 63.8 km, so 5 km
            // are 0.078 of a degree, against 0.045 of latitude.
            EXPECT_NEAR(p.lon, 37.0, 0.08) << house;
        }
    // Houses of one street must not all fall on the settlement's centre.
    EXPECT_NE(dir->locate(0, "1"), dir->locate(0, "2"));
}

} // namespace
