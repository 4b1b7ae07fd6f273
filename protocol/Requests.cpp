#include "Requests.h"

#include "StringList.h"
#include "Text.h"

namespace protocol {

std::string listRequest()
{
    return TStringList{"123", "rct"}.Text();
}

std::string housesRequest(std::string_view region, std::string_view settlement, std::string_view street)
{
    // A street's name may be megabytes: a list of these lines would hold two more
    // copies of it, so their text is joined from the names themselves.
    const std::string_view lines[] = {"124", "rcth", region, settlement, street};
    return joinedLines(lines);
}

namespace {

// Makes line the editor's new last line, whether or not its text ends in a break.
void addLine(std::string& text, std::string_view line)
{
    if (text.empty() || text.back() == '\r' || text.back() == '\n') {
        text += line;
        text += "\r\n";
    } else {
        text += "\r\n";
        text += line;
    }
}

std::string_view firstLine(std::string_view text)
{
    text = cutAtNul(text);
    return text.substr(0, text.find_first_of("\r\n"));
}

} // namespace

std::size_t routeLines(std::string_view editorText)
{
    return firstLine(editorText) == texts::routeHelpFirstLine ? 0 : lineCount(editorText);
}

std::optional<std::string> addToRoute(std::string_view editorText, std::string_view house, const Address* address)
{
    if (house.empty())
        return std::nullopt;
    std::string text(editorText);
    const std::size_t lines = routeLines(text);
    if (lines < 2 || lines > 6) {
        text.clear();
        addLine(text, "125");
        addLine(text, "route");
    }
    if (!address)
        return text;
    addLine(text, address->region);
    addLine(text, address->settlement);
    addLine(text, address->street);
    addLine(text, house);
    return text;
}

} // namespace protocol
