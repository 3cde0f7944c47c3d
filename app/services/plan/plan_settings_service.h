// The plan hub's tuning values, one backend row per organization (plan_settings), with a fixed
// default for every missing value. Kept per organization until a save replaces it; a switch of
// organization or a sign-out empties it.
#pragma once

#include <optional>
#include <string>

#include "base/future.h"
#include "base/json.h"

namespace app {

struct PlanSettingsSnapshot {
  double defaultWinRate = 0.35;  // a fraction; the row holds a percent
  int safetyDays = 7;
  double marginFloorPercent = 15.0;
  double otMultiplier = 1.5;
  double weeklyCapacityHours = 40.0;
  int crewCount = 1;
  double hourlyRate = 85.0;
  int longLeadDays = 21;
  int stalePriceDays = 180;
  bool autoPoEnabled = false;
  double autoPoMaxAmount = 0.0;
  double autoPoPriceBandPercent = 5.0;
  bool bypassConfirmWhenTrusted = false;
  int quoteQuietMonths = 6;

  // From a plan_settings row; a null column takes its default. A value of the wrong kind raises.
  static PlanSettingsSnapshot fromRow(const base::Json& row, double fallbackHourlyRate);
  // The row's columns but organization_id and updated_at.
  base::Json toRow() const;

  bool operator==(const PlanSettingsSnapshot&) const = default;
};

class PlanSettingsService {
 public:
  static PlanSettingsService& instance();

  // The defaults without an organization (nothing queried or kept). Failures reach the caller.
  base::Future<PlanSettingsSnapshot> load();
  // Nothing without an organization. The snapshot is kept only once the row is stored.
  base::Future<void> save(PlanSettingsSnapshot snapshot);

  // Tests start from an empty cache.
  void _forget() { cached_.reset(); }

 private:
  struct Cached {
    std::string organizationId;
    PlanSettingsSnapshot snapshot;
  };
  PlanSettingsService();
  void forgetOnOrganizationChange();
  std::optional<Cached> cached_;
};

}  // namespace app
