/*
 * Looks for catalog parts that may be the item being entered, by scoring backend and local rows
 * against the entered values. The loaders fetch the rows; collectInto then drops inactive and
 * excluded ones, takes the first rule that fires in scorePart and skips a part already accepted.
 * Both sources fill one list, backend first, so when both copies of a part match, the backend one
 * is reported. The templates handle JSON rows and LocalCandidate alike through overloads of
 * fieldText, numericId, flaggedInactive and mapOf, which must therefore agree in meaning.
 */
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
  // A part_id sent as the number 42 becomes "42" and so compares equal to the same key held as
  // text.
  return it->dump();
}

// A local candidate: the device's row, read in place; its map is made only when it matches.
struct LocalCandidate {
  // Not owned: the vector holding the row must outlive the candidate and must not grow meanwhile.
  const GetPartsRow* row;
};

// Knows only the keys that the rules read; another key gives "" as if the field were missing, so a
// new rule on another column needs a branch here.
std::string fieldText(const LocalCandidate& c, const char* key) {
  const std::string_view k = key;
  std::optional<std::string> v;
  if (k == "part_id")
    v = c.row->partId();
  else if (k == "part_number")
    v = c.row->partNumber();
  else if (k == "mfg_part_number")
    v = c.row->mfgPartNumber();
  else if (k == "description")
    v = c.row->description();
  else if (k == "barcode")
    v = c.row->barcode();
  else if (k == "status")
    v = c.row->status();
  return v.value_or("");
}

base::Json mapOf(const base::Json& row) {
  return row;
}
base::Json mapOf(const LocalCandidate& c) {
  auto text = [](const std::optional<std::string>& v) {
    return v ? base::Json(*v) : base::Json(nullptr);
  };
  const GetPartsRow& row = *c.row;
  return base::Json{{"part_id", text(row.partId())},
                    {"part_number", text(row.partNumber())},
                    {"mfg_part_number", text(row.mfgPartNumber())},
                    {"description", text(row.description())},
                    {"barcode", text(row.barcode())},
                    {"website_url", text(row.websiteUrl())},
                    {"status", text(row.status())},
                    {"source", "local"}};
}

std::optional<std::int64_t> numericId(const base::Json& row) {
  const auto it = row.find("id");
  if (it == row.end() || !it->is_number()) return std::nullopt;
  // A fraction is cut off, so 12.0 counts as id 12. An id sent as text gives no id at all.
  if (it->is_number_float()) return static_cast<std::int64_t>(it->get<double>());
  return it->get<std::int64_t>();
}
// Local candidates carry no backend id.
std::optional<std::int64_t> numericId(const LocalCandidate&) {
  return std::nullopt;
}

// Only an explicit false counts as inactive; a missing, null or non-boolean flag leaves the
// decision to the status.
bool flaggedInactive(const base::Json& row) {
  const auto flag = row.find("is_active");
  return flag != row.end() && flag->is_boolean() && !flag->get<bool>();
}
bool flaggedInactive(const LocalCandidate&) {
  return false;
}

template <typename Row>
std::string norm(const Row& row, const char* key) {
  return PartSearch::normalize(fieldText(row, key));
}
std::string norm(const std::optional<std::string>& text) {
  return PartSearch::normalize(text);
}

std::string trimmedKey(const std::string& key) {
  const auto first = key.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  return key.substr(first, key.find_last_not_of(" \t\r\n") - first + 1);
}
template <typename Row>
std::string trimmedPartKey(const Row& row) {
  return trimmedKey(fieldText(row, "part_id"));
}

template <typename Row>
bool isInactive(const Row& row) {
  return flaggedInactive(row) || norm(row, "status") == "inactive";
}

