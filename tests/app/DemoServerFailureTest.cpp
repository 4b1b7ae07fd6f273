// The window against the bundled demo server when the server cannot serve a request:
// what it could not find shows in the window instead of the previous answer.
#include "Support.h"

#include "log/LogView.h"
#include "support/DemoServer.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

namespace {

class DemoServerFailure : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        ASSERT_NO_THROW(demo.waitReady(10'000));
        form->Edit1->setText("127.0.0.1");
        form->ServerPort->setText(QString::number(demo.port()));
        click(form->Button1);
        ASSERT_TRUE(waitFor([&] { return form->ClientSocket->Active(); }));
        click(form->Button2);
        ASSERT_TRUE(waitFor([&] { return form->treeModel()->rowCount() > 0; }));
    }

    support::DemoServer demo;
};

TEST_F(DemoServerFailure, ARouteItCannotServeShowsAsAnErrorNotAsTheLastLength)
{
    select({"Московская область", "Подольск", "улица Ленина"});
    click(form->Button3);
    ASSERT_TRUE(waitFor([&] { return form->ComboBox1->count() > 0; }));
    click(form->Button4);
    click(form->Button4); // the same address twice: a route the server can serve
    click(form->Button5);
    ASSERT_TRUE(waitFor([&] { return form->Label7->text().startsWith("Длина маршрута "); }));

    // A house the server does not know.
    form->Memo1->setPlainText(form->Memo1->toPlainText().replace("\n1\n", "\n9999\n"));
    click(form->Button5);
    ASSERT_TRUE(waitFor([&] { return form->Label7->text() == "Ошибка"; })) << form->Label7->text().toStdString();
    EXPECT_TRUE(form->Memo2->toPlainText().contains("Дом не найден: 9999"));
    EXPECT_EQ(shownReport(), nullptr);
}

TEST_F(DemoServerFailure, TheHousesOfAStreetItDoesNotKnowShowAsAnEmptyList)
{
    select({"Московская область", "Подольск", "улица Ленина"});
    click(form->Button3);
    ASSERT_TRUE(waitFor([&] { return form->ComboBox1->count() > 0; }));

    // Renamed in place to a street the server has never heard of.
    QTest::keyClick(form->TreeView1, Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    editor->setText("улица Небывалая");
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return form->TreeView1->currentIndex().data().toString() == "улица Небывалая"; }));
    click(form->Button3);
    ASSERT_TRUE(waitFor([&] { return form->ComboBox1->count() == 0; }));
    EXPECT_EQ(form->ComboBox1->currentText(), QString());
    EXPECT_EQ(form->Label5->text(), "Дома на улица Небывалая");
    EXPECT_EQ(shownReport(), nullptr);
}

} // namespace
