// The batch's CSV without a network: records as RFC 4180 reads them, the count taken
// ahead agreeing with the records read, what is written reading back the same, and
// the checks that decide whether a row can be sent.
#include "query/Csv.h"
#include "query/RouteRows.h"
#include "tests/common/NamedRow.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using testsupport::PrintTo;
using Fields = std::vector<std::string>;

// A text and the records it must give. badQuotes may be shorter than records: a missing entry
// means false, so only the rows with broken quoting fill it.
struct ReadRow {
    const char* name;
    std::string text;
    std::vector<Fields> records;
    std::vector<bool> badQuotes = {};
};

// The same record object is passed to each next call, so leftovers of an earlier record would show
// up in the copies collected here.
std::vector<query::CsvRecord> readAll(std::string_view text)
{
    query::CsvReader reader(text);
    std::vector<query::CsvRecord> out;
    query::CsvRecord r;
    while (reader.next(r))
        out.push_back(r);
    return out;
}

class ReadsRecords : public testing::TestWithParam<ReadRow> {};

TEST_P(ReadsRecords, AsRfc4180Has)
{
    const ReadRow& row = GetParam();
    const std::vector<query::CsvRecord> got = readAll(row.text);
    // Has to be an ASSERT, as the loop indexes row.records by the positions of got.
    ASSERT_EQ(got.size(), row.records.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].fields, row.records[i]) << "record " << i;
        EXPECT_EQ(got[i].badQuotes, i < row.badQuotes.size() && row.badQuotes[i]) << "record " << i;
        // The expected flag is worked out from the fields themselves: true if one holds CR, LF or
        // NUL. The explicit length 3 is needed because a plain literal would end at its NUL.
        bool controls = false;
        for (const std::string& f : got[i].fields)
            controls = controls || f.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos;
        EXPECT_EQ(got[i].controls, controls) << "record " << i;
    }
    // Counts with a fresh reader, since the one inside readAll has already reached the end.
    EXPECT_EQ(query::CsvReader(row.text).countRemaining(), row.records.size());
}

// Literals are split after \xBF because a hexadecimal escape takes in all hex digits that follow,
// so a or b would become part of it. The text with NULs gives its length, 9, for the same reason
// as above: it would otherwise stop at the first NUL. In the row with the unclosed quote, the
// break and c,d belong to the second field, so one record results and not two.
INSTANTIATE_TEST_SUITE_P(
    Csv, ReadsRecords,
    testing::Values(
        ReadRow{"empty", "", {}}, ReadRow{"only a byte order mark", "\xEF\xBB\xBF", {}},
        ReadRow{"byte order mark then a record",
                "\xEF\xBB\xBF"
                "a,b\r\n",
                {{"a", "b"}}},
        ReadRow{"a mark later is data",
                "a\r\n\xEF\xBB\xBF"
                "b",
                {{"a"},
                 {"\xEF\xBB\xBF"
                  "b"}}},
        ReadRow{"CR LF and LF both end records, the last break optional", "a,b\r\nc\nd", {{"a", "b"}, {"c"}, {"d"}}},
        ReadRow{"an empty line is one empty field", "a\r\n\r\nb\r\n", {{"a"}, {""}, {"b"}}},
        ReadRow{"empty fields", ",,\r\n", {{"", "", ""}}},
        ReadRow{"a lone CR is a byte of the field", "a\rb,c\r\n", {{"a\rb", "c"}}},
        ReadRow{"a NUL is a byte of the field",
                std::string("a\0b,\"\0\"\r\n", 9),
                {{std::string("a\0b", 3), std::string(1, '\0')}}},
        ReadRow{"quoted comma, quote and breaks",
                "\"a,b\",\"c\"\"d\",\"e\r\nf\"\r\nx\r\n",
                {{"a,b", "c\"d", "e\r\nf"}, {"x"}}},
        ReadRow{"quoted empty field", "\"\",a\r\n", {{"", "a"}}},
        ReadRow{"a quote inside an unquoted field stands", "12\" pipe,b\r\n", {{"12\" pipe", "b"}}},
        ReadRow{"blanks are data", " a , b \r\n", {{" a ", " b "}}},
        ReadRow{"text after a closing quote", "\"a\"b,c\r\n", {{"a\"b", "c"}}, {true}},
        ReadRow{"a quote never closed runs to the end", "a,\"b\r\nc,d\r\n", {{"a", "b\r\nc,d\r\n"}}, {true}},
        ReadRow{"a quoted field at the very end", "a,\"b\"", {{"a", "b"}}}),
    testsupport::rowName);

