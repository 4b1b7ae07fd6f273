// The window under a real window manager, on the screen the run was given (a virtual
// X server with openbox: scripts/placement-test.sh). Its frame is known only once it
// is shown; the window then lies wholly inside the screen's available area, its
// status line included. Where the designed size fits with that frame, the window has
// it and every element its designed place; where not, the window is lower, nothing
// overlaps, and the tree, the route editor and the log still show two rows each.
#include "Support.h"

#include "app/StatusLine.h"
#include "app/WindowFit.h"
#include "log/LogView.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QTextBlock>
#include <QTreeView>

#include <cmath>
#include <cstdio>

namespace {

const QSize designed(570, 488 + StatusLine::lineHeight);

TEST_F(WindowTest, LiesWhollyInsideTheAvailableAreaInItsRealFrame)
{
    // Run as a whole with the other test binaries, on the offscreen platform, there
    // is no window manager to frame it: scripts/placement-test.sh gives it one.
    if (QGuiApplication::platformName() == "offscreen")
        GTEST_SKIP() << "needs a window manager: scripts/placement-test.sh";
    // The frame is the window manager's to add, and the window is placed once more
    // when it is known.
    ASSERT_TRUE(waitFor([&] { return !windowfit::Placer::frameOf(*form).isNull(); }))
        << "no window manager framed the window";
    const QRect area = form->screen()->availableGeometry();
    ASSERT_TRUE(waitFor([&] { return area.contains(form->frameGeometry()); }))
        << "the frame at " << form->frameGeometry().x() << "," << form->frameGeometry().y() << " "
        << form->frameGeometry().width() << "x" << form->frameGeometry().height() << " on " << area.width() << "x"
        << area.height();
    drainEvents();
    const QRect frame = form->frameGeometry();
    std::printf("screen %dx%d at scale %.2f, available %dx%d; frame at %d,%d %dx%d; client %dx%d\n",
                form->screen()->size().width(), form->screen()->size().height(), form->devicePixelRatioF(),
                area.width(), area.height(), frame.x(), frame.y(), frame.width(), frame.height(), form->width(),
                form->height());

    const QRect status(form->statusLine()->mapToGlobal(QPoint(0, 0)), form->statusLine()->size());
    EXPECT_TRUE(area.contains(status));
    EXPECT_EQ(overlaps(*form), "");
    for (QWidget* w : elements(*form))
        EXPECT_TRUE(form->rect().contains(w->geometry()) || w == form->Label3) << w->objectName().toStdString();

    const int frameHeight = frame.height() - form->height();
    if (designed.height() + frameHeight <= area.height()) {
        // Every element where it was designed to be: as in a window that was never
        // shown, fitted to a large screen.
        EXPECT_EQ(form->size(), designed);
        TForm1 reference;
        reference.findChild<windowfit::Placer*>()->fitInto(QRect(0, 0, 1920, 1040), QMargins(4, 23, 4, 4));
        EXPECT_EQ(form->statusLine()->geometry(),
                  QRect(0, designed.height() - StatusLine::lineHeight, designed.width(), StatusLine::lineHeight));
        for (QWidget* w : elements(reference)) {
            // Docked as the window is resized, which one never shown is not.
            if (w == reference.statusLine())
                continue;
            auto* shown = form->findChild<QWidget*>(w->objectName());
            ASSERT_NE(shown, nullptr) << w->objectName().toStdString();
            EXPECT_EQ(shown->geometry(), w->geometry()) << w->objectName().toStdString();
        }
    } else {
        EXPECT_LT(form->height(), designed.height());
        // At a fractional scale Qt asks the window manager for sizes in steps of two
        // device pixels (a step of one logical pixel, rounded): 855 becomes 854.
        const qreal ratio = form->devicePixelRatioF();
        EXPECT_NEAR(form->width(), designed.width(), ratio == std::floor(ratio) ? 0 : 1);
        connectToServer();
        loadTree(sampleTreeAnswer());
        for (int i = 0; i < 20; ++i)
            form->Memo2->appendText("line\r\n");
        drainEvents();
        EXPECT_GE(treeRowsInSight(form->TreeView1), 2);
        EXPECT_GE(editorLinesInSight(form->Memo1), 2);
        EXPECT_GE(logLinesInSight(form->Memo2), 2);
    }
}

} // namespace
