#pragma once
// The words the tool's parts share in what they write: a text from the server in
// UTF-8, and an answer's keyword by its name.
#include "protocol/Answers.h"

#include <string>
#include <string_view>

namespace query {

std::string utf8(std::string_view cp1251Text);
// "?" for an answer that names no keyword.
const char* keywordName(protocol::Keyword k);

} // namespace query
