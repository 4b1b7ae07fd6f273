/*
 * Drives the log's widget as a user or a screen reader would, with key, mouse, wheel and menu
 * events on the offscreen platform, and checks the text, selection, scroll place, clipboard and
 * saved files that result. Most tests make a shown view, append bytes in Windows-1251 with CR LF
 * breaks, act on it and read it back as Unicode text with '\n' between lines. Positions are
 * characters of that text, while the scroll bar counts log lines. The accessibility tests replay
 * the events the view sends on a copy of the text, and the find tests put the view in a window
 * with competing shortcuts. Layout checks need the window exposed first, and shortcut checks need
 * it active.
 */
#include "findfield/FindField.h"
#include "log/LogView.h"
#include "log/LogViewAccessible.h"
#include "support/AccessibilityOn.h"
#include "tests/common/QStringPrinter.h"
#include "tests/common/Wait.h"
#include "tests/common/Windows1251Text.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QShortcut>
#include <QTemporaryDir>
#include <QTest>
#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformaccessibility.h>
#include <QtGui/qpa/qplatformintegration.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <vector>

// Readable failures: gtest prints a QString as its characters.
namespace {

using testsupport::fromW1251;

// Typing as a keyboard does, one key event a character, for any character.
void typeText(QWidget* widget, const QString& text)
{
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

// A shown view of the log's size in the window, on the offscreen platform.
struct ShownView {
    explicit ShownView(QSize size = {545, 81})
    {
        view.resize(size);
        view.show();
        // EXPECT and not ASSERT, because a failed ASSERT returns and a constructor can't hold such
        // a return.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
    LogView view;
};

// Rows of the last line lie inside the viewport: it is fully in sight.
void expectLastLineInSight(const LogView& view)
{
    const QRect last = view.lineRect(view.lineCount() - 1);
    ASSERT_FALSE(last.isNull());
    EXPECT_TRUE(view.viewport()->rect().contains(last))
        << "last line at " << last.y() << "+" << last.height() << " in a viewport of " << view.viewport()->height();
}

std::string numberedLines(int from, int to)
{
    std::string text;
    for (int i = from; i < to; ++i)
        text += "line " + std::to_string(i) + "\r\n";
    return text;
}

} // namespace

TEST(LogViewLines, ClearEmptiesTheLog)
{
    ShownView s;
    s.view.appendText(numberedLines(0, 100));
    // Selects first, so that the clear has a selection to drop and doesn't leave one pointing into
    // text that is gone.
    s.view.selectAll();
    s.view.clear();
    EXPECT_EQ(s.view.lineCount(), 0);
    EXPECT_EQ(s.view.toPlainText(), QString());
    EXPECT_FALSE(s.view.hasSelection());
    EXPECT_EQ(s.view.verticalScrollBar()->maximum(), 0);
    s.view.appendText("again\r\n");
    EXPECT_EQ(s.view.toPlainText(), QStringLiteral("again"));
    // The cleared view must still follow the end when text comes again.
    expectLastLineInSight(s.view);
}

// Breaks made by CR LF, CR and LF all reach the clipboard as '\n'. The empty line stays, and
// nothing follows the last line.
TEST(LogViewClipboard, CtrlACtrlCCopiesTheWholeLogAsPlainText)
{
    ShownView s;
    s.view.appendText("\xCF\xF0\xE8\xE2\xE5\xF2\r\nsecond\r\n\r\n");
    s.view.appendText("third\rfourth\n");
    // Emptied so that text left by an earlier copy can't make the check below pass.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(&s.view, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&s.view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Привет\nsecond\n\nthird\nfourth"));
    EXPECT_EQ(s.view.selectedText(), s.view.toPlainText());
}

// The window has actions on the same keys. Qt first offers such a key to the focused widget as a
// shortcut override, and the window's action fires only if the widget doesn't take it.
TEST(LogViewClipboard, CopyAndSelectAllWinOverTheWindowsShortcuts)
{
    QWidget window;
    int triggered = 0;
    for (QKeySequence::StandardKey key : {QKeySequence::Copy, QKeySequence::SelectAll}) {
        auto* action = new QAction(&window);
        action->setShortcut(key);
        QObject::connect(action, &QAction::triggered, [&] { ++triggered; });
        window.addAction(action);
    }
    auto* view = new LogView(&window);
    view->resize(300, 100);
    window.show();
    // Qt matches shortcuts against the active window; without this wait the count could stay at
    // zero for the wrong reason.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    view->setFocus();
    view->appendText("shortcut\r\n");
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(triggered, 0);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("shortcut"));
}

TEST(LogViewClipboard, KeyboardSelection)
{
    struct KeyCase {
        const char* name;
        // Pressed in order, with the cursor at the start of the text.
        std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys;
        QString selected;
    };
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    // In "left ends a selection at its start" the selection runs from 1 to 3, and Left must put
    // the cursor at 1, so the next step selects "b"; a Left counted from the cursor at 3 would
    // lead to "c". "shift down" moves from column 0 to column 0 of the next line and so takes the
    // break with it.
    const KeyCase cases[] = {
        {"shift right", {{Qt::Key_Right, shift}, {Qt::Key_Right, shift}}, QStringLiteral("ab")},
        {"shift end", {{Qt::Key_End, shift}}, QStringLiteral("abc def")},
        {"right then shift right", {{Qt::Key_Right, {}}, {Qt::Key_Right, shift}}, QStringLiteral("b")},
        {"over a line break",
         {{Qt::Key_End, {}}, {Qt::Key_Right, shift}, {Qt::Key_Right, shift}},
         QStringLiteral("\ng")},
        {"shift down", {{Qt::Key_Down, shift}}, QStringLiteral("abc def\n")},
        {"shift down twice then shift home",
         {{Qt::Key_Down, shift}, {Qt::Key_Down, shift}, {Qt::Key_Home, shift}},
         QStringLiteral("abc def\nghi\n")},
        {"shift ctrl end", {{Qt::Key_End, shift | Qt::ControlModifier}}, QStringLiteral("abc def\nghi\njkl")},
        {"shift page down reaches the end of a short log",
         {{Qt::Key_PageDown, shift}},
         QStringLiteral("abc def\nghi\njkl")},
        {"back with shift left",
         {{Qt::Key_End, shift | Qt::ControlModifier}, {Qt::Key_Left, shift}},
         QStringLiteral("abc def\nghi\njk")},
        {"shift ctrl right by word", {{Qt::Key_Right, shift | Qt::ControlModifier}}, QStringLiteral("abc")},
        {"a move without shift drops the selection", {{Qt::Key_Right, shift}, {Qt::Key_Right, {}}}, QString()},
        {"left ends a selection at its start",
         {{Qt::Key_Right, {}},
          {Qt::Key_Right, shift},
          {Qt::Key_Right, shift},
          {Qt::Key_Left, {}},
          {Qt::Key_Right, shift}},
         QStringLiteral("b")},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new view for each case, so that no cursor or selection carries over.
        ShownView s;
        s.view.appendText("abc def\r\nghi\r\njkl\r\n");
        // Puts the cursor at position 0, where each key list begins.
        QTest::keyClick(&s.view, Qt::Key_Home, Qt::ControlModifier);
        for (const auto& [key, modifiers] : c.keys)
            QTest::keyClick(&s.view, key, modifiers);
        EXPECT_EQ(s.view.selectedText(), c.selected);
    }
}

TEST(LogViewClipboard, ShiftPageUpFromTheEndSelectsAPageOfALongLog)
{
    ShownView s;
    s.view.appendText(numberedLines(0, 1000));
    QTest::keyClick(&s.view, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(&s.view, Qt::Key_PageUp, Qt::ShiftModifier);
    const QString selected = s.view.selectedText();
    // The selection must reach to the last character, since the cursor started there and only its
    // other end moved.
    EXPECT_TRUE(s.view.toPlainText().endsWith(selected));
    const auto rows = selected.count(QLatin1Char('\n'));
    // A range and not a number, because the rows in a page depend on the font.
    EXPECT_GE(rows, 2);
    EXPECT_LE(rows, 10);
    // The cursor stays in sight.
    EXPECT_FALSE(s.view.characterRect(s.view.cursorPosition()).isNull());
}

TEST(LogViewMouse, DragSelectsAndCopies)
{
    ShownView s(QSize(400, 200));
    s.view.appendText("first line\r\nsecond line\r\nthird line\r\n");
    s.view.setFocus();
    const qsizetype from = 6;    // "line" of the first line
    const qsizetype to = 11 + 6; // "second" of the second
    const QRect a = s.view.characterRect(from);
    const QRect b = s.view.characterRect(to);
    ASSERT_FALSE(a.isNull());
    ASSERT_FALSE(b.isNull());
    QWidget* vp = s.view.viewport();
    // One pixel inside the left edge of a character puts the cursor before it, at both ends of the
    // drag.
    QTest::mousePress(vp, Qt::LeftButton, {}, QPoint(a.left() + 1, a.center().y()));
    QTest::mouseMove(vp, QPoint(b.left() + 1, b.center().y()));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(b.left() + 1, b.center().y()));
    EXPECT_EQ(s.view.selectedText(), QStringLiteral("line\nsecond"));
    QTest::keyClick(&s.view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("line\nsecond"));

    // Double-click picks the word.
    const QRect w = s.view.characterRect(27);
    QTest::mouseDClick(vp, Qt::LeftButton, {}, QPoint(w.left() + 1, w.center().y()));
    EXPECT_EQ(s.view.selectedText(), QStringLiteral("third"));

    // A click without a drag leaves nothing selected.
    QTest::mouseClick(vp, Qt::LeftButton, {}, QPoint(a.left() + 1, a.center().y()));
    EXPECT_FALSE(s.view.hasSelection());
}

TEST(LogViewMouse, DraggingBelowTheViewScrollsAndExtendsTheSelection)
{
    ShownView s;
    s.view.appendText(numberedLines(0, 300));
    // The view followed the append to the end, so it is brought back to the top for the drag.
    s.view.verticalScrollBar()->setValue(0);
    ASSERT_EQ(s.view.firstVisibleLine(), 0);
    QWidget* vp = s.view.viewport();
    const QRect first = s.view.characterRect(0);
    QTest::mousePress(vp, Qt::LeftButton, {}, first.center());
    const QPoint below(first.center().x(), vp->height() + 20);
    QTest::mouseMove(vp, below);
    // The mouse doesn't move again, so the scrolling has to go on by itself while the pointer is
    // held below the view.
    testsupport::waitFor([&] { return s.view.firstVisibleLine() >= 10; }, 2'000);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, below);
    // The outcome of the wait isn't looked at there; if it ran out of time, this check fails.
    EXPECT_GE(s.view.firstVisibleLine(), 10);
    // The press stays the fixed end of the selection although its line has scrolled out of sight.
    EXPECT_EQ(s.view.selectionStart(), 0);
    EXPECT_TRUE(s.view.selectedText().startsWith(QStringLiteral("line 0\nline 1\n")));
    EXPECT_GE(s.view.selectedText().count(QLatin1Char('\n')), 10);
}

TEST(LogViewScrolling, AppendsAreFollowedFromTheEndOnly)
{
    ShownView s;
    for (int chunk = 0; chunk < 30; ++chunk) {
        // Each chunk ends with an empty line, so the last line to be seen has no characters, and
        // its rectangle must still not be null.
        s.view.appendText(numberedLines(chunk * 7, chunk * 7 + 7) + "\r\n");
        SCOPED_TRACE(chunk);
        expectLastLineInSight(s.view);
        EXPECT_EQ(s.view.verticalScrollBar()->value(), s.view.verticalScrollBar()->maximum());
    }
    // By now there are 240 lines, far more than fit, so following the end has really scrolled.
    EXPECT_GT(s.view.firstVisibleLine(), 0);

    // Scrolled to the top by the bar, the view stays there as text arrives; back at
    // the end, it follows the end again.
    s.view.verticalScrollBar()->setValue(0);
    EXPECT_EQ(s.view.firstVisibleLine(), 0);
    EXPECT_FALSE(s.view.lineRect(0).isNull());
    // A null rectangle is how the view says that a line is out of sight.
    EXPECT_TRUE(s.view.lineRect(s.view.lineCount() - 1).isNull());
    s.view.appendText("not followed\r\n");
    EXPECT_EQ(s.view.firstVisibleLine(), 0);
    EXPECT_TRUE(s.view.lineRect(s.view.lineCount() - 1).isNull());
    // Reaching the maximum of the bar is what turns following on again; no other call is needed.
    s.view.verticalScrollBar()->setValue(s.view.verticalScrollBar()->maximum());
    s.view.appendText("last\r\n");
    expectLastLineInSight(s.view);
}

TEST(LogViewScrolling, StaysAtTheEndWhenResized)
{
    ShownView s;
    s.view.appendText(numberedLines(0, 500));
    // Shorter, taller and narrower in turn; each changes how many rows fit, and a view at the end
    // must move its top line to stay there.
    for (QSize size : {QSize(300, 60), QSize(545, 300), QSize(120, 81)}) {
        s.view.resize(size);
        QCoreApplication::processEvents();
        expectLastLineInSight(s.view);
    }
}

TEST(LogViewScrolling, WheelAndResizeKeepAPlaceAwayFromTheEnd)
{
    ShownView s;
    s.view.appendText(numberedLines(0, 300));
    s.view.verticalScrollBar()->setValue(100);
    ASSERT_EQ(s.view.firstVisibleLine(), 100);

    QWidget* vp = s.view.viewport();
    const QPoint at = vp->rect().center();
    // An angle of -120 is one notch of a common wheel towards the user, and it moves by the number
    // of lines set in the application.
    QWheelEvent down(at, vp->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(vp, &down);
    EXPECT_EQ(s.view.firstVisibleLine(), 100 + QApplication::wheelScrollLines());
    EXPECT_EQ(s.view.verticalScrollBar()->value(), 100 + QApplication::wheelScrollLines());

    // Away from the end it is the top line that is kept through a resize, not the distance to the
    // end.
    s.view.resize(300, 120);
    QCoreApplication::processEvents();
    EXPECT_EQ(s.view.firstVisibleLine(), 100 + QApplication::wheelScrollLines());
}

// Checks the height of lines against the font's row height, so that the limits hold whatever font
// the platform gives.
TEST(LogViewWrapping, LongLinesWrapAtTheWidth)
{
    ShownView s(QSize(200, 300));
    const int row = s.view.fontMetrics().lineSpacing();
    std::string words;
    for (int i = 0; i < 40; ++i)
        words += "word" + std::to_string(i) + " ";
    // Without a blank there is no place between words to break it.
    const std::string unbroken(300, 'x');
    s.view.appendText("short\r\n" + words + "\r\n" + unbroken + "\r\nend\r\n");
    s.view.verticalScrollBar()->setValue(0);

    const QRect shortLine = s.view.lineRect(0);
    const QRect wrapped = s.view.lineRect(1);
    ASSERT_FALSE(shortLine.isNull());
    ASSERT_FALSE(wrapped.isNull());
    EXPECT_LT(shortLine.height(), 2 * row);
    // Forty words come to 270 characters, which need several rows in a view 200 pixels wide.
    EXPECT_GE(wrapped.height(), 4 * row);
    EXPECT_LE(wrapped.width(), s.view.viewport()->width());
    // QRect::bottom() is the last row of pixels inside the rectangle, so the next line starts one
    // below it, with no gap and no overlap.
    EXPECT_EQ(wrapped.top(), shortLine.bottom() + 1);

    // A word longer than the width breaks anywhere.
    s.view.resize(200, 800);
    QCoreApplication::processEvents();
    s.view.verticalScrollBar()->setValue(0);
    EXPECT_GE(s.view.lineRect(2).height(), 2 * row);

    // Wrapping leaves the text as it was.
    EXPECT_EQ(s.view.line(1), words);
    // No empty line was appended, so two breaks in a row could only come from the wrapping.
    EXPECT_FALSE(s.view.toPlainText().contains(QLatin1String("\n\n")));
}

TEST(LogViewWrapping, AGiantLinePaintsAndScrolls)
{
    ShownView s;
    std::string giant;
    // Grows to at least 1 MiB with blanks throughout, so the line wraps at words into a great many
    // rows.
    while (giant.size() < (1u << 20))
        giant += "\xE3\xE8\xE3\xE0\xED\xF2 giant ";
    s.view.appendText("before\r\n" + giant + "\r\n");
    // Taller than the view: its end is in sight.
    const QRect last = s.view.lineRect(1);
    // The top lies above the viewport while the bottom is inside it: the view stands at the end of
    // the line, partway through it.
    EXPECT_LT(last.top(), 0);
    EXPECT_GT(last.bottom(), 0);
    EXPECT_LT(last.bottom(), s.view.viewport()->height());
    // Rendering to an image runs the paint code for a view that starts in the middle of a line.
    QImage image = s.view.grab().toImage();
    EXPECT_FALSE(image.isNull());

    s.view.setFocus();
    QTest::keyClick(&s.view, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(s.view.firstVisibleLine(), 0);
    QTest::keyClick(&s.view, Qt::Key_PageDown);
    QTest::keyClick(&s.view, Qt::Key_PageDown);
    EXPECT_EQ(s.view.firstVisibleLine(), 1); // inside the giant line
    EXPECT_FALSE(s.view.characterRect(s.view.cursorPosition()).isNull());
    QTest::keyClick(&s.view, Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
    // The selection runs from the cursor's old place inside the giant line to the very end of the
    // text.
    EXPECT_EQ(s.view.selectedText().size(), s.view.characterCount() - s.view.selectionStart());
    s.view.grab();
}

TEST(LogViewAccessibility, ReadsAsAReadOnlyPlainTextField)
{
    ShownView s;
    s.view.appendText("\xC0\xE4\xF0\xE5\xF1 one\r\nline two\r\n\r\n");
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&s.view);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::EditableText);
    EXPECT_TRUE(iface->state().readOnly);
    EXPECT_TRUE(iface->state().multiLine);
    EXPECT_TRUE(iface->state().focusable);
    // The third line is empty, so the text ends in a break: 9 characters, a break, 8 characters
    // and a break, 19 in all.
    const QString plain = QStringLiteral("Адрес one\nline two\n");
    EXPECT_EQ(iface->text(QAccessible::Value), plain);

    QAccessibleTextInterface* text = iface->textInterface();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->characterCount(), plain.size());
    EXPECT_EQ(text->text(0, 5), QStringLiteral("Адрес"));
    EXPECT_EQ(text->text(10, 18), QStringLiteral("line two"));

    int start = 0;
    int end = 0;
    EXPECT_EQ(text->textAtOffset(12, QAccessible::LineBoundary, &start, &end), QStringLiteral("line two\n"));
    EXPECT_EQ(start, 10);
    EXPECT_EQ(end, 19);
    EXPECT_EQ(text->textAtOffset(1, QAccessible::WordBoundary, &start, &end), QStringLiteral("Адрес"));
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 5);
    EXPECT_EQ(text->textAfterOffset(1, QAccessible::LineBoundary, &start, &end), QStringLiteral("line two\n"));
    EXPECT_EQ(text->textBeforeOffset(12, QAccessible::LineBoundary, &start, &end), QStringLiteral("Адрес one\n"));
    EXPECT_EQ(text->textBeforeOffset(10, QAccessible::LineBoundary, &start, &end), QStringLiteral("Адрес one\n"));
    EXPECT_EQ(text->textBeforeOffset(int(plain.size()), QAccessible::LineBoundary, &start, &end),
              QStringLiteral("line two\n"));
    // Offset 9 is the break after "one", so the word that ends there is given.
    EXPECT_EQ(text->textBeforeOffset(9, QAccessible::WordBoundary, &start, &end), QStringLiteral("one"));
    // The piece before "one" is the blank, which counts as a piece of its own.
    EXPECT_EQ(text->textBeforeOffset(6, QAccessible::WordBoundary, &start, &end), QStringLiteral(" "));
    // Nothing lies before the first line: the text is empty and the start is -1, which tells this
    // from an empty piece at a real place.
    EXPECT_EQ(text->textBeforeOffset(3, QAccessible::LineBoundary, &start, &end), QString());
    EXPECT_EQ(start, -1);
    EXPECT_EQ(text->textAtOffset(3, QAccessible::CharBoundary, &start, &end), QStringLiteral("е"));
    // With no boundary asked for, the whole text is one piece.
    EXPECT_EQ(text->textAtOffset(0, QAccessible::NoBoundary, &start, &end), plain);

    EXPECT_EQ(text->selectionCount(), 0);
    // The first argument is the index of the selection; the range from 6 to 9 leaves out its end.
    text->setSelection(0, 6, 9);
    EXPECT_EQ(s.view.selectedText(), QStringLiteral("one"));
    EXPECT_EQ(text->selectionCount(), 1);
    text->selection(0, &start, &end);
    EXPECT_EQ(start, 6);
    EXPECT_EQ(end, 9);
    // Setting a selection also moves the cursor, to its end.
    EXPECT_EQ(text->cursorPosition(), 9);

    const QRect r = text->characterRect(10);
    ASSERT_FALSE(r.isNull());
    // The way there and back must agree: the middle of the character's rectangle leads to the same
    // offset.
    EXPECT_EQ(text->offsetAtPoint(r.center()), 10);
}

// The interface is taken once, before any text arrives, and must give the text of the moment on
// each call, even for a view that was never shown.
TEST(LogViewAccessibility, FollowsAppends)
{
    LogView view;
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&view);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->text(QAccessible::Value), QString());
    view.appendText("a\r\n");
    view.appendText("b\r\n");
    EXPECT_EQ(iface->text(QAccessible::Value), QStringLiteral("a\nb"));
    EXPECT_EQ(iface->textInterface()->characterCount(), 3);
}

