#pragma once
// The main window Form1: every element of the client, its connection, and the
// handlers that move text between the widgets and the protocol. The handlers are
// thin on purpose: what a request holds and how an answer is read is the protocol's
// business (protocol/), opening the connection the connection's (net/), taking each
// read to its answers AnswerReader's; here text only changes hands, converted at the
// widgets and nowhere else.
#include "AnswerReader.h"
#include "GrowingLayout.h"
#include "RouteAddress.h"
#include "TreeBuilder.h"
#include "TreeFindController.h"
#include "errorreport/ErrorReport.h"
#include "net/ClientSocket.h"
#include "protocol/AddressTree.h"
#include "protocol/Dispatch.h"
#include "protocol/Requests.h"

#include <QWidget>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeView;
class LogView;
class AddressTreeModel;
class HouseListModel;
class FindField;
class StatusLine;
class RouteEditor;
class BusyCursor;
class RequestWatch;

class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // The elements, owned by the window. Each one's object name is its member name.
    QLineEdit* Edit1 = nullptr; // server host
    QLabel* Label1 = nullptr;
    QPushButton* Button1 = nullptr; // connect
    QTreeView* TreeView1 = nullptr; // address tree
    QLabel* Label2 = nullptr;
    QPushButton* Button2 = nullptr; // list request
    net::TClientSocket* ClientSocket = nullptr;
    QLabel* Label3 = nullptr; // connection status
    LogView* Memo2 = nullptr; // answer log
    QLabel* Label4 = nullptr;
    QComboBox* ComboBox1 = nullptr;  // house list
    QLabel* Label5 = nullptr;        // houses caption
    QPushButton* Button3 = nullptr;  // houses request
    QPlainTextEdit* Memo1 = nullptr; // route request editor
    QLabel* Label6 = nullptr;
    QPushButton* Button4 = nullptr;  // add to route
    QPushButton* Button5 = nullptr;  // route length request
    QLabel* Label7 = nullptr;        // route length
    QLineEdit* ServerPort = nullptr; // server port
    QLabel* Label8 = nullptr;

    AddressTreeModel* treeModel() const { return treeModel_; }
    HouseListModel* houseModel() const { return houseModel_; }
    // The tree's find field, at its bottom edge while open (Ctrl+F).
    FindField* treeFind() const { return treeFinder_->field(); }

    // The answer being assembled: its identifier (empty when none is pending) and
    // the text collected so far. They live in the assembler, which keeps its own
    // bookkeeping over them so that an answer of any size arriving in any number of
    // chunks is assembled in linear time.
    const std::string& answerId() const { return reader_->answerId(); }
    std::string_view answerText() const { return reader_->answerText(); }

    // Puts one short sentence on what just happened where the operator reads it:
    // the status line along the window's bottom.
    void showStatus(const QString& text);
    const QString& statusText() const { return statusText_; }
    StatusLine* statusLine() const { return statusLine_; }

    // A large tree is built off the window's thread once its answer is in; the tree
    // shown stays until it is done. Whether one is being built.
    bool buildingTree() const { return treeBuilder_->building(); }
    // Forgets the tree being built, which then never replaces the one shown; the
    // answers that waited behind it are shown. Whether there was one.
    bool discardPending();

signals:
    // The answers one read dropped or may have cut, as the status line tells each of
    // them, in order; once for each read that dropped any. The line itself tells them
    // in one message with the rest of the read and moves on to the next event at once.
    void answerDropped(const QStringList& notices);

