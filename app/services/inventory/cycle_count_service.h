// Daily cycle counts: one session per storage location and local day, filled with a short list of
// the parts stock says are there, each confirmed or corrected once. A correction sets the
// location's stock and reports the variance to the owners, the admins and the custodian.
// Everything lives in cycle_count_sessions and cycle_count_lines; rows go to the screen as the
// backend gives them (sessions with "storage_locations", lines with "parts").
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/future.h"
#include "base/json.h"

namespace app {

struct CycleCountStart {
  std::optional<std::string> error;
  std::optional<std::int64_t> sessionId;
};

// The variance report's texts. The part label is already resolved; quantities are written with
// at least one decimal ("5.0").
struct CycleCountVariance {
  std::string locationName;
  std::string partLabel;
  double systemQuantity = 0;
  double countedQuantity = 0;
  std::string note;  // trimmed; empty for none
};
std::string cycleCountVarianceTitle(const CycleCountVariance& v);
std::string cycleCountVarianceBody(const CycleCountVariance& v);
// A stock row's quantity as a line records it: rounded to whole, halves away from zero; 0 when
// missing or not a number.
double cycleCountSystemQuantity(const base::Json& stockRow);
// A member's name for the custodian picker: the profile's display name, full name or e-mail, else
// the start of the user id. `profile` may be null.
std::string cycleCountMemberLabel(const std::string& userId, const base::Json& profile);

class CycleCountService {
 public:
  static CycleCountService& instance();

  // Today's session of an active location, made or re-opened, with up to 30 more lines. The error
  // is "Not signed in." or "Location not found."; backend failures reach the caller.
  base::Future<CycleCountStart> startDailyCount(std::int64_t storageLocationId);
  // The organization's 20 latest sessions by count day; empty without an organization.
  base::Future<std::vector<base::Json>> listSessions();
  base::Future<std::optional<base::Json>> getSession(std::int64_t sessionId);
  // Every line of the session, highest id first; none of another organization's session.
  base::Future<std::vector<base::Json>> listLines(std::int64_t sessionId);
  // Null when the line was counted; else the refusal ("Line not found.", "Already counted.").
  base::Future<std::optional<std::string>> verifyLine(std::int64_t lineId);
  // As verifyLine, and "Session not found." or the stock change's refusal; a negative count is 0.
  base::Future<std::optional<std::string>> adjustLine(std::int64_t lineId, std::string note,
                                                      double countedQuantity);
  // Maps of "user_id", "role", "label" and "email", newest member first.
  base::Future<std::vector<base::Json>> listOrgMembers();

 private:
  // Stock rows and recent counts are the organization's own: a member of two organizations,
  // each with a location of that name, counts only the current one's parts.
  base::Future<int> populateLines(std::string organizationId, std::string locationName,
                                  std::int64_t sessionId);
  base::Future<std::set<std::int64_t>> recentlyCountedPartIds(std::string organizationId,
                                                              std::string locationName);
  base::Future<std::optional<base::Json>> getLine(std::int64_t lineId);
  base::Future<void> markSessionInProgress(std::int64_t sessionId);
  base::Future<void> maybeCompleteSession(std::int64_t sessionId);
  base::Future<void> notifyVariance(std::string locationName, std::string note,
                                    std::int64_t partId, base::Json session, double counted,
                                    double system, double variance);
  base::Future<void> notifyUsers(std::string body, base::Json data, std::string title,
                                 std::string notificationType, std::vector<std::string> userIds);
};

}  // namespace app
