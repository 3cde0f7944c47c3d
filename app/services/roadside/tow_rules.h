// Whether a truck and trailer are rated for a job's tow, and the tow plan each job keeps.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/future.h"
#include "base/json.h"

namespace app {

// The weight ratings of one fleet vehicle, whole pounds.
struct TowSpecs {
  std::optional<std::int64_t> gvwrLbs;
  std::optional<std::int64_t> gcwrLbs;
  std::optional<std::int64_t> maxTrailerLbs;
  std::optional<std::int64_t> maxTongueLbs;
  std::optional<std::int64_t> curbWeightLbs;
  std::optional<std::int64_t> tongueWeightLbs;

  // From a fleet record's columns; a missing or non-numeric value is none.
  static TowSpecs fromRow(const base::Json& row);
};

struct TowVerdict {
  std::vector<std::string> problems;  // ratings the tow exceeds
  std::vector<std::string> missing;   // what must be entered before confirming
  bool confirmed() const { return problems.empty() && missing.empty(); }
};

TowVerdict evaluateTow(std::optional<std::int64_t> loadLbs, const TowSpecs& trailer,
                       const TowSpecs& truck);

struct JobTowPlan {
  std::optional<std::int64_t> towVehicleId;
  std::optional<std::int64_t> trailerId;
  std::optional<std::int64_t> towWeightLbs;
};

class JobTowService {
 public:
  static JobTowService& instance();

  // None when the job has no plan yet. Backend errors reach the caller.
  base::Future<std::optional<JobTowPlan>> forJob(std::int64_t jobId);
  // One row per job: a second save replaces the first. Fails with "Organization not found."
  // before any request when no organization is loaded.
  base::Future<void> save(std::int64_t jobId, std::optional<std::int64_t> towVehicleId,
                          std::optional<std::int64_t> trailerId,
                          std::optional<std::int64_t> towWeightLbs);

 private:
  JobTowService() = default;
};

}  // namespace app
