/*
 * Drives a LogView widget as a user and a screen reader would, and checks it against plain strings
 * built beside it. Bytes in Windows-1251 go in through appendText(), which splits them into lines;
 * they come back as raw lines, as decoded text joined by single line feeds, as a selection, or
 * through the accessibility interface. Character offsets into that joined text tie these views
 * together, so most expected values are counted in it. Tests that depend on geometry, scrolling or
 * painting use a view that is already exposed, since rows and wrapping follow from the viewport's
 * size.
 */
#include "app/LogView.h"
#include "tests/common/Windows1251Text.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Readable failures: gtest prints a QString as its characters.
void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

using testsupport::fromW1251;

std::vector<std::string> linesOf(const LogView& view)
{
    std::vector<std::string> lines;
    for (qsizetype i = 0; i < view.lineCount(); ++i)
        lines.emplace_back(view.line(i));
    return lines;
}

// A shown view of the log's size in the window, on the offscreen platform.
struct ShownView {
    // Waits for exposure so that the tests start from a view with its real viewport. The check is
    // an EXPECT because gtest's ASSERT macros return from the function, which a constructor
    // doesn't allow.
    explicit ShownView(QSize size = {545, 81})
    {
        view.resize(size);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
    LogView view;
};

// Rows of the last line lie inside the viewport: it is fully in sight.
void expectLastLineInSight(const LogView& view)
{
    // lineRect() is null for a line out of sight, so the null check comes before the bounds. The
    // ASSERT leaves only this helper, not the calling test. Callers append at least one line
    // first, or the index would be -1.
    const QRect last = view.lineRect(view.lineCount() - 1);
    ASSERT_FALSE(last.isNull());
    EXPECT_TRUE(view.viewport()->rect().contains(last)) << "last line at " << last.y() << "+" << last.height()
                                                        << " in a viewport of " << view.viewport()->height();
}

std::string numberedLines(int from, int to)
{
    std::string text;
    for (int i = from; i < to; ++i)
        text += "line " + std::to_string(i) + "\r\n";
    return text;
}

} // namespace

// One row of the splitting table: the raw chunks in the order they are appended, and the lines
// that must result. The lines are bytes, not yet decoded.
struct SplitCase {
    const char* name;
    std::vector<std::string> appends;
    std::vector<std::string> lines;
};

TEST(LogViewLines, AppendsSplitAtEveryKindOfBreak)
{
    // A break ends a line rather than starting one, so "a\r\n" is one line and "\r\n" one empty
    // line. CR LF counts once, and only within one append: "a\r\r\nb" is "a", "", "b", and so is
    // "a\r" followed by "\nb". The end of an append also ends its line, which is why "a" and "b"
    // never join.
    const SplitCase cases[] = {
        {"nothing", {}, {}},
        {"empty append", {""}, {}},
        {"one line with CR LF", {"a\r\n"}, {"a"}},
        {"one line without a break", {"a"}, {"a"}},
        {"CR LF alone is one empty line", {"\r\n"}, {""}},
        {"two lines", {"a\r\nb\r\n"}, {"a", "b"}},
        {"no break after the last line", {"a\r\nb"}, {"a", "b"}},
        {"CR alone", {"a\rb\r"}, {"a", "b"}},
        {"LF alone", {"a\nb\n"}, {"a", "b"}},
        {"LF CR is two breaks", {"a\n\rb"}, {"a", "", "b"}},
        {"CR CR LF", {"a\r\r\nb"}, {"a", "", "b"}},
        {"empty lines between", {"a\r\n\r\n\r\nb\r\n"}, {"a", "", "", "b"}},
        {"a chunk and its empty line", {"x\r\ny\r\n\r\n"}, {"x", "y", ""}},
        {"appends add lines", {"a\r\n", "b\r\n"}, {"a", "b"}},
        {"an append without a break ends its line", {"a", "b"}, {"a", "b"}},
        {"a CR ending one append is not joined to the next LF", {"a\r", "\nb"}, {"a", "", "b"}},
        {"blanks and tabs are kept", {" \ta \r\n"}, {" \ta "}},
        {"NUL is kept", {std::string("a\0b\r\n", 5)}, {std::string("a\0b", 3)}},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.name);
        LogView view;
        for (const std::string& a : c.appends)
            view.appendText(a);
        EXPECT_EQ(linesOf(view), c.lines);
        // The count is checked apart from the text, because the text can't tell no lines from one
        // empty line: both join to an empty string.
        EXPECT_EQ(view.lineCount(), qsizetype(c.lines.size()));

        QStringList expected;
        for (const std::string& l : c.lines)
            expected << fromW1251(l);
        // Breaks stand between lines, with none after the last. Lines "a" and "b" give "a\nb", so
        // characterCount() is 3 whichever breaks were appended.
        const QString plain = expected.join(QLatin1Char('\n'));
        EXPECT_EQ(view.toPlainText(), plain);
        EXPECT_EQ(view.characterCount(), plain.size());
    }
}

