#include "Unit1.h"

#include "Accessibility.h"
#include "AddressTreeModel.h"
#include "AddressTreeView.h"
#include "ConnectionStatus.h"
#include "FindField.h"
#include "HouseListModel.h"
#include "LogView.h"
#include "StatusLine.h"
#include "StatusTexts.h"
#include "Windows1251.h"
#include "net/ConnectCommand.h"
#include "protocol/Answers.h"
#include "protocol/Exception.h"
#include "protocol/Requests.h"
#include "protocol/StringList.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QShortcut>
#include <QTextDocument>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <utility>

#include <malloc.h>

namespace {

// Answers from this size on take long enough to load that the user should see why
// the window does not answer for a moment.
constexpr std::size_t busyAnswerSize = 1 << 20;

// From this size on, memory freed while an answer was assembled is handed back to
// the system before the answer is handled.
constexpr std::size_t trimAnswerSize = 1 << 18;

class BusyCursor {
public:
    explicit BusyCursor(bool on) : on_(on)
    {
        if (on_)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~BusyCursor()
    {
        if (on_)
            QGuiApplication::restoreOverrideCursor();
    }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    bool on_;
};

// Drawing of a widget held off while its content is replaced, restored however the
// replacement ends.
class UpdatesSuspended {
public:
    explicit UpdatesSuspended(QWidget* widget) : widget_(widget), was_(widget->updatesEnabled())
    {
        widget_->setUpdatesEnabled(false);
    }
    ~UpdatesSuspended() { widget_->setUpdatesEnabled(was_); }
    UpdatesSuspended(const UpdatesSuspended&) = delete;
    UpdatesSuspended& operator=(const UpdatesSuspended&) = delete;

private:
    QWidget* widget_;
    bool was_;
};

// 8 points at 96 pixels per inch. The designed face where the system has it. The
// captions were laid out for its narrow letters, and the usual sans face of a Linux
// desktop is about a sixth wider, so that longer captions would run under the
// buttons beside them: a condensed face of the same height comes next, and the
// system's sans face last. All of them cover Cyrillic.
QFont windowFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    for (const char* family : {"MS Sans Serif", "Microsoft Sans Serif", "DejaVu Sans Condensed"}) {
        if (QFontDatabase::hasFamily(QLatin1String(family))) {
            font = QFont(QLatin1String(family));
            break;
        }
    }
    font.setPixelSize(11);
    return font;
}

// Narrows the label's face until its text fits `width`, the width it was designed
// at, but no narrower than three quarters of the normal face: where the face at hand
// is wider than the designed one, a caption would otherwise run under its neighbour.
void condenseToWidth(QLabel* label, int width)
{
    QFont font = label->font();
    int stretch = font.stretch() > 0 ? font.stretch() : int(QFont::Unstretched);
    while (label->sizeHint().width() > width && stretch > QFont::Condensed) {
        font.setStretch(--stretch);
        label->setFont(font);
    }
    label->adjustSize();
}

// The route editor's help text: the layout of a route request, one item a line,
// then two empty lines. Every line ends in a break, so that sending it gives each of
// the 13 lines followed by CR LF.
QString routeHelpText()
{
    const char16_t* const lines[] = {
        u"Формат запроса",
        u"ID",
        u"route",
        u"регион 1 объекта",
        u"населенный пункт 1 объекта",
        u"улица 1 объекта",
        u"дом 1 объекта",
        u"регион 2 объекта",
        u"населенный пункт 2 объекта",
        u"улица 2 объекта",
        u"дом 2 объекта",
        u"",
        u"",
    };
    QString text;
    for (const char16_t* line : lines)
        text += QString::fromUtf16(line) + QLatin1Char('\n');
    return text;
}

// The house list drops down below the box, as a plain list. The menu-like popup of
// some styles measures every item each time it opens, which for a street of 100,000
// houses takes most of a second; the list measures only the rows it shows.
class DropDownListStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_ComboBox_Popup)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

