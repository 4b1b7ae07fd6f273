#pragma once
// How far a batch has got, on one line of standard error while that is a terminal
// and standard output is not the same terminal: rows done, rows a second, and the
// time left when the total is known. Drawn at most ten times a second, and cleared
// before any other line goes to standard error and at the end.
#include <QElapsedTimer>
#include <QTimer>

#include <cstdint>
#include <optional>
#include <string>

namespace query {

class Progress {
public:
    Progress();

    // Starts showing, if standard error is such a terminal.
    void begin(std::optional<std::uint64_t> total);
    void set(std::uint64_t done) { done_ = done; }
    // Takes the line off the terminal; it comes back at the next redraw until end().
    void clear();
    void end();

    bool shown() const { return enabled_; }
    // The line as it is drawn: rows done, their rate and, with a total, the time left.
    static std::string text(std::uint64_t done, std::optional<std::uint64_t> total, double seconds);

private:
    void draw();

    bool enabled_ = false;
    bool onScreen_ = false;
    std::optional<std::uint64_t> total_;
    std::uint64_t done_ = 0, drawn_ = UINT64_MAX;
    QElapsedTimer clock_;
    QTimer timer_;
};

// Whether standard error is a terminal that standard output is not.
bool progressWanted();

} // namespace query