TEST(LogViewLines, EveryByteDecodesAsTheCodecDoes)
{
    std::string bytes;
    // Starts at 1, so byte b sits at index b - 1: LF at 9 and CR at 12. They are apart, so each is
    // a break of its own and one append makes three lines.
    for (int b = 1; b < 256; ++b)
        bytes.push_back(char(b));
    LogView view;
    view.appendText(bytes);
    view.appendText(bytes);

    // CR and LF among the bytes break lines; every other byte stays in place.
    QString oneAppend = fromW1251(bytes);
    // Swapping one character for another keeps every offset, so expected is 255 + 1 + 255 = 511
    // characters long.
    oneAppend.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QString expected = oneAppend + QLatin1Char('\n') + oneAppend;
    EXPECT_EQ(view.toPlainText(), expected);
    EXPECT_EQ(view.lineCount(), 6);
    // The starts sit around the LF at 9 and around the join of the appends: 254 is the last
    // character of the first, 255 the break between them. Length 300 from 300 runs past 511, where
    // text() must stop at the end just as mid() does.
    for (qsizetype start : {0, 1, 9, 10, 11, 200, 254, 255, 300})
        for (qsizetype length : {0, 1, 2, 17, 300})
            EXPECT_EQ(view.text(start, start + length), expected.mid(start, length)) << start << "+" << length;
    EXPECT_EQ(view.text(0, view.characterCount() + 10), expected);
}

TEST(LogViewLines, LinesAcrossStorageBlocks)
{
    // Enough text to fill several storage blocks, with lines of many lengths.
    LogView view;
    std::vector<std::string> lines;
    std::string text;
    for (int i = 0; i < 40000; ++i) {
        // Between 0 and 96 letters followed by the line's number, so the line ends fall at ever
        // different places in a block and every line is unique.
        lines.push_back(std::string(std::size_t(i % 97), char('a' + i % 26)) + std::to_string(i));
        text += lines.back() + "\r\n";
        // Handed over in pieces of a little over 64 KiB. What is left after the loop goes in with
        // the long line below.
        if (text.size() > 65536) {
            view.appendText(text);
            text.clear();
        }
    }
    lines.push_back(std::string(3 << 20, 'z')); // longer than a block
    text += lines.back() + "\r\n";
    lines.push_back("after");
    text += "after\r\n";
    view.appendText(text);

    ASSERT_EQ(view.lineCount(), qsizetype(lines.size()));
    EXPECT_EQ(linesOf(view), lines);
    QStringList joined;
    for (const std::string& l : lines)
        joined << QString::fromLatin1(l);
    const QString plain = joined.join(QLatin1Char('\n'));
    EXPECT_EQ(view.toPlainText(), plain);
    // Slices that straddle the ends of blocks.
    for (qsizetype block = 1; block <= 5; ++block)
        for (qsizetype delta : {-300, -1, 0, 1, 300}) {
            // The text is 5,293,526 characters long, so even the slice around 5 << 20 (5,242,880)
            // lies inside it. The first two multiples fall among the short lines, the other three
            // within the long one.
            const qsizetype at = (block << 20) + delta;
            EXPECT_EQ(view.text(at - 20, at + 20), plain.mid(at - 20, 40)) << at;
        }
}

