// A client's service agreements: standing visits at a fixed rhythm. Due agreements become plain
// scheduled jobs, one per agreement per run, and move on one period each time.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/future.h"
#include "base/json.h"
#include "base/time.h"

namespace app {

class ServiceAgreementService {
 public:
  static ServiceAgreementService& instance();
  virtual ~ServiceAgreementService() = default;

  struct Changes {
    std::optional<bool> active;
    std::optional<double> estimatedHours;
    std::optional<std::string> frequency;
    std::optional<base::DateTime> nextServiceDate;
    std::optional<std::string> notes;
    std::optional<std::string> status;
    std::optional<std::string> title;
  };

  // Every read and write is of the current organization; without one, none and nothing.
  // Newest first.
  virtual base::Future<std::vector<base::Json>> listForClient(std::int64_t clientId);
  // The new row's id.
  virtual base::Future<std::optional<std::int64_t>> create(std::int64_t clientId,
                                                           std::optional<double> estimatedHours,
                                                           std::string frequency,
                                                           base::DateTime nextServiceDate,
                                                           std::string notes, std::string title);
  // Sets the given columns; an absent one keeps its value.
  virtual base::Future<void> updateAgreement(std::int64_t agreementId, Changes changes);
  virtual base::Future<void> cancelAgreement(std::int64_t agreementId);
  virtual base::Future<void> markSentForSignature(std::int64_t agreementId);
  // Active and due by today's local date, latest date first.
  virtual base::Future<std::vector<base::Json>> listDueSoon();
  // The new job's backend id; none when the agreement is not found or moved on meanwhile (another
  // run made its job).
  virtual base::Future<std::optional<std::int64_t>> generateJobFromAgreement(
      std::int64_t agreementId);
  // Jobs made. The first failure ends the run.
  virtual base::Future<std::int64_t> processDueAgreements();

  // One period on. A day the target month lacks becomes its last day; unknown keys are monthly.
  // From a month's last day that stands in for the later day of `first` (the date the rhythm
  // counts from), that later day comes back where the month has it.
  static std::chrono::year_month_day _advanceDate(
      std::chrono::year_month_day from, const std::string& frequency,
      std::optional<std::chrono::year_month_day> first = std::nullopt);
  static std::optional<std::chrono::year_month_day> parseDate(const base::Json& value);
  static std::string dateText(std::chrono::year_month_day date);
  static std::chrono::year_month_day today();

  static constexpr const char* kUntitledJob = "Service visit";

 private:
  // With `dueOn`, only while the agreement's next date is still the one found due: a run that
  // overlaps another must not take the date the other moved on to (not due yet) for its own.
  base::Future<std::optional<std::int64_t>> generateJob(std::int64_t agreementId,
                                                        std::optional<base::Json> dueOn);
};

}  // namespace app