template <class W>
W* place(W* widget, const char* name, int left, int top, int width, int height)
{
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(left, top, width, height);
    return widget;
}

} // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Form1"));
    // The window was designed at 578 x 515 pixels outside, frame included, with a
    // classic frame of 4 pixels on each side and a 19-pixel caption. The elements are
    // placed in the client area, so that is the size kept here; a window manager adds
    // its own frame around it.
    move(415, 294);
    resize(570, 488);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Button));
    setPalette(pal);
    setFont(windowFont());

    treeModel_ = new AddressTreeModel(this);
    houseModel_ = new HouseListModel(this);
    createElements();
    // The status line lies below the designed area: the window grows by its height.
    statusLine_ = new StatusLine(this);
    resize(width(), height() + StatusLine::lineHeight);
    progress_.onReport = [this] {
        statusLine_->setBusy(true);
        statusText_ = statustext::receiving(progress_.id(), progress_.bytes(), progress_.lines());
        statusLine_->showProgress(statusText_);
    };
    progress_.onEnded = [this] { statusLine_->setBusy(false); };
    rememberLayout();
    bindConnection();
    bindKeys();
    createFind();
    nameFields();
}

TForm1::~TForm1()
{
    // The connection goes first, so that no notification reaches half-destroyed
    // widgets.
    delete ClientSocket;
    ClientSocket = nullptr;
    // The find field watches the tree's viewport, which sends events while the tree
    // is taken apart: the field goes while the tree is whole.
    delete treeFind_;
    treeFind_ = nullptr;
    // An editor in place still open commits its text while the tree goes, after this
    // window's own members have.
    disconnect(treeModel_, nullptr, this, nullptr);
}

void TForm1::createElements()
{
    auto label = [this](const char* name, const char16_t* text, int left, int top, int width, int height) {
        auto* l = place(new QLabel(this), name, left, top, width, height);
        // Captions show server text too: never as markup.
        l->setTextFormat(Qt::PlainText);
        l->setText(QString::fromUtf16(text));
        return l;
    };
    auto button = [this](const char* name, const char16_t* text, int left, int top, int width, int height,
                         void (TForm1::*click)()) {
        auto* b = place(new QPushButton(QString::fromUtf16(text), this), name, left, top, width, height);
        connect(b, &QPushButton::clicked, this, [this, click] { guard([this, click] { (this->*click)(); }); });
        return b;
    };

    Label1 = label("Label1", u"Сервер", 32, 24, 37, 13);
    Label2 = label("Label2", u"Список населенных пунктов-улиц", 24, 72, 170, 13);
    Label3 = new QLabel(this);
    {
        QFont bold = font();
        bold.setBold(true);
        place(Label3, "Label3", 448, 16, 97, 13)->setFont(bold);
        QPalette navy = Label3->palette();
        navy.setColor(QPalette::WindowText, QColor(0, 0, 128));
        Label3->setPalette(navy);
        Label3->setTextFormat(Qt::PlainText);
        Label3->setText(cp1251::decode(net::status::initial));
        Label3->adjustSize();
    }
    Label4 = label("Label4", u"Ответ сервера", 16, 360, 75, 13);
    Label5 = label("Label5", u"дома на текущей улице", 16, 248, 119, 13);
    Label6 = label("Label6", u"Запрос длинны маршрута", 376, 80, 131, 13);
    Label7 = label("Label7", u"Длинна маршрута", 336, 312, 217, 13);
    Label8 = label("Label8", u"порт", 232, 24, 23, 13);
    for (QLabel* l : {Label1, Label2, Label4, Label5, Label6, Label8})
        l->adjustSize();
    // At its designed 170 pixels it ends 6 short of Button2.
    condenseToWidth(Label2, 170);

    Edit1 = place(new QLineEdit(QStringLiteral("localhost"), this), "Edit1", 88, 16, 121, 21);
    Button1 = button("Button1", u"Соединение", 352, 16, 75, 25, &TForm1::Button1Click);

    TreeView1 = place(new AddressTreeView(this), "TreeView1", 16, 96, 257, 137);
    TreeView1->setModel(treeModel_);
    TreeView1->setHeaderHidden(true);
    TreeView1->setIndentation(19);
    TreeView1->setRootIsDecorated(true);
    // Every row is one line of one font: the view need not measure a million rows.
    TreeView1->setUniformRowHeights(true);
    // A double-click expands or collapses, as in every desktop tree; a stray key after
    // it must not rename the node. F2 and a slow second click still edit in place.
    TreeView1->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);

    Button2 = button("Button2", u"Загрузить", 200, 72, 75, 25, &TForm1::Button2Click);

    Memo2 = place(new LogView(this), "Memo2", 8, 384, 545, 81);

    ComboBox1 = place(new QComboBox(this), "ComboBox1", 24, 272, 145, 21);
    // Before anything creates the list, which takes its scroll bars from the style.
    auto* dropDown = new DropDownListStyle;
    dropDown->setParent(ComboBox1);
    ComboBox1->setStyle(dropDown);
    ComboBox1->setEditable(false);
    ComboBox1->setModel(houseModel_);
    ComboBox1->setMaxVisibleItems(8);
    // Sizing to the contents would measure every house of the street.
    ComboBox1->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    if (auto* list = qobject_cast<QListView*>(ComboBox1->view()))
        list->setUniformItemSizes(true);

    Button3 = button("Button3", u"загрузить", 176, 272, 75, 25, &TForm1::Button3Click);

    Memo1 = place(new QPlainTextEdit(this), "Memo1", 320, 96, 233, 209);
    Memo1->setPlainText(routeHelpText());
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setTabChangesFocus(true);

    Button4 = button("Button4", u"Добавить в маршруты", 24, 304, 145, 25, &TForm1::Button4Click);
    Button5 = button("Button5", u"длинна мршрута", 408, 336, 147, 25, &TForm1::Button5Click);
    ServerPort = place(new QLineEdit(QStringLiteral("1024"), this), "ServerPort", 272, 16, 65, 21);

    QWidget* const tabOrder[] = {Edit1,   Button1, TreeView1, Button2, Memo2,     ComboBox1,
                                 Button3, Memo1,   Button4,   Button5, ServerPort};
    for (std::size_t i = 1; i < std::size(tabOrder); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);
    // The log's find field, when open, comes right after the log; the chain above
    // put the house list there.
    setTabOrder(Memo2, Memo2->findField()->lineEdit());
    Edit1->setFocus();
}

