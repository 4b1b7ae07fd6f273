#include "StringList.h"

#include "Exception.h"

#include <cstring>

namespace protocol {

EListError::EListError(long long index)
    : Exception("List index out of bounds / \xC8\xED\xE4\xE5\xEA\xF1 \xF1\xEF\xE8\xF1\xEA\xE0 "
                "\xE2\xFB\xF8\xE5\xEB \xE7\xE0 \xE3\xF0\xE0\xED\xE8\xF6\xFB (" // "Индекс списка вышел за границы ("
                + std::to_string(index) + ")")
{
}

std::string_view cutAtNul(std::string_view text)
{
    const void* nul = std::memchr(text.data(), '\0', text.size());
    return nul ? text.substr(0, static_cast<const char*>(nul) - text.data()) : text;
}

std::size_t lineCount(std::string_view text)
{
    std::size_t n = 0;
    forEachLine(text, [&](std::string_view) { ++n; });
    return n;
}

void TStringList::SetText(std::string_view text)
{
    lines_.clear();
    forEachLine(text, [&](std::string_view line) { lines_.emplace_back(line); });
}

std::string TStringList::Text() const
{
    std::size_t size = 0;
    for (const auto& line : lines_)
        size += line.size() + 2;
    std::string out;
    out.reserve(size);
    for (const auto& line : lines_) {
        out += line;
        out += "\r\n";
    }
    return out;
}

void TStringList::check(int index) const
{
    if (index < 0 || index >= Count())
        throw EListError(index);
}

const std::string& TStringList::Get(int index) const
{
    check(index);
    return lines_[static_cast<std::size_t>(index)];
}

void TStringList::Delete(int index)
{
    check(index);
    lines_.erase(lines_.begin() + index);
}

} // namespace protocol
