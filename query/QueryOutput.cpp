// What the run writes: rows on standard output in large pieces, messages on standard
// error, and where a message is about (the server, the row).
#include "Query.h"

#include <unistd.h>

namespace query {
namespace {

constexpr std::size_t outputChunk = std::size_t(1) << 16;

void writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n <= 0)
            return;
        bytes.remove_prefix(std::size_t(n));
    }
}

} // namespace

std::string Query::where(bool withRow) const
{
    // An IPv6 address in brackets, so that the port after it reads as the port.
    const bool bracketed = options_.host.find(':') != std::string::npos;
    std::string text;
    if (bracketed)
        text += '[';
    text += options_.host;
    if (bracketed)
        text += ']';
    text += ':';
    text += std::to_string(options_.port);
    if (withRow && command_ == Command::routes) {
        text += ", ";
        text += rowName(firstUnfinishedRow());
    }
    return text;
}

std::string Query::rowName(std::uint64_t number) const
{
    return "строка " + std::to_string(number);
}

std::string Query::rowTarget(std::uint64_t number) const
{
    return "строку " + std::to_string(number);
}

std::uint64_t Query::firstUnfinishedRow() const
{
    for (const Row& row : rows_)
        if (!row.done)
            return row.number;
    return rows_.empty() ? nextNumber_ : rows_.front().number;
}

void Query::say(const std::string& line)
{
    progress_.clear();
    writeAll(STDERR_FILENO, line + "\n");
}

void Query::writeOut(bool force)
{
    if (out_.empty() || (!force && out_.size() < outputChunk))
        return;
    writeAll(STDOUT_FILENO, out_);
    out_.clear();
}

} // namespace query
