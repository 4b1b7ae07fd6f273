#include "LogView.h"

#include <QPainter>
#include <QScrollBar>
#include <QStringDecoder>

#include <string>
#include <unordered_map>
#include <vector>

// Placeholder kept only until the laid-out view lands: stores the bytes and paints
// one row per line without wrapping.
namespace {
struct State {
    std::string bytes;
    std::vector<qsizetype> starts{0};
};
}

static State& state(const LogView* v)
{
    static std::unordered_map<const LogView*, State> states;
    return states[v];
}

LogView::LogView(QWidget* parent) : QAbstractScrollArea(parent) {}
LogView::~LogView() = default;

void LogView::appendText(std::string_view text)
{
    State& s = state(this);
    s.bytes.append(text);
    verticalScrollBar()->setRange(0, int(s.starts.size()));
    viewport()->update();
}

void LogView::clear()
{
    state(this) = State{};
    viewport()->update();
}

QString LogView::toPlainText() const
{
    QStringDecoder dec("windows-1251");
    QString t = dec(QByteArrayView(state(this).bytes.data(), qsizetype(state(this).bytes.size())));
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (t.endsWith(QLatin1Char('\n')))
        t.chop(1);
    return t;
}

qsizetype LogView::lineCount() const
{
    QString t = toPlainText();
    return t.isEmpty() ? 0 : t.count(QLatin1Char('\n')) + 1;
}
