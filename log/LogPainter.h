#pragma once
// Draws the answer log's rows in sight, with no widget: the text, the selection
// (the breaks between selected lines included, a blank wide) and the cursor, onto any
// painter, from the store (LogStore), its layout (LogLayout), where it is scrolled to
// (LogViewport) and the cursor (LogCursor). The view (LogView) calls it to paint.
#include <QPalette>
#include <QRect>

class LogCursor;
class LogLayout;
class LogStore;
class LogViewport;
class QPainter;

struct LogPaintStyle {
    QPalette palette;
    qreal breakWidth = 0; // the width a selected break is shown
    bool drawCursor = false;
};

// Only the pieces that meet `clip` are drawn.
void paintLog(QPainter& painter, const QRect& clip, const LogStore& store, const LogLayout& layout,
              const LogViewport& sight, const LogCursor& cursor, const LogPaintStyle& style);
