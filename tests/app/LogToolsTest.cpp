// The answer log's tools in the main window: its Russian menu, find, save through
// the file dialog in either encoding, clear, and the bound, driven as a user drives
// them, with the log filled by a server on the loopback address or directly.
#include "Support.h"

#include "app/WindowFit.h"
#include "findfield/FindField.h"
#include "log/LogView.h"
#include "protocol/Windows1251Literal.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <csignal>
#include <fstream>
#include <iterator>
#include <string>

#include <sys/resource.h>

// Rows are declared both inside and outside the unnamed namespace; each finds its
// printer where it is declared.
using testsupport::PrintTo;

namespace {

using namespace protocol::literals;
using testsupport::PrintTo;

std::string fileBytes(const QString& path)
{
    std::ifstream in(path.toStdString(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class LogToolsTest : public WindowTest {
protected:
    LogView* log() const { return form->Memo2; }

    // Right-clicks the log, as the system reports it, and picks an item of its menu.
    void choose(const QString& item)
    {
        const QPoint at(10, 10);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, log()->viewport()->mapToGlobal(at));
        QApplication::sendEvent(log()->viewport(), &event);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        QAction* chosen = nullptr;
        for (QAction* a : menu->actions())
            if (a->text() == item)
                chosen = a;
        ASSERT_NE(chosen, nullptr) << item.toStdString();
        ASSERT_TRUE(chosen->isEnabled()) << item.toStdString();
        menu->close();
        chosen->trigger();
    }

    // "Сохранить как…", then in the file dialog the filter chosen and the path typed,
    // and Enter.
    void saveThroughDialog(const QString& path, LogView::Encoding encoding)
    {
        log()->setFileDialogOptions(QFileDialog::DontUseNativeDialog);
        choose("Сохранить как…");
        ASSERT_NO_FATAL_FAILURE(fillSaveDialog(path, encoding));
    }
};

// The lines a log holds, as appended and as a file gives them back.
const std::string appended("Привет мир\r\n\r\n€ № 5\rlast"_cp1251);
const std::string saved1251("Привет мир\r\n\r\n€ № 5\r\nlast\r\n"_cp1251);
const std::string savedUtf8 = "Привет мир\r\n\r\n€ № 5\r\nlast\r\n";

} // namespace

TEST_F(LogToolsTest, TheMenuSelectsAllCopiesAndClearsTheServersText)
{
    connectToServer();
    loadTree(sampleTreeAnswer());
    ASSERT_GT(log()->lineCount(), 3);
    EXPECT_EQ(log()->bound(), qsizetype(256) << 20);

    choose("Выделить всё");
    EXPECT_EQ(log()->selectedText(), log()->toPlainText());
    QGuiApplication::clipboard()->clear();
    choose("Копировать");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), log()->toPlainText());
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains("Республика Татарстан"));

    choose("Очистить");
    EXPECT_EQ(log()->lineCount(), 0);
    EXPECT_EQ(log()->toPlainText(), QString());
    EXPECT_EQ(log()->verticalScrollBar()->maximum(), 0);
    // The next answer is logged as before.
    answer("7\r\nroute\r\n7\r\n", [&] { return log()->lineCount() > 0; });
}