TEST(LogViewLarge, MillionsOfLinesInChunksAppendAndPaint)
{
    ShownView s;
    constexpr int total = 1700000;
    std::string chunk;
    qsizetype expectedChars = 0;
    for (int i = 0; i < total; ++i) {
        const std::string l = "\t\t\xD3\xEB\xE8\xF6\xE0 " + std::to_string(i);
        // Adds one for the break of each line; the last line has none, so the checks below take
        // one off.
        expectedChars += qsizetype(l.size()) + 1;
        chunk += l;
        chunk += "\r\n";
        // Sends a chunk at 64 KiB or more, and at the last line whatever is left, so no line stays
        // behind.
        if (chunk.size() >= 65536 || i + 1 == total) {
            s.view.appendText(chunk);
            chunk.clear();
        }
    }
    ASSERT_EQ(s.view.lineCount(), total);
    EXPECT_EQ(s.view.characterCount(), expectedChars - 1);
    // Lines are given as the bytes appended, still in Windows-1251, without their break.
    EXPECT_EQ(s.view.line(0), "\t\t\xD3\xEB\xE8\xF6\xE0 0");
    EXPECT_EQ(s.view.line(total - 1), "\t\t\xD3\xEB\xE8\xF6\xE0 " + std::to_string(total - 1));
    expectLastLineInSight(s.view);
    EXPECT_FALSE(s.view.grab().toImage().isNull());

    s.view.verticalScrollBar()->setValue(total / 2);
    // The bar takes a line number directly, even with 1.7 million lines.
    EXPECT_EQ(s.view.firstVisibleLine(), total / 2);
    EXPECT_FALSE(s.view.grab().toImage().isNull());

    QTest::keyClick(&s.view, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&s.view, Qt::Key_C, Qt::ControlModifier);
    // Only the length is compared, which is enough to show that the copy wasn't cut short.
    EXPECT_EQ(QGuiApplication::clipboard()->text().size(), expectedChars - 1);
}

