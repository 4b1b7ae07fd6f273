/*
 * Turns the server's text into UTF-8 and its keywords into fixed names.
 */
#include "Wording.h"

#include "codepage/Windows1251.h"

namespace query {

std::string utf8(std::string_view cp1251Text)
{
    return cp1251::toUtf8(cp1251Text);
}

const char* keywordName(protocol::Keyword k)
{
    switch (k) {
    case protocol::Keyword::RCT: return "RCT";
    case protocol::Keyword::RCTH: return "RCTH";
    case protocol::Keyword::ROUTE: return "ROUTE";
    case protocol::Keyword::IMGFRGPS: return "IMGFRGPS";
    case protocol::Keyword::None: break;
    }
    // Reached by None and by a value outside the enumeration, so the result is never null.
    return "?";
}

} // namespace query