void TForm1::bindConnection()
{
    ClientSocket = new net::TClientSocket(this);
    ClientSocket->setObjectName(QStringLiteral("ClientSocket"));
    using net::TClientSocket;
    using net::TCustomWinSocket;
    ClientSocket->OnConnect = [this](TClientSocket& sender, TCustomWinSocket& socket) {
        guard([&] { ClientSocketConnect(sender, socket); });
    };
    ClientSocket->OnDisconnect = [this](TClientSocket& sender, TCustomWinSocket& socket) {
        guard([&] { ClientSocketDisconnect(sender, socket); });
    };
    ClientSocket->OnRead = [this](TClientSocket& sender, TCustomWinSocket& socket) {
        guard([&] { ClientSocketRead(sender, socket); });
    };
    ClientSocket->OnError = [this](TClientSocket& sender, TCustomWinSocket& socket, net::TErrorEvent event, int& code) {
        guard([&] { ClientSocketError(sender, socket, event, code); });
    };
    ClientSocket->OnException = [this](std::exception_ptr error) { errorreport::show(this, std::move(error)); };
    ClientSocket->OnProgress = [this](const net::TConnectionProgress& progress) { showConnectionProgress(progress); };
    // A closing line whose break never comes completes its answer once the server has
    // been silent for a while.
    pauseTimer_ = new QTimer(this);
    pauseTimer_->setObjectName(QStringLiteral("pauseTimer"));
    pauseTimer_->setSingleShot(true);
    pauseTimer_->setInterval(protocol::AnswerAssembler::pause);
    connect(pauseTimer_, &QTimer::timeout, this, [this] { guard([&] { handleFed(assembler_.completeWaiting()); }); });
}