// ------------------------------------------------------------------ the bound

TEST(LogViewBound, TheViewStaysOnItsLinesWhenTheOldestGo)
{
    ShownView s;
    s.view.setBound(20000);
    s.view.appendText(numberedLines(0, 3000));
    ASSERT_LE(s.view.store().heldBytes(), 20000);
    const qsizetype first = s.view.store().droppedLines(); // the number of line 0
    s.view.verticalScrollBar()->setValue(300);
    ASSERT_EQ(s.view.firstVisibleLine(), 300);
    const std::string topLine(s.view.line(300));
    // Part of line 305 selected.
    const qsizetype at = s.view.store().lineStart(305) + 2;
    s.view.setSelection(at, at + 4);
    const QString selected = s.view.selectedText();

    s.view.appendText(numberedLines(3000, 3100));
    // droppedLines() counts from the start of the log, so the difference is what this append
    // pushed out: 100 new lines of 10 bytes push out 100 old ones.
    const qsizetype lost = s.view.store().droppedLines() - first;
    ASSERT_GT(lost, 0);
    // The same line is now 100 lower in number, and the top of the view and the bar must both be
    // lowered by what was lost.
    EXPECT_EQ(s.view.firstVisibleLine(), 300 - lost);
    EXPECT_EQ(std::string(s.view.line(s.view.firstVisibleLine())), topLine);
    EXPECT_EQ(s.view.verticalScrollBar()->value(), 300 - lost);
    EXPECT_EQ(s.view.selectedText(), selected);

    // When the lines in sight go themselves, the view shows the oldest line left.
    s.view.appendText(numberedLines(3100, 3800));
    EXPECT_EQ(s.view.firstVisibleLine(), 0);
    // The 700 lines pushed out take the selected ones with them, and the selection must not slide
    // onto other text.
    EXPECT_FALSE(s.view.hasSelection());

    // Following the end, it keeps following it.
    s.view.verticalScrollBar()->setValue(s.view.verticalScrollBar()->maximum());
    s.view.appendText(numberedLines(3800, 4500));
    expectLastLineInSight(s.view);
    EXPECT_EQ(std::string(s.view.line(s.view.lineCount() - 1)), "line 4499");
}

