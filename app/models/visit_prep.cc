/*
 * Reads a visit's preparation state from a JSON row and words it for display. fromJson passes each
 * field through helpers that treat a missing, null or wrongly typed value as absent, so an odd
 * field falls back to its default and the others are still read. The status key is mapped through
 * one table in both directions, and describe works from the stored status and, for a confirmed
 * visit, from how it was confirmed.
 */
#include "app/models/visit_prep.h"

#include <algorithm>
#include <cmath>

#include "app/models/keyed_enum.h"

namespace app {
namespace {

// The entries stand in the order of VisitPrepStatus; keep the two in step when a state is added.
constexpr KeyedEnumInfo kStatusInfo[] = {{"not_required", ""},
                                         {"awaiting", ""},
                                         {"confirmed", ""},
                                         {"blocked", ""}};

// The pointer leads into the row itself, so it must not outlive the row.
const base::Json* present(const base::Json& row, std::string_view key) {
  if (!row.is_object()) return nullptr;
  auto it = row.find(key);
  if (it == row.end() || it->is_null()) return nullptr;
  return &*it;
}

std::optional<std::string> text(const base::Json& row, std::string_view key) {
  const base::Json* v = present(row, key);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

std::optional<base::DateTime> moment(const base::Json& row, std::string_view key) {
  const auto value = text(row, key);
  if (!value || value->empty()) return std::nullopt;
  const auto parsed = base::DateTime::tryParse(*value);
  if (!parsed) return std::nullopt;
  return parsed->toLocal();
}

std::int64_t truncatedId(const base::Json& row) {
  const base::Json* v = present(row, "id");
  if (!v || !v->is_number()) return 0;
  // Integers skip the path through double, which holds whole numbers exactly only up to 2^53.
  if (v->is_number_integer()) return v->get<std::int64_t>();
  const double real = v->get<double>();
  if (!std::isfinite(real)) return 0;
  // Converting a double beyond the 64-bit range is undefined, so the value is first held within
  // ±9.2e18, just inside it. A fraction is cut off: 41.9 gives 41.
  return static_cast<std::int64_t>(std::trunc(std::clamp(real, -9.2e18, 9.2e18)));
}

}  // namespace

std::string_view visitPrepStatusKey(VisitPrepStatus value) {
  return keyedEnumInfo(kStatusInfo, value).key;
}

VisitPrepStatus visitPrepStatusFromKey(const std::optional<std::string>& key) {
  return keyedEnumFromKey(kStatusInfo, key, VisitPrepStatus::notRequired);
}

VisitPrep VisitPrep::fromJson(const base::Json& row) {
  VisitPrep p;
  p.id = truncatedId(row);
  p.status = visitPrepStatusFromKey(text(row, "prep_status"));
  p.confirmedAt = moment(row, "prep_confirmed_at");
  p.confirmedVia = text(row, "prep_confirmed_via");
  p.note = text(row, "prep_note");
  p.deadline = moment(row, "prep_deadline");
  return p;
}

std::optional<std::string> VisitPrep::describe() const {
  switch (status) {
    case VisitPrepStatus::notRequired:
      return std::nullopt;
    case VisitPrepStatus::awaiting:
      return "Waiting for the customer to confirm.";
    case VisitPrepStatus::confirmed:
      return clearedByPurchase() ? "Cleared — they paid us to handle it."
                                 : "Customer confirmed the site is ready.";
    case VisitPrepStatus::blocked:
      return "Not confirmed before the cutoff.";
  }
  // Reached only if the status holds a value outside the enumerators.
  return std::nullopt;
}

}  // namespace app