TEST(LogViewLines, ClearEmptiesTheLog)
{
    ShownView s;
    s.view.appendText(numberedLines(0, 100));
    // Selects first, so that the check below shows clear() dropping a selection that covered the
    // whole text.
    s.view.selectAll();
    s.view.clear();
    EXPECT_EQ(s.view.lineCount(), 0);
    EXPECT_EQ(s.view.toPlainText(), QString());
    EXPECT_FALSE(s.view.hasSelection());
    EXPECT_EQ(s.view.verticalScrollBar()->maximum(), 0);
    // A cleared view must take text as a new one does: no empty line or old offset may remain in
    // front of it.
    s.view.appendText("again\r\n");
    EXPECT_EQ(s.view.toPlainText(), QStringLiteral("again"));
    expectLastLineInSight(s.view);
}

TEST(LogViewClipboard, CtrlACtrlCCopiesTheWholeLogAsPlainText)
{
    ShownView s;
    // The Cyrillic word is given as Windows-1251 bytes and must reach the clipboard decoded. The
    // two appends mix CR LF, CR and LF, and all of them are copied as "\n".
    s.view.appendText("\xCF\xF0\xE8\xE2\xE5\xF2\r\nsecond\r\n\r\n");
    s.view.appendText("third\rfourth\n");
    // Emptied so that text left by an earlier test can't satisfy the check.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(&s.view, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&s.view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Привет\nsecond\n\nthird\nfourth"));
    EXPECT_EQ(s.view.selectedText(), s.view.toPlainText());
}

TEST(LogViewClipboard, CopyAndSelectAllWinOverTheWindowsShortcuts)
{
    // The window holds actions on the same keys. Qt offers a key to the focused widget as a
    // shortcut override before it fires an action, so the view has to claim Ctrl+A and Ctrl+C
    // there; otherwise triggered would rise and the view would never see the keys.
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
    // Shortcuts work in the active window only, so without this wait triggered could stay 0 for
    // the wrong reason.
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
        std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys;
        QString selected;
    };
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    // Offsets in "abc def\nghi\njkl": the breaks are at 7 and 11, "ghi" starts at 8 and "jkl" at
    // 12. "Over a line break" goes to 7 with End and extends to 9, which takes "\ng". In the last
    // row 1 to 3 is selected, Left drops the selection and puts the cursor at 1, and Shift+Right
    // takes "b"; a plain step left from 3 would have given "c".
    const KeyCase cases[] = {
        {"shift right", {{Qt::Key_Right, shift}, {Qt::Key_Right, shift}}, QStringLiteral("ab")},
        {"shift end", {{Qt::Key_End, shift}}, QStringLiteral("abc def")},
        {"right then shift right", {{Qt::Key_Right, {}}, {Qt::Key_Right, shift}}, QStringLiteral("b")},
        {"over a line break", {{Qt::Key_End, {}}, {Qt::Key_Right, shift}, {Qt::Key_Right, shift}}, QStringLiteral("\ng")},
        {"shift down", {{Qt::Key_Down, shift}}, QStringLiteral("abc def\n")},
        {"shift down twice then shift home", {{Qt::Key_Down, shift}, {Qt::Key_Down, shift}, {Qt::Key_Home, shift}},
         QStringLiteral("abc def\nghi\n")},
        {"shift ctrl end", {{Qt::Key_End, shift | Qt::ControlModifier}}, QStringLiteral("abc def\nghi\njkl")},
        {"shift page down reaches the end of a short log", {{Qt::Key_PageDown, shift}},
         QStringLiteral("abc def\nghi\njkl")},
        {"back with shift left", {{Qt::Key_End, shift | Qt::ControlModifier}, {Qt::Key_Left, shift}},
         QStringLiteral("abc def\nghi\njk")},
        {"shift ctrl right by word", {{Qt::Key_Right, shift | Qt::ControlModifier}}, QStringLiteral("abc")},
        {"a move without shift drops the selection", {{Qt::Key_Right, shift}, {Qt::Key_Right, {}}}, QString()},
        {"left ends a selection at its start",
         {{Qt::Key_Right, {}}, {Qt::Key_Right, shift}, {Qt::Key_Right, shift}, {Qt::Key_Left, {}}, {Qt::Key_Right, shift}},
         QStringLiteral("b")},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        ShownView s;
        s.view.appendText("abc def\r\nghi\r\njkl\r\n");
        // Every row starts from offset 0, wherever the append left the cursor. The view is new for
        // each row, so no selection carries over.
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
    // The anchor is at the end of the log, so whatever a page measures, the selection must be a
    // tail of the text.
    EXPECT_TRUE(s.view.toPlainText().endsWith(selected));
    // How many rows make a page depends on the font, so the count is only bounded: more than a
    // line, far less than the 1000 in the log.
    const auto rows = selected.count(QLatin1Char('\n'));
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
    const qsizetype from = 6;  // "line" of the first line
    // "first line" takes 0 to 9 and its break 10, so "second" starts at 11 and 17 is the blank
    // after it. The selection runs up to 17 without including it.
    const qsizetype to = 11 + 6; // "second" of the second
    const QRect a = s.view.characterRect(from);
    const QRect b = s.view.characterRect(to);
    ASSERT_FALSE(a.isNull());
    ASSERT_FALSE(b.isNull());
    QWidget* vp = s.view.viewport();
    // One pixel inside the left edge, so that the point resolves to the position before the
    // character and not to the one after it.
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
    s.view.verticalScrollBar()->setValue(0);
    ASSERT_EQ(s.view.firstVisibleLine(), 0);
    QWidget* vp = s.view.viewport();
    const QRect first = s.view.characterRect(0);
    QTest::mousePress(vp, Qt::LeftButton, {}, first.center());
    // Twenty pixels under the viewport, with the button held.
    const QPoint below(first.center().x(), vp->height() + 20);
    QTest::mouseMove(vp, below);
    for (int i = 0; i < 200 && s.view.firstVisibleLine() < 10; ++i)
        QTest::qWait(10);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, below);
    EXPECT_GE(s.view.firstVisibleLine(), 10);
    EXPECT_EQ(s.view.selectionStart(), 0);
    EXPECT_TRUE(s.view.selectedText().startsWith(QStringLiteral("line 0\nline 1\n")));
    EXPECT_GE(s.view.selectedText().count(QLatin1Char('\n')), 10);
}

