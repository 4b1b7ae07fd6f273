// The soak run: the window connected to the demo server for thousands of requests
// (list, houses, route, over and over), with the process's resident memory read at
// the start, after a warm-up, and at the end. Whatever the cycles leave behind must
// be the answer log's own text and its line index; anything more is a leak.
//
// SOAK_CYCLES sets the number of cycles (three requests each). The default, 1,000
// (300 under AddressSanitizer, where the memory check is skipped), keeps the run to
// a few seconds on the CI machine.
#include "FaultSupport.h"

#include "app/HouseListModel.h"
#include "log/LogView.h"
#include "tests/common/AddressSanitizer.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// Resident set size of this process, in bytes.
qint64 residentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

int cyclesWanted()
{
    const QByteArray env = qgetenv("SOAK_CYCLES");
    bool ok = false;
    const int n = env.toInt(&ok);
    if (ok && n > 0)
        return n;
#ifdef TESTS_UNDER_ASAN
    return 300; // the sanitizers make each cycle several times slower
#else
    return 1000;
#endif
}

// Room for what a steady loop may hold without leaking: glibc keeps up to 128 KiB
// of freed memory at the top of each heap and in each of its arenas before giving
// it back, Qt's font and glyph caches fill as new texts are painted, and the
// log's storage is taken in blocks of 1 MiB whose pages are touched as they fill.
// 4 MiB is well under the growth one leaked tree answer a cycle would give here
// (about 2.5 KiB a cycle, 2.5 MiB in 1,000 cycles, on top of the log itself).
constexpr qint64 allowance = 4 << 20;
// The log keeps one 32-bit offset a line in its index.
constexpr qint64 indexBytesPerLine = 4;

class Soak : public ::testing::Test {
protected:
    void SetUp() override
    {
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        QObject::connect(form.treeModel(), &QAbstractItemModel::modelReset, [this] { ++trees; });
        QObject::connect(form.houseModel(), &QAbstractItemModel::modelReset, [this] { ++houseLists; });
        ASSERT_NE(demo.port(), 0);
        form.Edit1->setText(QStringLiteral("127.0.0.1"));
        form.ServerPort->setText(QString::number(demo.port()));
        form.Button1->click();
        ASSERT_TRUE(waitFor([&] { return form.ClientSocket->Active(); }));
    }
    void TearDown() override { closeReports(); }

    void list()
    {
        const int before = trees;
        form.Button2->click();
        ASSERT_TRUE(waitFor([&] { return trees > before; }));
        ASSERT_EQ(form.treeModel()->rowCount(), regions);
    }
    void housesOf(const QStringList& street)
    {
        const QModelIndex node = findNode(*form.treeModel(), street);
        ASSERT_TRUE(node.isValid());
        form.TreeView1->setCurrentIndex(node);
        const int before = houseLists;
        form.Button3->click();
        ASSERT_TRUE(waitFor([&] { return houseLists > before; }));
        ASSERT_GT(form.ComboBox1->count(), 0);
    }
    void route()
    {
        form.Label7->clear();
        form.Button5->click();
        ASSERT_TRUE(waitFor([&] { return !form.Label7->text().isEmpty(); }));
        ASSERT_TRUE(form.Label7->text().startsWith(QStringLiteral("Длина маршрута ")))
            << form.Label7->text().toStdString();
    }
    void cycle(int i)
    {
        ASSERT_NO_FATAL_FAILURE(list());
        ASSERT_NO_FATAL_FAILURE(housesOf(streets[i % 2]));
        ASSERT_NO_FATAL_FAILURE(route());
    }

    // The log's text as it holds it: every line and its break.
    qint64 logBytes() const { return form.Memo2->lineCount() == 0 ? 0 : form.Memo2->characterCount() + 1; }

    const SampleServer demo;
    TForm1 form;
    const int regions = int(std::count_if(sampleDirectory().tree.begin(), sampleDirectory().tree.end(),
                                          [](const QString& node) { return !node.startsWith(' '); }));
    int trees = 0, houseLists = 0;
    const QStringList streets[2] = {{"Московская область", "Подольск", "Советская улица"},
                                    {"Республика Татарстан", "Казань", "улица Баумана"}};
};

TEST_F(Soak, MemoryGrowsNoMoreThanTheLog)
{
    // Warm-up: the route editor gets a route of two addresses, and every cache that
    // the loop fills once is filled.
    for (const QStringList& street : streets) {
        ASSERT_NO_FATAL_FAILURE(list());
        ASSERT_NO_FATAL_FAILURE(housesOf(street));
        form.Button4->click();
    }
    ASSERT_TRUE(form.Memo1->toPlainText().startsWith(QStringLiteral("125\nroute\n")));
    for (int i = 0; i < 20; ++i)
        ASSERT_NO_FATAL_FAILURE(cycle(i));

    const int cycles = cyclesWanted();
    const qint64 rssStart = residentBytes();
    const qint64 logStart = logBytes();
    const qsizetype linesStart = form.Memo2->lineCount();
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < cycles; ++i)
        ASSERT_NO_FATAL_FAILURE(cycle(i)) << "cycle " << i;
    const double seconds = double(clock.elapsed()) / 1000.0;
    const qint64 rssEnd = residentBytes();
    const qint64 logGrowth = logBytes() - logStart;
    const qsizetype lineGrowth = form.Memo2->lineCount() - linesStart;
    const qint64 limit = logGrowth + lineGrowth * indexBytesPerLine + allowance;

    std::printf("soak: %d cycles (%d requests) in %.1f s\n"
                "soak: RSS at start %lld KiB, at end %lld KiB, growth %lld KiB\n"
                "soak: log grew by %lld bytes in %lld lines; limit %lld KiB (log + index + %lld KiB)\n",
                cycles, 3 * cycles, seconds, rssStart / 1024, rssEnd / 1024, (rssEnd - rssStart) / 1024, logGrowth,
                qlonglong(lineGrowth), limit / 1024, allowance / 1024);
    std::fflush(stdout);
    EXPECT_EQ(shownReport(), nullptr);
    EXPECT_TRUE(form.ClientSocket->Active());
#ifdef TESTS_UNDER_ASAN
    GTEST_SKIP() << "AddressSanitizer holds freed memory in quarantine: resident size says nothing here";
#else
    ASSERT_GT(rssStart, 0);
    EXPECT_LE(rssEnd - rssStart, limit);
#endif
}

} // namespace