TEST(LogViewBound, ScreenReadersKeepTheirOffsetsThroughDrops)
{
    // The events the view sends, replayed on a copy of the text, give its text.
    static QString mirror;
    static int removals = 0;
    // Statics keep their values if the test is run again in the same process, so they are set back
    // here.
    mirror.clear();
    removals = 0;
    // Has to live through the whole test, since the events are wanted while accessibility is
    // active.
    const support::AccessibilityOn screenReader;
    ASSERT_TRUE(screenReader.available());
    ASSERT_TRUE(QAccessible::isActive());
    const QAccessible::UpdateHandler previous = QAccessible::installUpdateHandler([](QAccessibleEvent* event) {
        if (event->type() == QAccessible::TextInserted) {
            auto* e = static_cast<QAccessibleTextInsertEvent*>(event);
            mirror.insert(e->changePosition(), e->textInserted());
        } else if (event->type() == QAccessible::TextRemoved) {
            auto* e = static_cast<QAccessibleTextRemoveEvent*>(event);
            // The event must name the text that really stood at that place; checked before the
            // copy is changed.
            EXPECT_EQ(mirror.mid(e->changePosition(), e->textRemoved().size()), e->textRemoved());
            mirror.remove(e->changePosition(), e->textRemoved().size());
            ++removals;
        }
    });
    {
        // An inner scope, so that the view is destroyed while the test's handler is still in
        // place.
        LogView view;
        view.setBound(300);
        // The first three appends hold 151 bytes. The fourth adds 320 and pushes out 175, leaving
        // 296; "x" fits with 298; the last line's 8 bytes push out one more line.
        const std::vector<std::string> appends = {
            numberedLines(0, 10), numberedLines(10, 20), "\r\n", numberedLines(20, 60), "x\r\n", numberedLines(60, 61)};
        for (const std::string& a : appends) {
            view.appendText(a);
            EXPECT_EQ(mirror, view.toPlainText());
        }
        view.setBound(40);
        EXPECT_EQ(mirror, view.toPlainText());
        // One removal each for the fourth and the sixth append and for the smaller bound.
        EXPECT_GE(removals, 3);
        QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(&view)->textInterface();
        EXPECT_EQ(text->characterCount(), mirror.size());
        EXPECT_EQ(text->text(0, text->characterCount()), mirror);
        view.clear();
        EXPECT_EQ(mirror, QString());
    }
    // The handler is global to the application, so the earlier one is put back for the tests that
    // follow.
    QAccessible::installUpdateHandler(previous);
}

