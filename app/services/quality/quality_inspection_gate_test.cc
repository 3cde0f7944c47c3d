// The rules that hold a build back on its inspections' statuses.
#include "app/services/quality/quality_inspection_gate.h"

#include <gtest/gtest.h>

#include <optional>

namespace app {
namespace {

// Runs both functions on the same lists, so a status that one counts and the other ignores would
// show up. The reason is compared in full, which pins the wording for each mix of counts.
TEST(QualityInspectionGate, HoldsOnFailedOrUnfinishedWhateverTheCaseOrSpaces) {
  const std::string clear = "Quality inspections are clear.";
  const struct {
    const char* name;
    std::vector<std::string> statuses;
    bool blocks;
    std::string reason;
  } cases[] = {
      {"empty", {}, false, clear},
      {"passed and conditional", {"passed", "conditional", "Passed"}, false, clear},
      {"other text", {"waived", ""}, false, clear},
      {"case and blanks", {" FAILED ", "passed"}, true,
       "Quality still has 1 failed inspection(s). Mark each as passed after the correction "
       "before the build moves forward."},
      {"pending in capitals", {"\tPending"}, true, "Quality still has 1 unfinished inspection(s)."},
      {"2 failed + 1 pending", {"failed", "pending", "Failed"}, true,
       "Quality still has 2 failed and 1 unfinished inspection(s). Mark corrected items as passed "
       "before the build moves forward."},
  };
  for (const auto& c : cases) {
    // The empty list and the unknown word "waived" must not hold a build, while " FAILED " and
    // "\tPending" must, despite their case and blanks.
    EXPECT_EQ(QualityInspectionGate::blocksBuild(c.statuses), c.blocks) << c.name;
    EXPECT_EQ(QualityInspectionGate::blockReason(c.statuses), c.reason) << c.name;
  }
}

TEST(QualityInspectionGate, OnlyFailedAndConditionalCanBeMarkedCorrected) {
  // "pending" holds a build but has no result to correct yet, so it is refused here. "fail" shows
  // that the whole word has to match and not just its beginning.
  const std::pair<const char*, bool> cases[] = {
      {"failed", true},  {" Conditional ", true}, {"FAILED", true}, {"pending", false},
      {"passed", false}, {"", false},              {"fail", false}};
  for (const auto& [status, expected] : cases)
    EXPECT_EQ(QualityInspectionGate::canMarkCorrected(status), expected) << status;
}

}  // namespace
}  // namespace app
