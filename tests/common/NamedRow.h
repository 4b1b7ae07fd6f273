#pragma once
// Rows of a parameterised test that carry a `name`: GoogleTest prints a row by its
// name and names each test after it. In the namespace that declares the rows:
//     using testsupport::PrintTo;
// and as INSTANTIATE_TEST_SUITE_P's last argument: testsupport::rowName.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <string_view>

namespace testsupport {

template <class Row>
concept NamedRow = requires(const Row& row)
{
    std::string_view(row.name);
};

// Preferred to GoogleTest's own printer, which would dump the row's bytes.
template <class Row>
requires NamedRow<Row>
void PrintTo(const Row& row, std::ostream* os)
{
    *os << std::string_view(row.name);
}

// The row's name as a test name: letters and digits, everything else an underscore.
inline std::string testName(std::string_view name)
{
    std::string id(name);
    for (char& c : id)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return id;
}

inline constexpr auto rowName = [](const auto& info) { return testName(info.param.name); };

} // namespace testsupport
