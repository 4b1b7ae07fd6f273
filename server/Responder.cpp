#include "Responder.h"

#include "Cp1251.h"

namespace demo {

namespace {

void appendLine(QByteArray& out, std::string_view line)
{
    out.append(line.data(), static_cast<qsizetype>(line.size()));
    out.append("\r\n", 2);
}

struct Reasons {
    std::string unknownCommand = toCp1251("Неизвестная команда: ");
    std::string noRegion = toCp1251("Регион не найден: ");
    std::string noSettlement = toCp1251("Населенный пункт не найден: ");
    std::string noStreet = toCp1251("Улица не найдена: ");
    std::string noHouse = toCp1251("Дом не найден: ");
};

const Reasons& reasons()
{
    static const Reasons r;
    return r;
}

} // namespace

Responder::Responder(Directory directory) : directory_(std::move(directory)) {}

QByteArray Responder::error(const std::string& id, std::string_view reason, std::string* complaint,
                            std::string_view detail)
{
    QByteArray out;
    appendLine(out, id);
    appendLine(out, "ERROR");
    appendLine(out, std::string(reason) + std::string(detail));
    appendLine(out, id);
    if (complaint)
        *complaint = fromCp1251(reason) + "\"" + fromCp1251(detail) + "\"";
    return out;
}

QByteArray Responder::answer(const Request& request, std::string* complaint)
{
    if (complaint)
        complaint->clear();
    const std::vector<std::string>& l = request.lines;
    const std::string& id = l[0];
    const Reasons& r = reasons();

    const auto missing = [&](const Directory::Lookup& found, std::size_t first) {
        switch (found.miss) {
        case Directory::Miss::Region: return error(id, r.noRegion, complaint, l[first]);
        case Directory::Miss::Settlement: return error(id, r.noSettlement, complaint, l[first + 1]);
        case Directory::Miss::Street: return error(id, r.noStreet, complaint, l[first + 2]);
        default: return error(id, r.noHouse, complaint, l[first + 3]);
        }
    };

    switch (request.command) {
    case Command::Rct:
        if (rctAnswer_.isEmpty() || rctId_ != id) {
            const std::string& tree = directory_.treeText();
            QByteArray out;
            out.reserve(static_cast<qsizetype>(tree.size() + 2 * id.size() + 9));
            appendLine(out, id);
            appendLine(out, "RCT");
            out.append(tree.data(), static_cast<qsizetype>(tree.size()));
            appendLine(out, id);
            rctId_ = id;
            rctAnswer_ = out;
        }
        return rctAnswer_;

    case Command::Rcth: {
        const Directory::Lookup found = directory_.findStreet(l[2], l[3], l[4]);
        if (found.miss != Directory::Miss::None)
            return missing(found, 2);
        QByteArray out;
        appendLine(out, id);
        appendLine(out, "RCTH");
        for (std::size_t i = 2; i < 5; ++i)
            appendLine(out, l[i]);
        for (const std::string& house : directory_.houses(found.street))
            appendLine(out, house);
        appendLine(out, id);
        return out;
    }

    case Command::Route: {
        const Directory::Lookup from = directory_.findHouse(l[2], l[3], l[4], l[5]);
        if (from.miss != Directory::Miss::None)
            return missing(from, 2);
        const Directory::Lookup to = directory_.findHouse(l[6], l[7], l[8], l[9]);
        if (to.miss != Directory::Miss::None)
            return missing(to, 6);
        QByteArray out;
        appendLine(out, id);
        appendLine(out, "ROUTE");
        for (std::size_t i = 2; i < 10; ++i)
            appendLine(out, l[i]);
        appendLine(out, routeLength(directory_.locate(from.street, l[5]), directory_.locate(to.street, l[9])));
        appendLine(out, id);
        return out;
    }

    case Command::Unknown:
        break;
    }
    return error(id, r.unknownCommand, complaint, l[1]);
}

} // namespace demo
