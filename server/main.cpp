// address-server: a small address and route server for trying and testing the client.
#include "Directory.h"
#include "DirectoryFile.h"
#include "GeneratedDirectory.h"
#include "Responder.h"
#include "Server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>

#include <csignal>
#include <cstdio>

namespace {

// Returns the exit status, so that main can report and leave in one statement.
int fail(const QString& message)
{
    std::fprintf(stderr, "address-server: %s\n", message.toUtf8().constData());
    return 1;
}

// Zero passes too, so a caller that cannot use it must refuse it. value is overwritten even when
// the text is no number, and means nothing after a false result.
bool positiveInt(const QString& text, int& value, int max)
{
    bool ok = false;
    value = text.toInt(&ok);
    return ok && value >= 0 && value <= max;
}

} // namespace

// The options are checked before the directory is built, and the directory is ready before any
// port is opened. The address is printed last, so whoever reads it can connect at once.
int main(int argc, char* argv[])
{
    // Writing to a connection that the peer has closed then gives an error instead of ending the
    // whole process.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("address-server");
    // The client's version: both come in one package. "--version" prints
    // "address-server VERSION", as the client prints its own.
    QCoreApplication::setApplicationVersion(ADDRESS_SERVER_VERSION);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        "A demo address and route server for the address client.\n"
        "Answers the requests rct, rcth and route in Windows-1251 over TCP.\n"
        "Prints \"listening on ADDRESS:PORT\" for the first address as the first line of its output once it "
        "serves, then \"also listening on ADDRESS:PORT\" for each further one.");
    parser.addHelpOption();
    parser.addVersionOption();
    QCommandLineOption listen(
        "listen",
        "Address to listen on; repeat the option or separate addresses by commas for several, all on one port "
        "(default 127.0.0.1 and ::1; ::1 is left out with a warning where it cannot be bound).",
        "ADDR");
    // Defaults are returned only when the option is absent, so one --listen replaces both of them.
    listen.setDefaultValues({"127.0.0.1", "::1"});
    const QCommandLineOption port("port", "TCP port (default 1024; 0 picks a free one).", "N", "1024");
    const QCommandLineOption data("data", "Directory file to serve, UTF-8 (default: the built-in sample).", "FILE");
    const QCommandLineOption generate(
        "generate",
        "Serve a synthetic directory instead: R regions, S settlements each, T streets each, H houses each "
        "(e.g. 85,1800,10,20).",
        "R,S,T,H");
    const QCommandLineOption chunk("chunk", "Fault: send every answer in writes of N bytes.", "N");
    const QCommandLineOption pause("pause-ms", "Fault: with --chunk, wait M ms between the writes (default 0).", "M",
                                   "0");
    const QCommandLineOption closeAfter(
        "close-after-answer", "Fault: close the connection (orderly) as soon as the first answer has been sent.");
    const QCommandLineOption resetMid(
        "reset-mid-answer", "Fault: send the first half of the first answer, then reset the connection (RST).");
    const QCommandLineOption twoInOne("two-answers-in-one-write",
                                      "Fault: hold each answer until the next one is ready and send both in one write; "
                                      "an answer with no successor within 500 ms goes out alone.");
    parser.addOptions({listen, port, data, generate, chunk, pause, closeAfter, resetMid, twoInOne});
    // Ends the program itself for --help, --version and options it does not know.
    parser.process(app);

    if (!parser.positionalArguments().isEmpty())
        return fail("unexpected argument " + parser.positionalArguments().first() + " (see --help)");
    // Kept in the order given, because the first address decides the port and is the one that must
    // be bound.
    QList<QHostAddress> addresses;
    for (const QString& value : parser.values(listen)) {
        for (const QString& text : value.split(',', Qt::SkipEmptyParts)) {
            QHostAddress address;
            // Only numeric addresses are parsed, and no host name is looked up.
            if (!address.setAddress(text.trimmed()))
                return fail("--listen wants a numeric IPv4 or IPv6 address, not " + text);
            // A repeated address would find its port already taken by its own first copy. With
            // port 0 that would happen in every round, until listen gave up.
            if (!addresses.contains(address))
                addresses << address;
        }
    }
    // A value of nothing but commas gets here. The code below takes the first address without
    // asking whether there is one.
    if (addresses.isEmpty())
        return fail("--listen wants a numeric IPv4 or IPv6 address");
    int portNo = 0;
    // The upper bound lets the later cast to quint16 keep the number as it is.
    if (!positiveInt(parser.value(port), portNo, 65535))
        return fail("--port wants a number from 0 to 65535");

    demo::Faults faults;
    // Without the option, chunk stays 0, which means whole answers. An explicit 0 is refused, as
    // it would silently switch the fault off.
    if (parser.isSet(chunk) && (!positiveInt(parser.value(chunk), faults.chunk, 1 << 30) || faults.chunk == 0))
        return fail("--chunk wants a number of bytes, at least 1");
    // Needs no isSet, since the default "0" parses as well. The pause is only used between pieces,
    // so it has no effect without --chunk.
    if (!positiveInt(parser.value(pause), faults.pauseMs, 60'000))
        return fail("--pause-ms wants a number of milliseconds from 0 to 60000");
    faults.closeAfterAnswer = parser.isSet(closeAfter);
    faults.resetMidAnswer = parser.isSet(resetMid);
    faults.twoAnswersInOneWrite = parser.isSet(twoInOne);

    // Covers reading and parsing the file as well as generating, whichever is done.
    QElapsedTimer clock;
    clock.start();
    // Filled by one of the two branches below; a branch that cannot fill it leaves main, so it may
    // be dereferenced afterwards.
    std::optional<demo::Directory> directory;
    if (parser.isSet(generate)) {
        if (parser.isSet(data))
            return fail("--data and --generate exclude each other");
        const QByteArray text = parser.value(generate).toLatin1();
        const auto size =
            demo::parseGenerateSize(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
        if (!size)
            return fail("--generate wants four whole numbers R,S,T,H, each at least 1, at most 50 million tree "
                        "lines and 1000000 houses a street");
        directory = demo::generateDirectory(*size);
    } else {
        // The path starting with ":/" names a Qt resource inside the program, so the sample needs
        // no file on disk.
        const QString path = parser.isSet(data) ? parser.value(data) : QStringLiteral(":/data/sample.txt");
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return fail("cannot read " + path + ": " + file.errorString());
        const QByteArray text = file.readAll();
        std::string error;
        directory =
            demo::parseDirectory(std::string_view(text.constData(), static_cast<std::size_t>(text.size())), error);
        if (!directory)
            return fail(path + ": " + QString::fromStdString(error));
    }
    // Goes to stderr, because the first line of stdout is reserved for the address.
    std::fprintf(stderr, "address-server: %zu tree lines, %.1f MB, ready in %lld ms\n", directory->treeLineCount(),
                 double(directory->treeText().size()) / 1e6, static_cast<long long>(clock.elapsed()));

    // The directory is moved from here and must not be used again. The server keeps a reference to
    // the responder, so the responder is declared first and destroyed last.
    demo::Responder responder(std::move(*directory));
    demo::Server server(responder, faults);
    QString error;
    QStringList skipped;
    if (!server.listen(addresses, static_cast<quint16>(portNo), error, skipped))
        return fail("cannot listen on " + addresses.first().toString() + " port " + QString::number(portNo) + ": " +
                    error);
    for (const QString& why : skipped)
        std::fprintf(stderr, "address-server: not listening on %s; serving on the other addresses\n",
                     why.toUtf8().constData());
    // Launchers read the port from the first line, so it names the first address only.
    const auto shown = [](const QHostAddress& address) {
        return address.protocol() == QAbstractSocket::IPv6Protocol ? '[' + address.toString() + ']'
                                                                   : address.toString();
    };
    // What was really bound, without the skipped addresses. It holds at least the first one, since
    // listen succeeded.
    const QList<QHostAddress> bound = server.addresses();
    // The port is asked of the server, because portNo is still 0 when the system picked one.
    std::printf("listening on %s:%u\n", shown(bound.first()).toUtf8().constData(), unsigned(server.port()));
    for (const QHostAddress& address : bound.mid(1))
        std::printf("also listening on %s:%u\n", shown(address).toUtf8().constData(), unsigned(server.port()));
    // Output to a pipe is buffered in blocks, so without the flush a launcher would wait for this
    // line while the event loop runs.
    std::fflush(stdout);
    return app.exec();
}
