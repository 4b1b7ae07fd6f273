#pragma once
// Dispatch of a complete answer by its keyword, and the logic of the answer handlers
// that show a list or a caption.
#include <string>
#include <string_view>
#include <vector>

namespace protocol {

enum class Keyword { None, RCT, RCTH, ROUTE, IMGFRGPS };

// Line 1 of the answer, upper-cased (not trimmed), against the known keywords.
// Throws EListError(1) when the answer has fewer than 2 lines.
Keyword keywordOf(std::string_view answer);

// The houses of an "RCTH" answer: every line after the identifier, the keyword and
// three skipped lines, up to the closing identifier. Throws EListError(0) for fewer
// than 5 lines and EListError(-1) for exactly 5.
std::vector<std::string> parseRCTH(std::string_view answer);

// The route length caption of a "ROUTE" answer: "Длина маршрута " and line 10 for
// exactly 12 lines, otherwise "Ошибка".
std::string parseROUTE(std::string_view answer);

} // namespace protocol
