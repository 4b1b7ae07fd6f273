// The window as a screen reader reads it, through the interfaces Qt hands to the
// accessibility bus: each field named by its caption, the live captions as status
// lines announced on every change, and the window as a window. A screen reader
// listens from before the window is built, as when the program is started with one
// running; Qt then makes interfaces while the window is still being put together.
#include "Support.h"

#include "app/Accessibility.h"

#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include "support/AccessibilityOn.h"
#include "tests/common/QStringPrinter.h"

#include <memory>
#include <vector>

namespace {

using testsupport::PrintTo;

struct Heard {
    QAccessible::Event type;
    QPointer<QObject> object;
    QString name;        // the object's accessible name when the event came
    QString description; // and its description
};

// While it lives, the platform's accessibility is on, as a screen reader's
// arrival turns it on, and every event Qt would send to the bus is recorded.
class ScreenReader {
public:
    ScreenReader()
    {
        if (!platform_.available())
            return;
        heard().clear();
        previous_ = QAccessible::installUpdateHandler(&hear);
    }
    ~ScreenReader()
    {
        if (!platform_.available())
            return;
        QAccessible::installUpdateHandler(previous_);
        heard().clear();
    }
    ScreenReader(const ScreenReader&) = delete;
    ScreenReader& operator=(const ScreenReader&) = delete;

    bool listens() const { return platform_.available() && QAccessible::isActive(); }
    void forget() { heard().clear(); }
    // The events of one type about one object, in the order they came.
    std::vector<Heard> about(const QObject* object, QAccessible::Event type) const
    {
        std::vector<Heard> found;
        for (const Heard& h : heard())
            if (h.object == object && h.type == type)
                found.push_back(h);
        return found;
    }

private:
    static std::vector<Heard>& heard()
    {
        static std::vector<Heard> events;
        return events;
    }
    static void hear(QAccessibleEvent* event)
    {
        QAccessibleInterface* a = event->accessibleInterface();
        heard().push_back({event->type(), event->object(), a ? a->text(QAccessible::Name) : QString(),
                           a ? a->text(QAccessible::Description) : QString()});
    }

    support::AccessibilityOn platform_;
    QAccessible::UpdateHandler previous_ = nullptr;
};

QAccessibleInterface* accessible(QObject* object)
{
    return QAccessible::queryAccessibleInterface(object);
}

// The objects that `a` reports in the given relation to itself.
QList<QObject*> related(QAccessibleInterface* a, QAccessible::Relation relation)
{
    QList<QObject*> objects;
    for (const auto& [other, how] : a->relations(relation))
        objects << other->object();
    return objects;
}

class AccessibilityTest : public WindowTest {
protected:
    void SetUp() override
    {
        reader = std::make_unique<ScreenReader>();
        ASSERT_TRUE(reader->listens()) << "the platform has no accessibility to turn on";
        WindowTest::SetUp();
    }
    void TearDown() override
    {
        WindowTest::TearDown();
        reader.reset();
    }