void TForm1::showConnectionProgress(const net::TConnectionProgress& progress)
{
    const QString text = connectionstatus::describe(progress);
    Label3->setToolTip(text);
    // Sends the accessibility event for the change, so that a screen reader hears
    // the reason even when the caption stays the same.
    Label3->setAccessibleDescription(text);
    showStatus(statustext::connection(progress));
    // On the window, not the application: the window still answers while it waits.
    if (ClientSocket->Connecting())
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

void TForm1::showStatus(const QString& text)
{
    statusText_ = text;
    statusLine_->showMessage(text);
}

void TForm1::reportDropped(const std::string& cp1251Notice)
{
    const QString text = statustext::dropped(cp1251Notice);
    showStatus(text);
    emit answerDropped(text);
}

void TForm1::rememberLayout()
{
    // The window grows; it never shrinks below its design, where every element is
    // where it was designed to be.
    designedSize_ = size();
    setMinimumSize(designedSize_);
    const auto follow = [this](QWidget* element, bool right, bool down, bool wider, auto taller) {
        follows_.push_back(Follow{element, element->geometry(), right, down, wider, taller});
    };
    // The tree takes the extra width, and the upper part of the extra height with the
    // route editor; the log takes the rest of it and the width too. What sits below
    // the tree or the editor moves down with them, the editor's column moves right.
    // The host row and the tree's caption and list button stay where they are.
    follow(TreeView1, false, false, true, Follow::Upper);
    for (QWidget* belowTree : {static_cast<QWidget*>(Label5), static_cast<QWidget*>(ComboBox1),
                               static_cast<QWidget*>(Button3), static_cast<QWidget*>(Button4)})
        follow(belowTree, false, true, false, Follow::Fixed);
    follow(Label6, true, false, false, Follow::Fixed);
    follow(Memo1, true, false, false, Follow::Upper);
    follow(Label7, true, true, false, Follow::Fixed);
    follow(Button5, true, true, false, Follow::Fixed);
    follow(Label4, false, true, false, Follow::Fixed);
    follow(Memo2, false, true, true, Follow::Lower);
}

void TForm1::layoutElements()
{
    if (follows_.empty())
        return;
    const int extraWidth = std::max(0, width() - designedSize_.width());
    const int extraHeight = std::max(0, height() - designedSize_.height());
    // Two thirds of the height, rounded, to the tree, where a national directory is
    // worked in.
    const int upper = (extraHeight * 2 + 1) / 3;
    const int lower = extraHeight - upper;
    for (const Follow& f : follows_) {
        const QPoint place = f.designed.topLeft() + QPoint(f.right ? extraWidth : 0, f.down ? upper : 0);
        if (qobject_cast<QLabel*>(f.element)) {
            f.element->move(place);
            continue;
        }
        const int taller = f.taller == Follow::Upper ? upper : f.taller == Follow::Lower ? lower : 0;
        f.element->setGeometry(QRect(place, f.designed.size() + QSize(f.wider ? extraWidth : 0, taller)));
    }
}

void TForm1::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutElements();
}

void TForm1::bindKeys()
{
    // Enter in the host or the port field connects, as the connect button does.
    for (QLineEdit* field : {Edit1, ServerPort})
        connect(field, &QLineEdit::returnPressed, Button1, &QPushButton::click);
    // Enter on a button presses it, as Space does; outside a dialog Qt leaves Enter
    // to the window.
    for (QPushButton* b : {Button1, Button2, Button3, Button4, Button5})
        b->installEventFilter(this);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        auto* button = qobject_cast<QPushButton*>(watched);
        if (button && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            button->click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::createFind()
{
    // Made after the tab order is set: the field puts itself right after the tree.
    auto* view = static_cast<AddressTreeView*>(TreeView1);
    treeFind_ =
        new FindField(view, QStringLiteral("Найти в дереве"), [view](int height) { view->reserveBottom(height); });
    connect(treeFind_, &FindField::textEdited, this, [this] { guard([this] { findInTree(FindStep::AtOrAfter); }); });
    connect(treeFind_, &FindField::findNext, this, [this] { guard([this] { findInTree(FindStep::Next); }); });
    connect(treeFind_, &FindField::findPrevious, this, [this] { guard([this] { findInTree(FindStep::Previous); }); });
    // A new tree, or a node edited in place: the matches are found again at the next step.
    const auto stale = [this] { treeSearchFresh_ = false; };
    connect(treeModel_, &QAbstractItemModel::modelReset, this, stale);
    connect(treeModel_, &QAbstractItemModel::dataChanged, this, stale);
    trackFind(treeFind_);
    trackFind(Memo2->findField());
    for (FindField* field : {treeFind_, Memo2->findField()})
        frameBeforeText(field);

    // Ctrl+F is the tree's unless the log or the log's own find field takes it first;
    // a find field that has the focus takes Ctrl+F, F3 and Shift+F3 itself.
    connect(new QShortcut(QKeySequence::Find, this), &QShortcut::activated, treeFind_, &FindField::open);
    connect(new QShortcut(QKeySequence(Qt::Key_F3), this), &QShortcut::activated, this, [this] {
        if (lastFind_)
            emit lastFind_->findNext();
    });
    connect(new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), this), &QShortcut::activated, this, [this] {
        if (lastFind_)
            emit lastFind_->findPrevious();
    });
}

