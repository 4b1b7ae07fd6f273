/*
 * Answers the command line from argv alone, with no application object. The arguments go through a
 * parser that knows help, version and the options Qt takes for itself; the outcome is either an
 * exit status, with the text already printed, or nothing, which lets the window open. argv is only
 * read, so Qt can still find its options there afterwards.
 */
#include "CommandLine.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>

#include <cstdio>

namespace commandline {

namespace {

constexpr const char* usage = "Usage: address-client [--help | --version]\n"
                              "\n"
                              "A desktop client for an address and route server: connect it to the server,\n"
                              "load the regions, settlements and streets, ask for the houses of a street and\n"
                              "for the route length between two addresses. Every start opens the window with\n"
                              "its initial values: the server's host and port are typed into the window.\n"
                              "\n"
                              "  --help     print this text and exit\n"
                              "  --version  print the version and exit\n";

void printError(const QString& text)
{
    // As QCommandLineParser::process() words it for the server.
    std::fprintf(stderr, "address-client: %s\n", text.toLocal8Bit().constData());
}

} // namespace

std::optional<int> answered(int argc, const char* const argv[])
{
    // The program's name stays in as the first element: parse() skips that one and would otherwise
    // swallow a real argument.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    QCommandLineParser parser;
    // Qt's options are single words after one dash, as QGuiApplication reads them.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")});
    parser.addOptions({help, version});
    // What QGuiApplication and QApplication take from any program's command line;
    // they are left in argv for them.
    for (const char* name :
         {"platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "qwindowtitle", "qwindowicon",
          "style", "stylesheet", "session", "display", "geometry", "title", "name", "qmljsdebugger"}) {
        // The value name makes the option consume the next word. Without it, "-platform offscreen"
        // would leave "offscreen" as a positional argument, which is refused below.
        QCommandLineOption qt(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        qt.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(qt);
    }
    // These are bare flags: given a value name, they would swallow the word that follows.
    for (const char* name : {"reverse", "widgetcount", "nograb", "dograb", "sync"}) {
        QCommandLineOption qt(QString::fromLatin1(name));
        qt.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(qt);
    }

    // parse() only reports a mistake, where process() would end the program itself. An unknown
    // option wins even over help: "--help --bogus" returns 1.
    if (!parser.parse(arguments)) {
        printError(parser.errorText());
        return 1;
    }
    // Help is tested before version, and both before stray arguments, so "--help extra" prints the
    // usage and returns 0.
    if (parser.isSet(help)) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (parser.isSet(version)) {
        std::fputs("address-client " ADDRESS_CLIENT_VERSION "\n", stdout);
        return 0;
    }
    if (!parser.positionalArguments().isEmpty()) {
        printError(QStringLiteral("unexpected argument %1 (see --help)").arg(parser.positionalArguments().first()));
        return 1;
    }
    return std::nullopt;
}

} // namespace commandline
