#pragma once
// A row of a batch of routes as it is read (eight fields: region, settlement, street
// and house, twice) and as it is written back (those eight, the length and the
// reason): UTF-8 in the file, Windows-1251 on the wire.
#include "Csv.h"

#include <string>
#include <string_view>
#include <vector>

namespace query {

inline constexpr std::size_t routeFields = 8;

struct RouteRow {
    // The record as it was read, when it is written back unchanged: eight fields of
    // UTF-8 and no quote, which is what the minimal quoting writes. Points into the
    // input; empty otherwise, and then `shown` holds the fields.
    std::string_view asRead;
    // The eight fields as they are written out: the file's own bytes where they are
    // UTF-8, a replacement character for each byte that is not. A row of another
    // length shows its first eight, or empty fields after its last.
    std::vector<std::string> shown;
    // The eight fields in Windows-1251, each followed by CR LF: the request after its
    // identifier and command lines. Empty when the row cannot be sent.
    std::string wire;
    // Why the row cannot be sent (UTF-8), empty when it can.
    std::string reason;

    // Whether one of the fields is exactly `bytes` (Windows-1251).
    bool hasField(std::string_view bytes) const;
};

// Checks, in this order: the count of fields, the quoting, every field for UTF-8, then
// each field in turn for a CR, LF or NUL and for a character that Windows-1251 lacks.
// The first failure is the reason.
RouteRow prepareRouteRow(const CsvRecord& record);

// The route request for the row: the identifier, "route" and the eight fields, each
// line followed by CR LF, as the window's route editor lays it out; `wireLines` are
// the fields with their breaks (RouteRow::wire).
void appendRouteRequest(std::string& out, std::string_view id, std::string_view wireLines);

// Where a character that cannot be sent stands, for a reason or an error: its code
// point as U+XXXX, the character itself when it can be shown.
std::string describeCharacter(char32_t codePoint);

} // namespace query
