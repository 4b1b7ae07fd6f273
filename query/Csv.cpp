/*
 * Splits CSV text into records and writes records with minimal quoting. next() fills a record's
 * fields and moves the reader on, countRemaining() walks from the same position with a cursor of
 * its own and builds nothing, and csvRecordEnd() finds a record's end in text that may still be
 * growing. The three scans must agree on where a quote opens a field and which LF ends a record,
 * or counts and pieces would not match the records read.
 */
#include "Csv.h"

namespace query {

CsvReader::CsvReader(std::string_view text, bool inputStart) : text_(text)
{
    // substr clamps, so a text shorter than three bytes just compares unequal. With the mark
    // skipped, a quote right after it still opens a field.
    if (inputStart && text_.substr(0, 3) == "\xEF\xBB\xBF")
        pos_ = 3;
}

std::size_t csvRecordEnd(std::string_view text, std::size_t from, bool final)
{
    const std::size_t n = text.size();
    if (from >= n)
        return final ? n : std::string_view::npos;
    // The scan begins as if at a field's start, so from must be where a record starts. In
    // a,"x\ny"\nb the LF at 4 is quoted and the one at 7 is not, so the result is 8.
    bool fieldStart = true, quoted = false;
    for (std::size_t i = from; i < n; ++i) {
        const char c = text[i];
        if (quoted) {
            if (c != '"')
                continue;
            if (i + 1 == n)
                return final ? n : std::string_view::npos; // "" may be split here
            if (text[i + 1] == '"')
                ++i;
            else
                quoted = false;
            continue;
        }
        // After a closing quote fieldStart is still false, so a later quote in the same field is
        // plain text, as in next().
        if (c == '"' && fieldStart) {
            quoted = true;
            fieldStart = false;
        } else if (c == ',') {
            fieldStart = true;
        } else if (c == '\n') {
            return i + 1;
        } else {
            fieldStart = false;
        }
    }
    return final ? n : std::string_view::npos;
}

bool CsvReader::next(CsvRecord& record)
{
    record.badQuotes = false;
    record.controls = false;
    if (pos_ >= text_.size()) {
        record.fields.clear();
        return false;
    }
    const std::size_t n = text_.size();
    const char* const t = text_.data();
    const std::size_t begin = pos_;
    std::size_t recordEnd = n;
    // The record's strings are reused, so a file of like rows allocates nothing.
    std::size_t count = 0;
    for (;;) {
        if (count == record.fields.size())
            record.fields.emplace_back();
        std::string& field = record.fields[count++];
        field.clear();
        if (pos_ < n && t[pos_] == '"') {
            ++pos_;
            bool closed = false;
            while (pos_ < n) {
                const std::size_t quote = text_.find('"', pos_);
                if (quote == std::string_view::npos) {
                    field.append(t + pos_, n - pos_);
                    record.controls = true; // the rest of the text, scanned for them
                    pos_ = n;
                    break;
                }
                field.append(t + pos_, quote - pos_);
                for (std::size_t k = pos_; k < quote && !record.controls; ++k)
                    record.controls = t[k] == '\r' || t[k] == '\n' || t[k] == '\0';
                pos_ = quote + 1;
                if (pos_ < n && t[pos_] == '"') {
                    field += '"';
                    ++pos_;
                    continue;
                }
                closed = true;
                break;
            }
            if (!closed)
                record.badQuotes = true;
            // Whatever stands between the closing quote and the separator is kept as text.
            if (pos_ < n && t[pos_] != ',' && t[pos_] != '\n' &&
                !(t[pos_] == '\r' && pos_ + 1 < n && t[pos_ + 1] == '\n')) {
                // Text follows the closing quote, so that quote is put back as text too: "a"b
                // gives a"b.
                record.badQuotes = true;
                field += '"';
            }
        }
        // The unquoted rest of the field, up to a separator or the record's end; a CR
        // not followed by LF belongs to the field.
        std::size_t end = pos_;
        while (end < n) {
            const char c = t[end];
            if (c == ',' || c == '\n' || c == '\r' || c == '\0') {
                if (c == ',' || c == '\n' || (c == '\r' && end + 1 < n && t[end + 1] == '\n'))
                    break;
                // Reached by a NUL or a CR without its LF; a separator or a record's break has
                // left the loop.
                record.controls = true;
            }
            ++end;
        }
        field.append(t + pos_, end - pos_);
        pos_ = end;
        if (pos_ >= n)
            break;
        const char c = t[pos_];
        if (c == ',') {
            // The loop goes round again even at the text's end, so "a," without its quotes gives
            // two fields, the second empty.
            ++pos_;
            continue;
        }
        recordEnd = pos_;
        pos_ += c == '\r' ? 2 : 1;
        break;
    }
    // Drops the fields left over from a longer record read into the same object.
    record.fields.resize(count);
    record.text = text_.substr(begin, recordEnd - begin);
    return true;
}

std::size_t CsvReader::countRemaining() const
{
    std::size_t count = 0;
    std::size_t pos = pos_;
    const std::size_t n = text_.size();
    if (pos >= n)
        return 0;
    bool atStart = true; // at the start of a field
    while (pos < n) {
        const char c = text_[pos];
        if (atStart && c == '"') {
            const std::size_t quote = text_.find('"', pos + 1);
            // An unclosed quote takes in the rest of the text, so only the record at hand is left
            // to count.
            if (quote == std::string_view::npos)
                return count + 1;
            // On a doubled quote pos lands on its second half with atStart still true, so the next
            // turn takes that as an opening quote: in "a""b" pos goes from 0 to 3, then to 6.
            pos = quote + 1;
            // "" is a quote inside the field, which then goes on quoted.
            if (pos < n && text_[pos] == '"')
                continue;
            atStart = false;
            continue;
        }
        atStart = false;
        if (c == ',') {
            atStart = true;
        } else if (c == '\n') {
            ++count;
            atStart = true;
            // A break that ends the text starts no further record: a\nb\n counts 2 here, and a\nb
            // counts 2 by the last return.
            if (pos + 1 >= n)
                return count;
        }
        ++pos;
    }
    return count + 1;
}

// A field in need of quoting has its inner quotes doubled, so a"b goes out as "a""b". No fields at
// all and one empty field both give a bare CR LF, which reads back as one empty field.
void appendCsvRecord(std::string& out, const std::vector<std::string_view>& fields)
{
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i)
            out += ',';
        const std::string_view f = fields[i];
        bool plain = true;
        for (const char c : f)
            if (c == ',' || c == '"' || c == '\r' || c == '\n') {
                plain = false;
                break;
            }
        if (plain) {
            out.append(f);
            continue;
        }
        out += '"';
        for (const char c : f) {
            if (c == '"')
                out += '"';
            out += c;
        }
        out += '"';
    }
    out += "\r\n";
}

} // namespace query
