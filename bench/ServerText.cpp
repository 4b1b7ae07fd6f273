#include "ServerText.h"

#include "ClientWindow.h"
#include "Measure.h"

#include "app/AddressTreeModel.h"
#include "app/HouseListModel.h"
#include "app/Unit1.h"
#include "log/LogStore.h"
#include "log/LogView.h"
#include "support/AccessibilityOn.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QTreeView>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

// Runs the event loop until done() holds, for at most `timeoutMs`.
template <class Done>
void spin(Done done, const char* what, int timeoutMs = 600'000)
{
    const auto start = Clock::now();
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (msSince(start) > timeoutMs)
            throw std::runtime_error(std::string("server text: ") + what);
    }
}

QMessageBox* errorBox()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible() && box->objectName() == "ErrorReport")
            return box;
    return nullptr;
}

// How long the window takes to answer once the answer is handled: every window
// painted again, and an event posted behind that delivered.
double response(TForm1& form)
{
    const auto start = Clock::now();
    form.repaint();
    if (QMessageBox* box = errorBox())
        box->repaint();
    bool delivered = false;
    QTimer::singleShot(0, [&] { delivered = true; });
    spin([&] { return delivered; }, "no answer");
    return msSince(start);
}

// A peer that the window connects to, sending what it is told, on a thread of its
// own: as the national tree's server is a process of its own, the peer's writing and
// reading are not counted against the window.
class Peer {
public:
    Peer()
    {
        context_.moveToThread(&thread_);
        thread_.start();
        onPeerThread([this] {
            server_ = std::make_unique<QTcpServer>();
            if (!server_->listen(QHostAddress::LocalHost))
                return;
            port_ = server_->serverPort();
            QObject::connect(server_.get(), &QTcpServer::newConnection, server_.get(), [this] {
                QTcpSocket* const socket = server_->nextPendingConnection();
                // Only counted: the row times the window's request, not a peer keeping it.
                QObject::connect(socket, &QTcpSocket::readyRead, socket,
                                 [this, socket] { received_ += socket->readAll().size(); });
                socket_ = socket;
                connected_ = true;
            });
        });
        if (port_ == 0) {
            stop(); // a destructor does not run for a constructor that throws
            throw std::runtime_error("server text: cannot listen");
        }
    }
    ~Peer() { stop(); }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    quint16 port() const { return port_; }
    void accept()
    {
        spin([&] { return connected_.load(); }, "no connection", 10'000);
    }
    void send(const QByteArray& bytes)
    {
        QMetaObject::invokeMethod(
            &context_, [this, bytes] { socket_->write(bytes); }, Qt::QueuedConnection);
    }
    qsizetype received() const { return received_.load(); }

private:
    void stop()
    {
        onPeerThread([this] {
            server_.reset(); // its connection with it
            context_.moveToThread(QCoreApplication::instance()->thread());
        });
        thread_.quit();
        thread_.wait();
    }
    template <class F>
    void onPeerThread(F f)
    {
        QMetaObject::invokeMethod(&context_, f, Qt::BlockingQueuedConnection);
    }

    QThread thread_;
    QObject context_; // lives on thread_
    std::unique_ptr<QTcpServer> server_;
    QTcpSocket* socket_ = nullptr; // the server's child
    quint16 port_ = 0;
    std::atomic<bool> connected_{false};
    std::atomic<qsizetype> received_{0};
};

// The national tree's time per megabyte in this run, 0 when it was not measured.
double treePerMB = 0;

void printRow(const char* name, double handledMs, std::size_t bytes, double responseMs)
{
    const double perMB = handledMs / (double(bytes) / 1e6);
    std::printf("  %-40s %9.1f ms  %5.1f ms/MB", name, handledMs, perMB);
    if (treePerMB > 0)
        std::printf(" (national tree's x %.2f)", perMB / treePerMB);
    std::printf("   answers again in %5.1f ms (target <= 100) %s\n", responseMs, responseMs <= 100 ? "PASS" : "FAIL");
}

} // namespace

