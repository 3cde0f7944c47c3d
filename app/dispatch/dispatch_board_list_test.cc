// What an on-my-way notice quotes: the drive from the job's own technician's shared position, else
// the scheduled time, never another technician's distance.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/dispatch/dispatch_board_list.h"
#include "base/future.h"
#include "platform/intl/intl.h"

namespace app {
namespace {

TEST(DispatchOnMyWayEta, QuotesOnlyTheJobsOwnTechnician) {
  DispatchBoardEntry job{.jobId = "J-1",
                         .scheduledAt = base::DateTime::local(2027, 4, 6, 9, 30),
                         .technicianName = std::string(" Ann Lee ")};
  const std::string scheduled = " (scheduled " + intl::formatDate("jm", job.scheduledAt) + ")";
  DispatchBoardEntry placed = job;
  placed.latitude = 45.0;
  placed.longitude = 7.0;
  DispatchBoardEntry nobody = placed;
  nobody.technicianName.reset();
  const TechLocationPin own{.name = "ann lee", .latitude = 45.0003, .longitude = 7.0};
  const TechLocationPin far{.name = "Bo", .latitude = 45.5, .longitude = 7.0};
  const TechLocationPin near12{.name = "ANN LEE", .latitude = 45.107918, .longitude = 7.0};
  struct Case {
    const char* what;
    DispatchBoardEntry entry;
    std::vector<TechLocationPin> pins;
    std::string eta;
  } cases[] = {
      {"no coordinates", job, {own}, scheduled},
      {"no pins", placed, {}, scheduled},
      {"only another technician's pin", placed, {far}, scheduled},
      {"no technician on the job", nobody, {far, own}, scheduled},
      {"own pin within 50 m", placed, {far, own}, " \u2014 about 0 min away (est.)"},
      {"own pin 12 km off", placed, {far, near12}, " \u2014 about 22 min away (est.)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(onMyWayEta(c.entry, c.pins).get(), c.eta) << c.what;
}

}  // namespace
}  // namespace app