template <typename Row>
bool isThisPart(const PartDuplicateQuery& q, const Row& row) {
  if (q.excludePartId) {
    // Either key is enough to exclude a row. Local candidates have no numeric id, so the edited
    // part's own local row is recognised only by its part_id.
    const auto id = numericId(row);
    if (id && *id == *q.excludePartId) return true;
  }
  if (q.excludeBusinessPartId) {
    const std::string wanted = trimmedKey(*q.excludeBusinessPartId);
    // A blank key must not exclude anything, or it would match each row without a part_id.
    if (!wanted.empty() && wanted == trimmedPartKey(row)) return true;
  }
  return false;
}

template <typename Row>
bool sameRecord(const base::Json& accepted, const Row& row) {
  const std::string key = trimmedPartKey(accepted);
  // Blank keys do not count as equal, for two parts without a part_id may be different items. A
  // local row can meet its backend copy only here, since the ids below need a number on both
  // sides.
  if (!key.empty() && key == trimmedPartKey(row)) return true;
  const auto a = numericId(accepted), b = numericId(row);
  return a && b && *a == *b;
}

bool equalOrCompact(const std::string& a, const std::string& b) {
  return a == b || PartSearch::compact(a) == PartSearch::compact(b);
}

struct Rule {
  const char* matchedOn;
  const char* strength;
};

// The entered values, normalised once for all candidates.
struct Entered {
  explicit Entered(const PartDuplicateQuery& q)
      : barcode(norm(q.barcode)),
        number(norm(q.partNumber)),
        mfg(norm(q.mfgPartNumber)),
        description(norm(q.description)) {
    if (barcode.empty()) return;
    for (const auto& v : PartSearch::barcodeVariants(barcode))
      barcodes.push_back({PartSearch::normalize(v), PartSearch::compact(v)});
  }
  std::string barcode, number, mfg, description;
  std::vector<std::pair<std::string, std::string>> barcodes;  // normalised and compact variants
};

