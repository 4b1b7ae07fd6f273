#pragma once
// The demo directory's data file: UTF-8 text, a line a region, settlement or street,
// indented by tabs (described at the top of server/data/sample.txt).
#include "Directory.h"

#include <optional>
#include <string>
#include <string_view>

namespace demo {

// Returns an empty optional and sets error (UTF-8, with the line number) when the
// text is not in that format.
std::optional<Directory> parseDirectory(std::string_view utf8, std::string& error);

} // namespace demo
