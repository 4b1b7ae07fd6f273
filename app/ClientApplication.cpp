#include "ClientApplication.h"

#include "ErrorReport.h"

ClientApplication::ClientApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool ClientApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        errorreport::show(activeWindow(), std::current_exception());
        return false;
    }
}
