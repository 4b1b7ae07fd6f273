// Start-up: the application, then the one window, then the event loop until the
// window is closed. Nothing is read: no settings or files, and of the command line
// only --help and --version, which print and end before any window exists, as an
// unknown option does with its refusal.
#include "ClientApplication.h"
#include "CommandLine.h"
#include "Unit1.h"
#include "codepage/Windows1251.h"
#include "errorreport/ErrorReport.h"
#include "protocol/Exception.h"

#include <memory>
#include <optional>

int main(int argc, char* argv[])
{
    if (const std::optional<int> status = commandline::answered(argc, argv))
        return *status;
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
