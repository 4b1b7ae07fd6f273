// address-query: the address server from the command line.
#include "Query.h"
#include "RouteRows.h"
#include "codepage/Windows1251.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

// The convention of every usage error here: QCommandLineParser's own form, exit 1.
int usage(const QString& message)
{
    // The name comes from the application object, so main sets it before the first call. The
    // status is returned so that a caller can leave with it in one statement.
    std::fprintf(stderr, "%s: %s\n", qPrintable(QCoreApplication::applicationName()), qPrintable(message));
    return query::exitInput;
}

// Decimal digits only, from min to max.
std::optional<int> decimal(const QString& text, int min, int max)
{
    // Nine digits at most, leading zeros included, so that toInt cannot overflow: 999999999 still
    // fits an int.
    if (text.isEmpty() || text.size() > 9)
        return std::nullopt;
    // toInt alone would also take a sign or surrounding spaces, so "+80" and " 80" are refused
    // here.
    for (const QChar c : text)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    const int value = text.toInt();
    if (value < min || value > max)
        return std::nullopt;
    return value;
}

// A name for the request: Windows-1251, one line. The reason when it cannot be sent.
std::optional<std::string> wireName(const QString& text, int position, std::string& error)
{
    // A line break inside a name would split it into two lines of the request and shift every name
    // after it.
    for (const QChar c : text)
        if (c == u'\r' || c == u'\n' || c == u'\0') {
            error = "аргумент " + std::to_string(position) + ": перевод строки или NUL не может быть отправлен";
            return std::nullopt;
        }
    const cp1251::Strict encoded = cp1251::encodeStrict(text);
    if (encoded.missing) {
        error = "аргумент " + std::to_string(position) + ": символа " +
                query::describeCharacter(encoded.missing->codePoint) + " нет в кодовой странице Windows-1251";
        return std::nullopt;
    }
    return encoded.bytes;
}

// The batch's text: a file mapped where it can be, so that a file of gigabytes is
// neither copied nor held twice, or read whole where it cannot be; standard input
// that is a pipe or a terminal is streamed instead, read as its rows are taken.
struct Input {
    // Owns the mapping that view may point into. The mapping lasts until this object is destroyed
    // or opens another file.
    QFile file;
    std::string text;
    // Points into the mapping or into text, so it is good only while this Input lives. Empty for
    // an empty file and for streamed input.
    std::string_view view;
    bool streamed = false;
};

