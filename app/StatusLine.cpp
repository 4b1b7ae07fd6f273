#include "StatusLine.h"

#include "Accessibility.h"

#include <QAccessible>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QToolButton>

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

    cancel_ = new QToolButton(this);
    cancel_->setObjectName(QStringLiteral("StatusCancel"));
    cancel_->setText(QString::fromUtf16(u"×"));
    cancel_->setAccessibleName(QString::fromUtf16(u"Отменить приём ответа"));
    cancel_->setToolTip(QString::fromUtf16(u"Отменить приём ответа (Esc)"));
    cancel_->setAutoRaise(true);
    cancel_->setFixedSize(16, 16);
    // For the mouse: Esc cancels from the keyboard, and Tab does not stop here.
    cancel_->setFocusPolicy(Qt::NoFocus);
    cancel_->hide();
    connect(cancel_, &QToolButton::clicked, this, &StatusLine::cancelRequested);
    layout->addWidget(cancel_);

    text_ = new QLabel(this);
    text_->setObjectName(QStringLiteral("StatusText"));
    // Messages quote what the server sent: never as markup.
    text_->setTextFormat(Qt::PlainText);
    // A long message is cut at the window's edge rather than widening the window.
    text_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(text_, 1);
    accessibility::presentAsStatus(text_);
    // An accessible name of its own keeps QLabel from announcing each new text: the
    // line announces what it means to (post()), and is read by its text all the same.
    text_->setAccessibleName(QString::fromUtf16(u"Строка состояния"));

    window->installEventFilter(this);
    dock();
}

void StatusLine::showMessage(const QString& text, const QStringList& kept)
{
    post(text, Series::none, kept);
}

void StatusLine::showProgress(const QString& text)
{
    post(text, Series::progress);
}

void StatusLine::showWaiting(const QString& text)
{
    post(text, Series::waiting);
}

void StatusLine::post(const QString& text, Series series, const QStringList& kept)
{
    const bool update = series != Series::none && series == last_;
    text_->setText(text);
    // Every message is told, the same one again included, but a wait only as it
    // begins.
    if (!(update && series == Series::waiting)) {
        QAccessibleEvent event(text_, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
    if (update && !history_.empty())
        history_.pop_back();
    last_ = series;
    history_.push_back(Entry{QTime::currentTime(),
                             kept.isEmpty() ? text : text + QLatin1String("; ") + kept.join(QLatin1String("; "))});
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
    cancel_->setVisible(busy);
}

QAbstractButton* StatusLine::cancelControl() const
{
    return cancel_;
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
