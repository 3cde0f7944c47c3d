// Puts a found open time on a job: its date on the device (and the backend in the background),
// and the opening's technician as the job's only assigned technician on the backend.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/widgets/next_opening_button.h"
#include "base/future.h"
#include "base/time.h"

namespace app {

class NextOpeningService {
 public:
  struct Hooks {
    std::function<base::Future<void>(std::string jobId, base::DateTime start)> updateScheduledDate;
    std::function<base::Future<std::optional<std::int64_t>>(std::string jobId)> resolveJobId;
    std::function<base::Future<void>(std::int64_t jobId, std::int64_t technicianId)>
        replaceTechnicianAssignment;
  };

  // Over the app's scheduling service and id resolver.
  static NextOpeningService& instance();
  explicit NextOpeningService(Hooks hooks);

  // A failing date write or assignment reaches the caller. A job not on the backend yet keeps
  // its new date and gets no assignment (the job sync carries the local resources later).
  base::Future<void> applyToJob(std::string jobId, NextOpening opening);

 private:
  Hooks hooks_;
};

}  // namespace app
