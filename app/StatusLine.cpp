#include "StatusLine.h"

#include "Accessibility.h"

#include <QAccessible>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>

StatusLine::StatusLine(QWidget* window) : QWidget(window)
{
    setObjectName(QStringLiteral("StatusLine"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 2, 8, 2);
    layout->setSpacing(6);

    busy_ = new QProgressBar(this);
    busy_->setObjectName(QStringLiteral("StatusBusy"));
    // No range: the bar only shows that something is under way.
    busy_->setRange(0, 0);
    busy_->setTextVisible(false);
    busy_->setFixedSize(48, 12);
    busy_->setAccessibleName(QString::fromUtf16(u"Идёт приём ответа"));
    busy_->hide();
    layout->addWidget(busy_);

    text_ = new QLabel(this);
    text_->setObjectName(QStringLiteral("StatusText"));
    // Messages quote what the server sent: never as markup.
    text_->setTextFormat(Qt::PlainText);
    // A long message is cut at the window's edge rather than widening the window.
    text_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(text_, 1);
    accessibility::presentAsStatus(text_);

    window->installEventFilter(this);
    dock();
}

void StatusLine::showMessage(const QString& text)
{
    post(text, false);
}

void StatusLine::showProgress(const QString& text)
{
    post(text, true);
}

void StatusLine::post(const QString& text, bool progress)
{
    if (text_->text() == text) {
        // QLabel announces only a change of its text; the operator is told of a
        // repeated event as of any other.
        QAccessibleEvent event(text_, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    } else {
        text_->setText(text);
    }
    if (progress && lastWasProgress_ && !history_.empty())
        history_.pop_back();
    lastWasProgress_ = progress;
    history_.push_back(Entry{QTime::currentTime(), text});
    while (history_.size() > historySize)
        history_.pop_front();
    // A heading first: Qt takes a tooltip for markup by its first line only, and the
    // messages after it quote the server.
    QString tip = QString::fromUtf16(u"Последние события:");
    for (const Entry& entry : history_)
        tip += QLatin1Char('\n') + entry.time.toString(QStringLiteral("HH:mm:ss")) + QLatin1String("  ") + entry.text;
    text_->setToolTip(tip);
}

QString StatusLine::message() const
{
    return text_->text();
}

void StatusLine::setBusy(bool busy)
{
    busy_->setVisible(busy);
}

bool StatusLine::busy() const
{
    return !busy_->isHidden();
}

bool StatusLine::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent() && event->type() == QEvent::Resize)
        dock();
    return QWidget::eventFilter(watched, event);
}

void StatusLine::dock()
{
    const QWidget* window = parentWidget();
    setGeometry(0, window->height() - lineHeight, window->width(), lineHeight);
}
