// The window: its elements, their places, names and keys, the connection wired to
// it and its progress on the status line. The requests it sends are
// Unit1Requests.cpp's, the answers it takes Unit1Answers.cpp's, their handlers
// Unit1Handlers.cpp's.
#include "Unit1.h"

#include "Accessibility.h"
#include "AddressClipboard.h"
#include "AddressTreeModel.h"
#include "AddressTreeView.h"
#include "AnswerCancel.h"
#include "ConnectionStatus.h"
#include "HouseListModel.h"
#include "RequestWatch.h"
#include "RouteAddress.h"
#include "RouteEditor.h"
#include "StatusCaptions.h"
#include "StatusColour.h"
#include "StatusLine.h"
#include "StatusTexts.h"
#include "WidgetGuards.h"
#include "WindowElements.h"
#include "WindowFit.h"
#include "WindowKeys.h"
#include "codepage/Windows1251.h"
#include "findfield/FindField.h"
#include "log/LogView.h"
#include "net/ConnectCommand.h"
#include "protocol/Answers.h"
#include "protocol/Exception.h"
#include "protocol/Requests.h"
#include "protocol/Text.h"

#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTreeView>

#include <new>
#include <utility>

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
    // The button face, taken from the palette in use whenever it changes.
    setBackgroundRole(QPalette::Button);
    setFont(elements::windowFont());

    treeModel_ = new AddressTreeModel(this);
    houseModel_ = new HouseListModel(this);
    createElements();
    // The status line lies below the designed area: the window grows by its height.
    statusLine_ = new StatusLine(this);
    resize(width(), height() + StatusLine::lineHeight);
    reader_ = new AnswerReader(*Memo2, this, readerCalls());
    requestWatch_ = new RequestWatch(this, {.sent = [this](const QString& text) { showStatus(text); },
                                            .waiting =
                                                [this](const QString& text) {
                                                    statusText_ = text;
                                                    statusLine_->showWaiting(text);
                                                }});
    answercancel::bind(this, statusLine_, [this] { cancelAnswer(); });
    rememberLayout();
    // On a small screen, or at a large scale factor, the designed place would put the
    // log below the screen's bottom edge: placed inside the screen's area with the
    // designed frame, and again once the window manager's own is known.
    (new windowfit::Placer(this, pos(), size(), layout_->smallest(), QMargins(4, 23, 4, 4)))->placeAsDesigned();
    bindConnection();
    bindKeys();
    // Made after the tab order is set: the field puts itself right after the tree.
    treeFinder_ =
        new TreeFindController(this, static_cast<AddressTreeView*>(TreeView1), treeModel_, Memo2->findField());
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
    delete treeFinder_;
    treeFinder_ = nullptr;
    // An editor in place still open commits its text while the tree goes, after this
    // window's own members have.
    disconnect(treeModel_, nullptr, this, nullptr);
}

