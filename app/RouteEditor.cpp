#include "RouteEditor.h"

#include "codepage/Windows1251.h"
#include "errorreport/ErrorReport.h"
#include "protocol/Exception.h"

#include <QInputMethodEvent>
#include <QMimeData>
#include <QPlainTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace {

// The longest run of characters between line breaks in a text.
qsizetype longestRun(const QString& text)
{
    qsizetype line = 0, longest = 0;
    for (const QChar c : text) {
        const bool breaks = c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::ParagraphSeparator ||
                            c == QChar::LineSeparator;
        line = breaks ? 0 : line + 1;
        longest = std::max(longest, line);
    }
    return longest;
}

// The editor's own layout, but for a line past the cap, which it never lays out: a
// text set whole is moved through (select(Document)) while it is still in the
// document, before the document tells of the change and it can be taken back.
class CappedLayout : public QPlainTextDocumentLayout {
public:
    using QPlainTextDocumentLayout::QPlainTextDocumentLayout;
    QRectF blockBoundingRect(const QTextBlock& block) const override
    {
        if (std::size_t(block.length() - 1) > RouteEditor::longestLine)
            return {};
        return QPlainTextDocumentLayout::blockBoundingRect(block);
    }
};

} // namespace

RouteEditor::RouteEditor(QWidget* parent) : QPlainTextEdit(parent)
{
    auto* doc = new QTextDocument(this);
    doc->setDocumentLayout(new CappedLayout(doc));
    setDocument(doc);
    // A document of its own takes the application's font; the editor's is the
    // window's, inherited before any change of it could tell the document.
    doc->setDefaultFont(font());
    // The document tells of a change before its layout sees it: a line too long to
    // lay out is gone before anything tries.
    connect(doc, &QTextDocument::contentsChange, this, &RouteEditor::checkLines);
}

std::string RouteEditor::refusal()
{
    return cp1251::encode(QStringLiteral("Строка длиннее %1 знаков в запрос маршрута не добавлена").arg(longestLine));
}

void RouteEditor::refuse()
{
    errorreport::show(window(), std::make_exception_ptr(protocol::Exception(refusal())));
}

void RouteEditor::insertFromMimeData(const QMimeData* source)
{
    // Refused before it goes in, so that a paste over a selection keeps the selection.
    if (source && source->hasText() && std::size_t(longestRun(source->text())) > longestLine) {
        refuse();
        return;
    }
    QPlainTextEdit::insertFromMimeData(source);
}

void RouteEditor::inputMethodEvent(QInputMethodEvent* event)
{
    // The text being composed is laid out with its line though it is not in the
    // document yet.
    const QTextCursor cursor = textCursor();
    const qsizetype line = cursor.block().length() - 1 - (cursor.selectionEnd() - cursor.selectionStart());
    const qsizetype adds = std::max(longestRun(event->commitString()), longestRun(event->preeditString()));
    if (std::size_t(line + adds) > longestLine) {
        event->accept();
        refuse();
        return;
    }
    QPlainTextEdit::inputMethodEvent(event);
}

void RouteEditor::checkLines(int from, int removed, int added)
{
    if (takingBack_)
        return;
    QTextDocument* doc = document();
    // A text set whole (setPlainText, or the accessibility interface setting the
    // value) empties the document and fills it again with undo switched off.
    const bool setWhole = !doc->isUndoRedoEnabled();
    bool tooLong = false;
    if (added > 0) {
        // Only the lines the change touched; the last position is the document's end.
        const int end = std::min(from + added, doc->characterCount() - 1);
        for (QTextBlock b = doc->findBlock(from); b.isValid() && b.position() <= end && !tooLong; b = b.next())
            tooLong = std::size_t(b.length() - 1) > longestLine;
    }
    if (!tooLong) {
        if (!(setWhole && doc->isEmpty()))
            accepted_ = doc->toRawText();
        return;
    }
    takingBack_ = true;
    QTextCursor cursor(doc);
    if (setWhole) {
        // The text it replaced, as it was taken.
        cursor.select(QTextCursor::Document);
        cursor.insertText(accepted_);
    } else if (removed > 0 && doc->isUndoAvailable()) {
        // A replacement in one step: its undo puts back what it replaced.
        doc->undo();
    } else {
        // Only added: taken out again.
        cursor.setPosition(from);
        cursor.setPosition(std::min(from + added, doc->characterCount() - 1), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    takingBack_ = false;
    refuse();
}

std::string RouteEditor::requestText() const
{
    // The raw text keeps every character as typed (the plain text would turn a
    // no-break space into a blank); the document separates its lines with U+2029,
    // and U+2028 where a line was broken with Shift+Enter.
    QString text = document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
    text.replace(QChar::LineSeparator, QStringLiteral("\r\n"));
    return cp1251::encode(text);
}

void RouteEditor::setRequestText(std::string_view crlfText)
{
    QString text = cp1251::decode(crlfText);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Refused before it goes in: the editor keeps its text without a detour.
    if (std::size_t(longestRun(text)) > longestLine) {
        refuse();
        return;
    }
    setPlainText(text);
}
