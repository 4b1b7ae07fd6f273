/*
 * Turns bytes into repeatable numbers: stableHash ends in mix, and unit scales a hash for the
 * default places and radii.
 */
#include "Synthetic.h"

namespace demo {

std::uint64_t stableHash(std::string_view bytes, std::uint64_t seed)
{
    std::uint64_t h = 0xCBF29CE484222325ull ^ mix(seed);
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 0x100000001B3ull;
    }
    return mix(h);
}

std::uint64_t mix(std::uint64_t x)
{
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

double unit(std::uint64_t h)
{
    // Keeps the top 53 bits, which a double holds exactly, so no rounding up to 1 can occur.
    return static_cast<double>(h >> 11) * 0x1.0p-53;
}

GeoPoint defaultCentre(std::uint64_t h)
{
    return {44.0 + 24.0 * unit(mix(h)), 30.0 + 105.0 * unit(mix(h + 1))};
}
double defaultRadius(std::uint64_t h)
{
    return 3.0 + 22.0 * unit(mix(h + 2));
}

} // namespace demo
