/*
 * Shows a batch's progress on one terminal line, redrawn in place. begin() decides whether to show
 * it and starts the clock and timer; each tick calls draw(), which skips a count already on
 * screen. onScreen_ tells clear() whether there is a line to wipe. Ticks need a running event
 * loop.
 */
#include "Progress.h"

#include <cmath>
#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

namespace query {
namespace {

constexpr int redrawMs = 100;

// Loops because write may take only part of the bytes; on an error the rest is dropped and the
// caller is not told.
void writeErr(const std::string& bytes)
{
    std::size_t at = 0;
    while (at < bytes.size()) {
        const ssize_t n = ::write(STDERR_FILENO, bytes.data() + at, bytes.size() - at);
        if (n <= 0)
            return;
        at += std::size_t(n);
    }
}

// Thousands apart by a thin space, as Russian text writes them.
std::string grouped(std::uint64_t n)
{
    std::string digits = std::to_string(n), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A separator goes where a multiple of three digits remains: 1234567 is split before
        // indexes 1 and 4.
        if (i && (digits.size() - i) % 3 == 0)
            out += "\u202F";
        out += digits[i];
    }
    return out;
}

std::string duration(double seconds)
{
    // Rounded up, so 0.2 shows as 0:01 and 59.2 as 1:00. The argument must not be negative, as the
    // result is unsigned.
    const auto s = static_cast<std::uint64_t>(std::ceil(seconds));
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", static_cast<unsigned long long>(s / 3600),
                      static_cast<unsigned long long>(s / 60 % 60), static_cast<unsigned long long>(s % 60));
    else
        std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(s / 60),
                      static_cast<unsigned long long>(s % 60));
    return text;
}

} // namespace

bool progressWanted()
{
    if (!::isatty(STDERR_FILENO))
        return false;
    if (!::isatty(STDOUT_FILENO))
        return true;
    struct stat out {};
    struct stat err {};
    if (::fstat(STDOUT_FILENO, &out) != 0 || ::fstat(STDERR_FILENO, &err) != 0)
        return false;
    // Both are terminals here; equal device numbers mean the same one, where output would mix with
    // the progress line.
    return out.st_rdev != err.st_rdev;
}

Progress::Progress()
{
    timer_.setInterval(redrawMs);
    QObject::connect(&timer_, &QTimer::timeout, [this] { draw(); });
}

std::string Progress::text(std::uint64_t done, std::optional<std::uint64_t> total, double seconds)
{
    std::string line = "строк: " + grouped(done);
    if (total)
        line += " из " + grouped(*total);
    const double rate = seconds > 0 ? double(done) / seconds : 0;
    line += ", " + grouped(static_cast<std::uint64_t>(rate)) + " в секунду";
    // 500 of 2000 rows in 10 s is 50 a second, so 1500 / 50 gives 0:30. The check on done keeps
    // the unsigned subtraction from wrapping.
    if (total && rate > 0 && *total >= done)
        line += ", осталось " + duration(double(*total - done) / rate);
    return line;
}

void Progress::begin(std::optional<std::uint64_t> total)
{
    enabled_ = progressWanted();
    total_ = total;
    clock_.start();
    if (enabled_)
        timer_.start();
}

void Progress::draw()
{
    if (!enabled_ || (onScreen_ && drawn_ == done_))
        return;
    drawn_ = done_;
    onScreen_ = true;
    // The erase after the text removes the tail of a longer line drawn before.
    writeErr("\r" + text(done_, total_, double(clock_.elapsed()) / 1000.0) + "\x1b[K");
}

void Progress::clear()
{
    if (!onScreen_)
        return;
    onScreen_ = false;
    writeErr("\r\x1b[K");
}

void Progress::end()
{
    clear();
    enabled_ = false;
    timer_.stop();
}

} // namespace query
