#pragma once
// Cuts requests out of the byte stream of one client. Owns no socket: the session
// feeds it what arrived and takes the requests that are complete.
//
// A line ends at CR LF, LF or CR (a CR at the end of one write and an LF at the start
// of the next are one break). Line 0 of a request is its identifier, line 1 its
// command; the command fixes how many lines follow. Empty lines where an identifier is
// due are skipped, since an answer must not start with an empty identifier.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace demo {

enum class Command { Rct, Rcth, Route, Unknown };

// The command of a request line: ASCII letter case and surrounding blanks ignored.
Command commandOf(std::string_view line);

// Lines a request with this command has in all, identifier and command included.
std::size_t requestLines(Command command);

struct Request {
    std::vector<std::string> lines; // requestLines(command) of them, without line breaks
    Command command = Command::Unknown;
};

class RequestReader {
public:
    // Longer lines are cut to this many bytes and the rest of them dropped, so one
    // client cannot make the server hold unbounded memory.
    static constexpr std::size_t maxLine = std::size_t{64} * 1024;

    void feed(std::string_view bytes);
    // The next complete request, or nothing until more bytes arrive.
    std::optional<Request> next();
    // Whether the bytes after the last break, taken as a line, would complete a
    // request: what a client that does not end its last line is waiting on. Meaningful
    // once next() has returned nothing.
    bool openLineEndsRequest() const;
    // Ends the open line as if a break had come.
    void endOpenLine() { feed("\n"); }
    // How many lines were cut since the last call.
    std::size_t takeCutLines();

private:
    std::string buf_;
    std::size_t pos_ = 0;       // start of the bytes not yet taken into lines
    std::size_t scan_ = 0;      // bytes before this hold no break after pos_
    std::size_t tailStart_ = 0; // start of the line the last fed byte belongs to
    bool dropping_ = false;     // dropping the rest of a line cut at maxLine
    bool skipLf_ = false;       // the last line taken ended in a CR at the end of buf_
    std::size_t cut_ = 0;
    std::vector<std::string> lines_;
};

} // namespace demo
