/*
 * Loads Qt's own Russian texts on construction and wraps event delivery: an exception that escapes
 * a handler becomes an error box, and the event counts as unhandled.
 */
#include "ClientApplication.h"

#include "errorreport/ErrorReport.h"

#include <QLibraryInfo>

ClientApplication::ClientApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    if (qtTexts_.load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(&qtTexts_);
}

bool ClientApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        errorreport::show(activeWindow(), std::current_exception());
        return false;
    }
}