    QWidget* element(const char* name) const
    {
        auto* widget = form->findChild<QWidget*>(QLatin1String(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    std::unique_ptr<ScreenReader> reader;
};

// ---------------------------------------------------------------- fields and captions

struct FieldRow {
    const char* name;
    const char* field;
    const char* caption;
    QString text;                // the caption's text, exactly as shown
    bool describedByCaption;     // a field whose name is its content once it has some
    bool fieldReportsLabelledBy; // Qt 6.4's tree view reports no relations of its own
};

class FieldNames : public AccessibilityTest, public ::testing::WithParamInterface<FieldRow> {};

TEST_P(FieldNames, AreTheCaptionsBesideThem)
{
    const FieldRow& row = GetParam();
    QWidget* field = element(row.field);
    auto* caption = qobject_cast<QLabel*>(element(row.caption));
    ASSERT_NE(field, nullptr);
    ASSERT_NE(caption, nullptr);

    // The caption shows what it showed before: no ampersand, no shortcut.
    EXPECT_EQ(caption->text(), row.text);
    EXPECT_EQ(caption->buddy(), field);

    QAccessibleInterface* f = accessible(field);
    QAccessibleInterface* c = accessible(caption);
    ASSERT_NE(f, nullptr);
    ASSERT_NE(c, nullptr);
    // The empty house list too: with no current item, Qt names it by its buddy.
    EXPECT_EQ(f->text(QAccessible::Name), row.text);
    if (row.describedByCaption) {
        EXPECT_EQ(f->text(QAccessible::Description), row.text);
    }
    // The caption's side: "label for" the field, on AT-SPI.
    EXPECT_EQ(related(c, QAccessible::Labelled), QList<QObject*>{field});
    // The field's side: "labelled by" the caption.
    const QList<QObject*> labelledBy = row.fieldReportsLabelledBy ? QList<QObject*>{caption} : QList<QObject*>{};
    EXPECT_EQ(related(f, QAccessible::Label), labelledBy);
}

INSTANTIATE_TEST_SUITE_P(
    Window, FieldNames,
    ::testing::Values(FieldRow{"HostField", "Edit1", "Label1", "Сервер", false, true},
                      FieldRow{"PortField", "ServerPort", "Label8", "порт", false, true},
                      FieldRow{"AddressTree", "TreeView1", "Label2", "Список населенных пунктов-улиц", false, false},
                      FieldRow{"RouteEditor", "Memo1", "Label6", "Запрос длинны маршрута", false, true},
                      FieldRow{"AnswerLog", "Memo2", "Label4", "Ответ сервера", false, true},
                      FieldRow{"HouseList", "ComboBox1", "Label5", "дома на текущей улице", true, true}),
    testsupport::rowName);

// Three houses of "улица Ленина".
QByteArray housesAnswer()
{
    return w1251(
        QStringLiteral("8\r\nRCTH\r\nМосковская область\r\nПодольск\r\nулица Ленина\r\n1\r\n2а\r\n9\r\n8\r\n"));
}

TEST_F(AccessibilityTest, HouseListIsDescribedByTheHousesCaptionAsItChanges)
{
    connectToServer();
    loadTree(sampleTreeAnswer());
    QAccessibleInterface* houses = accessible(form->ComboBox1);

    const struct {
        QStringList street;
        QString caption;
    } requests[] = {
        {{"Московская область", "Подольск", "улица Ленина"}, "Дома на улица Ленина"},
        {{"Республика Татарстан", "Казань", "улица Баумана"}, "Дома на улица Баумана"},
    };
    for (const auto& r : requests) {
        SCOPED_TRACE(r.caption.toStdString());
        select(r.street);
        reader->forget();
        click(form->Button3);
        EXPECT_EQ(form->Label5->text(), r.caption);
        EXPECT_EQ(houses->text(QAccessible::Description), r.caption);
        // Announced with the new text already in place.
        const std::vector<Heard> changed = reader->about(form->ComboBox1, QAccessible::DescriptionChanged);
        ASSERT_EQ(changed.size(), 1u);
        EXPECT_EQ(changed[0].description, r.caption);
        EXPECT_EQ(related(houses, QAccessible::Label), QList<QObject*>{form->Label5});
    }

    // The answer fills the list: the name is the chosen house, the description stays.
    answer(housesAnswer(), [&] { return form->ComboBox1->count() == 3; });
    EXPECT_EQ(houses->text(QAccessible::Name), "1");
    EXPECT_EQ(houses->text(QAccessible::Description), "Дома на улица Баумана");
}

// A caption that names or describes a field is followed by it whenever the window
// changes the caption's text; a field gone before its caption is passed over.
TEST(CaptionLinks, FollowTheCaptionsText)
{
    const ScreenReader reader;
    QWidget window;
    auto* treeCaption = new QLabel("tree", &window);
    auto* tree = new QTreeView(&window);
    auto* listCaption = new QLabel("houses", &window);
    auto* list = new QComboBox(&window);
    auto* goneCaption = new QLabel("gone", &window);
    auto* gone = new QLineEdit(&window);
    accessibility::labelField(treeCaption, tree, accessibility::Takes::Name);
    accessibility::labelField(listCaption, list, accessibility::Takes::Description);
    accessibility::labelField(goneCaption, gone, accessibility::Takes::Name);
    EXPECT_EQ(accessible(tree)->text(QAccessible::Name), "tree");
    EXPECT_EQ(accessible(list)->text(QAccessible::Description), "houses");

    treeCaption->setText("streets");
    listCaption->setText("Дома на Tom&&Jerry");
    accessibility::captionChanged(treeCaption, "streets");
    accessibility::captionChanged(listCaption, "Дома на Tom&Jerry");
    EXPECT_EQ(accessible(tree)->text(QAccessible::Name), "streets");
    EXPECT_EQ(accessible(list)->text(QAccessible::Description), "Дома на Tom&Jerry");

    delete gone;
    goneCaption->setText("still here");
    accessibility::captionChanged(goneCaption, "still here");
    EXPECT_EQ(goneCaption->text(), "still here");
}

// ---------------------------------------------------------------- live captions

enum class Change { Disconnect, RouteAnswer };

struct LiveRow {
    const char* name;
    const char* label;
    Change change;
    QString text; // what it shows afterwards
};

class LiveCaptions : public AccessibilityTest, public ::testing::WithParamInterface<LiveRow> {};

TEST_P(LiveCaptions, AreStatusLinesAnnouncedOnEveryChange)
{
    const LiveRow& row = GetParam();
    auto* label = qobject_cast<QLabel*>(element(row.label));
    ASSERT_NE(label, nullptr);
    QAccessibleInterface* a = accessible(label);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::StatusBar);
    EXPECT_EQ(a->text(QAccessible::Name), label->text());

    connectToServer();
    reader->forget();
    switch (row.change) {
    case Change::Disconnect: disconnectFromServer(); break;
    case Change::RouteAnswer:
        answer(w1251(QStringLiteral("5\r\nROUTE\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n12,5 км\r\n5\r\n")),
               [&] { return label->text() == row.text; });
        break;
    }
    EXPECT_EQ(label->text(), row.text);
    EXPECT_EQ(a->text(QAccessible::Name), row.text);
    // Once, with the new text: a screen reader speaks every event it is sent.
    const std::vector<Heard> changed = reader->about(label, QAccessible::NameChanged);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].name, row.text);
}

INSTANTIATE_TEST_SUITE_P(Window, LiveCaptions,
                         ::testing::Values(LiveRow{"Status", "Label3", Change::Disconnect, "Нет соедиения"},
                                           LiveRow{"RouteLength", "Label7", Change::RouteAnswer,
                                                   "Длина маршрута 12,5 км"}),
                         testsupport::rowName);

TEST(LiveCaption, KeepsQtsDescriptionFromTheToolTip)
{
    const ScreenReader reader;
    QWidget window;
    auto* label = new QLabel("Нет соединения", &window);
    label->setToolTip("connected at 12:00");
    accessibility::presentAsStatus(label);
    QAccessibleInterface* a = accessible(label);
    EXPECT_EQ(a->role(), QAccessible::StatusBar);
    EXPECT_EQ(a->text(QAccessible::Description), "connected at 12:00");
    label->setAccessibleDescription("described");
    EXPECT_EQ(a->text(QAccessible::Description), "described");
}

// ---------------------------------------------------------------- the window

// The roles hold whether the screen reader was listening while the window was built
// (Qt then makes interfaces with its own roles on the way) or comes later.
struct ListenRow {
    const char* name;
    bool fromStart;
};

class WindowRoles : public ::testing::TestWithParam<ListenRow> {};

TEST_P(WindowRoles, AreAWindowAndTwoStatusLines)
{
    std::unique_ptr<ScreenReader> reader;
    if (GetParam().fromStart)
        reader = std::make_unique<ScreenReader>();
    TForm1 form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    if (!reader)
        reader = std::make_unique<ScreenReader>();
    ASSERT_TRUE(reader->listens());

    QAccessibleInterface* window = accessible(&form);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->role(), QAccessible::Window);
    EXPECT_EQ(window->text(QAccessible::Name), "Form1");
    EXPECT_EQ(window->parent(), accessible(qApp));
    EXPECT_GE(window->indexOfChild(accessible(form.Edit1)), 0);
    EXPECT_EQ(accessible(form.Edit1)->parent(), window);
    for (QLabel* live : {form.Label3, form.Label7}) {
        SCOPED_TRACE(live->objectName().toStdString());
        EXPECT_EQ(accessible(live)->role(), QAccessible::StatusBar);
        EXPECT_EQ(accessible(live)->text(QAccessible::Name), live->text());
    }
    // The other captions stay plain text.
    EXPECT_EQ(accessible(form.Label1)->role(), QAccessible::StaticText);
}

INSTANTIATE_TEST_SUITE_P(ScreenReaderListens, WindowRoles,
                         ::testing::Values(ListenRow{"FromStart", true}, ListenRow{"LaterOn", false}),
                         testsupport::rowName);

} // namespace
