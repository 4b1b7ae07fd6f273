#pragma once
// What a long replacement of a widget's content changes for its duration, restored
// however the replacement ends: the busy arrow over the application, and the
// drawing of the widget.
#include <QGuiApplication>
#include <QWidget>

// The busy arrow while `on`.
class BusyCursor {
public:
    explicit BusyCursor(bool on) : on_(on)
    {
        if (on_)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~BusyCursor()
    {
        if (on_)
            QGuiApplication::restoreOverrideCursor();
    }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    bool on_;
};

// Drawing of a widget held off while its content is replaced, restored however the
// replacement ends.
class UpdatesSuspended {
public:
    explicit UpdatesSuspended(QWidget* widget) : widget_(widget), was_(widget->updatesEnabled())
    {
        widget_->setUpdatesEnabled(false);
    }
    ~UpdatesSuspended() { widget_->setUpdatesEnabled(was_); }
    UpdatesSuspended(const UpdatesSuspended&) = delete;
    UpdatesSuspended& operator=(const UpdatesSuspended&) = delete;

private:
    QWidget* widget_;
    bool was_;
};
