// Approved leave by technician and day, as the scheduling screens consult it. An empty index
// means nobody is known to be off. Lookups are in memory and never fail.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/time.h"

namespace app {

// "Vacation", "Sick", "Personal", "Unpaid", "Bereavement", "Jury duty", "Paternity"; another kind
// with its first letter in upper case and "_" as spaces; an empty kind unchanged.
std::string ptoLeaveLabel(const std::string& kind);

struct TechnicianLeave {
  std::int64_t requestId = 0;
  std::string userId;
  std::int64_t technicianId = 0;
  std::string technicianName;  // "Technician" when the roster has none
  std::string leaveType;       // "vacation", "sick", ...
  base::DateTime startsOn;     // first day, included
  base::DateTime endsOn;       // last day, included

  bool isSick() const { return leaveType == "sick"; }
  std::string shortBadge() const { return isSick() ? "Sick" : "Off"; }
  std::string leaveLabel() const { return ptoLeaveLabel(leaveType); }
  std::string badge() const { return "Off · " + leaveLabel(); }
};

// Whether the day's local calendar date lies between the dates of start and end, both included.
bool coversDay(const base::DateTime& start, const base::DateTime& end, const base::DateTime& day);

class TechnicianLeaveIndex {
 public:
  TechnicianLeaveIndex() = default;
  explicit TechnicianLeaveIndex(std::vector<TechnicianLeave> leaves) : leaves_(std::move(leaves)) {}

  // The approved requests ("approved", "auto_approved") of people with a technician, in order,
  // named from `names` ("Technician" when it has none). Takes any request record with id,
  // userId, leaveType, startsOn, endsOn and isApproved().
  template <typename Request>
  static TechnicianLeaveIndex fromApproved(const std::vector<Request>& requests,
                                           const std::map<std::int64_t, std::string>& names,
                                           const std::map<std::string, std::int64_t>& technicianByUser) {
    std::vector<TechnicianLeave> leaves;
    for (const auto& r : requests) {
      if (!r.isApproved()) continue;
      const auto tech = technicianByUser.find(r.userId);
      if (tech == technicianByUser.end()) continue;
      const auto name = names.find(tech->second);
      leaves.push_back({.requestId = r.id,
                        .userId = r.userId,
                        .technicianId = tech->second,
                        .technicianName = name == names.end() ? "Technician" : name->second,
                        .leaveType = r.leaveType,
                        .startsOn = r.startsOn,
                        .endsOn = r.endsOn});
    }
    return TechnicianLeaveIndex(std::move(leaves));
  }

  const std::vector<TechnicianLeave>& leaves() const { return leaves_; }
  bool empty() const { return leaves_.empty(); }
  // Every leave covering the day, in index order.
  std::vector<TechnicianLeave> onDay(const base::DateTime& day) const;
  std::vector<TechnicianLeave> sickOn(const base::DateTime& day) const;
  // The technician's first covering leave in index order.
  std::optional<TechnicianLeave> forTechOn(std::optional<std::int64_t> technicianId,
                                           const base::DateTime& day) const;
  bool isOff(std::optional<std::int64_t> technicianId, const base::DateTime& day) const {
    return forTechOn(technicianId, day).has_value();
  }

 private:
  std::vector<TechnicianLeave> leaves_;
};

}  // namespace app
