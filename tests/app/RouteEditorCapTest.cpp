// The route editor's line cap, whichever way text comes in: typed, pasted, dropped,
// from an input method, through the accessibility text interface, or set by the
// program. A line at the cap goes in; one past it is refused whole, the editor keeps
// the text it had and the error report says why. A line of a mebibyte is refused at
// once, where laying it out froze the window for minutes.
#include "Support.h"

#include "app/RouteEditor.h"

#include <QAccessible>
#include <QAccessibleEditableTextInterface>
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTest>

namespace {

using testsupport::PrintTo;

enum class Way {
    Typing,
    Paste,
    Drop,
    InputMethodCommit,
    InputMethodPreedit,
    AccessibleInsert,
    AccessibleReplace,
    AccessibleSetValue,
    Program,
};

struct CapRow {
    const char* name;
    Way way;
    std::size_t length; // of the line that comes in
};

constexpr std::size_t cap = RouteEditor::longestLine;
constexpr std::size_t mebibyte = 1 << 20;
const QString start = QStringLiteral("125\nroute\n");

class Cap : public WindowTest, public ::testing::WithParamInterface<CapRow> {
protected:
    RouteEditor* editor() const { return static_cast<RouteEditor*>(form->Memo1); }

    // Brings `line` in the row's way at the end of the editor's text.
    void bringIn(const QString& line)
    {
        QPlainTextEdit* e = form->Memo1;
        e->setFocus();
        e->moveCursor(QTextCursor::End);
        const int end = e->document()->characterCount() - 1;
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(e);
        switch (GetParam().way) {
        case Way::Typing: {
            // All but the last character are there already; the last is typed.
            e->insertPlainText(line.left(line.size() - 1));
            QTest::keyClick(e, line.back().toLatin1());
            break;
        }
        case Way::Paste:
            QApplication::clipboard()->setText(line);
            e->paste();
            break;
        case Way::Drop: {
            auto* data = new QMimeData;
            data->setText(line);
            const QPoint at = e->viewport()->rect().center();
            QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(e->viewport(), &enter);
            QDragMoveEvent move(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(e->viewport(), &move);
            QDropEvent drop(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(e->viewport(), &drop);
            delete data;
            break;
        }
        case Way::InputMethodCommit: {
            QInputMethodEvent event;
            event.setCommitString(line);
            QApplication::sendEvent(e, &event);
            break;
        }
        case Way::InputMethodPreedit: {
            QInputMethodEvent event(line, {});
            QApplication::sendEvent(e, &event);
            break;
        }
        case Way::AccessibleInsert:
            ASSERT_NE(a->editableTextInterface(), nullptr);
            a->editableTextInterface()->insertText(end, line);
            break;
        case Way::AccessibleReplace:
            // "route" replaced by the line.
            ASSERT_NE(a->editableTextInterface(), nullptr);
            a->editableTextInterface()->replaceText(4, 9, line);
            break;
        case Way::AccessibleSetValue: a->setText(QAccessible::Value, start + line); break;
        case Way::Program: editor()->setRequestText(w1251s(start + line)); break;
        }
    }

    // The text the editor shows once the line went in.
    QString withLine(const QString& line) const
    {
        switch (GetParam().way) {
        case Way::AccessibleReplace: return QStringLiteral("125\n") + line + "\n";
        case Way::InputMethodPreedit: return start; // shown, not yet in the text
        default: return start + line;
        }
    }
};

TEST_P(Cap, TakesALineAtTheCapAndRefusesOnePastIt)
{
    const CapRow& row = GetParam();
    editor()->setRequestText("125\r\nroute\r\n");
    ASSERT_EQ(form->Memo1->toPlainText(), start);
    const QString line(qsizetype(row.length), QLatin1Char('x'));
    bringIn(line);
    drainEvents();
    if (row.length <= cap) {
        EXPECT_EQ(form->Memo1->toPlainText(), withLine(line));
        EXPECT_EQ(shownReport(), nullptr);
        return;
    }
    // As it was before the line came. Typed, the line is there but for the key that
    // made it too long; a replacement through the accessibility interface comes as
    // a deletion and then an insertion, and only the insertion is refused.
    const QString kept = row.way == Way::Typing              ? start + line.left(line.size() - 1)
                         : row.way == Way::AccessibleReplace ? QStringLiteral("125\n\n")
                                                             : start;
    EXPECT_EQ(form->Memo1->toPlainText().size(), kept.size());
    EXPECT_EQ(form->Memo1->toPlainText(), kept);
    ASSERT_NE(shownReport(), nullptr);
    EXPECT_EQ(shownReport()->text(), "Строка длиннее 4096 знаков в запрос маршрута не добавлена.");
    // The editor goes on: a short line goes in after the refusal.
    closeReports();
    form->Memo1->moveCursor(QTextCursor::End);
    form->Memo1->insertPlainText(QStringLiteral("\nдом"));
    EXPECT_TRUE(form->Memo1->toPlainText().endsWith("дом"));
}

INSTANTIATE_TEST_SUITE_P(
    EveryWayIn, Cap,
    ::testing::Values(CapRow{"TypingAtTheCap", Way::Typing, cap}, CapRow{"TypingPastIt", Way::Typing, cap + 1},
                      CapRow{"PasteAtTheCap", Way::Paste, cap}, CapRow{"PasteOfAMebibyte", Way::Paste, mebibyte},
                      CapRow{"DropAtTheCap", Way::Drop, cap}, CapRow{"DropPastIt", Way::Drop, cap + 1},
                      CapRow{"InputMethodCommitAtTheCap", Way::InputMethodCommit, cap},
                      CapRow{"InputMethodCommitOfAMebibyte", Way::InputMethodCommit, mebibyte},
                      CapRow{"InputMethodPreeditAtTheCap", Way::InputMethodPreedit, cap},
                      CapRow{"InputMethodPreeditOfAMebibyte", Way::InputMethodPreedit, mebibyte},
                      CapRow{"AccessibleInsertAtTheCap", Way::AccessibleInsert, cap},
                      CapRow{"AccessibleInsertPastIt", Way::AccessibleInsert, cap + 1},
                      CapRow{"AccessibleInsertOfAMebibyte", Way::AccessibleInsert, mebibyte},
                      CapRow{"AccessibleReplaceAtTheCap", Way::AccessibleReplace, cap},
                      CapRow{"AccessibleReplaceOfAMebibyte", Way::AccessibleReplace, mebibyte},
                      CapRow{"AccessibleSetValueAtTheCap", Way::AccessibleSetValue, cap},
                      CapRow{"AccessibleSetValueOfAMebibyte", Way::AccessibleSetValue, mebibyte},
                      CapRow{"ProgramAtTheCap", Way::Program, cap},
                      CapRow{"ProgramSetsAMebibyte", Way::Program, mebibyte}),
    testsupport::rowName);

} // namespace

namespace {

// The editor keeps a document of its own (for its capped layout): it still writes in
// the window's font, as every element does.
TEST_F(WindowTest, TheRouteEditorWritesInTheWindowsFont)
{
    EXPECT_EQ(form->Memo1->document()->defaultFont(), form->font());
    EXPECT_EQ(form->Memo1->document()->defaultFont().pixelSize(), 11);
}

} // namespace
