// The answer log's tools in the main window: its Russian menu, find, save through
// the file dialog in either encoding, clear, and the bound, driven as a user drives
// them, with the log filled by a server on the loopback address or directly.
#include "Support.h"

#include "app/FindField.h"
#include "app/LogView.h"
#include "protocol/Windows1251Literal.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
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
        QFileDialog* dialog = nullptr;
        ASSERT_TRUE(waitFor([&] {
            dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            return dialog != nullptr && dialog->isVisible();
        }));
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        auto* filters = dialog->findChild<QComboBox*>("fileTypeCombo");
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(filters, nullptr);
        ASSERT_NE(name, nullptr);
        ASSERT_EQ(filters->count(), 2);
        EXPECT_EQ(filters->itemText(0), "Текст в Windows-1251 (*.txt)");
        EXPECT_EQ(filters->itemText(1), "Текст в UTF-8 (*.txt)");
        filters->setFocus();
        QTest::keyClick(filters, encoding == LogView::Encoding::Utf8 ? Qt::Key_End : Qt::Key_Home);
        // Into the file's folder, as by its path typed and Enter, then the name typed.
        dialog->setDirectory(QFileInfo(path).path());
        name->setFocus();
        name->clear();
        QTest::keyClicks(name, QFileInfo(path).fileName());
        EXPECT_EQ(dialog->selectedFiles(), QStringList{path});
        EXPECT_EQ(dialog->selectedNameFilter(), filters->itemText(encoding == LogView::Encoding::Utf8 ? 1 : 0));
        // The name's completer may have popped up; it would take the keys and the click.
        while (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        auto* buttons = dialog->findChild<QDialogButtonBox*>("buttonBox");
        ASSERT_NE(buttons, nullptr);
        QPushButton* saveButton = buttons->button(QDialogButtonBox::Save);
        ASSERT_NE(saveButton, nullptr);
        QTest::mouseClick(saveButton, Qt::LeftButton);

        ASSERT_TRUE(waitFor([&] { return QApplication::activeModalWidget() != dialog; }));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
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
