// What the home screen shows a field worker about today: today's jobs as cards, how many are the
// worker's own and how many jobs on the device are still open. The jobs are the device's; the
// backend only says which technician the user is and who is on each job.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/services/jobs_display/job_field_display_service.h"
#include "app/services/sync/sync_context.h"
#include "base/future.h"
#include "base/time.h"

namespace app {

class GetJobsCopyRow;

struct TechnicianTodayJob {
  std::string jobId;
  std::string title;
  std::string clientId;
  std::string status;
  std::string timeLabel;
  std::optional<double> estimatedHours;
  bool isAssignedToMe = true;
  bool showClient = false;
  std::optional<std::string> clientName;
  std::optional<std::string> subtitle;
  std::vector<std::string> summaryLines;
  bool isProduction = false;
  std::optional<std::string> siteAddress;
  std::optional<double> siteLatitude;
  std::optional<double> siteLongitude;
  std::optional<std::string> contactPhone;

  bool hasContactPhone() const;
  bool hasSiteAddress() const;
};

struct TechnicianTodayData {
  std::vector<TechnicianTodayJob> jobs;  // the user's own of today when any, else all of today's
  int openJobCount = 0;
  int assignedCount = 0;
};

// A client's phone and joined address, as the cards use them.
struct TechnicianClientContact {
  std::optional<std::string> phone;
  std::string address;
};

class TechnicianTodayDataService {
 public:
  // Empty hooks stand for the app's own context, clients right and signed-in user.
  struct Hooks {
    std::function<base::Future<SyncContext>()> context;
    std::function<bool()> canViewClients;
  };

  static TechnicianTodayDataService& instance();
  explicit TechnicianTodayDataService(Hooks hooks);

  // Never fails. Without the backend the cards come all the same, each counted as the user's own;
  // a failing local read leaves the cards empty. Failures are logged.
  base::Future<TechnicianTodayData> load();

  // Whether a status still counts as open work: any but complete(d), invoiced and cancelled
  // (either spelling), in any letter case.
  static bool isOpenStatus(const std::string& status);
  // The start's time of day when the job ends that day or has no end, else both dates "Mar 5 –
  // Mar 7".
  static std::string timeLabel(const base::DateTime& start,
                               const std::optional<base::DateTime>& end);
  // The card of one row, without the backend's say on who is assigned.
  static TechnicianTodayJob cardOf(const GetJobsCopyRow& row, const JobCustomFieldData& fields,
                                   const std::optional<TechnicianClientContact>& contact,
                                   bool canViewClients);

 private:
  Hooks hooks_;
  const JobFieldDisplayService& fields_;
};

}  // namespace app
