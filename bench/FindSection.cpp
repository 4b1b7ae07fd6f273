#include "FindSection.h"

#include "BareClient.h"
#include "ClientWindow.h"
#include "Reference.h"
#include "Report.h"

#include "app/Unit1.h"
#include "codepage/Windows1251.h"
#include "findfield/FindField.h"
#include "log/LogStore.h"
#include "log/LogView.h"
#include "protocol/AddressTree.h"
#include "protocol/TreeFind.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace bench {
namespace {

// Every occurrence of the pattern in the text, exactly as typed: the plainest scan of
// the tree's bytes there is, which the find is measured against.
std::size_t memmemCount(std::string_view text, std::string_view pattern)
{
    std::size_t count = 0;
    const char* p = text.data();
    const char* const end = text.data() + text.size();
    while (const void* hit = ::memmem(p, std::size_t(end - p), pattern.data(), pattern.size())) {
        ++count;
        p = static_cast<const char*>(hit) + 1;
    }
    return count;
}

} // namespace

// One search of the national log, letter case ignored, against memmem of the same
// bytes held in one piece; a needle found nowhere, so both read everything.
void logFindSection(Run& run)
{
    const quint16 port = run.servers.big.port();
    const std::size_t nodes = treeNodes(port);
    const int runs = std::max(run.options.runs, 5) * 3;
    ClientWindow window(port);
    window.loadTreeUntimed(nodes);
    const LogStore& store = window.form().Memo2->store();
    std::string plain;
    plain.reserve(std::size_t(store.heldBytes()));
    store.forEachLine([&](std::string_view line) { plain.append(line).push_back('\n'); });
    if (!plain.empty())
        plain.pop_back();
    // "Улица Несуществующая", in capitals and small letters mixed.
    const std::string needle = "\xD3\xEB\xE8\xF6\xE0 \xCD\xE5\xF1\xF3\xF9\xE5\xF1\xF2\xE2\xF3\xFE\xF9\xE0\xFF";
    std::vector<double> plainMs, findMs;
    std::size_t misses = 0;
    for (int i = 0; i < runs; ++i) {
        const auto plainStart = std::chrono::steady_clock::now();
        const void* hit = memmem(plain.data(), plain.size(), needle.data(), needle.size());
        plainMs.push_back(msSince(plainStart));
        const auto findStart = std::chrono::steady_clock::now();
        const auto found = store.find(needle, 0, LogStore::Direction::Forward);
        findMs.push_back(msSince(findStart));
        misses += (hit == nullptr) + !found;
    }
    if (misses != 2 * std::size_t(runs))
        throw std::runtime_error("find: the needle that stands nowhere was found");
    std::printf(
        "\nOne search of the log of the national tree: %s lines, %.1f MB, a needle found nowhere, median of %d\n",
        grouped(std::size_t(store.lineCount())).c_str(), mb(double(plain.size())), runs);
    std::printf("  %-40s %9.2f ms\n", "memmem, bytes in one piece", median(plainMs));
    std::printf("  %-40s %9.2f ms\n", "LogStore::find, letter case ignored", median(findMs));
    ratio("find / memmem time", median(findMs) / median(plainMs), "<=", 4);
}

// The find field's search as a user types words into it, one keystroke at a time:
// a street, a settlement's stem, a street with "ё", and a word the tree does not hold.
void treeFindSection(Run& run)
{
    const quint16 port = run.servers.big.port();
    const int runs = std::max(run.options.runs, 7);
    const Received answer = BareClient(port).exchange(listRequest);
    protocol::TreeLoad load = protocol::parseRCT(answer.bytes);
    const protocol::AddressTree& tree = load.tree;
    std::printf(
        "\nFind in the tree per keystroke: %s nodes, %.1f MB of answer; protocol::TreeFind::search, letter case "
        "aside, against memmem counting every occurrence as typed; medians of %d runs\n",
        grouped(tree.size()).c_str(), mb(double(answer.bytes.size())), runs);
    std::printf("  %-22s %9s %10s %10s %7s\n", "typed", "matches", "find ms", "memmem ms", "ratio");
    // Windows-1251: "гагарина", "черн", "зелёная", "шоссе".
    const char* const words[] = {"\xE3\xE0\xE3\xE0\xF0\xE8\xED\xE0", "\xF7\xE5\xF0\xED", "\xE7\xE5\xEB\xB8\xED\xE0\xFF",
                                 "\xF8\xEE\xF1\xF1\xE5"};
    protocol::TreeFind find; // one for all keystrokes, as the window keeps one
    double worst = 0, findTotal = 0, scanTotal = 0;
    std::string worstTyped;
    std::size_t seen = 0; // what the scans counted, printed so that no scan is left out
    for (std::size_t i = 0; i < std::size(words); ++i) {
        const std::string_view w(words[i]);
        for (std::size_t n = 1; n <= w.size(); ++n) {
            const std::string_view typed = w.substr(0, n);
            const double findMs = medianMs(runs, [&] { find.search(tree, typed); });
            const double scanMs = medianMs(runs, [&] { seen += memmemCount(answer.bytes, typed); });
            const double r = findMs / scanMs;
            findTotal += findMs;
            scanTotal += scanMs;
            const std::string name = "word " + std::to_string(i + 1) + ", " + std::to_string(n) + " letters";
            if (r > worst) {
                worst = r;
                worstTyped = name;
            }
            std::printf("  %-22s %9s %10.2f %10.2f %7.2f\n", name.c_str(), grouped(find.count()).c_str(), findMs,
                        scanMs, r);
        }
    }
    std::printf("  (memmem found %s occurrences in all)\n", grouped(seen).c_str());
    std::printf("  worst keystroke: %s\n", worstTyped.c_str());
    ratio("find / memmem, worst keystroke", worst, "<=", 4);
    ratio("find / memmem, all keystrokes", findTotal / scanTotal, "<=", 4);

    // For reference: the same first word typed into the window's find field, each
    // keystroke until its match is selected, its parents expanded and it is painted.
    ClientWindow window(port);
    window.loadTreeUntimed(tree.size());
    FindField* field = window.form().treeFind();
    field->open();
    QCoreApplication::processEvents();
    const QString word = cp1251::decode(words[0]);
    std::vector<double> keystrokes;
    for (const QChar c : word) {
        keystrokes.push_back(medianMs(1, [&] {
            QTest::sendKeyEvent(QTest::Click, field->lineEdit(), Qt::Key_unknown, QString(c), Qt::NoModifier);
            QCoreApplication::processEvents();
        }));
    }
    std::printf("  %-40s %9.2f ms  (slowest %.2f ms, %s)\n", "window, keystroke to match shown, median",
                median(keystrokes), *std::max_element(keystrokes.begin(), keystrokes.end()),
                field->status().toUtf8().constData());
}

} // namespace bench
