/*
 * Puts a search bar in a strip below a scroll area's viewport and turns typing and keys into
 * signals; the search itself is left to whoever connects to them. Opening asks the reserveBottom
 * callback for room, and closing gives it back. One event filter serves two widgets: the
 * viewport's moves and resizes reposition the bar, while the text field's keys are first claimed
 * as shortcut overrides and then acted on as key presses.
 */
#include "FindField.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QToolButton>

namespace {

enum class FindKey { None, Next, Previous, Close, SelectText };

FindKey findKeyOf(const QKeyEvent* key)
{
    // Qt marks the keypad's Enter with KeypadModifier; without dropping it, that key would not
    // count as unmodified and would find nothing.
    const auto mods = key->modifiers() & ~Qt::KeypadModifier;
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return mods == Qt::NoModifier ? FindKey::Next : FindKey::None;
    case Qt::Key_F3:
        if (mods == Qt::NoModifier)
            return FindKey::Next;
        return mods == Qt::ShiftModifier ? FindKey::Previous : FindKey::None;
    case Qt::Key_Escape: return mods == Qt::NoModifier ? FindKey::Close : FindKey::None;
    default: return key->matches(QKeySequence::Find) ? FindKey::SelectText : FindKey::None;
    }
}

} // namespace

// The parent is the view, not its viewport, so the bar can lie in the margin outside the scrolled
// area. An empty reserveBottom is allowed.
FindField::FindField(QAbstractScrollArea* view, const QString& accessibleName, std::function<void(int)> reserveBottom)
    : QFrame(view), view_(view), viewport_(view->viewport()), reserveBottom_(std::move(reserveBottom))
{
    // The view needs its object name before this: "log" gives "logFind", and the text field
    // "logFindText".
    setObjectName(view->objectName() + QStringLiteral("Find"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);

    edit_ = new QLineEdit(this);
    edit_->setObjectName(objectName() + QStringLiteral("Text"));
    edit_->setAccessibleName(accessibleName);
    edit_->setClearButtonEnabled(false);
    status_ = new QLabel(this);
    status_->setObjectName(objectName() + QStringLiteral("Status"));
    status_->setTextFormat(Qt::PlainText);
    closeButton_ = new QToolButton(this);
    closeButton_->setObjectName(objectName() + QStringLiteral("Close"));
    closeButton_->setAutoRaise(true);
    closeButton_->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    closeButton_->setAccessibleName(QStringLiteral("Закрыть поиск"));
    closeButton_->setToolTip(QStringLiteral("Закрыть поиск (Esc)"));
    // The button is for the mouse; Escape closes from the keyboard, so Tab goes from
    // the text straight on to the next element of the window.
    closeButton_->setFocusPolicy(Qt::NoFocus);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 1, 2, 1);
    row->setSpacing(4);
    row->addWidget(edit_, 1);
    row->addWidget(status_);
    row->addWidget(closeButton_);

    setFocusProxy(edit_);
    QWidget::setTabOrder(view_, edit_);

    // textEdited comes from the user's edits only, so setText() does not announce a change.
    connect(edit_, &QLineEdit::textEdited, this, &FindField::textEdited);
    connect(closeButton_, &QToolButton::clicked, this, &FindField::close);
    edit_->installEventFilter(this);
    viewport_->installEventFilter(this);
    // Hidden explicitly, or the bar would appear together with the view when that is first shown.
    hide();
}

void FindField::open()
{
    if (!isVisible()) {
        const int height = sizeHint().height();
        // The margin first: the viewport shrinks, its resize places the field below it.
        if (reserveBottom_)
            reserveBottom_(height);
        show();
        // The event filter ignores a viewport resize while the bar is hidden, so the one caused by
        // the new margin may have been missed.
        place();
        raise();
        emit opened();
    }
    edit_->setFocus(Qt::ShortcutFocusReason);
    edit_->selectAll();
}

void FindField::close()
{
    if (!isVisible())
        return;
    // Read before hiding, which takes the focus away. Focus that was elsewhere is left there.
    const bool hadFocus = edit_->hasFocus();
    hide();
    if (reserveBottom_)
        reserveBottom_(0);
    if (hadFocus)
        view_->setFocus(Qt::OtherFocusReason);
    emit closed();
}

QString FindField::text() const
{
    return edit_->text();
}

void FindField::setText(const QString& text)
{
    edit_->setText(text);
}

void FindField::setStatus(const QString& status)
{
    status_->setText(status);
}

QString FindField::status() const
{
    return status_->text();
}

void FindField::place()
{
    // The strip that the bottom viewport margin leaves free lies right under the
    // viewport, between it and the horizontal scroll bar.
    const QRect port = viewport_->geometry();
    // QRect::bottom() is the last row inside: a viewport at y 1, 200 high, has bottom 200, so the
    // bar starts at 201. Both rectangles are in the view's coordinates.
    setGeometry(port.left(), port.bottom() + 1, port.width(), sizeHint().height());
}

bool FindField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == viewport_) {
        if (isVisible() && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
            place();
        // The viewport must still handle its own events, so they are watched but not consumed.
        return false;
    }
    if (watched != edit_)
        return false;
    if (event->type() == QEvent::ShortcutOverride) {
        // Claimed here, the key comes to the text field as a key press, and no
        // shortcut of the window (the other view's find, say) takes it.
        if (findKeyOf(static_cast<QKeyEvent*>(event)) != FindKey::None) {
            event->accept();
            return true;
        }
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    // Returning true keeps the line edit from handling the key too; keys that map to None go on to
    // it as ordinary typing.
    switch (findKeyOf(static_cast<QKeyEvent*>(event))) {
    case FindKey::Next: emit findNext(); return true;
    case FindKey::Previous: emit findPrevious(); return true;
    case FindKey::Close: close(); return true;
    case FindKey::SelectText: edit_->selectAll(); return true;
    case FindKey::None: return false;
    }
    return false;
}