TEST_F(LogToolsTest, FindOpensFromTheMenuOrCtrlFAndLeavesTheTreesShortcutAlone)
{
    // The window's own Ctrl+F opens the tree's find.
    FindField* treeFind = form->treeFind();
    connectToServer();
    loadTree(sampleTreeAnswer());
    QLineEdit* field = log()->findField()->lineEdit();

    choose("Найти…");
    ASSERT_TRUE(log()->findField()->isOpen());
    EXPECT_TRUE(field->hasFocus());
    // The field lies in the log's own strip: no element of the window moved.
    EXPECT_EQ(log()->geometry(), QRect(8, 384, 545, 81));
    EXPECT_TRUE(log()->rect().contains(log()->findField()->geometry()));
    QTest::keyClicks(field, "kazan");
    EXPECT_EQ(log()->findField()->status(), "Не найдено");
    field->clear();
    log()->findField()->setText("татарстан");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(log()->selectedText(), "Татарстан");
    const QRect match = log()->characterRect(log()->selectionStart());
    ASSERT_FALSE(match.isNull());
    EXPECT_TRUE(log()->viewport()->rect().contains(match));

    // Open, the field comes right after the log in the tab order.
    log()->setFocus();
    QTest::keyClick(log(), Qt::Key_Tab);
    EXPECT_TRUE(field->hasFocus());
    QTest::keyClick(field, Qt::Key_Tab);
    EXPECT_TRUE(form->ComboBox1->hasFocus());

    field->setFocus();
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(log()->findField()->isOpen());
    EXPECT_TRUE(log()->hasFocus());
    // Closed, it is out of the tab order.
    QTest::keyClick(log(), Qt::Key_Tab);
    EXPECT_TRUE(form->ComboBox1->hasFocus());

    log()->setFocus();
    QTest::keyClick(log(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(log()->findField()->isOpen());
    QTest::keyClick(field, Qt::Key_F, Qt::ControlModifier);
    EXPECT_FALSE(treeFind->isOpen());
    QTest::keyClick(field, Qt::Key_Escape);

    form->TreeView1->setFocus();
    QTest::keyClick(form->TreeView1, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(treeFind->isOpen());
    EXPECT_FALSE(log()->findField()->isOpen());
}

struct SaveCase {
    const char* name;
    LogView::Encoding encoding;
    std::string bytes;
};

class LogSaveTest : public LogToolsTest, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(LogSaveTest, TheDialogWritesEveryLineWithCrLfInTheChosenEncoding)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    log()->appendText(appended);
    const QString path = dir.filePath("log.txt");
    saveThroughDialog(path, GetParam().encoding);
    EXPECT_EQ(shownReport(), nullptr);
    EXPECT_EQ(fileBytes(path), GetParam().bytes);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"log.txt"});
}

INSTANTIATE_TEST_SUITE_P(, LogSaveTest,
                         ::testing::Values(SaveCase{"Windows1251", LogView::Encoding::Windows1251, saved1251},
                                           SaveCase{"Utf8", LogView::Encoding::Utf8, savedUtf8}),
                         testsupport::rowName);

