// The end-to-end tests that read the run's report.json: the only tests that need a JSON library
// (nlohmann-json), and so the only ones left out without it.
#ifndef QX40_TESTS_E2E_REPORT_READING_H
#define QX40_TESTS_E2E_REPORT_READING_H

#include <nlohmann/json.hpp>
#include <string>

#include "e2e/e2e_fixture.h"
#include "e2e/tool_runner.h"
#include "support/test_files.h"

namespace e2e {

using json = nlohmann::ordered_json;

// The report at `path`, checked against the published schema; an empty object when it is no
// JSON at all (the schema check has then failed the test).
inline json ReadReport(const std::string& path) {
    EXPECT_EQ(SchemaFaults(path), "");
    const std::string text = ReadFile(path);
    return json::accept(text) ? json::parse(text) : json::object();
}

class ReportingEndToEnd : public EndToEnd {
protected:
    // The run's report.json in the test's folder.
    json Report() const { return ReadReport(dir_ + "/report.json"); }
};

}  // namespace e2e

#endif
