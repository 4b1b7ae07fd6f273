/*
 * Replays a received answer through stock Qt widgets, as the straightforward way to show it. Both
 * entry points show a window first, then measure appending the chunks to the log, filling the tree
 * or the combo box, and one pass of the event loop. The log's share is also clocked on its own,
 * within the total.
 */
#include "StraightPort.h"

#include "Measure.h"

#include "codepage/Windows1251.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QTest>
#include <QTreeWidget>

#include <chrono>
#include <memory>
#include <stdexcept>

namespace bench {

namespace {

// A window like the client's, holding the log and one more widget.
struct Window {
    QWidget window;
    QPlainTextEdit* log = nullptr;

    Window()
    {
        window.resize(570, 488);
        log = new QPlainTextEdit(&window);
        log->setGeometry(8, 384, 545, 81);
        log->setReadOnly(true);
    }
    void show()
    {
        window.show();
        // Waiting here keeps the window's first appearance out of the measurement that follows.
        if (!QTest::qWaitForWindowExposed(&window))
            throw std::runtime_error("straight port: the window was not shown");
    }
};

// Each chunk as its own text: its line breaks as the widget's, no break at its end.
void appendChunks(QPlainTextEdit& log, const Received& answer)
{
    std::size_t at = 0;
    for (std::size_t size : answer.chunks) {
        // The code page has one byte a character, so a chunk may be cut anywhere without breaking
        // one.
        QString text = cp1251::decode(std::string_view(answer.bytes).substr(at, size));
        at += size;
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        // appendPlainText starts a new paragraph itself, so a break left at the end would show as
        // an empty line.
        if (text.endsWith(QLatin1Char('\n')))
            text.chop(1);
        log.appendPlainText(text);
    }
}

} // namespace

StraightSample straightTree(const Received& answer)
{
    Window w;
    auto* tree = new QTreeWidget(&w.window);
    tree->setGeometry(16, 96, 257, 137);
    tree->setHeaderHidden(true);
    tree->setIndentation(19);
    w.show();

    StraightSample result;
    result.total = measure([&] {
        const auto start = std::chrono::steady_clock::now();
        appendChunks(*w.log, answer);
        result.logMs = msSince(start);

        const std::vector<std::string_view> lines = splitLines(answer.bytes);
        std::vector<QTreeWidgetItem*> path; // the last item at each level so far
        // Skips the identifier and the command at the top and the identifier at the bottom.
        // Writing i + 1 avoids the wrap that size() - 1 would give on an empty list.
        for (std::size_t i = 2; i + 1 < lines.size(); ++i) {
            std::string_view line = lines[i];
            std::size_t level = 0;
            while (level < line.size() && (line[level] == '\t' || line[level] == ' '))
                ++level;
            line.remove_prefix(level);
            // A line indented too deep becomes a child of the item before it, and the first line
            // is a root whatever its indent.
            level = std::min(level, path.size());
            // Cutting the path to the level leaves the parent last: with region, settlement and
            // street in it, a line at level 1 keeps only the region and is added under it.
            path.resize(level);
            const QStringList text{cp1251::decode(line)};
            path.push_back(level ? new QTreeWidgetItem(path.back(), text) : new QTreeWidgetItem(tree, text));
        }
        // Run inside the measurement, so that layout and painting the new items have queued count
        // towards the total.
        QCoreApplication::processEvents();
    });
    return result;
}

StraightSample straightHouses(const Received& answer)
{
    Window w;
    auto* houses = new QComboBox(&w.window);
    houses->setGeometry(24, 272, 145, 21);
    w.show();

    StraightSample result;
    result.total = measure([&] {
        const auto start = std::chrono::steady_clock::now();
        appendChunks(*w.log, answer);
        result.logMs = msSince(start);

        QStringList items;
        for (std::string_view house : splitHouses(answer.bytes))
            items.append(cp1251::decode(house));
        // The items go in with one call, so the box handles them as one insertion, not one for
        // each house.
        houses->addItems(items);
        houses->setCurrentIndex(0);
        QCoreApplication::processEvents();
    });
    return result;
}

} // namespace bench
