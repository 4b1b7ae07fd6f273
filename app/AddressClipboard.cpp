/*
 * Puts addresses on the clipboard as one line of text when a copy key is pressed on the tree or
 * the house list. The two builders join names while they are still Windows-1251 bytes and decode
 * the joined line once. The shortcut handlers read the current selection at the moment of the key
 * press, so no choice is stored between presses.
 */
#include "AddressClipboard.h"

#include "AddressTreeModel.h"
#include "HouseListModel.h"
#include "Unit1.h"
#include "codepage/Windows1251.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QKeySequence>
#include <QShortcut>
#include <QTreeView>

#include <string>
#include <vector>

namespace addressclipboard {

namespace {

constexpr std::string_view separator = ", ";

void copy(const QString& text)
{
    // Nothing chosen: the clipboard keeps what it held.
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

} // namespace

QString path(const protocol::AddressTree& tree, protocol::NodeId node)
{
    std::vector<std::string_view> names;
    // Climbing from the node collects the deepest name first, so the loop below reads the list
    // backwards: C, B, A becomes "A, B, C".
    for (protocol::NodeId up = node; up != protocol::noNode; up = tree.parent(up))
        names.push_back(tree.text(up));
    std::string joined;
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        if (it != names.rbegin())
            joined += separator;
        joined += *it;
    }
    return cp1251::decode(joined);
}

QString address(const std::optional<protocol::Address>& street, std::string_view house)
{
    std::string joined;
    if (street) {
        // Each name brings its own separator, so the last one leads into the house: A, B, C and
        // house 5 give "A, B, C, 5". An empty name still leaves its separator.
        for (const std::string& name : {street->region, street->settlement, street->street}) {
            joined += name;
            joined += separator;
        }
    }
    joined += house;
    return cp1251::decode(joined);
}

void bind(TForm1& form)
{
    const auto onWidget = [](const QList<QKeySequence>& keys, QWidget* widget, auto&& action) {
        // The widget owns the shortcut, while the actions hold the form by reference, so the form
        // must outlive both widgets.
        auto* shortcut = new QShortcut(widget);
        shortcut->setKeys(keys);
        // Both widgets bind Ctrl+Shift+C; limiting each shortcut to its own widget's focus keeps
        // the two from being ambiguous.
        shortcut->setContext(Qt::WidgetShortcut);
        QObject::connect(shortcut, &QShortcut::activated, widget, action);
    };
    const auto chosenHouse = [&form]() -> std::optional<std::string_view> {
        const int row = form.ComboBox1->currentIndex();
        // The index is -1 with nothing selected, so the sign is tested before the cast, which
        // would turn it into a huge number.
        if (row < 0 || std::size_t(row) >= form.houseModel()->houses().size())
            return std::nullopt;
        return form.houseModel()->houses()[std::size_t(row)];
    };

    // Ctrl+C on the tree stays Qt's: the node's text as its row shows it.
    onWidget({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C)}, form.TreeView1,
             [&form] { copy(path(form.treeModel()->tree(), form.treeModel()->node(form.TreeView1->currentIndex()))); });
    // Every key of the platform's copy: Ctrl+C, and Ctrl+Insert where it is one.
    onWidget(QKeySequence::keyBindings(QKeySequence::Copy), form.ComboBox1, [chosenHouse] {
        if (const auto house = chosenHouse())
            copy(cp1251::decode(*house));
    });
    onWidget({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C)}, form.ComboBox1, [&form, chosenHouse] {
        const auto house = chosenHouse();
        if (!house)
            return;
        // The names the list was asked for, as they were sent.
        const auto& listed = form.houseModel()->listedFor();
        copy(address(listed ? std::optional(listed->asked) : std::nullopt, *house));
    });
}

} // namespace addressclipboard
