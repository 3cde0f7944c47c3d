// Covering the jobs of a technician who is out: the jobs on the weekdays of their leave, moving
// one to another technician, the customer's phone, and the delay text sent to the customer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/services/scheduling/dispatch_board_entry.h"
#include "app/services/scheduling/scheduling_service.h"
#include "base/future.h"
#include "base/time.h"

namespace app {

class SickCoverageService {
 public:
  explicit SickCoverageService(SchedulingService& scheduling) : scheduling_(scheduling) {}
  static SickCoverageService& instance();

  // The technician's entries on each Monday-to-Friday board from firstDay to lastDay, day by
  // day; a day whose board cannot be read is skipped (logged).
  base::Future<std::vector<DispatchBoardEntry>> jobsForTechnician(base::DateTime firstDay,
                                                                  base::DateTime lastDay,
                                                                  std::int64_t technicianId);
  // The phone of the job's client; none without one or when it cannot be read (logged).
  base::Future<std::optional<std::string>> phoneForJob(DispatchBoardEntry entry);
  // Puts the technician on the job in place of the entry's, at the same moment.
  base::Future<void> reassign(DispatchBoardEntry entry, std::int64_t technicianId);
  // Where the technicians and jobs are read.
  SchedulingService& scheduling() const { return scheduling_; }

 private:
  SchedulingService& scheduling_;
};

// The text that tells a customer their job must wait: "sick" says the technician is out sick,
// any other kind that they are off.
std::string delayNoticeDraft(const std::string& customerName, const std::string& jobTitle,
                             const std::string& leaveKind, const std::string& technicianName,
                             const base::DateTime& moment);

}  // namespace app
