#pragma once

// Tables of test cases: a struct whose first field, `name`, says what the
// row guards, and an array of such rows run as one parameterized suite.
//
//   struct Case { const char* name; ... };
//   using rows::PrintTo;               // in the namespace that holds Case
//   class Suite : public testing::TestWithParam<Case> {};
//   INSTANTIATE_ROWS(Suite, cases);
//
// Each test is then named after its row, and a failure shows the row's name
// instead of the bytes of the struct.

#include <gtest/gtest.h>

#include <concepts>
#include <ostream>
#include <string>
#include <string_view>

namespace rows {

// A row: a struct whose field name says what it guards.
template <typename Row>
concept Named = std::convertible_to<decltype(Row::name), std::string_view>;

template <Named Row>
void PrintTo(const Row& row, std::ostream* os)
{
    *os << row.name;
}

inline constexpr auto name_of = [](const auto& info) { return std::string(info.param.name); };

}  // namespace rows

#define INSTANTIATE_ROWS(suite, table)                                                             \
    INSTANTIATE_TEST_SUITE_P(Rows, suite, testing::ValuesIn(table), rows::name_of)
