#include "WindowKeys.h"

#include "AddressTreeModel.h"
#include "Unit1.h"

#include <QApplication>
#include <QComboBox>
#include <QKeySequence>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTreeView>

namespace windowkeys {

namespace {

void pressOn(QShortcut* shortcut, QPushButton* button)
{
    // The button's own click, so that its handler runs guarded as for the mouse.
    QObject::connect(shortcut, &QShortcut::activated, button, &QPushButton::click);
}

} // namespace

void bind(TForm1& form)
{
    auto* load = new QShortcut(QKeySequence(Qt::Key_F5), &form);
    pressOn(load, form.Button2);

    // Return on the main keyboard and Enter on the keypad are one key to the user.
    auto* route = new QShortcut(&form);
    route->setKeys(
        QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
    pressOn(route, form.Button5);

    // Only where the address is chosen: in the editors Insert is the editors' own.
    for (QWidget* choosing : {static_cast<QWidget*>(form.TreeView1), static_cast<QWidget*>(form.ComboBox1)}) {
        auto* add = new QShortcut(QKeySequence(Qt::Key_Insert), choosing);
        add->setContext(Qt::WidgetShortcut);
        pressOn(add, form.Button4);
    }

    form.Button1->setToolTip(QStringLiteral("Соединиться с сервером (Enter в поле сервера или порта)"));
    form.Button2->setToolTip(QStringLiteral("Загрузить список населенных пунктов и улиц (F5)"));
    form.Button3->setToolTip(QStringLiteral("Загрузить дома выбранной улицы (Enter на улице в дереве)"));
    form.Button4->setToolTip(
        QStringLiteral("Добавить выбранный дом в запрос маршрута (Insert в дереве или в списке домов)"));
    form.Button5->setToolTip(QStringLiteral("Запросить длину маршрута (Ctrl+Enter)"));

    // After connecting and loading, the tree is where the work goes on; the focus is
    // left alone where the user is typing or reading.
    QObject::connect(form.treeModel(), &QAbstractItemModel::modelReset, &form, [&form] {
        if (form.treeModel()->rowCount() == 0)
            return;
        QWidget* focus = QApplication::focusWidget();
        if (focus == form.Edit1 || focus == form.ServerPort ||
            (qobject_cast<QPushButton*>(focus) && focus->parentWidget() == &form))
            form.TreeView1->setFocus(Qt::OtherFocusReason);
    });
}

} // namespace windowkeys
