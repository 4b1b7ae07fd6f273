// Start-up: the application, then the one window, then the event loop until the
// window is closed. Nothing is read: no settings or files, and of the command line
// only --help and --version, which print and end before any window exists.
#include "ClientApplication.h"
#include "ErrorReport.h"
#include "Unit1.h"
#include "Windows1251.h"
#include "protocol/Exception.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Looked at before the application object exists: that one connects to the display,
// which a question on the command line must not need.
bool answeredCommandLine(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs("Usage: address-client [--help | --version]\n"
                       "\n"
                       "A desktop client for an address and route server: connect it to the server,\n"
                       "load the regions, settlements and streets, ask for the houses of a street and\n"
                       "for the route length between two addresses. Every start opens the window with\n"
                       "its initial values: the server's host and port are typed into the window.\n"
                       "\n"
                       "  --help     print this text and exit\n"
                       "  --version  print the version and exit\n",
                       stdout);
            return true;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::fputs("address-client " ADDRESS_CLIENT_VERSION "\n", stdout);
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char* argv[])
{
    if (answeredCommandLine(argc, argv))
        return 0;
    ClientApplication application(argc, argv);
    std::unique_ptr<TForm1> Form1;
    try {
        // Without the code page no name could be shown or sent back as it came.
        if (!cp1251::available())
            throw protocol::Exception("The windows-1251 code page is not available");
        Form1 = std::make_unique<TForm1>();
    } catch (...) {
        // The window could not be made: show why, and end when the box is closed.
        errorreport::show(nullptr, std::current_exception());
        application.exec();
        return 1;
    }
    Form1->show();
    return application.exec();
}