// Fields of every awkward byte, written and read back: the same fields, one record each.
TEST(Csv, WrittenRecordsReadBackTheSame)
{
    // The fixed seed makes a failure repeatable.
    std::mt19937 random(29);
    // A NUL among them: a field's byte like any other.
    const std::string alphabet = std::string("a,\"\r\n ;\t\0\xD0\x96", 11);
    // Kept beside the text as the expectation; the text is read back only once all 2000 records
    // are joined, so a badly ended record would also disturb its neighbours.
    std::vector<Fields> records;
    std::string text;
    for (int r = 0; r < 2000; ++r) {
        // One to ten fields of zero to five bytes each. The two bytes of the Cyrillic letter are
        // drawn singly, so fields may be invalid UTF-8: reading and writing must treat them as
        // plain bytes.
        Fields fields(1 + random() % 10);
        for (std::string& f : fields)
            for (auto n = random() % 6; n > 0; --n)
                f += alphabet[random() % alphabet.size()];
        // A record of one empty field is written as an empty line, which reads back so.
        std::vector<std::string_view> views(fields.begin(), fields.end());
        query::appendCsvRecord(text, views);
        records.push_back(fields);
    }
    const std::vector<query::CsvRecord> got = readAll(text);
    ASSERT_EQ(got.size(), records.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].fields, records[i]) << "record " << i;
        EXPECT_FALSE(got[i].badQuotes);
    }
    EXPECT_EQ(query::CsvReader(text).countRemaining(), records.size());
}

TEST(Csv, QuotesOnlyWhatMustBeQuoted)
{
    std::string out;
    // Comma, quote, CR LF and a lone LF call for quotes; blanks and an empty field do not. A quote
    // inside is doubled, and the record ends in CR LF.
    query::appendCsvRecord(out, {"plain", "with space", "a,b", "say \"hi\"", "two\r\nlines", "", "lf\nonly"});
    EXPECT_EQ(out, "plain,with space,\"a,b\",\"say \"\"hi\"\"\",\"two\r\nlines\",,\"lf\nonly\"\r\n");
}

// The count taken ahead is the progress's total: it agrees with the reading on any
// text at all, random bytes of the characters that matter included.
TEST(Csv, CountAheadAgreesWithTheRecordsReadOnAnyText)
{
    std::mt19937 random(1251);
    // So few characters make broken quotes, lone CRs and missing last breaks frequent in texts of
    // at most 23 bytes.
    const std::string alphabet = "a,\"\r\n";
    for (int round = 0; round < 5000; ++round) {
        std::string text;
        for (auto n = random() % 24; n > 0; --n)
            text += alphabet[random() % alphabet.size()];
        // Stops at the first disagreement and prints that text with its control characters
        // escaped.
        ASSERT_EQ(query::CsvReader(text).countRemaining(), readAll(text).size()) << testing::PrintToString(text);
    }
}

// A record as if already read, and the reason it must be refused with. badQuotes is given
// directly, so this table does not depend on the reader.
struct PrepareRow {
    const char* name;
    Fields fields;
    bool badQuotes;
    std::string reason; // empty: sendable
};

class DecidesWhetherARowCanBeSent : public testing::TestWithParam<PrepareRow> {};

TEST_P(DecidesWhetherARowCanBeSent, WithItsFirstReason)
{
    const PrepareRow& row = GetParam();
    // The rest of the record is left empty or at its defaults, so the decision has to come from
    // the fields and badQuotes.
    query::CsvRecord record{row.fields, row.badQuotes, {}};
    const query::RouteRow got = query::prepareRouteRow(record);
    EXPECT_EQ(got.reason, row.reason);
    // wire is filled exactly when there is no reason, so a row that is refused has nothing that
    // could be sent.
    EXPECT_EQ(got.wire.empty(), !row.reason.empty());
    // Written back either as it was read or field by field, eight of them.
    if (got.asRead.empty()) {
        // Holds however many fields were read, so a refused row still fills the eight columns
        // before length and reason.
        EXPECT_EQ(got.shown.size(), query::routeFields);
    }
}

