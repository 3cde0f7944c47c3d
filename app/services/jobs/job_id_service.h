// The organization's job numbering: its settings (prefix, pad length, next number), the next free
// business id, whether an id is taken, and raising the next number once a job is saved.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/services/sync/sync_context.h"
#include "base/future.h"
#include "base/json.h"

namespace app {

struct JobIdSettings {
  std::string prefix = "JOB";
  int padLength = 3;
  std::int64_t nextNumber = 1;

  JobIdSettings copyWith(std::int64_t next) const { return {prefix, padLength, next}; }
  bool operator==(const JobIdSettings&) const = default;
};

class JobIdService {
 public:
  using ContextSource = std::function<base::Future<SyncContext>()>;

  // The app's own: the resolver's app context and the auth service's role.
  static JobIdService& instance();
  JobIdService(ContextSource context, std::function<bool()> canManageOrganization);

  // The cached settings of the current organization, else read from the backend; the default
  // record without an organization or when the read fails. Never fails.
  base::Future<JobIdSettings> getSettings(bool refresh = false);
  // The first free id above every id in use and below the next number.
  base::Future<std::string> suggestNextJobId();
  // The business ids of the device's jobs, trimmed: numbers the backend may not hold yet.
  base::Future<std::vector<std::string>> localJobIds();
  // A local job of any organization, or a backend job of the current one, has the id.
  base::Future<bool> isJobIdTaken(std::string jobId);
  // Raises the organization's next number past the id's sequence, never lowering it. Failures
  // are logged only.
  base::Future<void> recordAllocatedJobId(std::string jobId);
  // None on success, else a message for the user.
  base::Future<std::optional<std::string>> saveSettings(JobIdSettings settings);

  static std::string format(const JobIdSettings& settings, std::int64_t sequence);
  static std::optional<std::int64_t> parseSequence(const std::string& jobId,
                                                   const std::string& prefix);

  // The settings of an `organizations` row; throws when a column has the wrong kind.
  static JobIdSettings _settingsFromRow(const base::Json& row);
  // The highest sequence under the prefix among the local and the organization's backend ids.
  base::Future<std::int64_t> _highestMatchingSequence(std::string prefix);

 private:
  struct Cached {
    std::string organizationId;
    JobIdSettings settings;
  };
  ContextSource context_;
  std::function<bool()> canManageOrganization_;
  std::optional<Cached> cache_;
};

}  // namespace app