// A drop of more than the copied limit, and a clear of a log that long, come as one
// update carrying no text; the text interface then gives the text, and the smaller
// drops between them keep their exact removals.
TEST(LogViewBound, LargeDropsAndClearsAreToldWithoutACopyOfWhatWent)
{
    static QString mirror;
    static int updates = 0;
    // Lets the handler reach the view whose text it reads again; set once the view exists and
    // taken back before it is destroyed.
    static LogView* replayed = nullptr;
    mirror.clear();
    updates = 0;
    const support::AccessibilityOn screenReader;
    ASSERT_TRUE(screenReader.available());
    const QAccessible::UpdateHandler previous = QAccessible::installUpdateHandler([](QAccessibleEvent* event) {
        if (event->type() == QAccessible::TextInserted) {
            auto* e = static_cast<QAccessibleTextInsertEvent*>(event);
            mirror.insert(e->changePosition(), e->textInserted());
        } else if (event->type() == QAccessible::TextRemoved) {
            auto* e = static_cast<QAccessibleTextRemoveEvent*>(event);
            // A removal that carries its text is only allowed up to the limit; anything longer
            // must come as an update.
            EXPECT_LE(e->textRemoved().size(), logaccessible::copiedChangeLimit);
            mirror.remove(e->changePosition(), e->textRemoved().size());
        } else if (event->type() == QAccessible::TextUpdated) {
            auto* e = static_cast<QAccessibleTextUpdateEvent*>(event);
            EXPECT_EQ(e->textRemoved(), QString());
            EXPECT_EQ(e->textInserted(), QString());
            // Read again, as a screen reader does on such an event.
            QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(replayed)->textInterface();
            mirror = text->text(0, text->characterCount());
            ++updates;
        }
    });
    {
        LogView view;
        replayed = &view;
        constexpr qsizetype limit = logaccessible::copiedChangeLimit;
        // Room for well over the limit, so that a single change can drop more than that at once.
        view.setBound(3 * limit);
        view.appendText(numberedLines(0, 20000)); // about 200 KiB: the oldest over the bound went
        EXPECT_EQ(mirror, view.toPlainText());
        // Past the limit at once: one update.
        view.appendText(std::string(std::size_t(limit) + 100, 'x') + "\r\n");
        // Exactly one in all, so the smaller drop of the first append came with its exact text and
        // not as an update.
        EXPECT_EQ(updates, 1);
        EXPECT_EQ(mirror, view.toPlainText());
        // A small drop: exact events again.
        view.appendText(numberedLines(0, 10));
        EXPECT_EQ(updates, 1);
        EXPECT_EQ(mirror, view.toPlainText());
        // From a log near three times the limit down to half of it: far more than the limit goes
        // in one call.
        view.setBound(limit / 2);
        EXPECT_EQ(updates, 2);
        EXPECT_EQ(mirror, view.toPlainText());

        // The bound is raised and the log filled again, so that the clear below has more than the
        // limit to remove.
        view.setBound(3 * limit);
        view.appendText(numberedLines(0, 20000));
        ASSERT_GT(view.store().characterCount(), limit);
        const int before = updates;
        view.clear();
        EXPECT_EQ(updates, before + 1);
        EXPECT_EQ(mirror, QString());
        // At the bound every line appended drops one of the oldest: the drops of one
        // append are counted together, and past the limit told as one change.
        view.appendText(numberedLines(0, 40000));
        // Taken after the log has filled, so that updates sent while filling don't count.
        const int full = updates;
        view.appendText(numberedLines(40000, 60000)); // about 250 KiB, a line dropped for each
        // One update, not one for each dropped line nor one for each stretch that reaches the
        // limit.
        EXPECT_EQ(updates, full + 1);
        EXPECT_EQ(mirror, view.toPlainText());
        replayed = nullptr;
    }
    QAccessible::installUpdateHandler(previous);
}

