#pragma once
// The deterministic numbers of the demo directory: one hash and what is drawn from it,
// so that a generated directory, a settlement the data file places nowhere and a
// house's place are the same on every run. Inside the server only.
#include "Directory.h"

#include <cstdint>
#include <string_view>

namespace demo {

// 64-bit FNV-1a, mixed: the deterministic source of every synthetic number.
std::uint64_t stableHash(std::string_view bytes, std::uint64_t seed = 0);

// A bijective mix of 64 bits (splitmix64's finaliser).
std::uint64_t mix(std::uint64_t x);

// A number in [0, 1) from a hash.
double unit(std::uint64_t h);

// A settlement's place when nothing gives one: somewhere in the inhabited belt of the
// country, and a radius of 3 to 25 km, by the hash of its names.
GeoPoint defaultCentre(std::uint64_t h);
double defaultRadius(std::uint64_t h);

} // namespace demo
