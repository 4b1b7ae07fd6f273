/*
 * Checks requests composed as text lines ended by CR LF. The list and houses requests are compared
 * byte for byte. addToRoute runs over a table of editor texts, and routeLines is checked for the
 * line count that decides whether an address is appended or the request begins again.
 */
#include "protocol/Requests.h"
#include "protocol/Text.h"
#include "tests/common/NamedRow.h"

#include <gtest/gtest.h>

using namespace protocol;

TEST(Requests, ListRequestIsExactlyTenBytes)
{
    EXPECT_EQ(listRequest(), "123\r\nrct\r\n");
}

TEST(Requests, HousesRequestSendsTheNamesByteForByte)
{
    EXPECT_EQ(housesRequest("Москва"_cp1251, " a ", "я\u0098"_cp1251),
              "124\r\nrcth\r\nМосква\r\n a \r\nя\u0098\r\n"_cp1251);
}

namespace {

// Longer than six lines, yet routeLines gives 0 for it. It must be defined before kRouteCases,
// which copies it during start-up.
const std::string kHelp =
    std::string(texts::routeHelpFirstLine) + "\r\nID\r\nroute\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n\r\n\r\n";
const Address kAddress{"R", "S", "T"};

using testsupport::PrintTo;

struct RouteCase {
    const char* name;
    std::string editor;
    const char* house;
    const Address* address;
    // nullopt is the answer when no house is chosen; a text left as it was is still returned as a
    // value.
    std::optional<std::string> expected;
};

// An address adds four lines, so the two header lines grow to 6 with the first and 10 with the
// second. Editors of 2 or 6 lines are appended to; those of 1, 7 or 10 begin again. Without a
// closing break, as in "a\nb", one is put before the address and the result ends without one too.
const RouteCase kRouteCases[] = {
    {"no house chosen changes nothing", kHelp, "", &kAddress, std::nullopt},
    {"help text replaced by the first address", kHelp, "1", &kAddress, "125\r\nroute\r\nR\r\nS\r\nT\r\n1\r\n"},
    {"second address appended", "125\r\nroute\r\nR\r\nS\r\nT\r\n1\r\n", "2", &kAddress,
     "125\r\nroute\r\nR\r\nS\r\nT\r\n1\r\nR\r\nS\r\nT\r\n2\r\n"},
    {"third click starts afresh", "125\r\nroute\r\nR\r\nS\r\nT\r\n1\r\nR\r\nS\r\nT\r\n2\r\n", "3", &kAddress,
     "125\r\nroute\r\nR\r\nS\r\nT\r\n3\r\n"},
    {"one line starts afresh", "only", "1", &kAddress, "125\r\nroute\r\nR\r\nS\r\nT\r\n1\r\n"},
    {"seven lines start afresh", "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n", "1", &kAddress,
     "125\r\nroute\r\nR\r\nS\r\nT\r\n1\r\n"},
    {"two lines are appended to", "a\nb", "1", &kAddress, "a\nb\r\nR\r\nS\r\nT\r\n1"},
    {"six lines are appended to", "1\n2\n3\n4\n5\n6\n", "9", &kAddress, "1\n2\n3\n4\n5\n6\nR\r\nS\r\nT\r\n9\r\n"},
    {"no street still resets the help text", kHelp, "1", nullptr, "125\r\nroute\r\n"},
    {"no street leaves a request in progress", "125\r\nroute\r\n", "1", nullptr, "125\r\nroute\r\n"},
    {"help line with a blank before it is the user's own text",
     " " + std::string(texts::routeHelpFirstLine) + "\r\nx\r\n", "1", nullptr,
     " " + std::string(texts::routeHelpFirstLine) + "\r\nx\r\n"},
};

class AddToRoute : public testing::TestWithParam<RouteCase> {};

TEST_P(AddToRoute, ComposesTwoAddresses)
{
    const RouteCase& c = GetParam();
    EXPECT_EQ(addToRoute(c.editor, c.house, c.address), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Requests, AddToRoute, testing::ValuesIn(kRouteCases), testsupport::rowName);

// The count the add command starts afresh by, as the window tells which address it added.
TEST(Requests, RouteLinesCountAsTheAddCommandCounts)
{
    // A closing break starts no further line, but an empty line counts, so "a\r\n\r\n" gives 2.
    const std::pair<std::string, std::size_t> cases[] = {
        {kHelp, 0},
        {"", 0},
        {"125", 1},
        {"125\r\nroute\r\n", 2},
        {"125\r\nroute\r\nR\r\nS\r\nT\r\n1\r\n", 6},
        {"125\nroute\nR\nS\nT\n1\nR\nS\nT\n2", 10},
        {"a\r\n\r\n", 2},
        {" " + std::string(texts::routeHelpFirstLine) + "\r\nx\r\n", 2},
    };
    for (const auto& [editor, lines] : cases)
        EXPECT_EQ(routeLines(editor), lines) << ::testing::PrintToString(editor);
}

} // namespace
