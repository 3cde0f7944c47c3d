// The gateway of time off to the backend: seeding and accrual through the backend's procedures,
// policies with their bands, banks, requests, overrides and people, the request procedures,
// policy and override writes, and proof photos. It keeps no state: every call reads afresh.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/supabase/database/tables/technicians.h"
#include "app/services/scheduling/technician_leave_index.h"
#include "app/services/sync/sync_context.h"
#include "app/services/time_off/pto_records.h"
#include "base/future.h"
#include "base/time.h"

namespace app {

class PtoService {
 public:
  // Seeds and accrues (failures logged), then reads policies, banks, requests and names.
  // Pending requests and upcoming leave are read by their own filters, so older ones are seen.
  static base::Future<PtoSnapshot> load(SyncContext ctx);
  static base::Future<std::vector<PtoPolicy>> policies(SyncContext ctx);
  static base::Future<std::vector<PtoBalance>> allBalances(SyncContext ctx);
  static base::Future<std::vector<PtoEmployeePolicy>> employeePolicies(SyncContext ctx);
  static base::Future<std::vector<PtoPerson>> listPeople(SyncContext ctx);
  static base::Future<std::map<std::string, std::string>> displayNames(SyncContext ctx);
  // "You" for the signed-in user, else the name in `names`, else "Teammate".
  static std::string nameFor(const SyncContext& ctx, const std::string& userId,
                             const std::map<std::string, std::string>& names);
  // A name that reads in sentences about the person, also the signed-in user: the name in
  // `names`, else their profile's display or full name, else "Teammate" (also when the profile
  // cannot be read, logged).
  static base::Future<std::string> realName(SyncContext ctx, std::string userId,
                                            std::map<std::string, std::string> names);
  // Pending and approved requests overlapping the days, latest first day first.
  static base::Future<std::vector<PtoRequest>> requestsOverlapping(SyncContext ctx,
                                                                   base::DateTime from,
                                                                   base::DateTime to);
  static base::Future<std::vector<PtoRequest>> listApprovedOverlapping(SyncContext ctx,
                                                                       base::DateTime start,
                                                                       base::DateTime end);

  static base::Future<PtoRequest> request(SyncContext ctx, std::string leaveType,
                                          base::DateTime firstDay, base::DateTime lastDay,
                                          double hours, std::string reason,
                                          std::optional<std::string> proofPath);
  static base::Future<PtoRequest> review(SyncContext ctx, std::int64_t requestId, bool approve);
  static base::Future<PtoRequest> cancel(SyncContext ctx, std::int64_t requestId);
  static base::Future<double> grantHours(SyncContext ctx, std::string userId,
                                         std::string leaveType, double hours, std::string note);

  // The policy's columns, and for "service_years" its bands as a whole, in one transaction.
  static base::Future<void> savePolicy(SyncContext ctx, PtoPolicy policy);
  static base::Future<void> addPolicy(SyncContext ctx, std::string leaveType, std::string name,
                                      bool requiresProof, bool tracksBalance);
  static base::Future<void> saveEmployeePolicy(SyncContext ctx, PtoEmployeePolicy policy);
  static base::Future<void> clearEmployeePolicy(SyncContext ctx, std::string userId,
                                                std::string leaveType);
  static base::Future<void> saveHiredOn(SyncContext ctx, std::string userId,
                                        std::optional<base::DateTime> hiredOn);

  // Stores the photo in "expense-receipts" and answers its path.
  static base::Future<std::string> uploadProof(SyncContext ctx, std::string bytes,
                                               std::string fileName);
  // The kind and content type a proof of this file name is stored as ("png" or "jpg").
  static std::pair<std::string, std::string> proofKind(const std::string& fileName);
  static base::Future<std::string> proofViewUrl(SyncContext ctx, std::string proof);

  // Approved requests ("approved", "auto_approved") that start on or before `last` and end on or
  // after `first`, latest start first, as leave of the given technicians (the active ones when
  // none are given). Empty without an organization or when the requests cannot be read (logged);
  // a failing read of the active technicians reaches the caller.
  static base::Future<TechnicianLeaveIndex> leaveIndex(
      SyncContext ctx, base::DateTime last, base::DateTime first,
      std::optional<std::vector<TechniciansRow>> technicians = std::nullopt);

  // The local calendar day as "yyyy-MM-dd".
  static std::string _isoDate(const base::DateTime& date);
};

}  // namespace app