// A row is written back as it was read only where that is what the minimal quoting
// would write: no quote in it.
TEST(Csv, ARowIsWrittenBackAsReadOnlyWithoutQuotes)
{
    // Both texts hold the same eight fields and differ only in the quotes around the first, so the
    // wire form must be equal and only the way of writing back may differ.
    for (const char* text : {"a,b,c,1,e,f,g,2", "\"a\",b,c,1,e,f,g,2"}) {
        query::CsvReader reader(text);
        query::CsvRecord record;
        ASSERT_TRUE(reader.next(record));
        const query::RouteRow row = query::prepareRouteRow(record);
        EXPECT_EQ(row.reason, "");
        // Each field is ended by CR LF here, which is why a field containing a line break cannot
        // be sent.
        EXPECT_EQ(row.wire, "a\r\nb\r\nc\r\n1\r\ne\r\nf\r\ng\r\n2\r\n");
        if (std::string_view(text).find('"') == std::string_view::npos) {
            EXPECT_EQ(row.asRead, text);
        } else {
            EXPECT_EQ(row.asRead, "");
            EXPECT_EQ(row.shown, (Fields{"a", "b", "c", "1", "e", "f", "g", "2"}));
        }
    }
}

// A sendable record, with one name outside ASCII. The rows below spoil one field of it at a time,
// so the reason can come from that field alone.
const Fields eight = {"Москва", "b", "c", "1", "e", "f", "g", "2"};
// at counts from 0 while the reasons count from 1: with(2, ...) leads to a message about field 3.
// It must be below 8, as the index is not checked.
Fields with(std::size_t at, std::string value)
{
    Fields f = eight;
    f[at] = std::move(value);
    return f;
}

// The rows also fix the order of the checks. Two bad fields with broken quotes are refused for
// their count, and a field with 中 followed by invalid bytes is refused as not UTF-8, although the
// character outside the code page comes first.
INSTANTIATE_TEST_SUITE_P(
    Csv, DecidesWhetherARowCanBeSent,
    testing::Values(
        PrepareRow{"eight fields", eight, false, ""}, PrepareRow{"seven", Fields(7), false, "полей 7, а нужно 8"},
        PrepareRow{"nine", Fields(9), false, "полей 9, а нужно 8"},
        PrepareRow{"one empty", Fields(1), false, "полей 1, а нужно 8"},
        PrepareRow{"quotes broken", eight, true, "кавычки не по правилам CSV"},
        PrepareRow{"invalid UTF-8", with(2, "\xC3("), false, "поле 3: не UTF-8"},
        PrepareRow{"a CR", with(0, "a\rb"), false, "поле 1: символ CR не может быть отправлен"},
        PrepareRow{"an LF", with(7, "a\n"), false, "поле 8: символ LF не может быть отправлен"},
        PrepareRow{"a NUL", with(4, std::string("a\0b", 3)), false, "поле 5: символ NUL не может быть отправлен"},
        PrepareRow{"outside the code page", with(1, "a中"), false,
                   "поле 2: символа «中» (U+4E2D) нет в кодовой странице Windows-1251"},
        PrepareRow{"not UTF-8 after a character outside the code page", with(3, "中\xC3("), false, "поле 4: не UTF-8"},
        PrepareRow{"the count decides first", Fields{"\xC3(", "\r"}, true, "полей 2, а нужно 8"}),
    testsupport::rowName);

TEST(Csv, ARowThatIsNotUtf8IsShownWithReplacementCharacters)
{
    // The byte FF can never occur in UTF-8. It becomes U+FFFD in the shown field, while the a
    // before it and the other fields are kept.
    const query::RouteRow got = query::prepareRouteRow({with(2, "a\xFF"), false, {}});
    EXPECT_EQ(got.shown[2], "a\uFFFD");
    EXPECT_EQ(got.shown[0], "Москва");
}

} // namespace
