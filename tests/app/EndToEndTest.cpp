// The window against the bundled demo server, as a newcomer first uses it.
#include "Support.h"

#include "support/DemoServer.h"

#include "app/StatusLine.h"
#include "log/LogView.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

namespace {

// The steps depend on each other: the tree gives the street, the street its houses, and Button4
// adds the chosen address to the request in Memo1 that Button5 sends.
TEST_F(WindowTest, ComposesARouteWithTheDemoServer)
{
    support::DemoServer demo;
    ASSERT_NO_THROW(demo.waitReady());
    form->Edit1->setText("127.0.0.1");
    form->ServerPort->setText(QString::number(demo.port()));
    click(form->Button1);
    ASSERT_TRUE(waitFor([&] { return form->ClientSocket->Active(); }));

    click(form->Button2);
    ASSERT_TRUE(waitFor([&] { return form->treeModel()->rowCount() > 0; }));
    const QStringList tree = dumpTree(*form->treeModel());
    EXPECT_TRUE(tree.contains("Московская область"));
    // The dump indents by two blanks a level, so four mean a street under a settlement under a
    // region.
    EXPECT_TRUE(tree.contains("    улица Ленина"));

    select({"Московская область", "Подольск", "улица Ленина"});
    click(form->Button3);
    ASSERT_TRUE(waitFor([&] { return form->ComboBox1->count() > 0; }));
    EXPECT_EQ(form->Label5->text(), "Дома на улица Ленина");
    // The first house is chosen without the operator's doing, so Button4 has an address to add.
    EXPECT_EQ(form->ComboBox1->currentText(), "1");
    click(form->Button4);

    select({"Республика Татарстан", "Казань", "улица Баумана"});
    click(form->Button3);
    // The label changes with the click itself, while the list has to wait for the answer.
    EXPECT_EQ(form->Label5->text(), "Дома на улица Баумана");
    // Its own houses, not those of the first street, before the next request goes out.
    ASSERT_TRUE(waitFor([&] { return form->ComboBox1->findText("29/8") >= 0; }));
    // Both streets begin with house 1, so this alone could not tell whose list is shown; the wait
    // for 29/8 does.
    EXPECT_EQ(form->ComboBox1->currentText(), "1");
    click(form->Button4);
    EXPECT_EQ(form->Memo1->toPlainText(), "125\nroute\nМосковская область\nПодольск\nулица Ленина\n1\n"
                                          "Республика Татарстан\nКазань\nулица Баумана\n1\n");

    click(form->Button5);
    // Any change of the label ends the wait, an error included; the check after it tells a length
    // from an error.
    ASSERT_TRUE(waitFor([&] { return form->Label7->text() != "Длинна маршрута"; }))
        << form->Memo2->toPlainText().right(600).toStdString();
    EXPECT_TRUE(form->Label7->text().startsWith("Длина маршрута ")) << form->Label7->text().toStdString();
    EXPECT_EQ(shownReport(), nullptr);
}

// A long tree coming slowly, cancelled with Esc as an operator would: the old tree
// stays, the connection stays open, and the next load is shown whole.
TEST_F(WindowTest, ALongTreeFromTheDemoServerIsCancelledWithEscAndLoadedAgain)
{
    // Small chunks with pauses stretch the answer, so that Esc arrives while it is still being
    // received.
    support::DemoServer demo({"--generate", "20,50,10,2", "--chunk", "4096", "--pause-ms", "20"});
    ASSERT_NO_THROW(demo.waitReady());
    form->activateWindow();
    // Setting the focus takes effect only in an active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    form->Edit1->setText("127.0.0.1");
    form->ServerPort->setText(QString::number(demo.port()));
    click(form->Button1);
    ASSERT_TRUE(waitFor([&] { return form->ClientSocket->Active(); }));

    click(form->Button2);
    ASSERT_TRUE(waitFor([&] { return form->statusLine()->busy(); })) << form->statusText().toStdString();
    // Kept from the first answer: the cancel message, the closing line and the second load are all
    // checked against it.
    const std::string id = form->answerId();
    ASSERT_FALSE(id.empty());
    form->TreeView1->setFocus();
    QTest::keyClick(form->TreeView1, Qt::Key_Escape);
    EXPECT_TRUE(form->statusText().startsWith("Приём ответа " + QString::fromStdString(id) + " отменён: принято "))
        << form->statusText().toStdString();
    EXPECT_FALSE(form->statusLine()->busy());
    // The rest arrives, its closing line last, and is skipped: nothing is shown of it.
    ASSERT_TRUE(waitFor(
        [&] {
            // The text ends with a line break, so its last line is empty and the closing line is
            // the one before: of 5 lines, index 3. A single line would give index -1, hence the
            // check.
            const qsizetype lines = form->Memo2->lineCount();
            return lines > 1 && form->Memo2->line(lines - 2) == id;
        },
        60'000));
    drainEvents();
    // The tree was empty before the cancelled load and must still be.
    EXPECT_EQ(form->treeModel()->rowCount(), 0);
    EXPECT_FALSE(form->statusLine()->busy());
    EXPECT_TRUE(form->ClientSocket->Active());

    click(form->Button2);
    // 20 is the first number given to --generate, the count of top-level rows.
    ASSERT_TRUE(waitFor([&] { return form->treeModel()->rowCount() == 20; }, 60'000))
        << form->statusText().toStdString();
    EXPECT_TRUE(form->statusText().startsWith("Ответ " + QString::fromStdString(id) + ": дерево показано"))
        << form->statusText().toStdString();
    EXPECT_EQ(shownReport(), nullptr);
}

} // namespace