TEST(LogViewScrolling, EveryAppendScrollsToTheEnd)
{
    ShownView s;
    for (int chunk = 0; chunk < 30; ++chunk) {
        // Seven lines and an empty one, so the log grows by eight lines a round and the last line
        // is always an empty one, which must be in sight too.
        s.view.appendText(numberedLines(chunk * 7, chunk * 7 + 7) + "\r\n");
        SCOPED_TRACE(chunk);
        expectLastLineInSight(s.view);
        EXPECT_EQ(s.view.verticalScrollBar()->value(), s.view.verticalScrollBar()->maximum());
    }
    EXPECT_GT(s.view.firstVisibleLine(), 0);

    // Scrolled to the top by the bar, then the next append brings the end back.
    s.view.verticalScrollBar()->setValue(0);
    EXPECT_EQ(s.view.firstVisibleLine(), 0);
    EXPECT_FALSE(s.view.lineRect(0).isNull());
    EXPECT_TRUE(s.view.viewport()->rect().contains(s.view.lineRect(0))) << "the first line is in sight";
    // A null rectangle is how lineRect() tells that a line is out of sight;
    // expectLastLineInSight() depends on it.
    EXPECT_TRUE(s.view.lineRect(s.view.lineCount() - 1).isNull());
    s.view.appendText("last\r\n");
    expectLastLineInSight(s.view);
}

