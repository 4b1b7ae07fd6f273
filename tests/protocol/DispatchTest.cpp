// A complete answer made into the value of its kind: each kind's value as the window
// reads it, identifiers that are keywords or prefixes of each other among them, and
// the errors of answers too short for their kind.
#include "protocol/AnswerAssembler.h"
#include "protocol/Dispatch.h"
#include "protocol/Exception.h"
#include "protocol/Windows1251Literal.h"
#include "tests/common/NamedRow.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <variant>
#include <vector>

using namespace protocol;

namespace {

using testsupport::PrintTo;

// Short enough that a row shows the cut of a reason.
constexpr std::size_t reasonBytes = 16;

std::string keywordName(Keyword keyword)
{
    for (const KeywordName& k : keywordNames)
        if (k.keyword == keyword)
            return std::string(k.name);
    return "none";
}

void nodes(const AddressTree& tree, NodeId parent, int level, std::string& out)
{
    for (std::size_t row = 0; row < tree.childCount(parent); ++row) {
        const NodeId node = tree.child(parent, row);
        out += "<" + std::to_string(level) + ":" + std::string(tree.text(node)) + ">";
        nodes(tree, node, level + 1, out);
    }
}

// Every part of the value in one line, each text between < and >, so that a row
// states the whole of what the window would be handed.
std::string described(const Answer& answer)
{
    std::string out = keywordName(answer.keyword);
    std::visit(
        Overloaded{
            [&](const TreeLoad& load) {
                out += " tree ";
                nodes(load.tree, noNode, 0, out);
                if (load.error)
                    out += " error <" + std::string(load.error->what()) + ">";
            },
            [&](const HouseList& houses) {
                out += " houses ";
                for (std::size_t i = 0; i < houses.size(); ++i)
                    out += "<" + std::string(houses[i]) + ">";
                out += " street <" + std::string(houses.street()) + ">";
            },
            [&](const RouteCaption& route) { out += " route <" + route.caption + "> reason <" + route.reason + ">"; },
            [&](const NotShown&) { out += " not shown"; },
        },
        answer.value);
    return out;
}

struct ValueCase {
    const char* name;
    std::string_view answer;
    std::string_view value;
    // Whether the assembly cuts it out of a stream: an answer whose keyword line names
    // no keyword starts nothing there, nor does one that ends at its keyword line.
    bool framed = true;
};

class AnswerValue : public testing::TestWithParam<ValueCase> {};

TEST_P(AnswerValue, IsThatOfItsKind)
{
    EXPECT_EQ(described(dispatch(std::string(GetParam().answer), reasonBytes)), GetParam().value);
}

const ValueCase kValues[] = {
    {"TreeUnderTheIdentifierROUTE", "ROUTE\r\nRCT\r\nA\r\n\tB\r\nC\r\nROUTE", "RCT tree <0:A><1:B><0:C>"},
    {"TreeInSmallLettersItsFirstIndentTrimmed", "12\r\nrct\r\n\tA\r\n\tB\r\n12\r\n", "RCT tree <0:A><1:B>"},
    {"EmptyTree", "RCTH\r\nRCT\r\nRCTH", "RCT tree "},
    {"TreeWithALineTooDeepKeepsTheNodesBeforeIt", "7\r\nRCT\r\nA\r\n\t\tB\r\nC\r\n7",
     "RCT tree <0:A> error <Invalid level (2) for item \"B\">"},
    {"HousesUnderTheIdentifierRcth", "rcth\r\nrcth\r\nR\r\nS\r\nЛенина\r\n1\r\n2а\r\nrcth"_cp1251,
     "RCTH houses <1><2а> street <Ленина>"_cp1251},
    {"HousesThatArePrefixesOfTheIdentifier", "12\r\nRcth\r\nR\r\nS\r\nT\r\n1\r\n123\r\n12 \r\n12",
     "RCTH houses <1><123><12 > street <T>"},
    {"NoHouses", "RCT\r\nRCTH\r\nR\r\nS\r\nT\r\nRCT", "RCTH houses  street <T>"},
    {"RouteWithItsLengthUnderTheIdentifierRCTH",
     "RCTH\r\nROUTE\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n12 км\r\nRCTH"_cp1251,
     "ROUTE route <Длина маршрута 12 км> reason <>"_cp1251},
    {"RouteWithoutALengthSaysWhy", "5\r\nroute\r\nno path\r\nshut\r\n5",
     "ROUTE route <Ошибка> reason <no path / shut>"_cp1251},
    {"RouteReasonCutToItsBytes", "5\r\nROUTE\r\nthe road is closed\r\nfor good\r\n5",
     "ROUTE route <Ошибка> reason <the road is clos>"_cp1251},
    {"RouteOfTwoLinesHasNoReason", "ROUTE\r\nROUTE", "ROUTE route <Ошибка> reason <>"_cp1251, false},
    {"ImageAnswer", "IMGFRGPS\r\nImgFrGps\r\nx\r\nIMGFRGPS", "IMGFRGPS not shown"},
    {"KeywordThatIsAPrefixOfOne", "RCT\r\nRC\r\nRCT", "none not shown", false},
    {"KeywordOneLetterLonger", "RCTH\r\nRCTHX\r\nRCTH", "none not shown", false},
    {"KeywordWithABlank", "1\r\nROUTE \r\n1", "none not shown", false},
};

INSTANTIATE_TEST_SUITE_P(Dispatch, AnswerValue, testing::ValuesIn(kValues), testsupport::rowName);

// The answers of the table one after the other on one connection, each in a read of
// its own as a server writes them, one of them cut in two at every byte: each is
// assembled whole and made into the same value as on its own.
TEST(AnswerValues, OfASequenceAreTheSameWhereverAnAnswerIsSplit)
{
    std::vector<std::string> expected;
    for (const ValueCase& c : kValues)
        if (c.framed)
            expected.emplace_back(c.value);
    for (std::size_t split = 0; split < std::size(kValues); ++split) {
        if (!kValues[split].framed)
            continue;
        const std::string answer = std::string(kValues[split].answer) + "\r\n";
        for (std::size_t cut = 1; cut < answer.size(); ++cut) {
            AnswerAssembler assembler;
            AnswerAssembler::Fed fed;
            for (std::size_t i = 0; i < std::size(kValues); ++i) {
                if (!kValues[i].framed)
                    continue;
                if (i != split) {
                    fed.append(assembler.feed(std::string(kValues[i].answer) + "\r\n"));
                    continue;
                }
                fed.append(assembler.feed(std::string_view(answer).substr(0, cut)));
                fed.append(assembler.feed(std::string_view(answer).substr(cut)));
            }
            std::vector<std::string> values;
            for (protocol::SharedText& whole : fed.answers)
                values.push_back(described(dispatch(std::move(whole), reasonBytes)));
            ASSERT_EQ(values, expected) << kValues[split].name << " cut at " << cut;
            EXPECT_TRUE(fed.notices.empty()) << kValues[split].name << " cut at " << cut;
        }
    }
}

struct ShortCase {
    const char* name;
    const char* answer;
    const char* index; // the line list's index the error names
};

class TooShortAnswer : public testing::TestWithParam<ShortCase> {};

TEST_P(TooShortAnswer, FailsWithTheIndexError)
{
    try {
        dispatch(GetParam().answer, reasonBytes);
        ADD_FAILURE() << "no error";
    } catch (const EListError& e) {
        EXPECT_EQ(std::string(EListError(std::stoll(GetParam().index)).what()), e.what());
    }
}

const ShortCase kShort[] = {
    {"Empty", "", "1"},
    {"OneLine", "RCT", "1"},
    {"TreeOfTwoLines", "RCT\r\nRCT", "-1"},
    {"HousesOfFourLines", "rcth\r\nrcth\r\nR\r\nrcth", "0"},
    {"HousesOfFiveLines", "rcth\r\nRCTH\r\nR\r\nS\r\nrcth", "-1"},
};

INSTANTIATE_TEST_SUITE_P(Dispatch, TooShortAnswer, testing::ValuesIn(kShort), testsupport::rowName);

} // namespace