// ---------------------------------------------------------------------- menu

namespace {

// The menu must be up when sendEvent() returns, so the view has to open it without waiting for a
// choice. Gives null if no menu is open, which callers check before using it.
QMenu* openMenu(LogView& view)
{
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), view.viewport()->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(view.viewport(), &event);
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

struct MenuItem {
    QString text;
    QKeySequence shortcut;
    bool enabled;
    // Compares all three fields, so a list of items can be compared in one step, order included.
    bool operator==(const MenuItem&) const = default;
};

// gtest finds this by the type's namespace and prints the item readably when a list differs.
void PrintTo(const MenuItem& m, std::ostream* os)
{
    *os << m.text.toStdString() << " " << m.shortcut.toString().toStdString() << (m.enabled ? "" : " (disabled)");
}

// Separators are left out, so where the groups divide isn't checked.
std::vector<MenuItem> itemsOf(const QMenu& menu)
{
    std::vector<MenuItem> items;
    for (QAction* a : menu.actions())
        if (!a->isSeparator())
            items.push_back({a->text(), a->shortcut(), a->isEnabled()});
    return items;
}

// Gives null for a label the menu doesn't have. The tests use the result at once, so labels must
// match exactly, down to the "…".
QAction* actionOf(const QMenu& menu, const QString& text)
{
    for (QAction* a : menu.actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

} // namespace

TEST(LogViewMenu, OffersTheToolsInRussianWithTheirKeys)
{
    ShownView s;
    const QKeySequence saveAs(Qt::CTRL | Qt::SHIFT | Qt::Key_S);
    QMenu* menu = openMenu(s.view);
    ASSERT_NE(menu, nullptr);
    // With an empty log there is nothing to copy, select or clear, yet finding and saving are
    // offered.
    EXPECT_EQ(itemsOf(*menu), (std::vector<MenuItem>{
                                  {"Копировать", QKeySequence::Copy, false},
                                  {"Выделить всё", QKeySequence::SelectAll, false},
                                  {"Найти…", QKeySequence::Find, true},
                                  {"Сохранить как…", saveAs, true},
                                  {"Очистить", QKeySequence(), false},
                              }));
    menu->close();

    s.view.appendText("abc\r\n");
    menu = openMenu(s.view);
    ASSERT_NE(menu, nullptr);
    // Text alone isn't enough for copying, which needs a selection; selecting all and clearing
    // need only text.
    EXPECT_FALSE(actionOf(*menu, "Копировать")->isEnabled());
    EXPECT_TRUE(actionOf(*menu, "Выделить всё")->isEnabled());
    EXPECT_TRUE(actionOf(*menu, "Очистить")->isEnabled());
    actionOf(*menu, "Выделить всё")->trigger();
    menu->close();
    EXPECT_EQ(s.view.selectedText(), "abc");

    // Opened again after each change, because the enabled items are checked as the menu comes up.
    menu = openMenu(s.view);
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(actionOf(*menu, "Копировать")->isEnabled());
    QGuiApplication::clipboard()->clear();
    actionOf(*menu, "Копировать")->trigger();
    menu->close();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "abc");

    menu = openMenu(s.view);
    ASSERT_NE(menu, nullptr);
    actionOf(*menu, "Очистить")->trigger();
    menu->close();
    EXPECT_EQ(s.view.lineCount(), 0);

    menu = openMenu(s.view);
    ASSERT_NE(menu, nullptr);
    actionOf(*menu, "Найти…")->trigger();
    menu->close();
    EXPECT_TRUE(s.view.findField()->isOpen());
}

// ---------------------------------------------------------------------- find

namespace {

// A window with the log and a window-wide Ctrl+F and F3 of its own, as the main
// window has for the tree's find.
struct FindWindow {
    FindWindow()
    {
        window.resize(500, 160);
        view = new LogView(&window);
        view->setGeometry(0, 0, 500, 120);
        other = new QLineEdit(&window);
        other->setGeometry(0, 130, 200, 20);
        for (const QKeySequence& key : {QKeySequence(QKeySequence::Find), QKeySequence(Qt::Key_F3)}) {
            auto* shortcut = new QShortcut(key, &window);
            QObject::connect(shortcut, &QShortcut::activated, [this] { ++windowShortcuts; });
            // If the log and the window both claim a key as a shortcut, Qt reports it as ambiguous
            // and doesn't activate it. Counting that too shows a clash that would otherwise look
            // like silence.
            QObject::connect(shortcut, &QShortcut::activatedAmbiguously, [this] { ++windowShortcuts; });
        }
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        view->setFocus();
    }
    // The field's own input line, which holds the focus while the user types what to find.
    QLineEdit* edit() const { return view->findField()->lineEdit(); }

