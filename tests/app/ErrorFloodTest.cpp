// The error report under a flood of failing answers: one box at a time, the latest
// waiting error shown next with the count of the others, and the box's own rules kept.
#include "Support.h"

#include "errorreport/ErrorReport.h"
#include "protocol/Exception.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>

#include <algorithm>

namespace {

TEST(ErrorReportMore, NamesTheCountInTheFormItsNumberAsksFor)
{
    struct Case {
        std::size_t others;
        QString expected;
    } const cases[] = {
        {1, "и ещё 1 ошибка"},     {2, "и ещё 2 ошибки"},       {4, "и ещё 4 ошибки"},     {5, "и ещё 5 ошибок"},
        {11, "и ещё 11 ошибок"},   {12, "и ещё 12 ошибок"},     {14, "и ещё 14 ошибок"},   {20, "и ещё 20 ошибок"},
        {21, "и ещё 21 ошибка"},   {22, "и ещё 22 ошибки"},     {111, "и ещё 111 ошибок"}, {112, "и ещё 112 ошибок"},
        {198, "и ещё 198 ошибок"}, {1001, "и ещё 1001 ошибка"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorreport::moreErrors(c.others), c.expected) << c.others;
}

// Counts the error boxes that were shown, and the most that were on screen at once.
class BoxWatch : public QObject {
public:
    BoxWatch() { qApp->installEventFilter(this); }
    ~BoxWatch() override { qApp->removeEventFilter(this); }
    int shown = 0;
    int mostAtOnce = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->objectName() == "ErrorReport" && watched->isWidgetType()) {
            ++shown;
            int now = 0;
            for (QWidget* w : QApplication::topLevelWidgets())
                now += w->objectName() == "ErrorReport" && w->isVisible();
            mostAtOnce = std::max(mostAtOnce, now);
        }
        return false;
    }
};

// A tree answer whose second line is too deep: its first node loads, then it fails.
QByteArray tooDeep(int n)
{
    return w1251(QString("5\r\nRCT\r\nА %1\r\n\t\tБ %1\r\n5\r\n").arg(n));
}

QString tooDeepText(int n)
{
    return QString("Invalid level (2) for item \"Б %1\"").arg(n);
}

class ErrorFlood : public WindowTest {
protected:
    // Sends failing answers first to last, each handled before the next is sent.
    void fail(int first, int last)
    {
        for (int n = first; n <= last; ++n) {
            server->send(tooDeep(n));
            ASSERT_TRUE(waitFor([&] { return dumpTree(*form->treeModel()) == QStringList{QString("А %1").arg(n)}; }))
                << n;
        }
    }
};

TEST_F(ErrorFlood, TwoHundredFailingAnswersTakeTwoBoxes)
{
    connectToServer();
    BoxWatch watch;
    fail(0, 199);
    QMessageBox* box = shownReport();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), tooDeepText(0));
    EXPECT_EQ(box->informativeText(), QString());

    box = closeShownReport();
    ASSERT_NE(box, nullptr);
    // The latest, with the count of the others that waited; the box's rules as ever.
    EXPECT_EQ(box->text(), tooDeepText(199));
    EXPECT_EQ(box->informativeText(), "и ещё 198 ошибок");
    EXPECT_EQ(box->windowTitle(), "app_tests");
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->parentWidget(), form.get());

    EXPECT_EQ(closeShownReport(), nullptr);
    EXPECT_EQ(watch.shown, 2);
    EXPECT_EQ(watch.mostAtOnce, 1);

    // And the window goes on: the next failure has a box of its own at once.
    fail(200, 200);
    ASSERT_NE(shownReport(), nullptr);
    EXPECT_EQ(shownReport()->text(), tooDeepText(200));
    EXPECT_EQ(shownReport()->informativeText(), QString());
}

TEST_F(ErrorFlood, ErrorsThatComeWhileTheNextBoxIsUpWaitForIt)
{
    connectToServer();
    fail(1, 2);
    QMessageBox* box = closeShownReport();
    ASSERT_NE(box, nullptr);
    // One error waited: no count.
    EXPECT_EQ(box->text(), tooDeepText(2));
    EXPECT_EQ(box->informativeText(), QString());

    fail(3, 5);
    box = closeShownReport();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), tooDeepText(5));
    EXPECT_EQ(box->informativeText(), "и ещё 2 ошибки");
    EXPECT_EQ(closeShownReport(), nullptr);
}

TEST(ErrorReportQueue, DropsWhatWaitedForAWindowThatHasGone)
{
    auto gone = std::make_unique<QWidget>();
    gone->show();
    errorreport::guard(gone.get(), [] { throw protocol::Exception("first"); });
    errorreport::guard(gone.get(), [] { throw protocol::Exception("waiting"); });
    ASSERT_NE(shownReport(), nullptr);
    EXPECT_EQ(shownReport()->text(), "first.");
    gone.reset(); // its box goes with it, never closed
    EXPECT_EQ(shownReport(), nullptr);

    QWidget window;
    window.show();
    errorreport::guard(&window, [] { throw protocol::Exception("new"); });
    QMessageBox* box = shownReport();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "new.");
    EXPECT_EQ(box->informativeText(), QString());
    closeReports();
    EXPECT_EQ(shownReport(), nullptr);
}

} // namespace