public:
    // Click handlers.
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();

    // Connection notifications.
    void ClientSocketConnect(net::TClientSocket& Sender, net::TCustomWinSocket& Socket);
    void ClientSocketDisconnect(net::TClientSocket& Sender, net::TCustomWinSocket& Socket);
    void ClientSocketRead(net::TClientSocket& Sender, net::TCustomWinSocket& Socket);
    void ClientSocketError(net::TClientSocket& Sender, net::TCustomWinSocket& Socket, net::TErrorEvent ErrorEvent,
                           int& ErrorCode);

    // What the status line names an answer by besides its value, taken before the
    // answer was handed on, so that one that fails is named too: its identifier
    // (statustext::held), when its first byte arrived (AnswerReader::now()), whether
    // its sentence is wanted.
    struct Received {
        std::string id;
        std::int64_t since = 0;
        bool worded = true;
    };
    // A complete answer's value shown by the handler of its kind, and what became of
    // it worded from the same value: the one place that knows every kind. `asked` is
    // the request a houses answer answers. What a handler throws is the caller's to
    // report. The value is taken whole, so that a national tree is moved, not copied.
    AnswerReader::Outcome parseAnswer(protocol::Answer answer, const Received& received,
                                      std::optional<routeaddress::Listed> asked = std::nullopt);
    // The answer handlers: the tree (and where it stopped at a line too deep, that
    // error, thrown once the nodes before it are shown), the houses for the request
    // they answer, the route's caption; the image answers show nothing.
    void parseRCT(protocol::TreeLoad load);
    void parseRCTH(protocol::HouseList houses, std::optional<routeaddress::Listed> listedFor);
    void parseROUTE(const protocol::RouteCaption& route);
    void parseIMGFRGPS(const protocol::NotShown& answer);
    void parseIMGFRADR(const protocol::NotShown& answer);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Street {
        protocol::NodeId street, settlement, region;
    };
    // The current node of the tree when it is at level 2 or deeper.
    std::optional<Street> selectedStreet() const;
    // Enter or a double-click on a node: a street's houses are asked for, a region or
    // a settlement opens or closes.
    void activateNode(const QModelIndex& index);

    // Sets a label's caption; every label but Label7 then fits its size to the text.
    void setCaption(QLabel* label, const QString& text);

    // Runs a handler so that any error it raises ends it and goes to the error report.
    template <class F>
    void guard(F&& handler) noexcept
    {
        errorreport::guard(this, std::forward<F>(handler));
    }

    void createElements();
    void bindConnection();
    void bindKeys();

    // Which elements follow a growing window, and how; the rest keep their designed
    // place.
    void rememberLayout();

    // What screen readers are told: each field named by its caption, the live
    // captions as status lines, the window as a window.
    void nameFields();
    // The status label's tooltip and accessible description follow the connection's
    // latest event, and the window shows the busy arrow while an attempt is under way.
    void showConnectionProgress(const net::TConnectionProgress& progress);

    // Handles an answer and says what became of it; its sentence only when `worded`.
    // `since` is when its first byte arrived (AnswerReader::now()).
    AnswerReader::Outcome handleAnswer(protocol::SharedText answer, std::int64_t since, bool worded);
    // An answer the assembly dropped: a houses answer takes its request with it.
    void answerLost(protocol::Keyword keyword);
    // The oldest houses request not yet answered, which the answer now handled takes;
    // none when none was asked from the tree, or none is waiting.
    std::optional<routeaddress::Listed> takeHousesAsked();
    // Hands an answer on, or holds it back behind a tree being built, so that answers
    // are shown in their order.
    AnswerReader::Outcome takeAnswer(protocol::SharedText answer, std::int64_t since, bool worded);
    // A large tree answer: built on the worker, shown when done.
    void buildTree(protocol::SharedText answer, std::string id, std::int64_t since);
    // A large tree's lines as they arrive, to the worker; none: it is of no answer now.
    void treeGrew(const protocol::SharedText& lines);
    void showBuiltTree(TreeBuilder::Built built, const std::string& id, std::int64_t since);
    // What waited behind a tree being built, in order, until another tree is built;
    // the answers among it told in one message, as a read's are.
    void showWaiting();
    // A new tree is shown: the nodes asked about were those of the tree gone.
    void treeReplaced();
    // What a read, or what waited behind a tree, gave: its message and its drops.
    void tell(const AnswerReader::Told& told);
    // What the reader hands back: the answers, and what the status line tells.
    AnswerReader::Calls readerCalls();
    // Sends a request; one written to an established connection is followed in the
    // status line until something comes back.
    void sendRequest(std::string_view request);
    // Esc or the status line's cancel control: the answer arriving is cancelled and a
    // tree being built is forgotten, the tree shown and the connection kept.
    void cancelAnswer();

    AddressTreeModel* treeModel_ = nullptr;
    HouseListModel* houseModel_ = nullptr;
    RouteEditor* routeEditor_ = nullptr; // Memo1
    AnswerReader* reader_ = nullptr;
    RequestWatch* requestWatch_ = nullptr;
    TreeFindController* treeFinder_ = nullptr;
    std::optional<GrowingLayout> layout_; // made once the elements are
    QString statusText_;
    StatusLine* statusLine_ = nullptr;
    // The houses requests not yet answered, oldest first: the street asked about (of
    // no node once a new tree is shown), or none for one typed in the route editor.
    // Answers come in the order of their requests.
    std::deque<std::optional<routeaddress::Listed>> housesAsked_;
    std::size_t housesAskedCount_ = 0; // ever pushed to housesAsked_

    // What comes while a tree is being built, in order: answers, drops, and the end of
    // a connection's forgetting of its streets.
    std::deque<std::function<void()>> waiting_;
    AnswerReader::Tally waitingTally_; // of the answers shown from waiting_
    std::unique_ptr<BusyCursor> buildingCursor_;
    bool treeGrowing_ = false; // the worker holds a scratch tree of the pending answer
    // Last, so that it is gone, its worker stopped, before anything it reports to.
    std::unique_ptr<TreeBuilder> treeBuilder_ = std::make_unique<TreeBuilder>();
};
