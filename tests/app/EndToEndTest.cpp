// The window against the bundled demo server, as a newcomer first uses it.
#include "Support.h"

#include "tests/common/DemoServer.h"

#include "app/LogView.h"
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeView>

namespace {

TEST_F(WindowTest, ComposesARouteWithTheDemoServer)
{
    testsupport::DemoServer demo;
    ASSERT_NO_THROW(demo.waitReady());
    form->Edit1->setText("127.0.0.1");
    form->ServerPort->setText(QString::number(demo.port()));
    click(form->Button1);
    ASSERT_TRUE(waitFor([&] { return form->ClientSocket->Active(); }));

    click(form->Button2);
    ASSERT_TRUE(waitFor([&] { return form->treeModel()->rowCount() > 0; }));
    const QStringList tree = dumpTree(*form->treeModel());
    EXPECT_TRUE(tree.contains("Московская область"));
    EXPECT_TRUE(tree.contains("    улица Ленина"));

    select({"Московская область", "Подольск", "улица Ленина"});
    click(form->Button3);
    ASSERT_TRUE(waitFor([&] { return form->ComboBox1->count() > 0; }));
    EXPECT_EQ(form->Label5->text(), "Дома на улица Ленина");
    EXPECT_EQ(form->ComboBox1->currentText(), "1");
    click(form->Button4);

    select({"Республика Татарстан", "Казань", "улица Баумана"});
    click(form->Button3);
    EXPECT_EQ(form->Label5->text(), "Дома на улица Баумана");
    // Its own houses, not those of the first street, before the next request goes out.
    ASSERT_TRUE(waitFor([&] { return form->ComboBox1->findText("29/8") >= 0; }));
    EXPECT_EQ(form->ComboBox1->currentText(), "1");
    click(form->Button4);
    EXPECT_EQ(form->Memo1->toPlainText(), "125\nroute\nМосковская область\nПодольск\nулица Ленина\n1\n"
                                          "Республика Татарстан\nКазань\nулица Баумана\n1\n");

    click(form->Button5);
    ASSERT_TRUE(waitFor([&] { return form->Label7->text() != "Длинна маршрута"; }))
        << form->Memo2->toPlainText().right(600).toStdString();
    EXPECT_TRUE(form->Label7->text().startsWith("Длина маршрута ")) << form->Label7->text().toStdString();
    EXPECT_EQ(shownReport(), nullptr);
}

} // namespace
