// Names for the cases of a parameterized test. Every table of cases says in its `what` what
// each case is; that text, and not a running number or a dump of bytes, is what the test list,
// the ctest names and a failure show.
#ifndef QX40_TESTS_SUPPORT_CASE_NAMES_H
#define QX40_TESTS_SUPPORT_CASE_NAMES_H

#include <gtest/gtest.h>

#include <string>

// `what` as a test name: its words run together, each begun with a capital letter, everything
// but letters and digits left out ("USB of 63 bytes" gives "USBOf63Bytes").
std::string CaseTestName(const std::string& what);

// The name generator of INSTANTIATE_TEST_SUITE_P for a table whose cases have a `what`. Two
// cases of one table that come to the same name stop the test program at its start, as an
// empty name does: GoogleTest checks that every name is valid and unique.
struct NameFromWhat {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return CaseTestName(info.param.what);
    }
};

#endif