void TForm1::frameBeforeText(FindField* field)
{
    // The field's frame hands the focus to its text, so Tab stops at the frame wherever
    // it stands in the chain: made after the elements it follows, it stood after the
    // port field, from which Tab would jump into the open field. It goes right before
    // its text, which follows its view.
    QWidget* const text = field->focusProxy();
    field->setFocusProxy(nullptr);
    setTabOrder(field->parentWidget(), field);
    field->setFocusProxy(text);
}

void TForm1::trackFind(FindField* field)
{
    connect(field, &FindField::opened, this, [this, field] { lastFind_ = field; });
}

void TForm1::findInTree(FindStep step)
{
    const std::string pattern = cp1251::encode(treeFind_->text());
    if (!treeSearchFresh_ || pattern != treeSearchPattern_) {
        treeSearch_.search(treeModel_->tree(), pattern);
        treeSearchPattern_ = pattern;
        treeSearchFresh_ = true;
    }
    if (pattern.empty()) {
        treeFind_->setStatus(QString());
        return;
    }
    const protocol::NodeId current = treeModel_->node(TreeView1->currentIndex());
    const std::size_t match = step == FindStep::AtOrAfter ? treeSearch_.atOrAfter(current)
                              : step == FindStep::Next    ? treeSearch_.after(current)
                                                          : treeSearch_.before(current);
    if (match == protocol::TreeFind::npos) {
        treeFind_->setStatus(QStringLiteral("Не найдено"));
        return;
    }
    const QModelIndex index = treeModel_->indexOf(treeSearch_.matches()[match]);
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
        TreeView1->expand(up);
    TreeView1->setCurrentIndex(index);
    TreeView1->scrollTo(index);
    treeFind_->setStatus(QStringLiteral("%1 из %2").arg(match + 1).arg(treeSearch_.count()));
}

void TForm1::nameFields()
{
    using accessibility::Takes;
    accessibility::labelField(Label1, Edit1, Takes::BuddyName);
    accessibility::labelField(Label8, ServerPort, Takes::BuddyName);
    accessibility::labelField(Label2, TreeView1, Takes::Name);
    accessibility::labelField(Label6, Memo1, Takes::BuddyName);
    accessibility::labelField(Label4, Memo2, Takes::BuddyName);
    // The house list's name is the chosen house; the caption says whose houses they are.
    accessibility::labelField(Label5, ComboBox1, Takes::Description);
    accessibility::presentAsStatus(Label3);
    accessibility::presentAsStatus(Label7);
    accessibility::presentAsWindow(this);
}

void TForm1::setCaption(QLabel* label, const QString& text)
{
    label->setText(text);
    if (label != Label7)
        label->adjustSize();
    // The fields that a screen reader names or describes by the caption follow it.
    accessibility::captionChanged(label);
}

std::optional<TForm1::Street> TForm1::selectedStreet() const
{
    const protocol::AddressTree& tree = treeModel_->tree();
    const protocol::NodeId street = treeModel_->node(TreeView1->currentIndex());
    if (street == protocol::noNode)
        return std::nullopt;
    const protocol::NodeId settlement = tree.parent(street);
    if (settlement == protocol::noNode)
        return std::nullopt;
    const protocol::NodeId region = tree.parent(settlement);
    if (region == protocol::noNode)
        return std::nullopt;
    return Street{street, settlement, region};
}

std::string TForm1::editorText() const
{
    // The raw text keeps every character as typed (the plain text would turn a
    // no-break space into a blank); the document separates its lines with U+2029,
    // and U+2028 where a line was broken with Shift+Enter.
    QString text = Memo1->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
    text.replace(QChar::LineSeparator, QStringLiteral("\r\n"));
    return cp1251::encode(text);
}

