/*
 * Answers screen readers' questions about a log view by reading the view and its store at the
 * moment of asking. install() hands Qt a factory, and the factory makes a LogViewAccessible for a
 * LogView that Qt asks about; the adapter holds no copy of text, cursor or selection. The queries
 * for text before, at and after an offset share boundary(), which finds the piece around one
 * position. Positions are qsizetype in the log but int in Qt's interface, so toInt() clamps those
 * handed out. textReplaced() works the other way and tells the tools of a change.
 */
#include "LogViewAccessible.h"

#include "LogStore.h"
#include "LogView.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <limits>
#include <utility>

namespace {

// The accessible value of a giant log is its last this many characters; the text
// interface reaches all of it.
constexpr qsizetype kAccessibleValueLimit = qsizetype(1) << 22;

// Words and sentences are looked for no further than this around an offset, so a
// giant line costs no more than a few segments.
constexpr qsizetype kBoundaryWindow = 4096;

// A position past the int range is told as the largest int, where a plain cast could wrap to a
// negative offset.
int toInt(qsizetype v)
{
    return int(std::clamp<qsizetype>(v, 0, std::numeric_limits<int>::max()));
}

class LogViewAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit LogViewAccessible(LogView* view) : QAccessibleWidget(view, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast must come before the conversion to void*: the text interface is a second base
        // class, so its address differs from the object's, and the caller turns the void* straight
        // back into that interface.
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        // The role EditableText alone would suggest that the user can type here.
        s.readOnly = true;
        s.multiLine = true;
        s.selectableText = true;
        return s;
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value) {
            // A log of 5,000,000 characters gives those from 805,696 on (5,000,000 - 4,194,304);
            // for a shorter one the difference is negative and the start becomes 0.
            const qsizetype n = view()->characterCount();
            return view()->text(std::max<qsizetype>(0, n - kAccessibleValueLimit), n);
        }
        return QAccessibleWidget::text(t);
    }

    // QAccessibleTextInterface
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = 0;
        if (selectionIndex == 0 && view()->hasSelection()) {
            *startOffset = toInt(view()->selectionStart());
            *endOffset = toInt(view()->selectionEnd());
        }
    }
    int selectionCount() const override { return view()->hasSelection() ? 1 : 0; }
    // The view has a single selection, so adding one replaces the current one.
    void addSelection(int startOffset, int endOffset) override { view()->setSelection(startOffset, endOffset); }
    void removeSelection(int selectionIndex) override
    {
        // Anchor and cursor both go to the cursor's place, which clears the selection without
        // moving the cursor.
        if (selectionIndex == 0)
            view()->setSelection(view()->cursorPosition(), view()->cursorPosition());
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (selectionIndex == 0)
            view()->setSelection(startOffset, endOffset);
    }
    int cursorPosition() const override { return toInt(view()->cursorPosition()); }
    void setCursorPosition(int position) override { view()->setSelection(position, position); }
    QString text(int startOffset, int endOffset) const override { return view()->text(startOffset, endOffset); }
    int characterCount() const override { return toInt(view()->characterCount()); }

    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                             int* endOffset) const override
    {
        *startOffset = *endOffset = -1;
        // In the three queries around an offset, -2 stands for the cursor's position, and start
        // and end stay -1 when there is no piece to give.
        if (offset == -2)
            offset = cursorPosition();
        const int n = characterCount();
        if (offset <= 0 || offset > n)
            return QString();
        // The piece that ends where the piece holding offset starts (the end of
        // the text is a start of its own).
        const qsizetype pieceStart = offset == n ? n : boundary(offset, type).first;
        // In "ab\ncd", the line before offset 4 is found so: the piece holding 4 starts at 3, and
        // the piece holding 3 - 1 = 2 is 0 to 3, "ab\n". A piece that starts at 0 has nothing
        // before it.
        if (pieceStart <= 0)
            return QString();
        const auto [s, e] = boundary(pieceStart - 1, type);
        *startOffset = toInt(s);
        *endOffset = toInt(e);
        return view()->text(s, e);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                            int* endOffset) const override
    {
        *startOffset = *endOffset = -1;
        if (offset == -2)
            offset = cursorPosition();
        if (offset < 0 || offset >= characterCount())
            return QString();
        const qsizetype pieceEnd = boundary(offset, type).second;
        // Pieces are half-open, so the end of one is the first position of the next; at the end of
        // the text no next one exists.
        if (pieceEnd >= characterCount())
            return QString();
        const auto [s, e] = boundary(pieceEnd, type);
        *startOffset = toInt(s);
        *endOffset = toInt(e);
        return view()->text(s, e);
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                         int* endOffset) const override
    {
        *startOffset = *endOffset = -1;
        if (offset == -2)
            offset = cursorPosition();
        // Unlike textAfterOffset, this accepts the offset just past the last character, where a
        // cursor at the end of the log stands.
        if (offset < 0 || offset > characterCount())
            return QString();
        const auto [s, e] = boundary(offset, type);
        *startOffset = toInt(s);
        *endOffset = toInt(e);
        return view()->text(s, e);
    }

    QRect characterRect(int offset) const override
    {
        QRect r = view()->characterRect(offset);
        // The view answers in viewport coordinates and Qt wants screen ones; a null rectangle, for
        // a character out of sight, is passed on as it is.
        if (!r.isNull())
            r.moveTopLeft(view()->viewport()->mapToGlobal(r.topLeft()));
        return r;
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        const QPoint local = view()->viewport()->mapFromGlobal(point);
        // positionAt() gives the nearest character for a point anywhere, so points outside the
        // viewport have to be turned away first.
        if (!view()->viewport()->rect().contains(local))
            return -1;
        return toInt(view()->positionAt(local));
    }
    void scrollToSubstring(int startIndex, int endIndex) override { view()->scrollToRange(startIndex, endIndex); }
    QString attributes(int offset, int* startOffset, int* endOffset) const override
    {
        // One plain run: no attribute changes anywhere in the log.
        (void)offset;
        *startOffset = 0;
        *endOffset = characterCount();
        return QString();
    }

