/*
 * Builds and searches an address tree kept as one text plus flat arrays. Adding a region,
 * settlement or street appends its line to the text and an entry whose range of children starts
 * empty at the end of the next array. Each child added then moves its parent's end forward, so the
 * ranges are right only when the tree is added depth first. The lookups walk these half-open
 * ranges by name. Houses come from the stored array or, once generateHouses has been called, from
 * generatedHouse.
 */
#include "Directory.h"

#include "GeneratedDirectory.h"

namespace demo {

Directory::Name Directory::appendLine(int indent, std::string_view name)
{
    tree_.append(static_cast<std::size_t>(indent), '\t');
    // Taken after the tabs and before the name, so it covers neither indentation nor CR LF: with
    // 10 bytes in the text and indent 1, begin is 11. An offset stays right when the text grows
    // and moves, where a pointer would not.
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
    // Needs a region already added: with none the index would wrap around and back() below would
    // be undefined. addStreet and addHouse depend on their parents in the same way.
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
            // The search stops at the first settlement of this name, so a street found only under
            // a later namesake is still a miss.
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
    // On a miss result.street keeps its 0, which is also a real index, so callers have to look at
    // miss first.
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
        // Each candidate name is made and compared in turn, as no generated house is stored. On a
        // match result already holds the street and Miss::None.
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
        // The range is half-open, so a street without houses gives an empty list.
        result.assign(houses_.begin() + s.firstHouse, houses_.begin() + s.endHouse);
    }
    return result;
}

} // namespace demo