void TForm1::setEditorText(std::string_view crlfText)
{
    QString text = cp1251::decode(crlfText);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    Memo1->setPlainText(text);
}

void TForm1::Button1Click()
{
    const std::string port = cp1251::encode(ServerPort->text());
    if (net::connectCommand(*ClientSocket, cp1251::encode(Edit1->text()), port) == net::ConnectStart::portOutOfRange)
        showStatus(statustext::portOutOfRange(net::StrToInt(port)));
}

void TForm1::Button2Click()
{
    if (!ClientSocket->Active()) {
        showStatus(statustext::notSent(statustext::Request::list));
        return;
    }
    ClientSocket->Socket().SendText(protocol::listRequest());
}

void TForm1::Button3Click()
{
    const std::optional<Street> s = selectedStreet();
    if (!s || !ClientSocket->Active()) {
        showStatus(!s ? statustext::chooseStreet() : statustext::notSent(statustext::Request::houses));
        return;
    }
    const protocol::AddressTree& tree = treeModel_->tree();
    const std::string request =
        protocol::housesRequest(tree.text(s->region), tree.text(s->settlement), tree.text(s->street));
    setCaption(Label5, QStringLiteral("Дома на ") + cp1251::decode(tree.text(s->street)));
    ClientSocket->Socket().SendText(request);
}

void TForm1::Button4Click()
{
    const int row = ComboBox1->currentIndex();
    const std::string_view house = row >= 0 ? houseModel_->houses()[std::size_t(row)] : std::string_view();

    std::optional<protocol::Address> address;
    if (const std::optional<Street> s = selectedStreet(); s && ClientSocket->Active()) {
        const protocol::AddressTree& tree = treeModel_->tree();
        address = protocol::Address{std::string(tree.text(s->region)), std::string(tree.text(s->settlement)),
                                    std::string(tree.text(s->street))};
    }
    if (const std::optional<std::string> text =
            protocol::addToRoute(editorText(), house, address ? &*address : nullptr))
        setEditorText(*text);
}

void TForm1::Button5Click()
{
    // Sent all the same: the connection sends nothing while none is established.
    if (!ClientSocket->Active())
        showStatus(statustext::notSent(statustext::Request::route));
    ClientSocket->Socket().SendText(editorText());
}

void TForm1::ClientSocketConnect(net::TClientSocket&, net::TCustomWinSocket& Socket)
{
    setCaption(Label3, cp1251::decode(net::status::connected(Socket.RemoteHost())));
}

void TForm1::ClientSocketDisconnect(net::TClientSocket&, net::TCustomWinSocket&)
{
    // Every byte that arrived has been read by now; an answer still pending was cut
    // short and would only corrupt the first answer of the next connection, unless
    // all it lacked was its closing line's break.
    pauseTimer_->stop();
    handleFed(assembler_.completeWaiting());
    assembler_.clear();
    if (progress_.pending())
        showStatus(statustext::cutShort(progress_.id(), progress_.bytes(), progress_.lines()));
    progress_.clear();
    setCaption(Label3, cp1251::decode(net::status::disconnected));
}

void TForm1::ClientSocketRead(net::TClientSocket&, net::TCustomWinSocket& Socket)
{
    const std::int64_t readAt = progress_.now();
    const std::optional<std::int64_t> pendingSince = progress_.pendingSince();
    protocol::AnswerAssembler::Fed fed;
    {
        // The chunk goes before the answers are handled: a national tree's last
        // chunk is megabytes, and its handling is when memory peaks.
        const std::size_t length = Socket.ReceiveLength();
        char* const room = assembler_.readInto(length);
        const std::size_t got = Socket.ReceiveBuf(room, length);
        appendRead(*Memo2, protocol::cutAtNul(got ? std::string_view(room, got) : std::string_view()));
        fed = assembler_.feedRead(got);
    }
    if (assembler_.awaitsBreak())
        pauseTimer_->start();
    else
        pauseTimer_->stop();
    handleFed(std::move(fed), readAt, pendingSince);
}

void TForm1::handleFed(protocol::AnswerAssembler::Fed fed)
{
    const std::optional<std::int64_t> pendingSince = progress_.pendingSince();
    handleFed(std::move(fed), progress_.now(), pendingSince);
}

