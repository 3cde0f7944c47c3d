#include "app/services/parts/part_duplicate_service.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "app/backend/sqlite/part_search.h"
#include "app/backend/sqlite/sqlite_manager.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "base/debug_log.h"
#include "platform/supabase/supabase_client.h"

namespace app {

namespace {

constexpr int kBackendCandidates = 500;

// A field as text: missing and null give "", other values their text form.
std::string fieldText(const base::Json& row, const char* key) {
  const auto it = row.find(key);
  if (it == row.end() || it->is_null()) return "";
  if (it->is_string()) return it->get<std::string>();
  return it->dump();
}

std::string norm(const base::Json& row, const char* key) {
  return PartSearch::normalize(fieldText(row, key));
}
std::string norm(const std::optional<std::string>& text) {
  return PartSearch::normalize(text);
}

std::optional<std::int64_t> numericId(const base::Json& row) {
  const auto it = row.find("id");
  if (it == row.end() || !it->is_number()) return std::nullopt;
  if (it->is_number_float()) return static_cast<std::int64_t>(it->get<double>());
  return it->get<std::int64_t>();
}

std::string trimmedPartKey(const base::Json& row) {
  const std::string key = fieldText(row, "part_id");
  const auto first = key.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  return key.substr(first, key.find_last_not_of(" \t\r\n") - first + 1);
}

bool isInactive(const base::Json& row) {
  const auto flag = row.find("is_active");
  if (flag != row.end() && flag->is_boolean() && !flag->get<bool>()) return true;
  return norm(row, "status") == "inactive";
}

bool isThisPart(const PartDuplicateQuery& q, const base::Json& row) {
  if (q.excludePartId) {
    const auto id = numericId(row);
    if (id && *id == *q.excludePartId) return true;
  }
  if (q.excludeBusinessPartId) {
    base::Json key{{"part_id", *q.excludeBusinessPartId}};
    const std::string wanted = trimmedPartKey(key);
    if (!wanted.empty() && wanted == trimmedPartKey(row)) return true;
  }
  return false;
}

bool sameRecord(const base::Json& a, const base::Json& b) {
  const std::string keyA = trimmedPartKey(a);
  if (!keyA.empty() && keyA == trimmedPartKey(b)) return true;
  const auto idA = numericId(a), idB = numericId(b);
  return idA && idB && *idA == *idB;
}

bool equalOrCompact(const std::string& a, const std::string& b) {
  return a == b || PartSearch::compact(a) == PartSearch::compact(b);
}

struct Rule {
  const char* matchedOn;
  const char* strength;
};

std::optional<Rule> scorePart(const PartDuplicateQuery& q, const base::Json& row) {
  const std::string barcode = norm(q.barcode), number = norm(q.partNumber),
                    mfg = norm(q.mfgPartNumber), description = norm(q.description);
  const std::string rowBarcode = norm(row, "barcode"), rowNumber = norm(row, "part_number"),
                    rowMfg = norm(row, "mfg_part_number"),
                    rowDescription = norm(row, "description");

  if (!barcode.empty() && !rowBarcode.empty()) {
    const std::string rowCompact = PartSearch::compact(rowBarcode);
    for (const auto& variant : PartSearch::barcodeVariants(barcode)) {
      if (PartSearch::normalize(variant) == rowBarcode ||
          PartSearch::compact(variant) == rowCompact)
        return Rule{"barcode", "exact"};
    }
  }
  auto sameCompact = [](const std::string& a, const std::string& b) {
    const std::string c = PartSearch::compact(a);
    return c.size() >= 3 && c == PartSearch::compact(b);
  };
  if (!number.empty() && !rowNumber.empty()) {
    if (number == rowNumber) return Rule{"part_number", "exact"};
    if (sameCompact(number, rowNumber)) return Rule{"part_number_normalized", "exact"};
  }
  if (!mfg.empty() && !rowMfg.empty()) {
    if (mfg == rowMfg) return Rule{"mfg_part_number", "exact"};
    if (sameCompact(mfg, rowMfg)) return Rule{"mfg_part_number_normalized", "exact"};
  }
  if (!mfg.empty() && !rowNumber.empty() && equalOrCompact(mfg, rowNumber))
    return Rule{"cross_part_number", "equivalent"};
  if (!number.empty() && !rowMfg.empty() && equalOrCompact(number, rowMfg))
    return Rule{"cross_mfg_part_number", "equivalent"};
  if (description.empty() || rowDescription.empty()) return std::nullopt;
  if (description == rowDescription) return Rule{"description", "equivalent"};
  if (description.find(rowDescription) != std::string::npos ||
      rowDescription.find(description) != std::string::npos)
    return Rule{"description_similar", "similar"};
  return std::nullopt;
}

}  // namespace

std::string PartDuplicateMatch::displayLabel() const {
  auto present = [this](const char* key) {
    const auto it = part.find(key);
    return it != part.end() && !it->is_null();
  };
  std::string label;
  if (present("part_number"))
    label = fieldText(part, "part_number");
  else if (present("mfg_part_number"))
    label = fieldText(part, "mfg_part_number");
  return label + " \u2014 " + fieldText(part, "description");
}

PartDuplicateService& PartDuplicateService::instance() {
  static PartDuplicateService service;
  return service;
}

int PartDuplicateService::strengthRank(const std::string& strength) {
  if (strength == "exact") return 0;
  if (strength == "equivalent") return 1;
  if (strength == "similar") return 2;
  return 9;
}

std::vector<PartDuplicateMatch> PartDuplicateService::collect(
    const PartDuplicateQuery& query, const std::vector<base::Json>& candidates) {
  std::vector<PartDuplicateMatch> matches;
  for (const auto& row : candidates) {
    if (!row.is_object() || isInactive(row) || isThisPart(query, row)) continue;
    const auto rule = scorePart(query, row);
    if (!rule) continue;
    const bool seen = std::any_of(matches.begin(), matches.end(),
                                  [&](const auto& m) { return sameRecord(m.part, row); });
    if (!seen) matches.push_back({row, rule->matchedOn, rule->strength});
  }
  std::stable_sort(matches.begin(), matches.end(), [](const auto& a, const auto& b) {
    return strengthRank(a.strength) < strengthRank(b.strength);
  });
  return matches;
}

base::Future<std::vector<base::Json>> PartDuplicateService::loadBackendParts() {
  std::vector<base::Json> out;
  try {
    auto query = SupaLoom::client()->from("parts");
    query.select("*").eq("is_active", true);
    // Another organization of the same user is another company's catalog.
    if (const auto& context = AuthService::instance().organizationContext())
      query.eq("organization_id", context->organizationId);
    query.order("updated_at").limit(kBackendCandidates);
    const auto rows = co_await query.list();
    out.reserve(rows.size());
    for (const auto& row : rows) {
      base::Json map = row.toJson();
      map["source"] = "supabase";
      out.push_back(std::move(map));
    }
  } catch (...) {
    base::debugConsole("PartDuplicateService supabase: " +
                       base::describeError(std::current_exception()));
    out.clear();
  }
  co_return out;
}

base::Future<std::vector<base::Json>> PartDuplicateService::loadLocalParts() {
  std::vector<base::Json> out;
  try {
    auto& db = SQLiteManager::instance();
    co_await db.initialize();
    const auto rows = co_await db.getParts();
    const auto& context = AuthService::instance().organizationContext();
    out.reserve(rows.size());
    for (const auto& row : rows) {
      // A row not yet pushed has no organization and is this device's own.
      const auto org = row.organizationId();
      if (context && org && !org->empty() && *org != context->organizationId) continue;
      auto text = [](const std::optional<std::string>& v) {
        return v ? base::Json(*v) : base::Json(nullptr);
      };
      out.push_back(base::Json{{"part_id", text(row.partId())},
                               {"part_number", text(row.partNumber())},
                               {"mfg_part_number", text(row.mfgPartNumber())},
                               {"description", text(row.description())},
                               {"barcode", text(row.barcode())},
                               {"website_url", text(row.websiteUrl())},
                               {"status", text(row.status())},
                               {"source", "local"}});
    }
  } catch (...) {
    base::debugConsole("PartDuplicateService local: " +
                       base::describeError(std::current_exception()));
    out.clear();
  }
  co_return out;
}

base::Future<std::vector<PartDuplicateMatch>> PartDuplicateService::findDuplicates(
    PartDuplicateQuery query) {
  std::vector<base::Json> candidates = co_await loadBackendParts();
  std::vector<base::Json> local = co_await loadLocalParts();
  candidates.insert(candidates.end(), std::make_move_iterator(local.begin()),
                    std::make_move_iterator(local.end()));
  co_return collect(query, candidates);
}

}  // namespace app
