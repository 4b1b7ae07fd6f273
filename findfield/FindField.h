#pragma once
// The find field that opens over the bottom edge of a scrolling view: the address
// tree's and the answer log's. It holds the text to find and a short status ("3 из
// 17"), and turns the keys of a find bar into signals; the search itself is the
// view's, which answers with setStatus().
//
// It is a child of the view, so it moves no element of the window. While it is open
// it asks its view, through `reserveBottom`, for a bottom viewport margin of its own
// height (setViewportMargins is protected, so only the view can set it), and sits in
// that strip: no line or row is hidden under it.
//
// Keys while its text field has focus: Enter and F3 find the next match, Shift+F3 the
// previous one, Escape closes it, and Ctrl+F selects its text. It claims these keys
// before any window shortcut sees them, so a shortcut of the window for the other
// view's find never fires from here. Open, it comes in the tab order right after its
// view; closed, it is hidden and so out of the tab order.
#include <QFrame>

#include <functional>

class QAbstractScrollArea;
class QLabel;
class QLineEdit;
class QToolButton;

class FindField : public QFrame {
    Q_OBJECT
public:
    // `accessibleName` names the text field for screen readers. `reserveBottom` is
    // called with the height to keep free at the view's bottom edge: the field's
    // height when it opens, 0 when it closes.
    FindField(QAbstractScrollArea* view, const QString& accessibleName, std::function<void(int)> reserveBottom);

    // Shows the field, or keeps it shown, and puts the focus in it with its text
    // selected, so typing replaces the last search.
    void open();
    // Hides the field, gives its strip back to the view and returns the focus to the
    // view when the field had it. Emits closed().
    void close();
    bool isOpen() const { return isVisible(); }

    QString text() const;
    void setText(const QString& text);
    // A short word on the last search beside the text: "3 из 17", "Не найдено".
    void setStatus(const QString& status);
    QString status() const;

    QLineEdit* lineEdit() const { return edit_; }

signals:
    // The text was changed by the user.
    void textEdited(const QString& text);
    void findNext();
    void findPrevious();
    void opened();
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    QAbstractScrollArea* view_;
    // Kept apart from view_: the viewport still sends events while the view is being
    // destroyed, when the view's own members can no longer be called.
    QWidget* viewport_;
    std::function<void(int)> reserveBottom_;
    QLineEdit* edit_ = nullptr;
    QLabel* status_ = nullptr;
    QToolButton* closeButton_ = nullptr;
};