void TForm1::handleFed(protocol::AnswerAssembler::Fed fed, std::int64_t readAt,
                       std::optional<std::int64_t> pendingSince)
{
    for (const std::string& notice : fed.notices)
        reportDropped(notice);
    progress_.update(assembler_.answerId(), assembler_.answerText(), !fed.answers.empty() || !fed.notices.empty());
    // The assembly outgrew a row of ever larger buffers on the way; the allocator
    // keeps the freed ones, and they would still be held while the answer's own
    // structures are built.
    if (std::any_of(fed.answers.begin(), fed.answers.end(),
                    [](const std::string& answer) { return answer.size() >= trimAnswerSize; }))
        malloc_trim(0);
    // Each answer on its own: one that fails is reported, and the next one of the
    // same read is still shown.
    for (std::size_t i = 0; i < fed.answers.size(); ++i)
        handleAnswer(std::move(fed.answers[i]), i == 0 && pendingSince ? *pendingSince : readAt);
}

void TForm1::handleAnswer(std::string answer, std::int64_t since)
{
    // What the outcome names is taken before the answer is handed on; one byte over
    // the bound, so that the line shows where a text was cut.
    const auto cut = [](std::string_view text) { return std::string(text.substr(0, cp1251::boundInStatus + 1)); };
    const std::string id = cut(protocol::answerLine(answer, 0));
    QString outcome;
    bool handled = false;
    guard([&] {
        const protocol::Keyword keyword = protocol::keywordOf(answer);
        const std::string street = keyword == protocol::Keyword::RCTH ? cut(protocol::answerLine(answer, 4)) : "";
        const std::string route = keyword == protocol::Keyword::ROUTE ? protocol::parseROUTE(answer) : "";
        parseAnswer(std::move(answer));
        const protocol::AddressTree& tree = treeModel_->tree();
        switch (keyword) {
        case protocol::Keyword::RCT:
            outcome =
                statustext::treeShown(id, tree.childCount(protocol::noNode), tree.size(), progress_.now() - since);
            break;
        case protocol::Keyword::RCTH:
            outcome = statustext::housesShown(id, houseModel_->houses().size(), street);
            break;
        case protocol::Keyword::ROUTE: outcome = statustext::routeShown(id, route); break;
        default: outcome = statustext::notShown(id); break;
        }
        handled = true;
    });
    showStatus(handled ? outcome : statustext::answerFailed(id));
}

void TForm1::ClientSocketError(net::TClientSocket&, net::TCustomWinSocket&, net::TErrorEvent, int& ErrorCode)
{
    ErrorCode = 0;
}

void TForm1::parseAnswer(std::string answerText)
{
    switch (protocol::keywordOf(answerText)) {
    case protocol::Keyword::RCT: parseRCT(std::move(answerText)); break;
    case protocol::Keyword::RCTH: parseRCTH(std::move(answerText)); break;
    case protocol::Keyword::ROUTE: parseROUTE(answerText); break;
    case protocol::Keyword::IMGFRGPS: parseIMGFRGPS(answerText); break;
    case protocol::Keyword::None: break;
    }
}

void TForm1::parseRCT(std::string answerText)
{
    const BusyCursor busy(answerText.size() >= busyAnswerSize);
    const UpdatesSuspended suspended(TreeView1);
    // A too short answer fails here, before the tree is touched.
    protocol::TreeLoad load = protocol::parseRCT(std::move(answerText));
    treeModel_->setTree(std::move(load.tree));
    // The nodes before a line that was too deep stay in the tree.
    if (load.error)
        throw *load.error;
}

void TForm1::parseRCTH(std::string answerText)
{
    const BusyCursor busy(answerText.size() >= busyAnswerSize);
    houseModel_->setHouses(protocol::parseRCTH(std::move(answerText)));
    ComboBox1->setCurrentIndex(0);
}

void TForm1::parseROUTE(std::string_view answerText)
{
    setCaption(Label7, cp1251::decode(protocol::parseROUTE(answerText)));
}

void TForm1::parseIMGFRGPS(std::string_view) {}

void TForm1::parseIMGFRADR(std::string_view) {}
