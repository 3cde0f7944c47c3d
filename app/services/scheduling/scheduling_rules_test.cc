// The status promotion rule and the leave lookups the schedule screens use.
#include <gtest/gtest.h>

#include "app/services/scheduling/scheduling_service.h"
#include "app/services/scheduling/technician_leave_index.h"

namespace app {
namespace {

using base::DateTime;

TEST(SchedulingRules, StatusesThatMoveToScheduled) {
  const std::pair<const char*, bool> cases[] = {{"planned", true},
                                                {"Estimate", true},
                                                {"QUOTE", true},
                                                {"Quoted", true},
                                                {"Pending", true},
                                                {"accepted", true},
                                                {"released", true},
                                                {"Scheduled", false},
                                                {"In Progress", false},
                                                {"in_progress", false},
                                                {"completed", false},
                                                {"Cancelled", false},
                                                {"", false},
                                                {" pending", false}};
  for (const auto& [status, promoted] : cases)
    EXPECT_EQ(SchedulingService::shouldPromoteToScheduled(status), promoted) << status;
}

TEST(SchedulingRules, LeaveCoversWholeLocalDaysAndLabelsItsKind) {
  auto leave = [](std::int64_t tech, const char* kind, int from, int to) {
    return TechnicianLeave{.requestId = tech * 10,
                           .technicianId = tech,
                           .technicianName = "Tech " + std::to_string(tech),
                           .leaveType = kind,
                           .startsOn = DateTime::local(2027, 5, from),
                           .endsOn = DateTime::local(2027, 5, to)};
  };
  const TechnicianLeaveIndex index(
      {leave(1, "vacation", 3, 5), leave(2, "sick", 4, 4), leave(1, "jury", 5, 6)});
  EXPECT_EQ(index.forTechOn(1, DateTime::local(2027, 5, 5, 23, 59))->leaveType, "vacation");
  EXPECT_EQ(index.forTechOn(1, DateTime::local(2027, 5, 6, 0, 0))->leaveType, "jury");
  EXPECT_FALSE(index.isOff(1, DateTime::local(2027, 5, 2, 23, 59)));
  EXPECT_FALSE(index.isOff(std::nullopt, DateTime::local(2027, 5, 4)));
  EXPECT_EQ(index.onDay(DateTime::local(2027, 5, 5, 12)).size(), 2u);
  ASSERT_EQ(index.sickOn(DateTime::local(2027, 5, 4, 12)).size(), 1u);
  EXPECT_TRUE(TechnicianLeaveIndex().empty());

  const std::tuple<const char*, const char*, const char*> labels[] = {
      {"vacation", "Vacation", "Off"},
      {"sick", "Sick", "Sick"},
      {"jury", "Jury duty", "Off"},
      {"parental_leave", "Parental leave", "Off"},
      {"", "", "Off"}};
  for (const auto& [kind, label, shortBadge] : labels) {
    const TechnicianLeave l = leave(3, kind, 1, 1);
    EXPECT_EQ(l.leaveLabel(), label) << kind;
    EXPECT_EQ(l.shortBadge(), shortBadge) << kind;
    EXPECT_EQ(l.badge(), std::string("Off · ") + label) << kind;
  }
}

}  // namespace
}  // namespace app
