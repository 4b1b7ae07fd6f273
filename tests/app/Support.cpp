/*
 * Drives a TForm1 window through its own widgets against a loopback server, and reads back what
 * the window then shows. WindowTest owns both ends: SetUp makes the server and then the window,
 * connectToServer has to come before bytes can be exchanged, and TearDown takes the window down
 * first. The helpers that send bytes then wait for a visible effect, such as a changed tree, a
 * filled list or a line in the log, so a test goes on only once the answer has been handled. The
 * free functions find dialogs and reports among the application's widgets, turn models into text
 * and measure what is in sight.
 */
#include "Support.h"

#include "app/HouseListModel.h"
#include "log/LogView.h"
#include "tests/common/LoopbackName.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QTextBlock>
#include <QTreeView>

QString loopbackName()
{
    return QString::fromStdString(testsupport::loopbackName());
}

QMessageBox* shownReport()
{
    // The object name tells the error report from other message boxes; with several reports
    // visible, the first one found is returned.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget);
            box && box->isVisible() && box->objectName() == "ErrorReport")
            return box;
    }
    return nullptr;
}

void closeReports()
{
    while (QMessageBox* box = shownReport()) {
        box->close();
        // Deferred deletions are otherwise left until control is back in an event loop, so they
        // are carried out here before the next search.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

QMessageBox* closeShownReport()
{
    // Null comes back both when no report was on screen and when none followed; only the first
    // case also records a failure.
    QMessageBox* box = shownReport();
    EXPECT_NE(box, nullptr);
    if (!box)
        return nullptr;
    QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return shownReport();
}

void sendPastTheAnswerBound(testsupport::LoopbackPeer& peer, TForm1& form)
{
    // 1022 letters and a line end make 1024 bytes, and 16 * 1024 such lines make 16 MiB.
    const QByteArray piece = (QByteArray(1022, 'x') + "\r\n").repeated(qsizetype{16} * 1024); // 16 MiB
    peer.send("7\r\nRCT\r\n");
    // The integer division gives 16, so 17 pieces are sent, 272 MiB of lines in all. Each piece is
    // waited for before the next is sent.
    for (int i = 0; i < 257 / 16 + 1; ++i) {
        // The log is bounded too, so its size tells nothing: a mark at each piece's
        // end tells that it has arrived.
        const std::string mark = "mark " + std::to_string(i);
        peer.send(piece + QByteArray::fromStdString(mark) + "\r\n");
        ASSERT_TRUE(waitFor(
            [&] {
                const qsizetype lines = form.Memo2->lineCount();
                // The last three lines are searched, so a line or two logged after the mark does
                // not hide it. The check against the line count keeps the index from going below
                // zero.
                for (qsizetype back = 1; back <= 3 && back <= lines; ++back)
                    if (form.Memo2->line(lines - back) == mark)
                        return true;
                return false;
            },
            60'000));
    }
}

QFileDialog* shownSaveDialog()
{
    QFileDialog* dialog = nullptr;
    waitFor([&] {
        dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        return dialog != nullptr && dialog->isVisible();
    });
    return dialog;
}

void acceptSaveDialog(QFileDialog* dialog)
{
    // The name's completer may have popped up; it would take the keys and the click.
    while (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    auto* buttons = dialog->findChild<QDialogButtonBox*>("buttonBox");
    ASSERT_NE(buttons, nullptr);
    QPushButton* saveButton = buttons->button(QDialogButtonBox::Save);
    ASSERT_NE(saveButton, nullptr);
    QTest::mouseClick(saveButton, Qt::LeftButton);
    // Only the pointer's value is compared, since the dialog may already be deleted by then.
    ASSERT_TRUE(waitFor([&] { return QApplication::activeModalWidget() != dialog; }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void fillSaveDialog(const QString& path, LogView::Encoding encoding)
{
    QFileDialog* dialog = shownSaveDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    auto* filters = dialog->findChild<QComboBox*>("fileTypeCombo");
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(filters, nullptr);
    ASSERT_NE(name, nullptr);
    ASSERT_EQ(filters->count(), 2);
    EXPECT_EQ(filters->itemText(0), "Текст в Windows-1251 (*.txt)");
    EXPECT_EQ(filters->itemText(1), "Текст в UTF-8 (*.txt)");
    filters->setFocus();
    // Home picks the first filter, Windows-1251, and End the last, UTF-8; this relies on the count
    // and order checked just above.
    QTest::keyClick(filters, encoding == LogView::Encoding::Utf8 ? Qt::Key_End : Qt::Key_Home);
    // Into the file's folder, as by its path typed and Enter, then the name typed.
    dialog->setDirectory(QFileInfo(path).path());
    name->setFocus();
    name->clear();
    QTest::keyClicks(name, QFileInfo(path).fileName());
    // The dialog reports absolute paths, so the path given has to be absolute as well.
    EXPECT_EQ(dialog->selectedFiles(), QStringList{path});
    EXPECT_EQ(dialog->selectedNameFilter(), filters->itemText(encoding == LogView::Encoding::Utf8 ? 1 : 0));
    // A fatal failure in a called function returns from that function alone; the wrapper makes it
    // end this one too.
    ASSERT_NO_FATAL_FAILURE(acceptSaveDialog(dialog));
}

static void dump(const QAbstractItemModel& model, const QModelIndex& parent, int depth, QStringList& out)
{
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        // A node at depth 2 gets four blanks before its text. Only column 0 is read.
        out << QString(qsizetype{depth} * 2, ' ') + index.data().toString();
        dump(model, index, depth + 1, out);
    }
}

QStringList dumpTree(const QAbstractItemModel& model)
{
    QStringList out;
    dump(model, {}, 0, out);
    return out;
}

QModelIndex findNode(const QAbstractItemModel& model, const QStringList& path)
{
    QModelIndex node;
    for (const QString& text : path) {
        // The search starts at the node's first child and is not recursive, so a text is sought
        // among the siblings of one level; of equal texts the first is taken. An empty path gives
        // the invalid index.
        const QModelIndexList found =
            model.match(model.index(0, 0, node), Qt::DisplayRole, text, 1, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (found.isEmpty())
            return {};
        node = found.first();
    }
    return node;
}

QByteArray sampleTreeAnswer()
{
    // The identifier 7 opens and closes the answer, and the tabs before a name give its level: two
    // tabs put "улица Ленина" under "Подольск", which has one.
    return w1251(QStringLiteral("7\r\nRCT\r\n"
                                "Московская область\r\n"
                                "\tПодольск\r\n"
                                "\t\tулица Ленина\r\n"
                                "\t\tСоветская улица\r\n"
                                "\tХимки\r\n"
                                "\t\tЛенинградское шоссе\r\n"
                                "Республика Татарстан\r\n"
                                "\tКазань\r\n"
                                "\t\tулица Баумана\r\n"
                                "7\r\n"));
}

void WindowTest::SetUp()
{
    server = std::make_unique<ScriptedServer>();
    ASSERT_TRUE(server->listening());
    form = std::make_unique<TForm1>();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
}

void WindowTest::TearDown()
{
    // GoogleTest calls TearDown even after a fatal failure in SetUp, so the window may be null
    // here; reset allows that.
    closeReports();
    form.reset();
    server.reset();
}

void WindowTest::click(QPushButton* button)
{
    QTest::mouseClick(button, Qt::LeftButton);
}

void WindowTest::connectToServer()
{
    form->Edit1->setText(QStringLiteral("127.0.0.1"));
    form->ServerPort->setText(QString::number(server->port()));
    click(form->Button1);
    ASSERT_TRUE(waitFor([&] { return form->ClientSocket->Active() && server->hasPeer(); }));
}

void WindowTest::disconnectFromServer()
{
    form->Edit1->clear();
    click(form->Button1);
    // There is no wait here: the socket has to be inactive as soon as the click returns.
    ASSERT_FALSE(form->ClientSocket->Active());
}

void WindowTest::answer(const QByteArray& bytes, const std::function<bool()>& shown)
{
    server->send(bytes);
    ASSERT_TRUE(waitFor(shown));
}

void WindowTest::loadTree(const QByteArray& rctAnswer)
{
    // Taken before sending, to have something to compare with. An answer that leaves the same tree
    // and raises no report would run into the timeout.
    const QStringList before = dumpTree(*form->treeModel());
    server->send(rctAnswer);
    ASSERT_TRUE(waitFor([&] { return dumpTree(*form->treeModel()) != before || shownReport(); }));
}

void WindowTest::askHouses(const QStringList& street, const QByteArray& rcth, int count)
{
    select(street);
    // The received bytes add up over the connection, so the wait is for the old size plus the
    // request's, and the request is then compared with the end.
    const qsizetype before = server->received().size();
    click(form->Button3);
    const QByteArray request = w1251("124\r\nrcth\r\n" + street.join("\r\n") + "\r\n");
    ASSERT_TRUE(server->waitForReceived(before + request.size()));
    ASSERT_TRUE(server->received().endsWith(request));
    const std::string name = w1251s(street.last());
    answer(rcth, [&] {
        const auto& listed = form->houseModel()->listedFor();
        // The count alone could already hold for the street listed before, so the street's name,
        // in Windows-1251 bytes, has to match as well.
        return form->ComboBox1->count() == count && listed && listed->asked.street == name;
    });
}

void WindowTest::select(const QStringList& path)
{
    const QModelIndex index = findNode(*form->treeModel(), path);
    ASSERT_TRUE(index.isValid()) << path.join('/').toStdString();
    // A row under a collapsed parent has no rectangle to click, so the ancestors are opened first
    // and the row is then scrolled into view.
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
        form->TreeView1->expand(up);
    form->TreeView1->scrollTo(index);
    const QRect rect = form->TreeView1->visualRect(index);
    ASSERT_FALSE(rect.isEmpty());
    QTest::mouseClick(form->TreeView1->viewport(), Qt::LeftButton, {}, rect.center());
    ASSERT_EQ(form->TreeView1->currentIndex(), index);
}

QList<QWidget*> elements(QWidget& form)
{
    QList<QWidget*> all;
    // Direct children share the window's coordinates, which lets their geometries be compared with
    // each other.
    for (QWidget* w : form.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (w->isVisibleTo(&form))
            all << w;
    return all;
}

std::string overlaps(TForm1& form)
{
    const QList<QWidget*> all = elements(form);
    QStringList found;
    for (int i = 0; i < all.size(); ++i)
        for (int j = i + 1; j < all.size(); ++j) {
            // Comparing as sets makes the order of the two irrelevant. Rectangles intersect when
            // they share at least one pixel; lying edge to edge does not count.
            if (QSet<QWidget*>{all[i], all[j]} == QSet<QWidget*>{form.Button2, form.TreeView1})
                continue;
            if (all[i]->geometry().intersects(all[j]->geometry()))
                found << all[i]->objectName() + " and " + all[j]->objectName();
        }
    return found.join(", ").toStdString();
}

int treeRowsInSight(QTreeView* tree)
{
    int rows = 0;
    // indexBelow follows the rows as displayed, so children of collapsed nodes are passed over. A
    // row cut by the viewport's edge is not counted.
    for (QModelIndex i = tree->model()->index(0, 0); i.isValid(); i = tree->indexBelow(i))
        rows += tree->viewport()->rect().contains(tree->visualRect(i)) ? 1 : 0;
    return rows;
}

int editorLinesInSight(QPlainTextEdit* editor)
{
    int lines = 0;
    // Each block is judged by the cursor's rectangle at its start, so a wrapped paragraph counts
    // once, by its first line.
    for (QTextBlock b = editor->document()->begin(); b.isValid(); b = b.next())
        lines += editor->viewport()->rect().contains(editor->cursorRect(QTextCursor(b))) ? 1 : 0;
    return lines;
}

int logLinesInSight(LogView* log)
{
    int lines = 0;
    for (qsizetype i = 0; i < log->lineCount(); ++i) {
        const QRect r = log->lineRect(i);
        lines += !r.isNull() && log->viewport()->rect().contains(r) ? 1 : 0;
    }
    return lines;
}
