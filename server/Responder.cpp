/*
 * Turns one parsed request into the bytes of its answer, with the command deciding which of the
 * request's lines are read. Names go to the Directory as they came in, and what it cannot find
 * becomes a reason that is put into the answer, the log complaint or both. Every answer opens and
 * closes with the request's identifier. The tree answer is kept from one call to the next, so
 * answering changes the object.
 */
#include "Responder.h"

#include "Cp1251.h"
#include "RouteGeometry.h"

#include <utility>

namespace demo {

namespace {

void appendLine(QByteArray& out, std::string_view line)
{
    out.append(line.data(), static_cast<qsizetype>(line.size()));
    out.append("\r\n", 2);
}

// Encoded once, in the answer's own encoding. Each text ends in a space, so the name can be
// appended directly.
struct Reasons {
    std::string unknownCommand = toCp1251("Неизвестная команда: ");
    std::string noRegion = toCp1251("Регион не найден: ");
    std::string noSettlement = toCp1251("Населенный пункт не найден: ");
    std::string noStreet = toCp1251("Улица не найдена: ");
    std::string noHouse = toCp1251("Дом не найден: ");
};

const Reasons& reasons()
{
    // Built on the first call and kept until exit, so views of its strings stay valid.
    static const Reasons r;
    return r;
}

// The log line for a request that could not be served.
std::string complaintText(std::string_view reason, std::string_view detail)
{
    return fromCp1251(reason) + "\"" + fromCp1251(detail) + "\"";
}

} // namespace

Responder::Responder(Directory directory) : directory_(std::move(directory)) {}

// Both failing commands share this layout, so the closing identifier is the fourth line. A null
// complaint means that nobody wants the log line.
QByteArray Responder::failure(const std::string& id, std::string_view keyword, std::string_view reason,
                              std::string* complaint, std::string_view detail)
{
    QByteArray out;
    appendLine(out, id);
    appendLine(out, keyword);
    appendLine(out, std::string(reason) + std::string(detail));
    appendLine(out, id);
    if (complaint)
        *complaint = complaintText(reason, detail);
    return out;
}

QByteArray Responder::answer(const Request& request, std::string* complaint)
{
    if (complaint)
        complaint->clear();
    const std::vector<std::string>& l = request.lines;
    // The fixed indexes here and below are unchecked: they rely on the request holding all the
    // lines its command calls for.
    const std::string& id = l[0];
    const Reasons& r = reasons();

    // The reason an address of the request starting at line `first` is not known.
    const auto missing = [&](const Directory::Lookup& found, std::size_t first) {
        // An address is four lines in the order region, settlement, street, house. With first = 6,
        // an unknown street is therefore quoted from l[8].
        switch (found.miss) {
        case Directory::Miss::Region: return std::pair(std::string_view(r.noRegion), std::string_view(l[first]));
        case Directory::Miss::Settlement:
            return std::pair(std::string_view(r.noSettlement), std::string_view(l[first + 1]));
        case Directory::Miss::Street: return std::pair(std::string_view(r.noStreet), std::string_view(l[first + 2]));
        default: return std::pair(std::string_view(r.noHouse), std::string_view(l[first + 3]));
        }
    };
    const auto routeFailure = [&](const Directory::Lookup& found, std::size_t first) {
        const auto [reason, detail] = missing(found, first);
        return failure(id, "ROUTE", reason, complaint, detail);
    };

    switch (request.command) {
    case Command::Rct:
        // Only the latest identifier is remembered, so two clients that take turns with different
        // ones cause a new rendering each time.
        if (rctAnswer_.isEmpty() || rctId_ != id) {
            const std::string& tree = directory_.treeText();
            QByteArray out;
            // The 9 bytes are "RCT" and three line breaks of two bytes, so the buffer need not
            // grow while it is filled.
            out.reserve(static_cast<qsizetype>(tree.size()) + 2 * static_cast<qsizetype>(id.size()) + 9);
            appendLine(out, id);
            appendLine(out, "RCT");
            // Appended without a break of its own: the tree text must already end its last line,
            // or the identifier would run on from it.
            out.append(tree.data(), static_cast<qsizetype>(tree.size()));
            appendLine(out, id);
            rctId_ = id;
            rctAnswer_ = out;
        }
        return rctAnswer_;

    case Command::Rcth: {
        const Directory::Lookup found = directory_.findStreet(l[2], l[3], l[4]);
        QByteArray out;
        appendLine(out, id);
        appendLine(out, "RCTH");
        // The names are echoed before the lookup result is looked at, so they are there with or
        // without houses.
        for (std::size_t i = 2; i < 5; ++i)
            appendLine(out, l[i]);
        if (found.miss == Directory::Miss::None) {
            for (const std::string& house : directory_.houses(found.street))
                appendLine(out, house);
        } else if (complaint) {
            // No houses: the client shows an empty list.
            const auto [reason, detail] = missing(found, 2);
            *complaint = complaintText(reason, detail);
        }
        appendLine(out, id);
        return out;
    }

    case Command::Route: {
        // The start is checked before the destination, so when both are unknown only the start is
        // reported.
        const Directory::Lookup from = directory_.findHouse(l[2], l[3], l[4], l[5]);
        if (from.miss != Directory::Miss::None)
            return routeFailure(from, 2);
        const Directory::Lookup to = directory_.findHouse(l[6], l[7], l[8], l[9]);
        if (to.miss != Directory::Miss::None)
            return routeFailure(to, 6);
        QByteArray out;
        appendLine(out, id);
        appendLine(out, "ROUTE");
        for (std::size_t i = 2; i < 10; ++i)
            appendLine(out, l[i]);
        appendLine(out, routeLength(directory_.locate(from.street, l[5]), directory_.locate(to.street, l[9])));
        appendLine(out, id);
        return out;
    }

    case Command::Unknown: break;
    }
    return failure(id, "ERROR", r.unknownCommand, complaint, l[1]);
}

} // namespace demo
