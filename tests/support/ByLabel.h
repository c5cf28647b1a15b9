#pragma once
// The rows of a TEST_P table named, and printed in failures, by their `label` field.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace pondrel::test {

struct ByLabel {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& row) const
    {
        return row.param.label;
    }
};

// GoogleTest finds a row's printer by argument-dependent lookup, in the namespace of the row's
// type: a test file brings this one there with `using test::PrintTo;`.
template <class Case>
    requires requires(const Case& c) { c.label; }
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.label;
}

}  // namespace pondrel::test
