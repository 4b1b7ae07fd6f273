#pragma once
// Comma-separated values as RFC 4180 has them, read from a text held whole and
// written a record at a time. Bytes in, bytes out: what the fields' bytes mean is the
// caller's to check.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace query {

struct CsvRecord {
    std::vector<std::string> fields;
    // A quote where none may stand (after a closing quote, before the separator), or
    // one never closed: the fields hold what was read, the quotes taken as text.
    bool badQuotes = false;
    // The record as it stands in the text, without its break.
    std::string_view text;
    // Whether a field may hold a CR, an LF or a NUL: false only when none does. The
    // reader says exactly; a record made otherwise is taken to.
    bool controls = true;
};

// Records end at CR LF or at LF; a CR elsewhere is a field's byte, as is any break
// inside quotes. A field that begins with a quote is quoted: "" inside it is one
// quote. A quote inside an unquoted field is taken as it stands. The break after the
// last record is optional; an empty line is a record of one empty field.
class CsvReader {
public:
    // The text is not copied: it must outlive the reader. A UTF-8 byte order mark at
    // its start is skipped when the text is the start of the input.
    explicit CsvReader(std::string_view text, bool inputStart = true);

    // The next record, or false at the end of the text.
    bool next(CsvRecord& record);
    bool atEnd() const { return pos_ >= text_.size(); }

    // The records from the current position to the end, read without keeping them.
    std::size_t countRemaining() const;

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// Where the first record of text[from, ...) ends, its break included, as CsvReader
// reads it; npos when it may go on in text still to come (with `final`, the text is
// all there is and the record ends at its end). For input that arrives in pieces.
std::size_t csvRecordEnd(std::string_view text, std::size_t from, bool final);

// One record with the minimal quoting: a field is quoted only when it holds a comma,
// a quote, a CR or an LF. Appends the fields and CR LF to out.
void appendCsvRecord(std::string& out, const std::vector<std::string_view>& fields);

} // namespace query
