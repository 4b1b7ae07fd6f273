#include "RouteEditor.h"

#include "ErrorReport.h"
#include "Windows1251.h"
#include "protocol/Exception.h"

#include <QMimeData>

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
