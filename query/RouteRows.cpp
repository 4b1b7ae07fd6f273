/*
 * Turns a CSV record into a row that can be sent, or into one that carries the reason it cannot.
 * prepareRouteRow encodes the fields and settles the row's state: an empty reason comes with a
 * filled wire, a reason with an empty one. Query::fill relies on this: it marks a row with a
 * reason done at once, and for the others picks an identifier with the help of hasField, then
 * calls appendRouteRequest. asRead points into the record's text, so that text must outlive the
 * row.
 */
#include "RouteRows.h"

#include "codepage/Windows1251.h"

#include <QString>

#include <algorithm>
#include <cstdio>

namespace query {
namespace {

// Fields are counted from one in messages: index 0 is "поле 1".
std::string fieldName(std::size_t index)
{
    return "поле " + std::to_string(index + 1);
}

} // namespace

// U+4E2D gives «中» (U+4E2D), while U+0007 gives the bare code. Control characters and surrogates
// are not shown as themselves.
std::string describeCharacter(char32_t codePoint)
{
    // The longest text is "U+", eight hexadecimal digits and the terminator, 11 bytes.
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", unsigned(codePoint));
    const bool printable = codePoint >= 0x20 && (codePoint < 0xD800 || codePoint > 0xDFFF) && codePoint != 0x7F &&
                           !(codePoint >= 0x80 && codePoint < 0xA0);
    if (!printable)
        return code;
    const QString one = QString::fromUcs4(&codePoint, 1);
    return "«" + one.toStdString() + "» (" + code + ")";
}

RouteRow prepareRouteRow(const CsvRecord& record)
{
    RouteRow row;
    const std::size_t count = record.fields.size();
    // In these three positions routeFields means "none found": real indexes run from 0 to 7, so it
    // compares as later than any of them.
    std::size_t badUtf8 = routeFields;
    std::size_t missingAt = routeFields;
    char32_t missing = 0;
    std::size_t controlAt = routeFields;
    char control = 0;
    if (count == routeFields && !record.badQuotes) {
        // A character takes one byte in Windows-1251 and at least one in UTF-8, so the text's size
        // plus eight line breaks is enough. If the record has no text, the string grows as needed.
        row.wire.reserve(record.text.size() + 2 * routeFields);
        for (std::size_t i = 0; i < routeFields; ++i) {
            const std::string& f = record.fields[i];
            if (record.controls && controlAt == routeFields)
                for (const char c : f)
                    if (c == '\r' || c == '\n' || c == '\0') {
                        controlAt = i;
                        control = c;
                        break;
                    }
            // A failure does not end the loop, because a later field that is not UTF-8 outranks an
            // earlier missing character: with the one in field 5 and the other in field 2, the
            // reason names field 5.
            const cp1251::Utf8Strict e = cp1251::appendFromUtf8Strict(row.wire, f);
            if (e.failure == cp1251::Utf8Strict::notUtf8)
                badUtf8 = std::min(badUtf8, i);
            else if (e.failure == cp1251::Utf8Strict::missing && missingAt == routeFields) {
                missingAt = i;
                missing = e.codePoint;
            }
            row.wire += "\r\n";
        }
        if (badUtf8 == routeFields && controlAt == routeFields && missingAt == routeFields) {
            // Eight fields are never an empty text; one made without its text is shown field by field.
            if (!record.text.empty() && record.text.find('"') == std::string_view::npos) {
                // Without quotes the text already equals its CSV form, so flushRows can copy it as
                // it stands and no field is copied here.
                row.asRead = record.text;
                return row;
            }
            row.shown.assign(record.fields.begin(), record.fields.end());
            return row;
        }
        // Drops what the fields before and after the failure added, so that a row with a reason
        // has nothing to send.
        row.wire.clear();
    }
    // A row that cannot be sent: its fields as they are written out, then why.
    row.shown.reserve(routeFields);
    // Runs to eight whatever the count, to keep the output columns in place: three fields are
    // followed by five empty ones, and of ten the first eight are shown.
    for (std::size_t i = 0; i < routeFields; ++i) {
        if (i >= count) {
            row.shown.emplace_back();
            continue;
        }
        const std::string& f = record.fields[i];
        const bool utf8 = cp1251::fromUtf8Strict(f).failure != cp1251::Utf8Strict::notUtf8;
        // A byte that is not UTF-8 is written as a replacement character.
        row.shown.push_back(utf8 ? f : QString::fromUtf8(f.data(), qsizetype(f.size())).toStdString());
    }
    // Past the first three tests, a control or a missing character must have been found. The
    // earlier field wins, and within one field the control does.
    if (count != routeFields)
        row.reason = "полей " + std::to_string(count) + ", а нужно " + std::to_string(routeFields);
    else if (record.badQuotes)
        row.reason = "кавычки не по правилам CSV";
    else if (badUtf8 < routeFields)
        row.reason = fieldName(badUtf8) + ": не UTF-8";
    else if (controlAt <= missingAt)
        row.reason = fieldName(controlAt) + ": " +
                     (control == '\r'   ? "символ CR"
                      : control == '\n' ? "символ LF"
                                        : "символ NUL") +
                     " не может быть отправлен";
    else
        row.reason =
            fieldName(missingAt) + ": символа " + describeCharacter(missing) + " нет в кодовой странице Windows-1251";
    return row;
}

// Works on wire, so it must be asked before fill empties that string. If a field is "12", idFor
// passes over 12 and tries 13.
bool RouteRow::hasField(std::string_view bytes) const
{
    std::string_view rest = wire;
    while (!rest.empty()) {
        const std::size_t end = rest.find("\r\n");
        // An empty field counts too: the break is then at position 0 and the piece compared is
        // empty.
        if (rest.substr(0, end) == bytes)
            return true;
        if (end == std::string_view::npos)
            break;
        rest.remove_prefix(end + 2);
    }
    return false;
}

// Appends, so that fill can gather several requests into one send. The lines must end with CR LF,
// or the next identifier would run on from the last field.
void appendRouteRequest(std::string& out, std::string_view id, std::string_view wireLines)
{
    out.append(id);
    out += "\r\nroute\r\n";
    out.append(wireLines);
}

} // namespace query
