#pragma once
// The answer log's cursor and selection, and where each motion of a text field
// takes them, with no widget: over the store's text (LogStore) and the rows it
// breaks into (LogLayout). The view (LogView) maps keys to motions, scrolls, paints
// and tells screen readers; everything here is tested with no view.
//
// Positions are the store's (LogStore.h), clamped to its text. Rows are the
// layout's, so the layout must have its font and width before rows are asked about.
#include <QtGlobal>

#include <algorithm>
#include <utility>

class LogLayout;
class LogStore;

class LogCursor {
public:
    enum class Motion {
        NextChar,
        PreviousChar,
        NextWord,
        PreviousWord,
        NextRow,
        PreviousRow,
        NextPage,
        PreviousPage,
        RowStart,
        RowEnd,
        Start,
        End
    };

    LogCursor(const LogStore& store, const LogLayout& layout) : store_(store), layout_(layout) {}

    qsizetype position() const { return cursor_; }
    qsizetype anchor() const { return anchor_; }
    bool hasSelection() const { return anchor_ != cursor_; }
    qsizetype selectionStart() const { return std::min(anchor_, cursor_); }
    qsizetype selectionEnd() const { return std::max(anchor_, cursor_); }

    // The selection from `anchor` to the cursor at `position`.
    void select(qsizetype anchor, qsizetype position);
    // The cursor to `position`; keepAnchor leaves the anchor, so the selection runs
    // to the new place, otherwise nothing stays selected.
    void moveTo(qsizetype position, bool keepAnchor);
    // Only the cursor moves, as a drag moves it; the anchor and the column of a
    // run of vertical moves stay.
    void dragTo(qsizetype position);
    // One motion; `pageRows` rows make a page. Up and down (rows and pages) keep to
    // the x where their run began, as a text field does; any other motion, or
    // select() and moveTo(), ends the run. A plain step sideways with text selected
    // only ends the selection, on the side of the step.
    void move(Motion motion, bool keepAnchor, int pageRows);

    // What a double click selects at `position`: the word of letters, digits and
    // '_' it stands in, else the one character there ("\n" between lines), else
    // (at the end) nothing.
    std::pair<qsizetype, qsizetype> wordAround(qsizetype position) const;

    // Keeps both ends on their text after the store dropped `lostChars` characters
    // from the front; an end in the dropped text goes to 0.
    void followDrop(qsizetype lostChars);
    // Back to position 0 with nothing selected, after the store was cleared.
    void reset();

private:
    qsizetype clamped(qsizetype position) const;
    qsizetype wordMove(qsizetype position, bool forward) const;
    qsizetype verticalMove(qsizetype position, int rows);
    qsizetype rowEdge(qsizetype position, bool end) const;
    qreal cursorX(qsizetype position) const;

    const LogStore& store_;
    const LogLayout& layout_;
    qsizetype anchor_ = 0;
    qsizetype cursor_ = 0;
    qreal desiredX_ = -1; // the x of the run of vertical moves; below 0 when none
};