TEST_F(LogToolsTest, AFailedSaveIsReportedWithItsReasonAndLeavesNoFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("log.txt");
    std::string text;
    while (text.size() < (1u << 20))
        text += "a line of the log\r\n";
    log()->appendText(text);

    // The file size limit stands in for a full disk: the write fails with EFBIG.
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    auto* const previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved;
    limit.rlim_cur = rlim_t{64} * 1024;
    setrlimit(RLIMIT_FSIZE, &limit);
    saveThroughDialog(path, LogView::Encoding::Windows1251);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    ASSERT_TRUE(waitFor([] { return shownReport() != nullptr; }));
    EXPECT_EQ(shownReport()->text(),
              "Не удалось сохранить журнал в файл " + QDir::toNativeSeparators(path) + ": File too large.");
    EXPECT_EQ(form->statusText(), "Журнал не сохранён: " + QDir::toNativeSeparators(path) + " — File too large");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

TEST_F(LogToolsTest, TheBoundHoldsWhileAnswersArriveAndTheViewStaysWhereTheUserLooks)
{
    constexpr qsizetype bound = qsizetype{8} * 1024;
    log()->setBound(bound);
    connectToServer();
    auto answerOf = [](int n) {
        QByteArray a = QByteArray::number(n) + "\r\nrcth\r\n";
        for (int i = 0; i < 40; ++i)
            a += "house " + QByteArray::number(n) + "-" + QByteArray::number(i) + "\r\n";
        return a + QByteArray::number(n) + "\r\n";
    };
    auto lastLineIs = [&](int n) {
        return log()->lineCount() > 1 && std::string(log()->line(log()->lineCount() - 2)) == std::to_string(n);
    };
    for (int n = 100; n < 130; ++n)
        answer(answerOf(n), [&] { return lastLineIs(n); });
    EXPECT_LE(log()->store().heldBytes(), bound);
    EXPECT_GT(log()->store().droppedLines(), 0);
    // Following the end: the last answer is in sight.
    EXPECT_FALSE(log()->lineRect(log()->lineCount() - 2).isNull());

    log()->verticalScrollBar()->setValue(int(log()->lineCount() / 2));
    const std::string looked(log()->line(log()->firstVisibleLine()));
    for (int n = 130; n < 135; ++n)
        answer(answerOf(n), [&] { return lastLineIs(n); });
    EXPECT_EQ(std::string(log()->line(log()->firstVisibleLine())), looked);
    EXPECT_LE(log()->store().heldBytes(), bound);
}

// ---------------------------------------------------------------- the save dialog

namespace {

// HOME set to a folder of the test's own while it runs: the home folder the dialog
// starts in.
class HomeFolder {
public:
    explicit HomeFolder(const QString& path) : saved_(qgetenv("HOME")) { qputenv("HOME", path.toLocal8Bit()); }
    ~HomeFolder() { qputenv("HOME", saved_); }
    HomeFolder(const HomeFolder&) = delete;
    HomeFolder& operator=(const HomeFolder&) = delete;

private:
    QByteArray saved_;
};

} // namespace

TEST_F(LogToolsTest, TheSaveDialogProposesADatedNameInTheHomeFolderThenTheFolderLastUsed)
{
    QTemporaryDir home, elsewhere;
    ASSERT_TRUE(home.isValid() && elsewhere.isValid());
    const HomeFolder homeFolder(home.path());
    log()->appendText("one\r\ntwo\r\nthree\r\n");
    log()->setFileDialogOptions(QFileDialog::DontUseNativeDialog);

    // From the keyboard: Ctrl+Shift+S in the log.
    const QDateTime before = QDateTime::currentDateTime();
    log()->setFocus();
    QTest::keyClick(log(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QFileDialog* dialog = shownSaveDialog();
    ASSERT_NE(dialog, nullptr);
    const QDateTime after = QDateTime::currentDateTime();
    EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(home.path()).canonicalPath());
    const auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    // The minute may turn while the dialog opens.
    EXPECT_TRUE(name->text() == LogView::proposedFileName(before) || name->text() == LogView::proposedFileName(after))
        << name->text().toStdString();
    EXPECT_TRUE(QRegularExpression(QString::fromUtf16(u"^журнал-\\d{4}-\\d\\d-\\d\\d-\\d{4}\\.txt$"))
                    .match(name->text())
                    .hasMatch())
        << name->text().toStdString();
    const QString proposed = name->text();
    ASSERT_NO_FATAL_FAILURE(acceptSaveDialog(dialog));
    const QString saved = QDir(home.path()).filePath(proposed);
    EXPECT_EQ(fileBytes(saved), "one\r\ntwo\r\nthree\r\n");
    EXPECT_EQ(form->statusText(), "Журнал сохранён: " + QDir::toNativeSeparators(saved) + ", 3 строки");

    // Saved elsewhere, the next dialog starts there.
    log()->appendText("four\r\n");
    const QString other = QDir(elsewhere.path()).filePath("other.txt");
    saveThroughDialog(other, LogView::Encoding::Utf8);
    EXPECT_EQ(form->statusText(), "Журнал сохранён: " + QDir::toNativeSeparators(other) + ", 4 строки");
    choose("Сохранить как…");
    dialog = shownSaveDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(elsewhere.path()).canonicalPath());
    dialog->reject();
}

// ---------------------------------------------------------------- following the end

namespace {

// How the user takes a log that stopped following back to its end.
enum class Back { clickTheMark, ctrlEnd, scrollToTheEnd };

struct FollowRow {
    const char* name;
    Back back;
};

class LogFollowTest : public LogToolsTest, public ::testing::WithParamInterface<FollowRow> {
protected:
    // An answer from the server, waited for until the log shows its closing line.
    void answerOf(int n)
    {
        const QByteArray id = QByteArray::number(n);
        answer(id + "\r\nrcth\r\na\r\nb\r\nc\r\n" + id + "\r\n", [&] {
            const qsizetype lines = log()->lineCount();
            return lines > 1 && log()->line(lines - 2) == id.toStdString();
        });
    }
    bool lastLineInSight() const
    {
        const QRect last = log()->lineRect(log()->lineCount() - 1);
        return !last.isNull() && log()->viewport()->rect().contains(last);
    }
};

} // namespace

TEST_P(LogFollowTest, LinesBelowALogThatDoesNotFollowAreMarkedUntilItFollowsAgain)
{
    ASSERT_NO_FATAL_FAILURE(connectToServer());
    QAbstractButton* mark = log()->newLinesMark();
    ASSERT_NE(mark, nullptr);
    for (int n = 100; n < 104; ++n)
        ASSERT_NO_FATAL_FAILURE(answerOf(n));
    EXPECT_TRUE(log()->followsEnd());
    EXPECT_FALSE(mark->isVisible()) << "a log that follows shows every line";

    // Scrolled up, as after a find: nothing has arrived below yet.
    log()->verticalScrollBar()->setValue(0);
    EXPECT_FALSE(log()->followsEnd());
    EXPECT_FALSE(mark->isVisible());
    ASSERT_NO_FATAL_FAILURE(answerOf(104));
    EXPECT_EQ(log()->firstVisibleLine(), 0);
    ASSERT_TRUE(mark->isVisible());
    EXPECT_EQ(mark->text(), "↓ новые строки");
    EXPECT_TRUE(log()->viewport()->geometry().contains(mark->geometry()));
    ASSERT_NO_FATAL_FAILURE(answerOf(105));
    EXPECT_EQ(log()->firstVisibleLine(), 0);

    switch (GetParam().back) {
    case Back::clickTheMark: QTest::mouseClick(mark, Qt::LeftButton); break;
    case Back::ctrlEnd:
        log()->setFocus();
        QTest::keyClick(log(), Qt::Key_End, Qt::ControlModifier);
        break;
    case Back::scrollToTheEnd: log()->verticalScrollBar()->setValue(log()->verticalScrollBar()->maximum()); break;
    }
    EXPECT_TRUE(log()->followsEnd());
    EXPECT_TRUE(lastLineInSight());
    EXPECT_FALSE(mark->isVisible());
    ASSERT_NO_FATAL_FAILURE(answerOf(106));
    EXPECT_TRUE(lastLineInSight());
    EXPECT_FALSE(mark->isVisible());
}

INSTANTIATE_TEST_SUITE_P(, LogFollowTest,
                         ::testing::Values(FollowRow{"ClickOnTheMark", Back::clickTheMark},
                                           FollowRow{"CtrlEnd", Back::ctrlEnd},
                                           FollowRow{"ScrollBarToTheEnd", Back::scrollToTheEnd}),
                         testsupport::rowName);

// At the designed size and at the least height the window gives the log on a screen
// too low for the design, the find field leaves two whole rows in sight above it, and
// the mark stays above the field.
TEST_F(LogToolsTest, TheFindFieldLeavesTwoRowsOfTheLogInSight)
{
    ASSERT_NO_FATAL_FAILURE(connectToServer());
    for (int n = 0; n < 30; ++n)
        log()->appendText("line " + std::to_string(n) + "\r\n");
    log()->setFocus();
    QTest::keyClick(log(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(log()->findField()->isOpen());
    const int least = windowfit::rowsHigh(*log(), 2);
    EXPECT_LT(least, 81);
    for (const int height : {81, least}) {
        log()->resize(log()->width(), height);
        log()->followEnd();
        const QRect port = log()->viewport()->rect();
        for (qsizetype back = 1; back <= 2; ++back) {
            const QRect row = log()->lineRect(log()->lineCount() - back);
            EXPECT_FALSE(row.isNull()) << "height " << height << ", row " << back;
            EXPECT_TRUE(port.contains(row)) << "height " << height << ", row " << back;
        }
        EXPECT_GE(log()->findField()->geometry().top(), log()->viewport()->geometry().bottom()) << height;
    }
    log()->verticalScrollBar()->setValue(0);
    log()->appendText("more\r\n");
    ASSERT_TRUE(log()->newLinesMark()->isVisible());
    EXPECT_TRUE(log()->viewport()->geometry().contains(log()->newLinesMark()->geometry()));
}
