// Memory that runs out while an answer is kept: the answer is dropped and said to be,
// the box says so in Russian, and the answers after it are shown. The allocations are
// refused through the seams of platform/LargePages (the tree's arrays, the log's
// blocks) and of the assembly, as the system would refuse them; driven through the
// real window against a loopback peer.
#include "Support.h"

#include "log/LogView.h"
#include "platform/LargePages.h"
#include "protocol/AnswerAssembler.h"
#include "tests/common/QStringPrinter.h"

#include <QLabel>
#include <QSignalSpy>

#include <atomic>

namespace {

using testsupport::PrintTo;

std::atomic<bool> refusing{false};

bool refuseWhileAsked(std::size_t)
{
    return refusing.load();
}

// Refuses every large allocation while it lives.
class MemoryRunsOut {
public:
    MemoryRunsOut()
    {
        refusing = true;
        platform::setAllocationRefusal(&refuseWhileAsked);
    }
    ~MemoryRunsOut() { lift(); }
    MemoryRunsOut(const MemoryRunsOut&) = delete;
    MemoryRunsOut& operator=(const MemoryRunsOut&) = delete;
    void lift()
    {
        refusing = false;
        platform::setAllocationRefusal(nullptr);
    }
};

QByteArray routeAnswer(const QByteArray& id, const QByteArray& length)
{
    return id + "\r\nROUTE\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n" + length + "\r\n" + id + "\r\n";
}

struct MemoryRow {
    const char* name;
    QByteArray before;  // a read while memory is there; none when empty
    QByteArray refused; // the read whose answer memory runs out for
    QString status;     // what the status line then says
    QByteArray after;   // with memory back
    QStringList tree;   // shown at the end
    QString route;      // shown at the end
};

class OutOfMemory : public WindowTest, public ::testing::WithParamInterface<MemoryRow> {};

TEST_P(OutOfMemory, DropsTheAnswerAndHandlesTheNext)
{
    const MemoryRow& row = GetParam();
    ASSERT_NO_FATAL_FAILURE(connectToServer());
    if (!row.before.isEmpty()) {
        server->send(row.before);
        ASSERT_TRUE(waitFor([&] { return form->Memo2->lineCount() > 0; }));
        drainEvents();
    }
    const QSignalSpy dropped(form.get(), &TForm1::answerDropped);
    {
        MemoryRunsOut out;
        server->send(row.refused);
        ASSERT_TRUE(waitFor([] { return shownReport() != nullptr; }));
        drainEvents();
    }
    EXPECT_EQ(shownReport()->text(), QStringLiteral("Не хватило памяти."));
    EXPECT_EQ(form->statusText(), row.status);
    ASSERT_EQ(dropped.size(), 1);
    EXPECT_EQ(dropped.at(0).at(0).toStringList(), QStringList{row.status});
    EXPECT_EQ(closeShownReport(), nullptr);

    server->send(row.after);
    ASSERT_TRUE(waitFor([&] { return form->Label7->text() == row.route && dumpTree(*form->treeModel()) == row.tree; }))
        << form->Label7->text().toStdString() << "\n"
        << dumpTree(*form->treeModel()).join('|').toStdString();
    EXPECT_TRUE(form->answerId().empty());
    drainEvents();
    EXPECT_EQ(shownReport(), nullptr);
}

const MemoryRow kMemoryRows[] = {
    // The log has its first block from the read before: only the tree asks for memory.
    {"TheTreesArrays",
     routeAnswer("1", "1 km"),
     "7\r\nRCT\r\nA\r\n7\r\n",
     "Ответ сервера пропущен: не хватило памяти (принято 12 байт)",
     "8\r\nRCT\r\nB\r\n8\r\n" + routeAnswer("125", "5 km"),
     {"B"},
     "Длина маршрута 5 km"},
    // The log's first block is refused: the answer of that read goes too.
    {"TheLogsBlockUnderAWholeAnswer",
     {},
     routeAnswer("125", "5 km"),
     "Ответ сервера пропущен: не хватило памяти (принято 45 байт)",
     routeAnswer("126", "6 km"),
     {},
     "Длина маршрута 6 km"},
    // The rest of it comes with memory back: it is not shown, the answer after it is.
    {"TheLogsBlockUnderAPendingAnswer",
     {},
     "123\r\nRCT\r\nA\r\n",
     "Ответ сервера пропущен: не хватило памяти (принято 13 байт)",
     "\tB\r\n123\r\n" + routeAnswer("126", "6 km"),
     {},
     "Длина маршрута 6 km"},
};

INSTANTIATE_TEST_SUITE_P(Memory, OutOfMemory, ::testing::ValuesIn(kMemoryRows), testsupport::rowName);

// The assembly's own buffer, refused past `bound` bytes while it lives.
class AssemblyRefused {
public:
    explicit AssemblyRefused(std::size_t bound) { protocol::AnswerAssembler::refuseGrowthBeyond(bound); }
    ~AssemblyRefused() { protocol::AnswerAssembler::refuseGrowthBeyond(SIZE_MAX); }
    AssemblyRefused(const AssemblyRefused&) = delete;
    AssemblyRefused& operator=(const AssemblyRefused&) = delete;
};

// Past its first megabyte the assembly asks for room for the largest answer at once;
// refused, the room grows as the answer does and the answer is shown. (Growth itself
// refused: AnswerNoticeTest.)
TEST_F(WindowTest, TheAnswersReservationRefusedTheRoomGrows)
{
    ASSERT_NO_FATAL_FAILURE(connectToServer());
    const QSignalSpy dropped(form.get(), &TForm1::answerDropped);
    const QByteArray route =
        "9\r\nROUTE\r\n" + QByteArray(3 << 20, 'x') + "\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n3 km\r\n9\r\n";
    const AssemblyRefused refused(std::size_t(8) << 20);
    server->send(route);
    ASSERT_TRUE(waitFor([&] { return form->Label7->text() == QStringLiteral("Длина маршрута 3 km"); }))
        << form->Label7->text().toStdString();
    drainEvents();
    EXPECT_TRUE(form->answerId().empty());
    EXPECT_EQ(shownReport(), nullptr);
    EXPECT_EQ(dropped.size(), 0);
}

} // namespace
