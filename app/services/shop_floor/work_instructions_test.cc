// Steps from routing operations and phases, and how a step's title and subtitle read.
#include "app/services/shop_floor/work_instructions.h"

#include <gtest/gtest.h>

namespace app {
namespace {

// The operations go in as 30, 10, 20, so the result has to be sorted. The first one checks
// trimming on both name and notes, and the one at 10 has nothing but blanks: its title becomes
// "Step" and its body is empty.
TEST(WorkInstructionEngineTest, OperationsBecomeStepsInSequenceOrder) {
  const auto steps = WorkInstructionEngine::fromOperations({
      {.sequence = 30,
       .name = " Paint ",
       .description = "Prime",
       .notes = " Two coats ",
       .hours = 2,
       .workCenter = "Booth"},
      {.sequence = 10, .name = "   ", .description = "  ", .notes = std::nullopt, .hours = 0},
      {.sequence = 20,
       .name = "Weld",
       .description = std::nullopt,
       .notes = "Check gaps",
       .hours = 1.5},
  });
  // Guards the table below, which has three rows and is indexed by the number of steps.
  ASSERT_EQ(steps.size(), 3u);
  const struct {
    int sequence;
    const char* title;
    const char* body;
  } expected[] = {
      {10, "Step", ""}, {20, "Weld", "Check gaps"}, {30, "Paint", "Prime\n\nTwo coats"}};
  for (std::size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(steps[i].sequence, expected[i].sequence) << i;
    EXPECT_EQ(steps[i].title, expected[i].title) << i;
    EXPECT_EQ(steps[i].body, expected[i].body) << i;
  }
  EXPECT_EQ(steps[2].workCenter, "Booth");
  EXPECT_EQ(steps[2].hours, 2);
}

// The sequences run 20 and then 10 and must stay so, since phases are not sorted here. The blank
// before "Frame" survives as well.
TEST(WorkInstructionEngineTest, PhasesKeepTheirOrderAndTextButNotTheirStation) {
  BuildPhase a{
      .id = 1, .sequence = 20, .name = " Frame", .workCenter = "Weld", .estimatedHours = 3};
  BuildPhase b{.id = 2, .sequence = 10, .name = "Paint", .description = "Prime"};
  const auto steps = WorkInstructionEngine::fromPhases({a, b});
  ASSERT_EQ(steps.size(), 2u);
  // Comparing whole steps also proves what must be absent: the work center is dropped although the
  // phase has one, and the body stays null.
  EXPECT_EQ(steps[0], (WorkInstructionStep{.sequence = 20, .title = " Frame", .hours = 3}));
  EXPECT_EQ(steps[1].body, "Prime");
}

// Empty text, null and zero hours each leave out their line without a blank one in its place; the
// step with none of the three gives an empty subtitle. Line breaks inside a body are kept, and
// 0.25 hours is not rounded.
TEST(WorkInstructionEngineTest, TitleAndSubtitleLines) {
  const struct {
    WorkInstructionStep step;
    const char* title;
    const char* subtitle;
  } cases[] = {
      {{.sequence = 5, .title = "Frame", .body = "", .hours = 2, .workCenter = "Weld"},
       "05. Frame",
       "Weld\n2.0 hr"},
      {{.sequence = 110, .title = "Paint", .body = "Prime\n\nTwo coats", .hours = 0.25},
       "110. Paint",
       "0.25 hr\nPrime\n\nTwo coats"},
      {{.sequence = 0, .title = "Step", .body = std::nullopt, .hours = 0, .workCenter = ""},
       "00. Step",
       ""},
      {{.sequence = 10, .title = "Fit", .body = "Shim", .hours = std::nullopt}, "10. Fit", "Shim"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WorkInstructionEngine::stepTitle(c.step), c.title);
    EXPECT_EQ(WorkInstructionEngine::stepSubtitle(c.step), c.subtitle) << c.title;
  }
}

}  // namespace
}  // namespace app
