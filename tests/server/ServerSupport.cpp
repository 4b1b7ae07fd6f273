/*
 * Builds requests and expected answers for tests that talk to the address server, and runs a
 * server over a small fixed directory. Text written as UTF-8 is turned into Windows-1251 lines
 * ending in CR LF, and the shared constants are made from those helpers, in the order they stand
 * here. The directory, its tree and the sample answers describe the same data and have to change
 * together. A Server writes the directory to a temporary file before it starts the process, whose
 * error output goes to a second file that log() reads.
 */
#include "ServerSupport.h"

#include "protocol/Windows1251Literal.h"
#include "tests/common/Wait.h"
#include "tests/common/Windows1251Text.h"

#include <QFile>

#include <algorithm>
#include <charconv>

namespace servertest {

using namespace protocol::literals;

std::string cp1251(std::string_view utf8)
{
    return testsupport::w1251FromUtf8(utf8);
}

std::string msg(std::initializer_list<std::string_view> utf8Lines)
{
    std::string out;
    for (auto line : utf8Lines)
        out += cp1251(line) + "\r\n";
    return out;
}

// Text behind the last CR LF is not returned, so a line cut short is seen as missing.
std::vector<std::string> splitCrLf(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t at = 0;
    for (std::size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(text.substr(at, end - at));
    return lines;
}

std::string housesRequest(std::string_view id, std::string_view region, std::string_view settlement,
                          std::string_view street)
{
    return msg({id, "rcth", region, settlement, street});
}

std::string routeRequest(std::initializer_list<std::string_view> eight, std::string_view id)
{
    std::string out = msg({id, "route"});
    for (auto line : eight)
        out += cp1251(line) + "\r\n";
    return out;
}

// Gives the whole kilometres of a length line and drops the decimal: "850.4 км" gives 850. A line
// in any other form gives no value.
std::optional<int> routeKilometres(std::string_view line)
{
    // The unit is in Windows-1251 like the line itself, 3 bytes with its space.
    constexpr std::string_view unit = " км"_cp1251;
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (!line.ends_with(unit))
        return std::nullopt;
    line.remove_suffix(unit.size());
    // Whole kilometres, a point and one decimal.
    if (line.size() < 3 || line[line.size() - 2] != '.' || !digit(line.back()) || !digit(line.front()))
        return std::nullopt;
    // The checks above leave at least one character before the point, and a digit in front, which
    // shuts out the minus sign that from_chars() would accept.
    const std::string_view whole = line.substr(0, line.size() - 2);
    int km = 0;
    const auto [end, error] = std::from_chars(whole.data(), whole.data() + whole.size(), km);
    // Parsing has to reach the very end, so "12x3.4" is refused, and so is a number too large for
    // int.
    if (error != std::errc() || end != whole.data() + whole.size())
        return std::nullopt;
    return km;
}

const char* const testData = "Республика Татарстан\n"
                             "\tКазань @ 55.7963 49.1088 15\n"
                             "\t\tулица Баумана: 1, 2а, 15/2, 124\n"
                             "\t\tКремлёвская улица: 2, 6\n"
                             "\tЕлабуга\n"
                             "\t\tулица Казанская: 1\n"
                             "Московская область\n"
                             "\tПодольск @ 55.4312 37.5447 7\n"
                             "\t\tулица Ленина: 3\n";

const std::string testTree =
    msg({"Республика Татарстан", "\tКазань", "\t\tулица Баумана", "\t\tКремлёвская улица", "\tЕлабуга",
         "\t\tулица Казанская", "Московская область", "\tПодольск", "\t\tулица Ленина"});

const std::string bauman = housesRequest("124", "Республика Татарстан", "Казань", "улица Баумана");
const std::string baumanAnswer =
    msg({"124", "RCTH", "Республика Татарстан", "Казань", "улица Баумана", "1", "2а", "15/2", "124", "124"});

const std::string kazanRoute = routeRequest(
    {"Республика Татарстан", "Казань", "улица Баумана", "2а", "Московская область", "Подольск", "улица Ленина", "3"});

// If the file cannot be written, the failure is recorded and no process is started.
Server::Server(QStringList args, bool testDataFile)
{
    if (testDataFile && !args.contains("--generate") && !args.contains("--data")) {
        QFile f(dir_.filePath("test.txt"));
        if (!f.open(QIODevice::WriteOnly) || f.write(testData) < 0) {
            ADD_FAILURE() << "cannot write " << f.fileName().toStdString();
            return;
        }
        // Closing flushes the text to disk before the server opens the file.
        f.close();
        args << "--data" << f.fileName();
    }
    process_ = std::make_unique<testsupport::StartedDemoServer>(args, dir_.filePath("stderr.txt"));
    port_ = process_->port();
}

std::string Server::log(int lines)
{
    std::string text;
    // The text is captured by reference, so the last state read is returned even when the wanted
    // number of lines did not come in time.
    testsupport::waitFor(
        [&] {
            QFile f(dir_.filePath("stderr.txt"));
            if (f.open(QIODevice::ReadOnly))
                text = f.readAll().toStdString();
            return std::count(text.begin(), text.end(), '\n') >= lines;
        },
        2'000);
    return text;
}

} // namespace servertest
