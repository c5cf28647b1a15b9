#pragma once
// Names the rows of a TEST_P table after their `label` field.

#include <gtest/gtest.h>

#include <string>

namespace pondrel::test {

struct ByLabel {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& row) const
    {
        return row.param.label;
    }
};

}  // namespace pondrel::test
