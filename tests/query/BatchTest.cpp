// Batches against the demo server, checked against the server library's own route
// function: 10,000 pairs (5 % with a house the street lacks) pipelined, a seeded 100
// of them against single route calls, and a batch whose server is killed midway.
#include "Directory.h"
#include "GeneratedDirectory.h"
#include "QueryRun.h"
#include "RouteGeometry.h"
#include "query/Csv.h"
#include "support/DemoServer.h"
#include "tests/common/Windows1251Text.h"

#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace querytest;

// Both the server's --generate argument and the size Pairs generates in-process. Expected lengths
// match the program's output only while both sides build their directory from this one value.
const char* const generated = "2,5,10,20";

struct Address {
    std::string region, settlement, street, house; // Windows-1251
};

// After Pairs::expect exactly one of length and reason is filled; the other stays empty, as the
// matching column of the written row does.
struct Pair {
    Address from, to;
    std::vector<std::string> fields; // the eight, UTF-8
    std::string length, reason;      // UTF-8, as expected
};

std::string utf8(const std::string& cp1251Text)
{
    return testsupport::fromW1251(QByteArray::fromStdString(cp1251Text)).toStdString();
}

// The directory the server generates, and the pairs of its houses, seeded.
struct Pairs {
    demo::Directory directory = demo::generateDirectory(*demo::parseGenerateSize(generated));
    std::vector<Address> streets; // house empty
    std::vector<Pair> pairs;
    std::string csv;

    explicit Pairs(std::size_t count)
    {
        std::string region, settlement;
        const std::string& tree = directory.treeText();
        // Depth is read from leading tabs: none is a region, one a settlement, two a street. A
        // street takes the region and settlement seen last, so the order of lines matters. Each
        // line, the last included, has to end in CR LF, because the next start is taken as end +
        // 2.
        for (std::size_t at = 0; at < tree.size();) {
            const std::size_t end = tree.find("\r\n", at);
            const std::string line = tree.substr(at, end - at);
            at = end + 2;
            // Two tabs are tested before one, since a line that starts with two also starts with
            // one and would otherwise be taken for a settlement.
            if (line.rfind("\t\t", 0) == 0)
                streets.push_back({region, settlement, line.substr(2), {}});
            else if (line.rfind('\t', 0) == 0)
                settlement = line.substr(1);
            else
                region = line;
        }
        // With a fixed seed and plain remainders instead of a standard distribution, whose results
        // differ between libraries, each run draws the same pairs. Adding or reordering a draw
        // below changes all pairs after it.
        std::mt19937 random(2029);
        for (std::size_t i = 0; i < count; ++i) {
            Pair p;
            p.from = pick(random);
            p.to = pick(random);
            // 5 % with a house the street does not have, on either side.
            if (random() % 20 == 0)
                (random() % 2 ? p.from : p.to).house = "9999";
            // Comes after a house may have become 9999, so that the expectation is for the pair as
            // it is sent.
            expect(p);
            for (const Address* a : {&p.from, &p.to})
                for (const std::string* f : {&a->region, &a->settlement, &a->street, &a->house})
                    p.fields.push_back(utf8(*f));
            // The views point into p.fields, so the record has to be appended before p is moved
            // away.
            std::vector<std::string_view> views(p.fields.begin(), p.fields.end());
            query::appendCsvRecord(csv, views);
            pairs.push_back(std::move(p));
        }
    }

    Address pick(std::mt19937& random) const
    {
        // Needs a non-empty list of streets, and at least one house in the street drawn, as a
        // remainder by zero is undefined. The street comes from the tree itself, so the lookup's
        // result is used without a check.
        Address a = streets[random() % streets.size()];
        const demo::Directory::Lookup found = directory.findStreet(a.region, a.settlement, a.street);
        const std::vector<std::string> houses = directory.houses(found.street);
        a.house = houses[random() % houses.size()];
        return a;
    }

    // Works on the Windows-1251 names and turns only the results into UTF-8. The from side is
    // checked first, so its house would be the one named if both were missing. Any miss is worded
    // as a missing house, because region, settlement and street come from the directory.
    void expect(Pair& p) const
    {
        const auto from = directory.findHouse(p.from.region, p.from.settlement, p.from.street, p.from.house);
        const auto to = directory.findHouse(p.to.region, p.to.settlement, p.to.street, p.to.house);
        if (from.miss != demo::Directory::Miss::None)
            p.reason = "Дом не найден: " + utf8(p.from.house);
        else if (to.miss != demo::Directory::Miss::None)
            p.reason = "Дом не найден: " + utf8(p.to.house);
        else
            p.length = utf8(demo::routeLength(directory.locate(from.street, p.from.house),
                                              directory.locate(to.street, p.to.house)));
    }
};

