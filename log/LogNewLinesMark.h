#pragma once
// The mark over the answer log's bottom right corner that says lines have arrived
// below what the view shows, while it does not follow the end; clicked, it takes the
// view back to the end. It is for the mouse: Ctrl+End does the same from the
// keyboard. The view says when it shows and hides; the mark only keeps its place.
#include <QToolButton>

class QAbstractScrollArea;

class LogNewLinesMark : public QToolButton {
    Q_OBJECT
public:
    explicit LogNewLinesMark(QAbstractScrollArea* view);

    // Over the viewport's bottom right corner, wherever the viewport now lies.
    void place();

private:
    QAbstractScrollArea* view_;
};