void serverTextRows(std::size_t nameBytes, double nationalTreeMsPerMB)
{
    treePerMB = nationalTreeMsPerMB;
    const QByteArray name(qsizetype(nameBytes), 'X');
    // Made before the clock starts: the peer shares the process.
    const QByteArray invalidLevel = "123\r\nRCT\r\nR\r\n\t\t" + name + "\r\n123\r\n";
    const QByteArray tree = "123\r\nRCT\r\nR\r\n\tS\r\n\t\t" + name + "\r\n123\r\n";
    const QByteArray houses = "8\r\nRCTH\r\nR\r\nS\r\n" + name + "\r\n1\r\n8\r\n";
    std::printf("\nServer text of %.1f MiB in one name, through the window\n", double(nameBytes) / (1 << 20));
    {
        // An invalid level quoting the name: the error box.
        Peer peer;
        ClientWindow window(peer.port());
        peer.accept();
        const auto start = Clock::now();
        peer.send(invalidLevel);
        spin([] { return errorBox() != nullptr; }, "no error box");
        const double handled = msSince(start);
        printRow("invalid level, the box quoting the name", handled, nameBytes, response(window.form()));
    }
    {
        // A street of that name: the tree, its houses, then "Добавить в маршруты".
        Peer peer;
        ClientWindow window(peer.port());
        peer.accept();
        TForm1& form = window.form();
        auto start = Clock::now();
        peer.send(tree);
        spin([&] { return form.treeModel()->tree().size() == 3; }, "no tree");
        double handled = msSince(start);
        const AddressTreeModel& m = *form.treeModel();
        form.TreeView1->expandAll();
        form.TreeView1->setCurrentIndex(m.index(0, 0, m.index(0, 0, m.index(0, 0))));
        printRow("the street in the tree", handled, nameBytes, response(form));

        start = Clock::now();
        const qsizetype before = peer.received();
        form.Button3->click();
        spin([&] { return peer.received() >= before + qsizetype(nameBytes); }, "no houses request");
        handled = msSince(start);
        printRow("its houses asked for (the peer reads too)", handled, nameBytes, response(form));

        start = Clock::now();
        peer.send(houses);
        spin([&] { return form.ComboBox1->count() == 1; }, "no houses");
        handled = msSince(start);
        printRow("its houses listed", handled, nameBytes, response(form));

        start = Clock::now();
        form.Button4->click();
        spin([] { return errorBox() != nullptr; }, "no refusal");
        handled = msSince(start);
        printRow("added to the route (refused)", handled, nameBytes, response(form));
    }
}

void clearPeakRow()
{
    const support::AccessibilityOn screenReader;
    if (!screenReader.available())
        throw std::runtime_error("clear peak: no accessibility on this platform");
    TForm1 form;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        throw std::runtime_error("clear peak: window not shown");
    LogView& log = *form.Memo2;
    // What a screen reader holds while it listens.
    QAccessible::queryAccessibleInterface(&log);
    std::string chunk;
    for (int i = 0; chunk.size() < (std::size_t(1) << 20); ++i)
        chunk += "\t\tУлица " + std::to_string(i) + "\r\n";
    while (log.store().heldBytes() + qsizetype(chunk.size()) <= LogStore::defaultBound)
        log.appendText(chunk);
    const double held = double(log.store().heldBytes());
    const Sample sample = measure([&] { log.clear(); });
    std::printf("\n\"Очистить\" on a full log (%.1f MB held), accessibility on\n", held / 1e6);
    std::printf("  %-40s %9.1f ms  %+9.1f MB   peak growth / held: %.3f   target <= 0.1   %s\n", "C  LogView::clear",
                sample.ms, double(sample.peakGrowth) / 1e6, double(sample.peakGrowth) / held,
                double(sample.peakGrowth) / held <= 0.1 ? "PASS" : "FAIL");
}

} // namespace bench
