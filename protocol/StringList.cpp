/*
 * Splits text into lines and joins them back. Counting and loading both go through forEachLine, so
 * lineCount() agrees with the size of a list filled from the same text. Get() and Delete() pass
 * their index through check() first.
 */
#include "StringList.h"

#include "Exception.h"
#include "Windows1251Literal.h"

#include <cstring>

namespace protocol {

EListError::EListError(long long index)
    : Exception(std::string("List index out of bounds / Индекс списка вышел за границы ("_cp1251) +
                std::to_string(index) + ")")
{}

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
    // The text must not view this list's own lines, which are destroyed before it is read.
    lines_.clear();
    forEachLine(text, [&](std::string_view line) { lines_.emplace_back(line); });
}

std::string TStringList::Text() const
{
    return joinedLines(lines_);
}

void TStringList::check(int index) const
{
    // With 2 lines, 0 and 1 pass; -1 and 2 throw.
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
