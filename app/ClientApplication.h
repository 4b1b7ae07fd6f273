#pragma once
// The application object. Every handler already reports its own errors through the
// error report; this is the last line of defence for anything raised elsewhere while
// an event is delivered, so that no exception crosses Qt's event dispatch.
#include <QApplication>

class ClientApplication : public QApplication {
    Q_OBJECT
public:
    ClientApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
