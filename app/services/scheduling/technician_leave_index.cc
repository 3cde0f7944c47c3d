#include "app/services/scheduling/technician_leave_index.h"

#include <cctype>
#include <map>

namespace app {

namespace {

int dateKey(const base::DateTime& t) {
  const base::DateTime local = t.toLocal();
  return local.year() * 10000 + local.month() * 100 + local.day();
}

}  // namespace

std::string ptoLeaveLabel(const std::string& kind) {
  static const std::map<std::string, std::string> labels = {
      {"vacation", "Vacation"},       {"sick", "Sick"},
      {"personal", "Personal"},       {"unpaid", "Unpaid"},
      {"bereavement", "Bereavement"}, {"jury", "Jury duty"},
      {"paternity", "Paternity"}};
  if (const auto it = labels.find(kind); it != labels.end()) return it->second;
  if (kind.empty()) return kind;
  std::string label = kind;
  for (char& c : label)
    if (c == '_') c = ' ';
  label[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(label[0])));
  return label;
}

bool coversDay(const base::DateTime& start, const base::DateTime& end, const base::DateTime& day) {
  const int d = dateKey(day);
  return d >= dateKey(start) && d <= dateKey(end);
}

std::vector<TechnicianLeave> TechnicianLeaveIndex::onDay(const base::DateTime& day) const {
  std::vector<TechnicianLeave> out;
  for (const auto& leave : leaves_)
    if (coversDay(leave.startsOn, leave.endsOn, day)) out.push_back(leave);
  return out;
}

std::vector<TechnicianLeave> TechnicianLeaveIndex::sickOn(const base::DateTime& day) const {
  std::vector<TechnicianLeave> out;
  for (auto& leave : onDay(day))
    if (leave.isSick()) out.push_back(std::move(leave));
  return out;
}

std::optional<TechnicianLeave> TechnicianLeaveIndex::forTechOn(
    std::optional<std::int64_t> technicianId, const base::DateTime& day) const {
  if (!technicianId) return std::nullopt;
  for (const auto& leave : leaves_)
    if (leave.technicianId == *technicianId && coversDay(leave.startsOn, leave.endsOn, day))
      return leave;
  return std::nullopt;
}

}  // namespace app
