#pragma once
// A synthetic directory of any size with Cyrillic names, for national-scale answers:
// the same bytes on every run, its houses made when they are asked for.
#include "Directory.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace demo {

struct GenerateSize {
    std::uint32_t regions = 0, settlements = 0, streets = 0, houses = 0; // settlements per region, ...
};
// Parses "R,S,T,H"; each at least 1 and the tree at most 50 million lines.
std::optional<GenerateSize> parseGenerateSize(std::string_view text);

// size.regions regions, each of size.settlements settlements, each of size.streets
// streets, each of size.houses houses.
Directory generateDirectory(GenerateSize size);

// The name of house `index` of a generated street (Windows-1251), such as "7", "12а"
// or "15/2": distinct for distinct indexes of one street.
std::string generatedHouse(std::uint32_t street, std::uint32_t index);

} // namespace demo