// Rules run from strongest to weakest and the first hit ends the search, so a row that shares both
// part number and description reports only part_number. A differing field does not rule a row out:
// with other numbers it can still match by description.
template <typename Row>
std::optional<Rule> scorePart(const Entered& in, const Row& row) {
  const std::string rowBarcode = norm(row, "barcode"), rowNumber = norm(row, "part_number"),
                    rowMfg = norm(row, "mfg_part_number");

  if (!in.barcode.empty() && !rowBarcode.empty()) {
    const std::string rowCompact = PartSearch::compact(rowBarcode);
    for (const auto& [normalized, compacted] : in.barcodes)
      if (normalized == rowBarcode || compacted == rowCompact) return Rule{"barcode", "exact"};
  }
  auto sameCompact = [](const std::string& a, const std::string& b) {
    const std::string c = PartSearch::compact(a);
    // Compact forms under three characters are too weak to count: "AB-1" and "ab 1" both give
    // "ab1" and match, while "A-1" and "a 1" give only "a1" and do not match here.
    return c.size() >= 3 && c == PartSearch::compact(b);
  };
  if (!in.number.empty() && !rowNumber.empty()) {
    if (in.number == rowNumber) return Rule{"part_number", "exact"};
    if (sameCompact(in.number, rowNumber)) return Rule{"part_number_normalized", "exact"};
  }
  if (!in.mfg.empty() && !rowMfg.empty()) {
    if (in.mfg == rowMfg) return Rule{"mfg_part_number", "exact"};
    if (sameCompact(in.mfg, rowMfg)) return Rule{"mfg_part_number_normalized", "exact"};
  }
  if (!in.mfg.empty() && !rowNumber.empty() && equalOrCompact(in.mfg, rowNumber))
    return Rule{"cross_part_number", "equivalent"};
  if (!in.number.empty() && !rowMfg.empty() && equalOrCompact(in.number, rowMfg))
    return Rule{"cross_mfg_part_number", "equivalent"};
  if (in.description.empty()) return std::nullopt;
  const std::string rowDescription = norm(row, "description");
  // An empty string is found in any text, so without this check each row lacking a description
  // would be reported as similar.
  if (rowDescription.empty()) return std::nullopt;
  if (in.description == rowDescription) return Rule{"description", "equivalent"};
  // Containment counts in either direction: "hex bolt" entered matches a row "hex bolt m8", and
  // the reverse.
  if (in.description.find(rowDescription) != std::string::npos ||
      rowDescription.find(in.description) != std::string::npos)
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
  // With no part number, manufacturer number "MF-10" and description "Bolt" give "MF-10 — Bolt".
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

namespace {

// Candidates in list order; a match is kept unless an accepted one is the same part.
template <typename Row>
void collectInto(const PartDuplicateQuery& query, const Entered& entered,
                 const std::vector<Row>& rows, std::vector<PartDuplicateMatch>& matches) {
  for (const auto& row : rows) {
    if (isInactive(row) || isThisPart(query, row)) continue;
    const auto rule = scorePart(entered, row);
    if (!rule) continue;
    // Compares with accepted matches only, so a local row still counts when its backend copy fired
    // no rule.
    const bool seen = std::any_of(matches.begin(), matches.end(),
                                  [&](const auto& m) { return sameRecord(m.part, row); });
    if (!seen) matches.push_back({mapOf(row), rule->matchedOn, rule->strength});
  }
}

void strongestFirst(std::vector<PartDuplicateMatch>& matches) {
  // Stable, so equal strengths keep their list order, with backend matches ahead of local ones.
  std::stable_sort(matches.begin(), matches.end(), [](const auto& a, const auto& b) {
    return PartDuplicateService::strengthRank(a.strength) <
           PartDuplicateService::strengthRank(b.strength);
  });
}

}  // namespace

std::vector<PartDuplicateMatch> PartDuplicateService::collect(
    const PartDuplicateQuery& query, const std::vector<base::Json>& candidates) {
  // Takes rows of both sources as JSON in one list and keeps their order, so the caller's order
  // decides which copy of a part is kept.
  std::vector<base::Json> rows;
  rows.reserve(candidates.size());
  for (const auto& row : candidates)
    if (row.is_object()) rows.push_back(row);
  std::vector<PartDuplicateMatch> matches;
  collectInto(query, Entered(query), rows, matches);
  strongestFirst(matches);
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
    // Rows copied before the failure are dropped too, so the backend counts in full or not at all.
    out.clear();
  }
  co_return out;
}

base::Future<std::vector<GetPartsRow>> PartDuplicateService::loadLocalParts() {
  std::vector<GetPartsRow> out;
  try {
    auto& db = SQLiteManager::instance();
    co_await db.initialize();
    out = co_await db.getParts();
    // A row not yet pushed has no organization and is this device's own.
    if (const auto& context = AuthService::instance().organizationContext())
      std::erase_if(out, [&](const GetPartsRow& row) {
        const auto org = row.organizationId();
        return org && !org->empty() && *org != context->organizationId;
      });
  } catch (...) {
    base::debugConsole("PartDuplicateService local: " +
                       base::describeError(std::current_exception()));
    out.clear();
  }
  co_return out;
}

base::Future<std::vector<PartDuplicateMatch>> PartDuplicateService::findDuplicates(
    PartDuplicateQuery query) {
  // The query is taken by value, so it lives in the coroutine across both waits.
  const std::vector<base::Json> backend = co_await loadBackendParts();
  const std::vector<GetPartsRow> localRows = co_await loadLocalParts();
  std::vector<LocalCandidate> local;
  local.reserve(localRows.size());
  // The pointers stay valid because localRows is const and lives until the function returns;
  // matches hold JSON copies, so nothing returned refers to it.
  for (const auto& row : localRows) local.push_back({&row});
  const Entered entered(query);
  std::vector<PartDuplicateMatch> matches;
  collectInto(query, entered, backend, matches);
  collectInto(query, entered, local, matches);
  // Sorted once, after both sources: an exact local match moves ahead of a merely similar backend
  // one.
  strongestFirst(matches);
  co_return matches;
}

}  // namespace app
