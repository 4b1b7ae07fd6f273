#pragma once
// What the client takes from its command line, decided before the application object
// exists: that one connects to the display, which a question or a mistake on the
// command line must not need. The client has no options of its own beyond --help and
// --version; an unknown option or an argument is refused as the demo server refuses
// one, with QCommandLineParser's message on standard error and exit status 1. Qt's
// own options for any GUI program (-platform, -style, ...) pass through to Qt.
#include <optional>

namespace commandline {

// The exit status when the command line has been answered (help, version) or
// refused, with what was printed; nothing when the window is to open.
std::optional<int> answered(int argc, const char* const argv[]);

} // namespace commandline
