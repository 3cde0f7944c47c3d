/*
 * Checks a planned tow against the weight ratings of trailer and truck, and stores one tow plan
 * per job. The check is a pure calculation on specs read from database rows; it collects exceeded
 * limits and absent figures in separate lists, so one gap does not hide another finding. The
 * service reads and writes plans through the backend client, and saving needs a current
 * organization.
 */
#include "app/services/roadside/tow_rules.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "base/time.h"

namespace app {
namespace {

constexpr const char* kTable = "job_tow_checks";

std::string lbs(std::int64_t value) { return std::to_string(value) + " lbs"; }

// A number cut to an integer; text, null or an out-of-range real is none.
std::optional<std::int64_t> wholeOf(const base::Json& row, const char* key) {
  const auto it = row.find(key);
  if (it == row.end()) return std::nullopt;
  if (it->is_number_integer()) return it->get<std::int64_t>();
  if (it->is_number_float()) {
    // Cuts toward zero, so 7000.9 becomes 7000.
    const double value = std::trunc(it->get<double>());
    // The bound lies a little below the largest 64-bit integer, about 9.22e18, because casting a
    // real outside the integer range is undefined.
    if (!std::isfinite(value) || std::fabs(value) > 9.0e18) return std::nullopt;
    return static_cast<std::int64_t>(value);
  }
  return std::nullopt;
}

// An absent value becomes an explicit JSON null, which lets a save clear a column.
base::Json orNull(const std::optional<std::int64_t>& value) {
  return value ? base::Json(*value) : base::Json();
}

// Past the integer range the sum stays at its end, which is over any rating.
std::int64_t combinedLbs(std::int64_t curb, std::int64_t load) {
  std::int64_t sum = 0;
  if (!__builtin_add_overflow(curb, load, &sum)) return sum;
  // Addition can overflow only when both numbers have the same sign, so the sign of the load tells
  // which end was passed.
  return load > 0 ? std::numeric_limits<std::int64_t>::max()
                  : std::numeric_limits<std::int64_t>::min();
}

}  // namespace

TowSpecs TowSpecs::fromRow(const base::Json& row) {
  return TowSpecs{
      .gvwrLbs = wholeOf(row, "gvwr_lbs"),
      .gcwrLbs = wholeOf(row, "gcwr_lbs"),
      .maxTrailerLbs = wholeOf(row, "max_trailer_lbs"),
      .maxTongueLbs = wholeOf(row, "max_tongue_lbs"),
      .curbWeightLbs = wholeOf(row, "curb_weight_lbs"),
      .tongueWeightLbs = wholeOf(row, "tongue_weight_lbs"),
  };
}

// Every comparison is strict, so a weight equal to its rating passes. With a load of 8000, a
// trailer GVWR of 7000 and a tow rating of 6000, the first three comparisons each add a problem.
TowVerdict evaluateTow(std::optional<std::int64_t> loadLbs, const TowSpecs& trailer,
                       const TowSpecs& truck) {
  TowVerdict verdict;
  // An absent load counts as 0, which is reported as missing and skips the comparisons that need a
  // load; the ratings are still compared with each other.
  const std::int64_t load = loadLbs.value_or(0);
  const auto& gvwr = trailer.gvwrLbs;
  const auto& rating = truck.maxTrailerLbs;
  if (load < 1) verdict.missing.emplace_back("Enter the loaded weight this job will tow.");
  if (!gvwr)
    verdict.missing.emplace_back("Trailer GVWR is not on file. Scan its certification label.");
  if (!rating)
    verdict.missing.emplace_back("Truck tow rating is not on file. Scan its certification label.");
  if (load > 0 && gvwr && load > *gvwr)
    verdict.problems.push_back("The load (" + lbs(load) + ") is over the trailer GVWR (" +
                               lbs(*gvwr) + ").");
  if (load > 0 && rating && load > *rating)
    verdict.problems.push_back("The load (" + lbs(load) + ") is over the truck tow rating (" +
                               lbs(*rating) + ").");
  if (gvwr && rating && *gvwr > *rating)
    verdict.problems.push_back("The trailer GVWR (" + lbs(*gvwr) +
                               ") is higher than the truck tow rating (" + lbs(*rating) + ").");
  // The combined rating is optional: a truck without one gets no check and no missing entry. Once
  // it is on file, the curb weight is needed as well.
  if (truck.gcwrLbs) {
    if (!truck.curbWeightLbs)
      verdict.missing.emplace_back(
          "Truck curb weight is not on file, so the combined rating cannot be checked.");
    else if (const auto sum = combinedLbs(*truck.curbWeightLbs, load);
             load > 0 && sum > *truck.gcwrLbs)
      verdict.problems.push_back("Truck curb weight plus the load (" + lbs(sum) +
                                 ") is over the GCWR (" + lbs(*truck.gcwrLbs) + ").");
  }
  // One message covers either figure being absent, and the comparison runs only when both are
  // known.
  if (!trailer.tongueWeightLbs || !truck.maxTongueLbs)
    verdict.missing.emplace_back("Tongue weight or the hitch rating is not on file.");
  else if (*trailer.tongueWeightLbs > *truck.maxTongueLbs)
    verdict.problems.push_back("Trailer tongue weight (" + lbs(*trailer.tongueWeightLbs) +
                               ") is over the truck hitch rating (" + lbs(*truck.maxTongueLbs) +
                               ").");
  return verdict;
}

JobTowService& JobTowService::instance() {
  // Created on first use and never destroyed, so it remains usable while other static objects are
  // torn down at exit.
  static auto* service = new JobTowService();
  return *service;
}

base::Future<std::optional<JobTowPlan>> JobTowService::forJob(std::int64_t jobId) {
  auto query = SupaLoom::client()->from(kTable);
  query.select("*").eq("job_id", jobId);
  const auto row = co_await query.maybeSingle();
  // No row means that no plan was saved, which differs from a saved plan whose fields are all
  // empty.
  if (!row) co_return std::nullopt;
  co_return JobTowPlan{
      .towVehicleId = wholeOf(*row, "tow_vehicle_id"),
      .trailerId = wholeOf(*row, "trailer_id"),
      .towWeightLbs = wholeOf(*row, "tow_weight_lbs"),
  };
}

base::Future<void> JobTowService::save(std::int64_t jobId, std::optional<std::int64_t> towVehicleId,
                                       std::optional<std::int64_t> trailerId,
                                       std::optional<std::int64_t> towWeightLbs) {
  const auto organization = AuthService::instance().currentOrganizationId();
  // Thrown inside the coroutine, so the caller meets it through the returned future, and no
  // request has been made by then.
  if (!organization) throw std::runtime_error("Organization not found.");
  auto query = SupaLoom::client()->from(kTable);
  // The conflict key is the job, so a second save overwrites the job's row. All columns are sent
  // each time, nulls included: saving without a trailer removes the earlier one.
  query.upsert(
      {
          {"organization_id", *organization},
          {"job_id", jobId},
          {"tow_vehicle_id", orNull(towVehicleId)},
          {"trailer_id", orNull(trailerId)},
          {"tow_weight_lbs", orNull(towWeightLbs)},
          {"updated_at", base::DateTime::nowUtc().toIso8601String()},
      },
      "job_id");
  co_await query.execute();
}

}  // namespace app
