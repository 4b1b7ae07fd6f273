#pragma once
// The application object. Every handler already reports its own errors through the
// error report; this is the last line of defence for anything raised elsewhere while
// an event is delivered, so that no exception crosses Qt's event dispatch. It also
// puts Qt's own texts (context menus, the file dialog, standard buttons) into
// Russian, as the rest of the interface is, whatever the machine's locale.
#include <QApplication>
#include <QTranslator>

class ClientApplication : public QApplication {
    Q_OBJECT
public:
    ClientApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

private:
    // Qt's Russian translations; where they are not installed the texts stay English.
    QTranslator qtTexts_;
};