TEST(LogViewScrolling, StaysAtTheEndWhenResized)
{
    ShownView s;
    s.view.appendText(numberedLines(0, 500));
    // Each size changes the width, the height or both, so the lines may wrap anew and the old
    // scroll position need no longer be the end.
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
    // An angle delta of -120 is one notch of an ordinary wheel towards the user, which scrolls by
    // the desktop's setting. With a setting of 3, the top line becomes 103.
    QWheelEvent down(at, vp->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(vp, &down);
    EXPECT_EQ(s.view.firstVisibleLine(), 100 + QApplication::wheelScrollLines());
    EXPECT_EQ(s.view.verticalScrollBar()->value(), 100 + QApplication::wheelScrollLines());

    s.view.resize(300, 120);
    QCoreApplication::processEvents();
    // Away from the end, a resize must keep the line at the top and not jump to the last line, as
    // it does for a view that was at the end.
    EXPECT_EQ(s.view.firstVisibleLine(), 100 + QApplication::wheelScrollLines());
}

TEST(LogViewWrapping, LongLinesWrapAtTheWidth)
{
    ShownView s(QSize(200, 300));
    // The height of one text row, the unit for the checks below. They are bounds rather than exact
    // heights, because the font differs between machines.
    const int row = s.view.fontMetrics().lineSpacing();
    std::string words;
    for (int i = 0; i < 40; ++i)
        words += "word" + std::to_string(i) + " ";
    const std::string unbroken(300, 'x');
    // Four lines: 0 is short, 1 wraps at blanks, 2 has no blank to wrap at, and 3 closes the log.
    s.view.appendText("short\r\n" + words + "\r\n" + unbroken + "\r\nend\r\n");
    s.view.verticalScrollBar()->setValue(0);

    const QRect shortLine = s.view.lineRect(0);
    const QRect wrapped = s.view.lineRect(1);
    ASSERT_FALSE(shortLine.isNull());
    ASSERT_FALSE(wrapped.isNull());
    EXPECT_LT(shortLine.height(), 2 * row);
    EXPECT_GE(wrapped.height(), 4 * row);
    EXPECT_LE(wrapped.width(), s.view.viewport()->width());
    // QRect::bottom() is top + height - 1, so the next line starts at bottom() + 1: no gap and no
    // overlap.
    EXPECT_EQ(wrapped.top(), shortLine.bottom() + 1);

    // A word longer than the width breaks anywhere.
    s.view.resize(200, 800);
    QCoreApplication::processEvents();
    s.view.verticalScrollBar()->setValue(0);
    EXPECT_GE(s.view.lineRect(2).height(), 2 * row);

    // Wrapping leaves the text as it was.
    EXPECT_EQ(s.view.line(1), words);
    // None of the four lines is empty, so two line feeds in a row could only come from wrapping.
    EXPECT_FALSE(s.view.toPlainText().contains(QLatin1String("\n\n")));
}

TEST(LogViewWrapping, AGiantLinePaintsAndScrolls)
{
    ShownView s;
    std::string giant;
    // Adds whole words until the line holds at least 1 MiB, all of it without a break.
    while (giant.size() < (1u << 20))
        giant += "\xE3\xE8\xE3\xE0\xED\xF2 giant ";
    s.view.appendText("before\r\n" + giant + "\r\n");
    // Taller than the view: its end is in sight.
    const QRect last = s.view.lineRect(1);
    // A line partly in sight reports its full rectangle, so the top is above the viewport
    // (negative) while the bottom lies within it.
    EXPECT_LT(last.top(), 0);
    EXPECT_GT(last.bottom(), 0);
    EXPECT_LT(last.bottom(), s.view.viewport()->height());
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
    // Ctrl+Shift+End extends from the cursor to the end, so the length is the character count less
    // the start. Comparing lengths avoids printing a megabyte on failure.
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
    // Offsets used below: "Адрес" 0 to 4, blank 5, "one" 6 to 8, break 9, "line two" 10 to 17,
    // break 18. The third line is empty, so the text ends in a break and is 19 characters long.
    const QString plain = QStringLiteral("Адрес one\nline two\n");
    EXPECT_EQ(iface->text(QAccessible::Value), plain);

    QAccessibleTextInterface* text = iface->textInterface();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->characterCount(), plain.size());
    EXPECT_EQ(text->text(0, 5), QStringLiteral("Адрес"));
    EXPECT_EQ(text->text(10, 18), QStringLiteral("line two"));

    int start = 0;
    int end = 0;
    // A line includes its break here, so the end is 19 and not 18.
    EXPECT_EQ(text->textAtOffset(12, QAccessible::LineBoundary, &start, &end), QStringLiteral("line two\n"));
    EXPECT_EQ(start, 10);
    EXPECT_EQ(end, 19);
    EXPECT_EQ(text->textAtOffset(1, QAccessible::WordBoundary, &start, &end), QStringLiteral("Адрес"));
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 5);
    EXPECT_EQ(text->textAfterOffset(1, QAccessible::LineBoundary, &start, &end), QStringLiteral("line two\n"));
    EXPECT_EQ(text->textBeforeOffset(12, QAccessible::LineBoundary, &start, &end), QStringLiteral("Адрес one\n"));
    EXPECT_EQ(text->textBeforeOffset(10, QAccessible::LineBoundary, &start, &end), QStringLiteral("Адрес one\n"));
    // The offset equal to the length is valid and belongs to the empty last line, so the line
    // before it is "line two\n".
    EXPECT_EQ(text->textBeforeOffset(int(plain.size()), QAccessible::LineBoundary, &start, &end), QStringLiteral("line two\n"));
    EXPECT_EQ(text->textBeforeOffset(9, QAccessible::WordBoundary, &start, &end), QStringLiteral("one"));
    // The blanks between words count as pieces of their own: before "one" at 6 comes " ", not
    // "Адрес".
    EXPECT_EQ(text->textBeforeOffset(6, QAccessible::WordBoundary, &start, &end), QStringLiteral(" "));
    EXPECT_EQ(text->textBeforeOffset(3, QAccessible::LineBoundary, &start, &end), QString());
    // Nothing precedes the first line. The answer is an empty text with start at -1, which tells
    // it from an empty piece found at an offset.
    EXPECT_EQ(start, -1);
    EXPECT_EQ(text->textAtOffset(3, QAccessible::CharBoundary, &start, &end), QStringLiteral("е"));
    EXPECT_EQ(text->textAtOffset(0, QAccessible::NoBoundary, &start, &end), plain);

    EXPECT_EQ(text->selectionCount(), 0);
    // The end is exclusive: 6 to 9 selects "one" and leaves the cursor at 9.
    text->setSelection(0, 6, 9);
    EXPECT_EQ(s.view.selectedText(), QStringLiteral("one"));
    EXPECT_EQ(text->selectionCount(), 1);
    text->selection(0, &start, &end);
    EXPECT_EQ(start, 6);
    EXPECT_EQ(end, 9);
    EXPECT_EQ(text->cursorPosition(), 9);

    const QRect r = text->characterRect(10);
    ASSERT_FALSE(r.isNull());
    // A round trip: the middle of a character's rectangle must lead back to the same offset, so
    // both calls have to use the same coordinates.
    EXPECT_EQ(text->offsetAtPoint(r.center()), 10);
}