// Fills in by one of four ways: mapped, read by size, streamed, or read to the end. Returns false
// with error set when the file cannot be opened or read.
bool readInput(const QString& name, Input& in, std::string& error)
{
    QFile& file = in.file;
    const bool opened =
        name == u"-" ? file.open(stdin, QIODevice::ReadOnly) : (file.setFileName(name), file.open(QIODevice::ReadOnly));
    // Holds for standard input too when it is redirected from a regular file, which can then be
    // mapped like a named one.
    if (opened && !file.isSequential()) {
        const qint64 size = file.size();
        // Nothing can be mapped at length zero. The view is already empty, which is the right
        // batch text for an empty file.
        if (size == 0)
            return true;
        if (const uchar* mapped = file.map(0, size)) {
            in.view = std::string_view(reinterpret_cast<const char*>(mapped), std::size_t(size));
            return true;
        }
        in.text.resize(std::size_t(size));
        const qint64 got = file.read(in.text.data(), size);
        // A read may give fewer bytes than the size promised, so text is cut to what came. A
        // failed read falls through to the message at the end.
        if (got >= 0 && file.error() == QFileDevice::NoError) {
            in.text.resize(std::size_t(got));
            in.view = in.text;
            return true;
        }
    } else if (opened && name == u"-") {
        // A pipe or a terminal: its rows are taken as they come.
        in.streamed = true;
        // No byte has been read yet, so a read error on this path is not found here.
        return true;
    } else if (opened) {
        // A named pipe given by its path lands here and is read to its end before any row is
        // taken. readAll has no failure result of its own, hence the check of error() after it.
        const QByteArray all = file.readAll();
        if (file.error() == QFileDevice::NoError) {
            in.text.assign(all.constData(), std::size_t(all.size()));
            in.view = in.text;
            return true;
        }
    }
    // Shared by a failed open and a failed read; errorString describes whichever came last.
    error = "не удаётся прочитать " + (name == u"-" ? std::string("стандартный ввод") : name.toStdString()) + ": " +
            file.errorString().toStdString();
    return false;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("address-query"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ADDRESS_QUERY_VERSION));
    // Checked once before anything else, since every name sent and received needs the code page.
    if (!cp1251::available()) {
        std::fprintf(stderr, "address-query: кодовая страница Windows-1251 недоступна\n");
        return query::exitInput;
    }

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Asks an address server from the command line.\n\n"
                       "Commands:\n"
                       "  tree                              every leaf of the tree, its path tab-separated\n"
                       "  houses REGION SETTLEMENT STREET   the houses of a street, one a line\n"
                       "  route R1 S1 T1 H1 R2 S2 T2 H2     the route length between two addresses\n"
                       "  routes FILE|-                     route lengths for a CSV file of address pairs"));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption host("host", "The server's host (default localhost).", "H", "localhost");
    const QCommandLineOption port("port", "The server's port, 1 to 65535 (default 1024).", "P", "1024");
    const QCommandLineOption timeout(
        "timeout", "Seconds to wait for the connection and, after each byte, for an answer (default 30).", "S", "30");
    const QCommandLineOption window("window", "Route requests outstanding at once in a batch (default 64).", "N", "64");
    const QCommandLineOption format("format", "The tree as text (default) or json.", "FORMAT", "text");
    const QCommandLineOption header("header", "The batch's first line is a header, not a row.");
    parser.addOptions({host, port, timeout, window, format, header});
    parser.addPositionalArgument("command", "tree, houses, route or routes, and its arguments.", "COMMAND [ARGS...]");
    // For --help, --version or an unknown option this ends the process itself, so the code below
    // sees only options that parsed.
    parser.process(app);

    query::Options o;
    o.host = parser.value(host).toStdString();
    // An explicit empty value, as in --host=, replaces the default and so has to be caught.
    if (o.host.empty())
        return usage("--host wants a host name or address");
    const std::optional<int> portNo = decimal(parser.value(port), 1, 65535);
    if (!portNo)
        return usage("--port wants a decimal number from 1 to 65535");
    o.port = *portNo;
    bool ok = false;
    const double s = parser.value(timeout).toDouble(&ok);
    // Written as !(s > 0) so that NaN is refused as well, for which s <= 0 would be false. The
    // upper limit gives 86400000 ms, which fits an int.
    if (!ok || !(s > 0) || s > 86'400)
        return usage("--timeout wants a number of seconds above 0, at most 86400");
    // A tiny value must not become 0: 0.0004 s truncates to 0 ms and is raised to 1.
    o.timeoutMs = std::max(1, int(s * 1000));
    const std::optional<int> windowSize = decimal(parser.value(window), 1, 100'000);
    if (!windowSize)
        return usage("--window wants a decimal number from 1 to 100000");
    o.window = *windowSize;
    const QString formatName = parser.value(format);
    if (formatName != u"text" && formatName != u"json")
        return usage("--format wants text or json");
    o.json = formatName == u"json";

    const QStringList args = parser.positionalArguments();
    if (args.isEmpty())
        return usage("a command is wanted: tree, houses, route or routes (see --help)");
    const QString name = args.first();
    // Compares the count without the command itself: "houses A B C" has four arguments and passes
    // for 3. It prints the usage error, so a caller that gets false only has to return the status.
    const auto want = [&](qsizetype count, const char* form) -> bool {
        if (args.size() - 1 == count)
            return true;
        usage(QStringLiteral("%1 wants %2 (see --help)").arg(name, QLatin1String(form)));
        return false;
    };
    query::Command command{};
    std::vector<std::string> wire;
    // Declared here and before run, so that it is destroyed after the query whose batch text may
    // lie in its mapping.
    Input input;
    if (name == u"tree") {
        if (!want(0, "no arguments"))
            return query::exitInput;
        command = query::Command::tree;
    } else if (name == u"houses" || name == u"route") {
        const bool houses = name == u"houses";
        if (!want(houses ? 3 : 8, houses ? "REGION SETTLEMENT STREET" : "R1 S1 T1 H1 R2 S2 T2 H2"))
            return query::exitInput;
        command = houses ? query::Command::houses : query::Command::route;
        // Starts past the command at index 0, so i is also the argument's number in an error
        // message, counted from 1.
        for (qsizetype i = 1; i < args.size(); ++i) {
            std::string error;
            const std::optional<std::string> bytes = wireName(args[i], int(i), error);
            if (!bytes) {
                std::fprintf(stderr, "address-query: %s\n", error.c_str());
                return query::exitInput;
            }
            wire.push_back(*bytes);
        }
    } else if (name == u"routes") {
        if (!want(1, "FILE, or - for standard input"))
            return query::exitInput;
        command = query::Command::routes;
        std::string error;
        if (!readInput(args[1], input, error)) {
            std::fprintf(stderr, "address-query: %s\n", error.c_str());
            return query::exitInput;
        }
        o.header = parser.isSet(header);
    } else {
        return usage(QStringLiteral("unknown command %1: tree, houses, route or routes (see --help)").arg(name));
    }

    // For a streamed batch the view passed below is empty, and this flag tells it apart from an
    // empty file.
    o.streamed = input.streamed;
    query::Query run(o, command, std::move(wire), input.view);
    // Inside the loop, so that even a failure at once ends it with its status.
    QTimer::singleShot(0, &run, &query::Query::start);
    return QCoreApplication::exec();
}