void TForm1::createElements()
{
    auto label = [this](const char* name, const char16_t* text, int left, int top, int width, int height) {
        auto* l = elements::place(new QLabel(this), name, left, top, width, height);
        // Captions show server text too: never as markup.
        l->setTextFormat(Qt::PlainText);
        l->setText(QString::fromUtf16(text));
        return l;
    };
    auto button = [this](const char* name, const char16_t* text, int left, int top, int width, int height,
                         void (TForm1::*click)()) {
        auto* b = elements::place(new QPushButton(QString::fromUtf16(text), this), name, left, top, width, height);
        connect(b, &QPushButton::clicked, this, [this, click] { guard([this, click] { (this->*click)(); }); });
        return b;
    };

    Label1 = label("Label1", u"Сервер", 32, 24, 37, 13);
    Label2 = label("Label2", u"Список населенных пунктов-улиц", 24, 72, 170, 13);
    Label3 = new QLabel(this);
    {
        QFont bold = font();
        bold.setBold(true);
        elements::place(Label3, "Label3", 448, 16, 97, 13)->setFont(bold);
        statuscolour::follow(Label3);
        Label3->setTextFormat(Qt::PlainText);
        Label3->setText(cp1251::decode(statuscaption::initial));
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
    elements::condenseToWidth(Label2, 170);

    Edit1 = elements::place(new QLineEdit(QStringLiteral("localhost"), this), "Edit1", 88, 16, 121, 21);
    Button1 = button("Button1", u"Соединение", 352, 16, 75, 25, &TForm1::Button1Click);

    TreeView1 = elements::place(new AddressTreeView(this), "TreeView1", 16, 96, 257, 137);
    TreeView1->setModel(treeModel_);
    TreeView1->setHeaderHidden(true);
    TreeView1->setIndentation(19);
    TreeView1->setRootIsDecorated(true);
    // Every row is one line of one font: the view need not measure a million rows.
    TreeView1->setUniformRowHeights(true);
    // Renaming is on purpose only: a slow second click and a stray key would rename a
    // node, and the wrong name would go to the server.
    TreeView1->setEditTriggers(QAbstractItemView::EditKeyPressed);
    // Enter and a double-click ask for a street's houses and open or close a region
    // or a settlement, all in activateNode().
    TreeView1->setExpandsOnDoubleClick(false);
    connect(TreeView1, &QAbstractItemView::activated, this,
            [this](const QModelIndex& index) { guard([&] { activateNode(index); }); });
    connect(static_cast<AddressTreeView*>(TreeView1), &AddressTreeView::editRefused, this,
            [this] { showStatus(statustext::tooLongToRename(cp1251::boundInRow)); });

    Button2 = button("Button2", u"Загрузить", 200, 72, 75, 25, &TForm1::Button2Click);

    Memo2 = elements::place(new LogView(this), "Memo2", 8, 384, 545, 81);
    connect(Memo2, &LogView::saved, this, [this](const QString& path, qsizetype lines) {
        showStatus(statustext::logSaved(QDir::toNativeSeparators(path), std::uint64_t(lines)));
    });
    connect(Memo2, &LogView::saveFailed, this, [this](const QString& path, const QString& reason) {
        showStatus(statustext::logNotSaved(QDir::toNativeSeparators(path), reason));
    });

    ComboBox1 = elements::place(new QComboBox(this), "ComboBox1", 24, 272, 145, 21);
    elements::dropDownAsList(ComboBox1);
    ComboBox1->setEditable(false);
    ComboBox1->setModel(houseModel_);
    ComboBox1->setMaxVisibleItems(8);
    // Sizing to the contents would measure every house of the street.
    ComboBox1->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    if (auto* list = qobject_cast<QListView*>(ComboBox1->view()))
        list->setUniformItemSizes(true);

    Button3 = button("Button3", u"загрузить", 176, 272, 75, 25, &TForm1::Button3Click);

    routeEditor_ = elements::place(new RouteEditor(this), "Memo1", 320, 96, 233, 209);
    Memo1 = routeEditor_;
    Memo1->setPlainText(elements::routeHelpText());
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setTabChangesFocus(true);

    Button4 = button("Button4", u"Добавить в маршруты", 24, 304, 145, 25, &TForm1::Button4Click);
    Button5 = button("Button5", u"длинна мршрута", 408, 336, 147, 25, &TForm1::Button5Click);
    ServerPort = elements::place(new QLineEdit(QStringLiteral("1024"), this), "ServerPort", 272, 16, 65, 21);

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
}

AnswerReader::Calls TForm1::readerCalls()
{
    AnswerReader::Calls calls;
    calls.answer = [this](protocol::SharedText answer, std::int64_t since, bool worded) {
        return takeAnswer(std::move(answer), since, worded);
    };
    calls.dropped = [this](protocol::Keyword keyword) { answerLost(keyword); };
    calls.told = [this](const AnswerReader::Told& told) { tell(told); };
    calls.progress = [this](const QString& text) {
        statusLine_->setBusy(true);
        statusText_ = text;
        statusLine_->showProgress(statusText_);
    };
    calls.progressEnded = [this] { statusLine_->setBusy(false); };
    calls.treeGrew = [this](const protocol::SharedText& lines) { treeGrew(lines); };
    return calls;
}

void TForm1::showConnectionProgress(const net::TConnectionProgress& progress)
{
    const QString text = connectionstatus::describe(progress, cp1251::boundInBox);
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

void TForm1::rememberLayout()
{
    // The window grows; it is lower than designed only on a screen too low for it
    // (WindowFit.h), where the tree, the route editor and the log give up height,
    // down to two rows each.
    GrowingLayout& layout = layout_.emplace(size());
    using Taller = GrowingLayout::Taller;
    // The tree takes the extra width, and the upper part of the extra height with the
    // route editor; the log takes the rest of it and the width too. What sits below
    // the tree or the editor moves down with them, the editor's column moves right.
    // The host row and the tree's caption and list button stay where they are.
    constexpr int rows = 2;
    layout.follow(TreeView1,
                  {.wider = true, .taller = Taller::upper, .shortest = windowfit::rowsHigh(*TreeView1, rows)});
    for (QWidget* belowTree : {static_cast<QWidget*>(Label5), static_cast<QWidget*>(ComboBox1),
                               static_cast<QWidget*>(Button3), static_cast<QWidget*>(Button4)})
        layout.follow(belowTree, {.down = true});
    layout.follow(Label6, {.right = true});
    layout.follow(Memo1, {.right = true, .taller = Taller::upper, .shortest = windowfit::rowsHigh(*Memo1, rows)});
    layout.follow(Label7, {.right = true, .down = true});
    layout.follow(Button5, {.right = true, .down = true});
    layout.follow(Label4, {.down = true});
    layout.follow(
        Memo2, {.down = true, .wider = true, .taller = Taller::lower, .shortest = windowfit::rowsHigh(*Memo2, rows)});
}

void TForm1::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Before the elements are made, there is nothing to follow.
    if (layout_)
        layout_->apply(size());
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
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this), &QShortcut::activated, this, &QWidget::close);
    windowkeys::bind(*this);
    addressclipboard::bind(*this);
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
    // A caption with a buddy takes "&" for a shortcut mark: doubled, it shows as it came.
    label->setText(label->buddy() ? QString(text).replace(QLatin1Char('&'), QStringLiteral("&&")) : text);
    if (label != Label7)
        label->adjustSize();
    // The fields that a screen reader names or describes by the caption follow it.
    accessibility::captionChanged(label, text);
}

void TForm1::activateNode(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    if (index.parent().isValid() && index.parent().parent().isValid()) {
        TreeView1->setCurrentIndex(index);
        Button3Click();
        return;
    }
    TreeView1->setExpanded(index, !TreeView1->isExpanded(index));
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
