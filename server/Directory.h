#pragma once
// The address directory the server answers from: regions, their settlements, their
// streets, and the houses of each street. All names are Windows-1251 bytes.
//
// Sized for national directories: the tree is kept as its ready "RCT" lines plus flat
// arrays that point into them, and a generated directory makes a street's houses
// when they are asked for instead of storing them. Read from a data file by
// DirectoryFile.h, made up by GeneratedDirectory.h.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace demo {

struct GeoPoint {
    double lat = 0; // degrees
    double lon = 0;
    bool operator==(const GeoPoint&) const = default;
};

class Directory {
public:
    // The tree as the lines of an "RCT" answer: a region without indentation, a
    // settlement after one tab, a street after two, each line ending in CR LF.
    const std::string& treeText() const { return tree_; }
    std::size_t treeLineCount() const { return regions_.size() + settlements_.size() + streets_.size(); }

    enum class Miss { None, Region, Settlement, Street, House };
    struct Lookup {
        Miss miss = Miss::None;
        std::uint32_t street = 0; // valid when miss is None or House
    };
    // The street with these exact names; the first sibling wins when names repeat.
    Lookup findStreet(std::string_view region, std::string_view settlement, std::string_view street) const;
    // As findStreet, and then the house on that street.
    Lookup findHouse(std::string_view region, std::string_view settlement, std::string_view street,
                     std::string_view house) const;

    std::vector<std::string> houses(std::uint32_t street) const;

    // Where a house of the street stands: a point of its settlement's area, the same
    // for the same names on every run (RouteGeometry.cpp).
    GeoPoint locate(std::uint32_t street, std::string_view house) const;

    // Building, depth first: each settlement belongs to the last region added, each
    // street to the last settlement, each house to the last street.
    void addRegion(std::string_view name);
    void addSettlement(std::string_view name, GeoPoint centre, double radiusKm);
    void addStreet(std::string_view name);
    void addHouse(std::string_view name);
    bool hasRegion() const { return !regions_.empty(); }
    bool hasSettlement() const { return !settlements_.empty(); }
    bool hasStreet() const { return !streets_.empty(); }

    // Makes every street have `count` houses named by generatedHouse.
    void generateHouses(std::uint32_t count) { generatedHouses_ = count; }

private:
    struct Name {
        std::uint32_t begin = 0, size = 0; // in tree_
    };
    struct Region {
        Name name;
        std::uint32_t firstSettlement = 0, endSettlement = 0;
    };
    struct Settlement {
        Name name;
        GeoPoint centre;
        double radiusKm = 0;
        std::uint32_t region = 0;
        std::uint32_t firstStreet = 0, endStreet = 0;
    };
    struct Street {
        Name name;
        std::uint32_t settlement = 0;
        std::uint32_t firstHouse = 0, endHouse = 0; // in houses_
    };

    Name appendLine(int indent, std::string_view name);
    std::string_view text(Name name) const { return std::string_view(tree_).substr(name.begin, name.size); }
    std::optional<std::uint32_t> streetOf(std::string_view region, std::string_view settlement, std::string_view street,
                                          Miss& miss) const;

    std::string tree_;
    std::vector<Region> regions_;
    std::vector<Settlement> settlements_;
    std::vector<Street> streets_;
    std::vector<std::string> houses_;
    std::optional<std::uint32_t> generatedHouses_;
};

} // namespace demo
