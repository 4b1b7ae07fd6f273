#include "RouteGeometry.h"

#include "Synthetic.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <numbers>

namespace demo {

namespace {

constexpr double kmPerDegree = 111.32;
constexpr double earthRadiusKm = 6371.0;
constexpr double roadFactor = 1.3; // roads are longer than the straight line

GeoPoint offset(GeoPoint from, double eastKm, double northKm)
{
    const double lat = from.lat + northKm / kmPerDegree;
    const double lon = from.lon + eastKm / (kmPerDegree * std::cos(from.lat * std::numbers::pi / 180));
    return {lat, lon};
}

} // namespace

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

} // namespace demo
