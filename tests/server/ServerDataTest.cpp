// The directories the real address-server process serves: the built-in sample and
// generated ones.
#include "ServerSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace servertest;

TEST(ServerData, BuiltInSampleIsTheDefault)
{
    Server server({}, false);
    ASSERT_NE(server.port(), 0);
    Client c(server.port());
    c.send("123\r\nrct\r\n");
    // The leading break in the pattern keeps the opening "123" from matching, as nothing comes
    // before it; the read ends at the closing one.
    const std::string tree = c.until("\r\n123\r\n");
    ASSERT_TRUE(tree.ends_with("\r\n123\r\n"));
    EXPECT_NE(tree.find(msg({"Республика Татарстан", "\tКазань"})), std::string::npos);
    // Each line at most one level deeper than the one before.
    std::size_t level = 0;
    const std::vector<std::string> lines = splitCrLf(tree);
    // Drops the identifier, the command and the closing identifier, which leaves the names.
    for (const std::string& line : std::vector(lines.begin() + 2, lines.end() - 1)) {
        // The index of the first character that is no tab is the depth: 0 for a region, 1 for a
        // settlement, 2 for a street. A line of tabs alone gives npos and fails both checks.
        const std::size_t l = line.find_first_not_of('\t');
        EXPECT_LE(l, level + 1) << line;
        EXPECT_LE(l, 2u);
        level = l;
    }
    // The first street of the sample has houses.
    c.send(housesRequest("124", "Московская область", "Подольск", "улица Ленина"));
    // An answer without houses has six lines: identifier, command, three names, identifier. A
    // seventh means a house.
    EXPECT_GT(splitCrLf(c.lines(8)).size(), 6u);
}

std::string generatedTree(const QStringList& args)
{
    Server server(args);
    // The ASSERT macros need a function returning void, so a failed start comes back as text,
    // which then fails the line count.
    if (server.port() == 0)
        return "(no server)";
    Client c(server.port());
    c.send("123\r\nrct\r\n");
    return c.lines(35);
}

TEST(ServerData, GeneratedDirectoryHasTheAskedSizeAndTheSameBytesEveryRun)
{
    const std::string first = generatedTree({"--generate", "2,3,4,5"});
    const std::vector<std::string> lines = splitCrLf(first);
    // 2 regions, 2*3 = 6 settlements and 6*4 = 24 streets make 32 names, and three lines frame
    // them.
    ASSERT_EQ(lines.size(), 35u) << first;
    EXPECT_EQ(lines.front(), "123");
    EXPECT_EQ(lines[1], "RCT");
    EXPECT_EQ(lines.back(), "123");
    EXPECT_EQ(generatedTree({"--generate", "2,3,4,5"}), first);

    // Its streets have their houses, and routes run between them.
    Server server({"--generate", "2,3,4,5"});
    Client c(server.port());
    c.send("123\r\nrct\r\n");
    c.lines(35);
    const std::string& region = lines[2];
    // The tabs are taken off, one for a settlement and two for a street, because requests carry
    // bare names.
    const std::string settlement = lines[3].substr(1), street = lines[4].substr(2);
    c.send("124\r\nrcth\r\n" + region + "\r\n" + settlement + "\r\n" + street + "\r\n");
    const std::vector<std::string> houses = splitCrLf(c.lines(11));
    // Six framing lines and the five houses asked for, which stand at 5 to 9; the route below
    // joins the first and the last.
    ASSERT_EQ(houses.size(), 11u);
    EXPECT_EQ(houses[10], "124");
    const std::string address = region + "\r\n" + settlement + "\r\n" + street + "\r\n";
    c.send("125\r\nroute\r\n" + address + houses[5] + "\r\n" + address + houses[9] + "\r\n");
    const std::vector<std::string> route = splitCrLf(c.lines(12));
    ASSERT_EQ(route.size(), 12u);
    EXPECT_EQ(route[1], "ROUTE");
    EXPECT_TRUE(routeKilometres(route[10])) << route[10];
}

} // namespace
