// Reads a visit's preparation state and lets the office confirm it by hand or waive the check.
// The backend decides which moves it accepts; callers show whatever the reloaded row says.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/models/visit_prep.h"
#include "base/future.h"

namespace app {

class VisitPrepService {
 public:
  static VisitPrepService& instance();
  // Tests put a fake in place; null restores the real one.
  static void setInstanceForTesting(VisitPrepService* service);
  virtual ~VisitPrepService() = default;

  // None when there is no such job or the read fails; never fails.
  virtual base::Future<std::optional<VisitPrep>> forJob(std::int64_t jobId);
  // None on success, else the sentence to show; never fails.
  virtual base::Future<std::optional<std::string>> set(std::int64_t jobId, VisitPrepStatus status);

  static constexpr const char* kSelect =
      "id, prep_status, prep_confirmed_at, prep_confirmed_via, prep_note, prep_deadline";
  static constexpr const char* kSaveFailed = "Could not save that.";
};

}  // namespace app