    // Parent of the widgets below, which are plain pointers because the window deletes its
    // children.
    QWidget window;
    LogView* view = nullptr;
    QLineEdit* other = nullptr;
    int windowShortcuts = 0;
};

} // namespace

TEST(LogViewFind, KeysStepThroughTheMatchesAndWrap)
{
    FindWindow w;
    // Matches of "адрес" in any case: at 0, 12, 25 and 37.
    w.view->appendText("\xE0\xE4\xF0\xE5\xF1 first\r\n"                        // адрес first
                       "\xC0\xC4\xD0\xC5\xD1 second\r\n"                       // АДРЕС second
                       "\xC0\xE4\xF0\xE5\xF1 third \xE0\xE4\xF0\xE5\xF1\r\n"); // Адрес third адрес
    // Matches are looked for from the cursor, so it goes to the start of the text first.
    QTest::keyClick(w.view, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(w.view, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(w.view->findField()->isOpen());
    ASSERT_TRUE(w.edit()->hasFocus());
    EXPECT_EQ(w.edit()->accessibleName(), "Найти в журнале");
    // Mixed case on purpose: the log holds the word in three other spellings and all must match.
    typeText(w.edit(), "АдРеС");

    struct Step {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        qsizetype start;
        QString status;
    };
    // The steps build on each other: each starts from the match the one before selected. The
    // status tells of a wrap only on the step that wrapped and is empty again on the next.
    const Step steps[] = {
        {"typing finds the first", Qt::Key_unknown, {}, 0, ""},
        {"enter", Qt::Key_Return, {}, 12, ""},
        {"F3", Qt::Key_F3, {}, 25, ""},
        {"F3 again", Qt::Key_F3, {}, 37, ""},
        {"F3 wraps to the start", Qt::Key_F3, {}, 0, "Продолжено с начала"},
        {"shift F3 wraps to the end", Qt::Key_F3, Qt::ShiftModifier, 37, "Продолжено с конца"},
        {"shift F3 back", Qt::Key_F3, Qt::ShiftModifier, 25, ""},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // An unknown key stands for no key press: the first row only looks at what typing has
        // already found.
        if (step.key != Qt::Key_unknown)
            QTest::keyClick(w.edit(), step.key, step.modifiers);
        EXPECT_EQ(w.view->selectionStart(), step.start);
        EXPECT_EQ(w.view->selectedText().toLower(), "адрес");
        EXPECT_EQ(w.view->findField()->status(), step.status);
    }
    // The keys went to the input field, a child of the log, and must count as the log's there as
    // well.
    EXPECT_EQ(w.windowShortcuts, 0);

    // Text the log lacks, and text the code page cannot hold.
    for (const QString& missing : {QStringLiteral("адресс"), QStringLiteral("ä")}) {
        // The first word matches up to its last letter and then fails, so the status must change
        // while typing. The second has no byte in Windows-1251 and so can't be in the log, which
        // must read as not found and not as an error.
        w.edit()->clear();
        typeText(w.edit(), missing);
        EXPECT_EQ(w.view->findField()->status(), "Не найдено");
    }

    QTest::keyClick(w.edit(), Qt::Key_Escape);
    EXPECT_FALSE(w.view->findField()->isOpen());
    // Closing the field hands the focus back to the log, so its keys go on working.
    EXPECT_TRUE(w.view->hasFocus());
}

TEST(LogViewFind, TheLogsKeysAreItsOwnOnlyWhileItHasFocus)
{
    FindWindow w;
    w.view->appendText("one two one\r\n");
    QTest::keyClick(w.view, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(w.view->findField()->isOpen());
    typeText(w.edit(), "one");
    w.view->setFocus();
    QTest::keyClick(w.view, Qt::Key_F3);
    // Typing selected the match at 0, so the next one is at 8, after "one two ".
    EXPECT_EQ(w.view->selectionStart(), 8);
    QTest::keyClick(w.view, Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(w.view->selectionStart(), 0);
    EXPECT_EQ(w.windowShortcuts, 0);

    w.other->setFocus();
    QTest::keyClick(w.other, Qt::Key_F, Qt::ControlModifier);
    QTest::keyClick(w.other, Qt::Key_F3);
    // With the focus in another widget both keys reach the window, once each, though the log's
    // field is still open.
    EXPECT_EQ(w.windowShortcuts, 2);
}

TEST(LogViewFind, TheMatchIsScrolledIntoSightAboveTheField)
{
    ShownView s(QSize(400, 120));
    // Measured before the field opens, to show below that it takes height from the text and gives
    // it back.
    const qsizetype heightClosed = s.view.viewport()->height();
    s.view.appendText(numberedLines(0, 4000) + "the needle\r\n" + numberedLines(4000, 8000));
    s.view.verticalScrollBar()->setValue(0);
    s.view.openFind();
    // Lets pending layout events run before any geometry is read.
    QApplication::processEvents();
    // The field takes a strip of its own below the text.
    EXPECT_LT(s.view.viewport()->height(), heightClosed);
    EXPECT_GE(s.view.findField()->geometry().top(), s.view.viewport()->geometry().bottom());

    s.view.findField()->setText("NEEDLE");
    s.view.findNext();
    // The selection holds the log's own letters, not the capitals that were looked for.
    EXPECT_EQ(s.view.selectedText(), "needle");
    const QRect match = s.view.characterRect(s.view.selectionStart());
    ASSERT_FALSE(match.isNull());
    // Fully inside the viewport, which is now the smaller area above the field, so the match isn't
    // hidden behind it.
    EXPECT_TRUE(s.view.viewport()->rect().contains(match));

    // From the end, going back finds it too.
    s.view.setSelection(s.view.characterCount(), s.view.characterCount());
    // The cursor is at the end, 4000 lines below the match, so the view must scroll up to show it.
    s.view.findPrevious();
    EXPECT_EQ(s.view.selectedText(), "needle");
    EXPECT_FALSE(s.view.characterRect(s.view.selectionStart()).isNull());

    s.view.findField()->close();
    QApplication::processEvents();
    EXPECT_EQ(s.view.viewport()->height(), heightClosed);
}

// ---------------------------------------------------------------------- save

namespace {

// Read in binary, so that CR LF and NUL arrive unchanged. A file that can't be opened gives an
// empty string, the same as an empty file.
std::string fileBytes(const QString& path)
{
    std::ifstream in(path.toStdString(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The file size limit stands in for a full disk: a write past it fails (EFBIG).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        // By default SIGXFSZ ends the process; ignored, it lets the write return an error that the
        // code under test can report.
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        // Only the soft limit is lowered. The hard limit stays, so an ordinary process may raise
        // the soft one again. The limit holds for the whole process, so it should cover nothing
        // but the call being tested.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        // The limit is lifted before the signal gets its old handling back, so no write can meet
        // the limit with the default action in force.
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }
    // A copy would put the old limit and handler back a second time, at the wrong moment.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
};

} // namespace

TEST(LogViewSave, WritesEveryLineWithCrLfInEitherEncoding)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    LogView view;
    const std::string giant(3 << 20, '\xE6'); // longer than a piece of the file
    // The length is given because of the NUL inside: 23 bytes, which make four lines, one of them
    // empty.
    view.appendText(std::string_view("\xCF\xF0\xE8\xE2\xE5\xF2\r\n\r\nNUL\0here\rlast", 23));
    view.appendText(giant + "\r\n\x88\xB9\r\n");
    // Each line is written with CR LF whatever break it came with, the last one too: "last" had
    // none and gets one. With those added, the part before the long line is 26 bytes.
    const std::string lines1251 =
        std::string("\xCF\xF0\xE8\xE2\xE5\xF2\r\n\r\nNUL\0here\r\nlast\r\n", 26) + giant + "\r\n\x88\xB9\r\n";

    const QString w = dir.filePath("log-1251.txt");
    view.saveTo(w, LogView::Encoding::Windows1251);
    EXPECT_EQ(fileBytes(w), lines1251);

    const QString u = dir.filePath("log-utf8.txt");
    view.saveTo(u, LogView::Encoding::Utf8);
    std::string utf8Giant;
    // One byte of the log becomes two in UTF-8, so this line doubles to 6 MiB in the file.
    for (std::size_t i = 0; i < giant.size(); ++i)
        utf8Giant += "\xD0\xB6"; // ж
    // Cyrillic letters take two bytes, so the opening part is 32 long; the last two characters
    // take three each. No byte order mark stands in front.
    EXPECT_EQ(fileBytes(u),
              std::string("\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\r\n\r\nNUL\0here\r\nlast\r\n", 32) +
                  utf8Giant + "\r\n\xE2\x82\xAC\xE2\x84\x96\r\n"); // € №

    LogView empty;
    const QString e = dir.filePath("empty.txt");
    empty.saveTo(e, LogView::Encoding::Utf8);
    // Checked on its own, because a missing file would also read as empty below.
    EXPECT_TRUE(QFileInfo::exists(e));
    EXPECT_EQ(fileBytes(e), "");
}

TEST(LogViewSave, AFailureNamesItsReasonAndLeavesTheOldFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    LogView view;
    std::string text;
    // 1 MiB of text, so that the save runs into the 64 KiB limit set below.
    while (text.size() < (1u << 20))
        text += "line of the log\r\n";
    view.appendText(text);

    // Gives the error's text, or an empty string if the save went through. The exception carries
    // its message in Windows-1251, so it is decoded like the log's own text.
    auto failure = [&](const QString& path) -> QString {
        try {
            view.saveTo(path, LogView::Encoding::Windows1251);
        } catch (const std::exception& e) {
            return fromW1251(e.what());
        }
        return QString();
    };
    const QString missing = dir.filePath("no such folder/log.txt");
    const QString noFolder = failure(missing);
    EXPECT_TRUE(noFolder.startsWith("Не удалось сохранить журнал в файл " + missing + ": ")) << noFolder.toStdString();
    // Longer than the fixed part, so a reason follows the colon; its wording is left open here.
    EXPECT_GT(noFolder.size(), ("Не удалось сохранить журнал в файл " + missing + ": ").size());

    const QString existing = dir.filePath("log.txt");
    {
        QFile f(existing);
        // The braces close the file before the save tries to replace it.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    QString full;
    {
        // In a scope of its own, so that the limit is gone before the results are read and
        // compared.
        const FileSizeLimit limit(rlim_t{64} * 1024);
        full = failure(existing);
    }
    EXPECT_TRUE(full.contains("File too large")) << full.toStdString();
    // The failed save must not have touched the earlier content, although writing had already
    // begun.
    EXPECT_EQ(fileBytes(existing), "old");
    // Nothing else is left in the folder, so a partly written file has been removed as well.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"log.txt"});
}