TEST(LogViewAccessibility, FollowsAppends)
{
    LogView view;
    // Asked for before any text exists and kept across the appends, so it has to read from the
    // view each time and not from a copy taken when it was made.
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
        // One byte is one character in Windows-1251, and the added 1 is the line feed that joins
        // lines. The last line has none, hence expectedChars - 1 below.
        expectedChars += qsizetype(l.size()) + 1;
        chunk += l;
        chunk += "\r\n";
        // The second condition sends the remainder with the last line, which otherwise would stay
        // in chunk.
        if (chunk.size() >= 65536 || i + 1 == total) {
            s.view.appendText(chunk);
            chunk.clear();
        }
    }
    ASSERT_EQ(s.view.lineCount(), total);
    EXPECT_EQ(s.view.characterCount(), expectedChars - 1);
    EXPECT_EQ(s.view.line(0), "\t\t\xD3\xEB\xE8\xF6\xE0 0");
    EXPECT_EQ(s.view.line(total - 1), "\t\t\xD3\xEB\xE8\xF6\xE0 " + std::to_string(total - 1));
    expectLastLineInSight(s.view);
    EXPECT_FALSE(s.view.grab().toImage().isNull());

    s.view.verticalScrollBar()->setValue(total / 2);
    EXPECT_EQ(s.view.firstVisibleLine(), total / 2);
    EXPECT_FALSE(s.view.grab().toImage().isNull());

    QTest::keyClick(&s.view, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&s.view, Qt::Key_C, Qt::ControlModifier);
    // Only the length is compared, as a mismatch would print the whole log.
    EXPECT_EQ(QGuiApplication::clipboard()->text().size(), expectedChars - 1);
}