// Built on the first call and shared by the tests in this process, so the directory and the 10,000
// expectations are computed once. It is const, so no test can alter what another one expects.
const Pairs& tenThousand()
{
    static const Pairs pairs(10'000);
    return pairs;
}

std::vector<query::CsvRecord> records(const std::string& text)
{
    std::vector<query::CsvRecord> out;
    query::CsvReader reader(text);
    query::CsvRecord r;
    while (reader.next(r))
        out.push_back(r);
    return out;
}

// Each record written is the pair's eight fields, its length and its reason.
void expectRows(const std::vector<query::CsvRecord>& got, const std::vector<Pair>& pairs)
{
    // Guards pairs[i] below. Fewer rows than pairs are accepted, which lets the killed batch check
    // its prefix; a caller that wants all rows has to compare the sizes itself. A failed ASSERT
    // here leaves this function only, not the calling test.
    ASSERT_LE(got.size(), pairs.size());
    std::size_t wrong = 0;
    // Stops after five wrong rows, so that a shift by one row does not print thousands of
    // failures.
    for (std::size_t i = 0; i < got.size() && wrong < 5; ++i) {
        std::vector<std::string> want = pairs[i].fields;
        want.push_back(pairs[i].length);
        want.push_back(pairs[i].reason);
        if (got[i].fields != want) {
            ++wrong;
            ADD_FAILURE() << "row " << i + 1 << ": " << testing::PrintToString(got[i].fields) << " instead of "
                          << testing::PrintToString(want);
        }
    }
}

// Each test gets a server and a pairs file of its own, so the test that kills its server does not
// disturb the others.
class Batch : public testing::Test {
protected:
    void SetUp() override
    {
        server_ = std::make_unique<support::DemoServer>(QStringList{"--generate", generated});
        port_ = server_->waitReady();
        // QTemporaryFile has a file name only once it has been opened, and routes() relies on that
        // name.
        file_.open();
        file_.write(QByteArray::fromStdString(tenThousand().csv));
        // The program opens the file by name, so buffered bytes have to reach it before the run.
        file_.flush();
    }
    QStringList routes(QStringList more = {}) const
    {
        return QStringList{"--port", QString::number(port_)} + more + QStringList{"routes", file_.fileName()};
    }

    std::unique_ptr<support::DemoServer> server_;
    quint16 port_ = 0;
    QTemporaryFile file_;
};

TEST_F(Batch, TenThousandPairsHaveTheServerLibrarysLengths)
{
    const Ran ran = runQuery(routes());
    EXPECT_EQ(ran.status, 0);
    EXPECT_EQ(ran.err, "");
    const std::vector<query::CsvRecord> got = records(ran.out);
    EXPECT_EQ(got.size(), tenThousand().pairs.size());
    expectRows(got, tenThousand().pairs);
}

TEST_F(Batch, ASeededHundredAgreeWithSingleRouteCalls)
{
    // Draws with replacement, so a pair may come twice. Its seed is separate from the one that
    // built the pairs.
    std::mt19937 random(100);
    const std::vector<Pair>& pairs = tenThousand().pairs;
    for (int i = 0; i < 100; ++i) {
        const Pair& p = pairs[random() % pairs.size()];
        QStringList args{"--port", QString::number(port_), "route"};
        for (const std::string& f : p.fields)
            args << QString::fromStdString(f);
        const Ran ran = runQuery(args);
        if (p.reason.empty()) {
            EXPECT_EQ(ran.status, 0);
            EXPECT_EQ(ran.out, p.length + "\n");
            EXPECT_EQ(ran.err, "");
        } else {
            // A single route reports a missing house with status 3 and on standard error, whereas
            // in a batch the same reason is only the row's last column and the status stays 0.
            EXPECT_EQ(ran.status, 3);
            EXPECT_EQ(ran.out, "");
            EXPECT_EQ(ran.err, p.reason + "\n");
        }
    }
}

TEST_F(Batch, AServerKilledMidwayLeavesACorrectPrefixAndStatus2)
{
    const Ran ran = runQuery(routes({"--window", "16"}), {}, 60'000, [&](const QByteArray& out) {
        // The first output ends the server, which proves that some rows were already written.
        // Later calls find server_ null and do nothing.
        if (server_ && !out.isEmpty())
            server_.reset(); // killed and waited for
    });
    EXPECT_EQ(ran.status, 2);
    // rfind with position 0 tests for a prefix. The row number after it is left open, as it
    // depends on how far the batch got before the kill.
    EXPECT_EQ(ran.err.rfind("address-query: localhost:" + std::to_string(port_) + ", строка ", 0), 0u) << ran.err;
    // Whole rows only, each right.
    ASSERT_TRUE(ran.out.empty() || ran.out.ends_with("\r\n"));
    const std::vector<query::CsvRecord> got = records(ran.out);
    EXPECT_GT(got.size(), 0u);
    // Were all the pairs written, the kill would have come too late and the test would have shown
    // nothing about an interrupted batch.
    EXPECT_LT(got.size(), tenThousand().pairs.size());
    expectRows(got, tenThousand().pairs);
}

} // namespace
