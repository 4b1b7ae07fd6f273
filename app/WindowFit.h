#pragma once
// The window on its screen. When it is made, it is placed inside the screen's
// available area as if in the frame it was designed with; a window manager's frame
// is known only once the window is shown (a title bar of 40 pixels, not 23), so the
// window is placed once more when it is, wholly inside the area, its status line
// included. Where the area's height cannot hold the designed size, the window is made
// lower, as far as its layout lets (GrowingLayout::smallest()), and that is its least
// height; elsewhere the designed size is the least. The window is left alone where
// it already lies inside the area (a window manager that maximises it, say), and
// after that one placing: a window the user moves stays where it was put.
#include <QBasicTimer>
#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>

class QPlainTextEdit;
class QTreeView;
class QWidget;
class LogView;

namespace windowfit {

// The height at which each shows `rows` of its rows of text, its frame included
// (for the tree also a horizontal scroll bar, as its names may be wider than it; for
// the log also its find field, which takes a strip below the rows while open).
int rowsHigh(const QTreeView& tree, int rows);
int rowsHigh(const QPlainTextEdit& editor, int rows);
int rowsHigh(const LogView& log, int rows);

class Placer : public QObject {
    Q_OBJECT
public:
    // `window`'s client area was designed at `designedClient` inside `designedFrame`,
    // with the frame's corner at `designedPlace`; it can go down to `smallestClient`.
    Placer(QWidget* window, QPoint designedPlace, QSize designedClient, QSize smallestClient, QMargins designedFrame);

    // Places the window for its screen with the designed frame: before it is shown.
    void placeAsDesigned();
    // Places and sizes the window inside `available` in a frame of `frame`, and sets
    // the least size the user can give it.
    void fitInto(const QRect& available, const QMargins& frame);

    // The frame a window manager has put round the window, or none yet.
    static QMargins frameOf(const QWidget& window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    // How long the window's geometry stays still before it counts as settled.
    static constexpr int settleMs = 150;

    QWidget* window_;
    QPoint designedPlace_;
    QSize designedClient_;
    QSize smallestClient_;
    QMargins designedFrame_;
    QBasicTimer settling_;
    bool placedInItsFrame_ = false;
};

} // namespace windowfit