private:
    // The cast holds because the constructor takes nothing but a LogView.
    LogView* view() const { return static_cast<LogView*>(widget()); }

    // The piece of text of the given kind around offset, found within its line
    // (a line's "\n" is a piece of its own for words and sentences); lines and
    // paragraphs are the log's lines with their "\n".
    std::pair<qsizetype, qsizetype> boundary(qsizetype offset, QAccessible::TextBoundaryType type) const
    {
        const LogStore& log = view()->store();
        const qsizetype n = log.characterCount();
        if (n == 0)
            return {0, 0};
        offset = std::clamp<qsizetype>(offset, 0, n);
        if (type == QAccessible::NoBoundary)
            return {0, n};
        if (type == QAccessible::CharBoundary)
            return {offset, std::min(offset + 1, n)};
        // The end of the text, n, belongs to no character, so the last character's line is looked
        // up for it. In "ab\ncd", offset 5 looks up 4 and gets the line from 3 to 5.
        const qsizetype lineIndex = log.lineAt(std::min(offset, n - 1));
        const qsizetype start = log.lineStart(lineIndex);
        const qsizetype end = start + log.lineLength(lineIndex);
        // The last line has no "\n" after it, so its end is held to n.
        const qsizetype withBreak = std::min(end + 1, n);
        if (type == QAccessible::LineBoundary || type == QAccessible::ParagraphBoundary)
            return {start, withBreak};
        // On the "\n" this is the break alone; at the very end of the text it is an empty piece.
        if (offset >= end)
            return {end, withBreak};
        // In a line from 0 to 50,000, offset 10,000 reads 5,904 to 14,096 and becomes position
        // 4,096 in the window. A word or sentence that runs past the window is cut at its edge.
        const qsizetype from = std::max(start, offset - kBoundaryWindow);
        const qsizetype to = std::min(end, offset + kBoundaryWindow);
        const QString window = log.text(from, to);
        const auto kind = type == QAccessible::WordBoundary ? QTextBoundaryFinder::Word : QTextBoundaryFinder::Sentence;
        QTextBoundaryFinder finder(kind, window);
        finder.setPosition(int(offset - from));
        // An offset where a piece begins is that piece's own start; stepping back from it would
        // take in the piece before.
        qsizetype s = finder.isAtBoundary() ? finder.position() : finder.toPreviousBoundary();
        // The search for the start may have moved the finder, so it is put back before looking for
        // the end.
        finder.setPosition(int(offset - from));
        qsizetype e = finder.toNextBoundary();
        // The finder gives -1 when it finds no boundary; the window's edge then serves, since from
        // - 1 would lie outside the window.
        if (s < 0)
            s = 0;
        if (e < 0)
            e = window.size();
        return {from + s, from + e};
    }
};

QAccessibleInterface* factory(const QString& key, QObject* object)
{
    // A null result tells Qt that this factory does not know the object, so that it can look
    // elsewhere.
    if (key == QLatin1String("LogView"))
        if (auto* view = qobject_cast<LogView*>(object))
            return new LogViewAccessible(view);
    return nullptr;
}

} // namespace

namespace logaccessible {

void install()
{
    // The static's initialiser runs on the first call only, so every view may call install().
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    (void)installed;
}

void textReplaced(QObject* view)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleTextUpdateEvent event(view, 0, QString(), QString());
    QAccessible::updateAccessibility(&event);
}

} // namespace logaccessible
