#include "RouteEditor.h"

#include "ErrorReport.h"
#include "Windows1251.h"
#include "protocol/Exception.h"

#include <QMimeData>
#include <QTextDocument>

std::string RouteEditor::refusal()
{
    return cp1251::encode(QStringLiteral("Строка длиннее %1 знаков в запрос маршрута не добавлена").arg(longestLine));
}

void RouteEditor::insertFromMimeData(const QMimeData* source)
{
    if (source && source->hasText()) {
        const QString text = source->text();
        qsizetype line = 0;
        for (const QChar c : text) {
            const bool breaks = c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::ParagraphSeparator ||
                                c == QChar::LineSeparator;
            line = breaks ? 0 : line + 1;
            if (std::size_t(line) > longestLine) {
                errorreport::show(window(), std::make_exception_ptr(protocol::Exception(refusal())));
                return;
            }
        }
    }
    QPlainTextEdit::insertFromMimeData(source);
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
    setPlainText(text);
}
