/*
 * Reads and writes an organization's house plans in Supabase: houses, phases with their crews,
 * builder lists, buy list and the owner's desk. A house is read in one request with its lists
 * embedded while the buy list and homeowner are read beside it; a backend that refuses the
 * embedding gets separate reads instead. Many reads come in pairs, one that raises and one that
 * logs and answers empty, so code that acts on emptiness needs the raising form. Seeding fills
 * only lists found empty, which lets a half-applied draft be resumed on the same house. Reads
 * started together are awaited before a failure is passed on.
 */
#include "app/services/house_plan/house_plan_service.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <set>
#include <stdexcept>
#include <unordered_map>

#include "app/backend/supabase/supa_loom.h"
#include "app/models/document_line_input.h"
#include "app/models/two_product_ops.h"
#include "app/services/identity/auth_service.h"
#include "app/services/invoices/invoice_service.h"
#include "app/services/scheduling/scheduling_service.h"
#include "app/utils/failure_text.h"
#include "app/utils/unicode_text.h"
#include "base/async.h"
#include "base/debug_log.h"
#include "base/run_loop.h"
#include "platform/supabase/errors.h"

namespace app {

namespace {

// An empty optional becomes JSON null, so an update clears the column instead of leaving it as it
// was. The test is for presence, not for value: a budget of 0 is written as 0.
base::Json orNull(const auto& value) {
  return value ? base::Json(*value) : base::Json();
}

// UTC text from this machine's clock, so stamps written from different time zones compare
// correctly.
std::string nowStamp() {
  return base::DateTime::nowUtc().toIso8601String();
}

// Asked anew at each call and not kept here, so a change of sign-in shows in the next operation.
std::optional<std::string> organization() {
  return AuthService::instance().currentOrganizationId();
}

// Nobody signed in and a user with an empty id both give null, so an empty string is not written
// as an author.
base::Json userIdOrNull() {
  const auto& user = AuthService::instance().currentUser();
  return user && !user->id.empty() ? base::Json(user->id) : base::Json();
}

// Absent text gives null, but blank text gives an empty string: "  " is stored as "". Where blank
// has to count as absent, blankAsNull is the one to use.
base::Json trimmedOrNull(const std::optional<std::string>& text) {
  return text ? base::Json(trimText(*text)) : base::Json();
}

// Absent and blank both give null: "  " becomes null and " Ace " becomes "Ace". Used where an
// empty string would pass for a real value, such as a house's client link.
base::Json blankAsNull(const std::optional<std::string>& text) {
  if (!text) return nullptr;
  std::string t = trimText(*text);
  return t.empty() ? base::Json() : base::Json(std::move(t));
}

// Writes the day as dateStr's text, and null for no day, so saving a record without the day clears
// the column.
base::Json dayOrNull(const std::optional<HouseDay>& day) {
  return orNull(HouseBuilderInfo::dateStr(day));
}

// The operation is the name of the public method, so a swallowed failure can still be traced to
// the call that hid it.
void debugLine(const char* operation, const std::exception& e) {
  base::debugConsole(std::string("HousePlanService.") + operation + ": " + e.what());
}

// Gives a fresh query at each call. The builder methods change the query they are called on, so
// one query is not shared between two reads.
supabase::PostgrestQuery table(const char* name) {
  return SupaLoom::client()->from(name);
}

// A backend answer's row read where it lies, its members laid out once since a record reads
// nearly all of them. A column's kind is asked before its value, so the last column found is kept
// rather than searched for twice.
class AnswerRow : public HouseRow {
 public:
  // Lays out the members once here. The row is a view into the answer, so the answer has to
  // outlive this object; callers make it as a temporary for a single fromRow call.
  explicit AnswerRow(const supabase::JsonView& row) : members_(row) {}
  // Has to be asked before a value: text, number, boolean and json below use the found column
  // without checking that it is there. Null and absent are told apart.
  Kind kind(std::string_view column) const override {
    const auto v = find(column);
    if (!v) return Kind::kAbsent;
    if (v->isNull()) return Kind::kNull;
    if (v->isBool()) return Kind::kBool;
    if (v->isNumber()) return Kind::kNumber;
    if (v->isString()) return Kind::kString;
    return Kind::kOther;
  }
  // Valid only after kind gave kString for the same column.
  std::string text(std::string_view column) const override {
    return std::string(find(column)->string());
  }
  double number(std::string_view column) const override { return find(column)->number(); }
  bool boolean(std::string_view column) const override { return find(column)->boolean(); }
  // Takes a value of any kind, so a nested object or array comes out as its JSON text; the column
  // must still be present.
  std::string json(std::string_view column) const override { return find(column)->toJson().dump(); }

 private:
  // Gives a reference to the one kept value, which the next lookup of a different column
  // overwrites. Copy what must last longer.
  const std::optional<supabase::JsonView>& find(std::string_view column) const {
    // Without looked_, a first lookup of an empty column name would match the initially empty
    // column_ and answer "absent" without searching.
    if (!looked_ || column != column_) {
      column_.assign(column);
      value_ = members_.find(column);
      looked_ = true;
    }
    return value_;
  }

  supabase::MemberTable members_;
  // Mutable because the reading methods are const. Reading therefore changes the object, so one
  // row must not be read from two threads at once.
  mutable bool looked_ = false;
  mutable std::string column_;
  mutable std::optional<supabase::JsonView> value_;
};

// Serves both as the size of the first page and as the page size of the counted reading that
// follows when the list is longer.
constexpr std::int64_t kRowsPerPage = 1000;

// Every row of a house in one table, ordered by the column (descending) and id. A counted read
// has the backend write its JSON in the database, many times slower than the plain rows of a
// read without a count; so the first page is read beside the list's last row, which tells whether
// the page holds the whole list whatever the backend's cap on rows per answer. Only a longer list
// (or one that changed between the two reads) is read again, in counted pages.
base::Future<supabase::Rows> wholeHouseList(const char* name, std::string houseId,
                                            const char* orderBy) {
  // Builds the same query for the first page and for the paged reading. The id breaks ties, so the
  // last row is one definite row even when many share a sort_order.
  const auto ordered = [&] {
    auto query = table(name);
    query.select("*").eq("house_id", houseId).order(orderBy).order("id", /*ascending=*/true);
    return query;
  };
  auto first = ordered();
  first.limit(kRowsPerPage);
  // The mirror of the order above: the column ascending with nulls first, then id descending. Its
  // single row is therefore the last row of the list. Change the two orders together, or the ids
  // stop matching and short lists are read a second time.
  auto last = table(name);
  last.select("id")
      .eq("house_id", houseId)
      .order(orderBy, /*ascending=*/true, /*nullsFirst=*/true)
      .order("id", /*ascending=*/false, /*nullsFirst=*/true)
      .limit(1);
  // Both reads are started before either is awaited, so they overlap instead of following one
  // another.
  auto pageRead = first.list();
  auto lastRead = last.list();
  supabase::Rows page, lastRow;
  // The failure is held until both reads are over. Should both fail, the one from the page is
  // passed on.
  std::exception_ptr failure;
  try {
    page = co_await pageRead;
  } catch (...) {
    failure = std::current_exception();
  }
  try {
    lastRow = co_await lastRead;
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  if (failure) std::rethrow_exception(failure);
  // The text is a view into the row, good only while page and lastRow live. A missing or non-text
  // id gives none.
  const auto idOf = [](const supabase::Row& row) {
    const auto id = row.find("id");
    return id && id->isString() ? std::optional<std::string_view>(id->string()) : std::nullopt;
  };
  // Two empty answers agree that the house has no rows here. If just one is empty, the list
  // changed in between and is read again below.
  if (page.empty() && lastRow.empty()) co_return page;
  // With 400 rows the page ends at row 400, which is also the last row, and is returned. With 1400
  // it ends at row 1000, the ids differ, and the list is read in pages; a backend cap of 500 shows
  // up the same way. The page's id is tested first because two missing ids would compare equal.
  if (!page.empty() && !lastRow.empty() && idOf(page.back()) &&
      idOf(page.back()) == idOf(lastRow.front()))
    co_return page;
  co_return co_await ordered().listAll(kRowsPerPage);
}

// All rows of a house in one table, in the order named (descending).
base::Future<supabase::Rows> houseRows(const char* name, std::string houseId, const char* orderBy,
                                       std::optional<int> limit = std::nullopt) {
  // Raises when the read fails, unlike caughtList, which wraps it. An empty result therefore means
  // that the table has no rows for the house.
  auto query = table(name);
  query.select("*").eq("house_id", houseId).order(orderBy);
  // A limited list is one plain answer holding the first rows in the order, such as the 21 latest
  // daily logs.
  if (limit) {
    query.limit(*limit);
    co_return co_await query.list();
  }
  // In pages, so the backend's cap on rows per answer cannot cut a long list short.
  query.order("id", /*ascending=*/true);
  // The id settles ties between rows with an equal sort_order. Without it the database may order
  // such rows differently for each page, and a row could be repeated or skipped.
  co_return co_await query.listAll();
}

// Keeps the order of the answer. A row that fails to convert raises out of here and the records
// already made are dropped, so callers get the whole list or a failure.
template <typename Record>
std::vector<Record> convertAll(const supabase::Rows& rows) {
  std::vector<Record> out;
  out.reserve(rows.size());
  // The temporary AnswerRow lives until fromRow returns, which is as long as it is needed.
  for (const auto& row : rows) out.push_back(Record::fromRow(AnswerRow(row.value())));
  return out;
}

// The same for answers that arrive as a JSON array, as those of the buy list inserts do.
template <typename Record>
std::vector<Record> convertAll(const base::Json& rows) {
  std::vector<Record> out;
  out.reserve(rows.size());
  for (const auto& row : rows) out.push_back(Record::fromMap(row));
  return out;
}

// Catching forms of the site lists: one bad row empties the list.
template <typename Record>
base::Future<std::vector<Record>> caughtList(const char* operation, const char* name,
                                             std::string houseId, const char* orderBy,
                                             std::optional<int> limit = std::nullopt) {
  // The await stands inside the try, so a failed request and a failed conversion end the same way:
  // logged, with an empty list. The caller cannot tell this from a house that has no rows.
  try {
    co_return convertAll<Record>(co_await houseRows(name, std::move(houseId), orderBy, limit));
  } catch (const std::exception& e) {
    debugLine(operation, e);
    co_return std::vector<Record>{};
  }
}

// The house's site lists, read with the house row in one request: each list's own table, order
// and cap, and the name its failure is logged under.
struct SiteList {
  // The name of the matching list method, so a failure is logged alike whether the list was
  // embedded or read alone.
  const char* operation;
  const char* table;
  const char* orderBy;
  // No value means the whole list.
  std::optional<int> limit;
};
// These entries repeat the table, order and cap that the matching list methods pass to caughtList.
// Change both together, or a house would read differently depending on whether the backend can
// embed.
constexpr SiteList kDraws{"listDraws", "house_draws", "sort_order", std::nullopt};
constexpr SiteList kInspections{"listInspections", "house_inspections", "sort_order", std::nullopt};
constexpr SiteList kSelections{"listSelections", "house_selections", "sort_order", std::nullopt};
constexpr SiteList kPermits{"listPermits", "house_permits", "sort_order", std::nullopt};
constexpr SiteList kChangeOrders{"listChangeOrders", "house_change_orders", "created_at",
                                 std::nullopt};
// The first 21 logs by log_date, latest first. The cap is applied by the database to the embedded
// list, not after reading.
constexpr SiteList kDailyLogs{"listDailyLogs", "house_daily_logs", "log_date", 21};
constexpr SiteList kPunches{"listPunches", "house_punches", "sort_order", std::nullopt};
// The sequence has no effect on the result, since lists are later found by table name. A list
// added here also needs its line in readHouse and in readHouseApart, or it is fetched and not
// used.
constexpr const SiteList* kSiteLists[] = {&kDraws,        &kInspections, &kSelections, &kPermits,
                                          &kChangeOrders, &kDailyLogs,   &kPunches};

// The house row with its phases (and their crews) and site lists embedded, each in the order and
// cap of its own read. The buy list is not among them: it is the one long list, read beside the
// homeowner once the house is known to exist.
supabase::PostgrestQuery houseWithLists(const std::string& houseId) {
  // The "!house_id" names the foreign key to follow, so PostgREST need not guess between several
  // relations of the two tables. The list still comes back under the plain table name.
  std::string columns =
      "*, house_phases!house_id(*, house_phase_assignments(id, phase_id, technician_id))";
  // Adds, for example, ", house_draws!house_id(*)".
  for (const auto* list : kSiteLists) columns += std::string(", ") + list->table + "!house_id(*)";
  auto query = table("houses");
  query.select(columns).eq("id", houseId).limit(1);
  // The last argument names the embedded table that the order applies to. Without it the order
  // would be that of the houses, of which there is one.
  query.order("sort_order", false, false, "house_phases").order("id", true, false, "house_phases");
  // In the order they were added, so a phase's crew reads back as it was picked.
  query.order("id", true, false, "house_phases.house_phase_assignments");
  // The same order as houseRows uses: the named column descending, with the id breaking ties where
  // there is no cap.
  for (const auto* list : kSiteLists) {
    query.order(list->orderBy, false, false, list->table);
    if (list->limit)
      query.limit(*list->limit, list->table);
    else
      query.order("id", true, false, list->table);
  }
  return query;
}

// An embedded list's rows; none when the answer left it out.
template <typename Record>
std::vector<Record> embeddedRecords(const supabase::JsonView& house, const char* key) {
  // A row that cannot be converted raises and the list is lost as a whole; caughtEmbedded decides
  // what becomes of that.
  std::vector<Record> out;
  const auto rows = house.find(key);
  if (!rows || !rows->isArray()) return out;
  out.reserve(rows->size());
  rows->forEachElement(
      [&](supabase::JsonView row) { out.push_back(Record::fromRow(AnswerRow(row))); });
  return out;
}

// As caughtList: one bad row empties the list.
template <typename Record>
std::vector<Record> caughtEmbedded(const supabase::JsonView& house, const SiteList& list) {
  // The try covers one list, so a bad permit empties the permits and leaves the draws standing.
  try {
    return embeddedRecords<Record>(house, list.table);
  } catch (const std::exception& e) {
    debugLine(list.operation, e);
    return {};
  }
}

// Raises on a bad phase, unlike the site lists: a plan shown without its phases would look like a
// house not yet planned, which seeding treats as free to fill.
std::vector<HousePhaseRecord> embeddedPhases(const supabase::JsonView& house) {
  std::vector<HousePhaseRecord> phases;
  const auto rows = house.find("house_phases");
  if (!rows || !rows->isArray()) return phases;
  phases.reserve(rows->size());
  rows->forEachElement([&](supabase::JsonView row) {
    // The reference stays good through the inner loop because the vector is not added to until the
    // next row.
    auto& phase = phases.emplace_back(HousePhaseRecord::fromRow(AnswerRow(row)));
    const auto crew = row.find("house_phase_assignments");
    // Leaves the callback for this row only; the phase is kept without a crew and the next row
    // follows.
    if (!crew || !crew->isArray()) return;
    crew->forEachElement([&](supabase::JsonView assignment) {
      const auto technician = assignment.find("technician_id");
      // Assignments whose technician is null or not a number are passed over rather than failing
      // the phase.
      if (technician && technician->isNumber())
        phase.technicianIds.push_back(static_cast<std::int64_t>(technician->number()));
    });
  });
  return phases;
}

// A backend that cannot embed one of the lists (an older schema, a table not granted): the lists
// are then read one by one, each failing on its own.
bool embedRefused(const supabase::PostgrestException& e) {
  // The PGRST codes stand for a select that cannot be parsed, a relation that is missing or
  // ambiguous, and an unknown table; the others are PostgreSQL's undefined table, undefined column
  // and insufficient privilege. A timeout or a lost connection is not among them and so fails the
  // read instead of setting off ten more.
  static const std::set<std::string> codes{"PGRST100", "PGRST200", "PGRST201", "PGRST205",
                                           "42P01",    "42703",    "42501"};
  return codes.contains(e.code());
}

// Writes the phase's columns in full, so the record has to come from a current read: an absent
// value clears its column. The crew is not part of it and goes through setPhaseAssignments.
base::Json phaseUpdate(const HousePhaseRecord& p) {
  return base::Json{{"title", trimText(p.title)},
                    {"sort_order", p.sortOrder},
                    {"start_date", dayOrNull(p.startDate)},
                    {"end_date", dayOrNull(p.endDate)},
                    {"status", p.status},
                    {"notes", orNull(p.notes)},
                    {"job_id", orNull(p.jobId)},
                    {"supabase_job_id", orNull(p.supabaseJobId)},
                    {"budget", orNull(p.budget)},
                    {"actual_cost", orNull(p.actualCost)},
                    {"blocked_reason", orNull(p.blockedReason)},
                    {"blocked_until", dayOrNull(p.blockedUntil)},
                    {"updated_at", nowStamp()}};
}

// Shared by the two reads of the clients table that build a full HouseClientRef, so the picker and
// a resolved homeowner carry the same details.
const char* const kClientColumns =
    "id, client_id, first_name, last_name, company_name, street, unit, city, state, zip, phone, "
    "email";

// PGRST204 is PostgREST's answer for a column missing from its schema cache, 42703 is PostgreSQL's
// undefined column. Both refuse the statement before a row is written, which is what makes a
// second insert possible in addBuyItems.
bool unknownColumn(const supabase::PostgrestException& e) {
  return e.code() == "PGRST204" || e.code() == "42703";
}

// Ids per request, so a long id list cannot outgrow the request line.
constexpr std::size_t kIdsPerRequest = 100;

using Filter = std::function<void(supabase::PostgrestQuery&)>;

// The rows whose column is among the ids, in chunks of ids read at the same time, each chunk in
// pages.
base::Future<std::vector<supabase::Rows>> rowsIn(const char* name, std::string columns,
                                                 std::string column, std::vector<base::Json> ids,
                                                 Filter extra = {}) {
  // The result holds one set of rows per chunk, so callers loop twice. With no ids no request is
  // made.
  std::vector<base::Future<supabase::Rows>> reads;
  // 250 ids give three requests, of 100, 100 and 50; the min keeps the last chunk from running
  // past the end.
  for (std::size_t i = 0; i < ids.size(); i += kIdsPerRequest) {
    std::vector<base::Json> chunk(ids.begin() + i,
                                  ids.begin() + std::min(ids.size(), i + kIdsPerRequest));
    auto query = table(name);
    query.select(columns).in(column, chunk);
    // An empty std::function throws when called, hence the test for callers that pass no filter.
    if (extra) extra(query);
    // Pages need a total order, and the id gives one. Callers regroup the rows by house, so no
    // other order is needed.
    query.order("id", /*ascending=*/true);
    reads.push_back(query.listAll());
  }
  co_return co_await base::whenAll(std::move(reads));
}

// A desk read that never fails: an older backend without the table gives no rows.
base::Future<std::vector<supabase::Rows>> safeSelect(
    base::Future<std::vector<supabase::Rows>> read) {
  // Receives a read that is already started, so wrapping it does not put it behind the others. A
  // failure is logged and looks like a table without rows.
  try {
    co_return co_await std::move(read);
  } catch (const std::exception& e) {
    base::debugConsole(std::string("HousePlanService.safeSelect: ") + e.what());
    co_return std::vector<supabase::Rows>{};
  }
}

// A text column; none for absent or null, a failure for any other kind.
std::optional<std::string> textColumn(const supabase::Row& row, std::string_view column) {
  // Stricter than the number and day readers below: a title that arrives as a number raises rather
  // than being replaced by a fallback such as "Phase".
  const auto v = row.find(column);
  if (!v || v->isNull()) return std::nullopt;
  if (!v->isString()) throw std::runtime_error("Column " + std::string(column) + " is not text.");
  return std::string(v->string());
}

// Anything but a JSON number counts as none, also a number sent as text such as "120.5".
std::optional<double> numberColumn(const supabase::Row& row, std::string_view column) {
  const auto v = row.find(column);
  if (!v || !v->isNumber()) return std::nullopt;
  return v->number();
}

// The calendar day of a date text as 20250307, read without a time zone; none when unreadable.
std::optional<int> dayKeyColumn(const supabase::Row& row, std::string_view column) {
  // Lets days be compared as plain integers: a later day has the greater key, across months and
  // years too.
  const auto v = row.find(column);
  if (!v || !v->isString()) return std::nullopt;
  const std::string_view t = v->string();
  // Gives -1 at the first character that is not a digit. It does not check the length, so it may
  // be called only once the text is known to reach that far.
  const auto digits = [&t](std::size_t from, std::size_t n) {
    int out = 0;
    for (std::size_t i = from; i < from + n; ++i) {
      if (t[i] < '0' || t[i] > '9') return -1;
      out = out * 10 + (t[i] - '0');
    }
    return out;
  };
  // "2025-03-07" has ten characters with dashes at 4 and 7, giving 2025, 3 and 7, and so 20250000
  // + 300 + 7 = 20250307. The size is tested first, which keeps t[4] and t[7] inside the text.
  if (t.size() == 10 && t[4] == '-' && t[7] == '-') {
    const int y = digits(0, 4), m = digits(5, 2), d = digits(8, 2);
    // A part with a stray character is -1 and fails these bounds, so such a text goes on to the
    // full reader.
    if (y >= 0 && m >= 1 && m <= 12 && d >= 1 && d <= 31) return y * 10000 + m * 100 + d;
  }
  // Any other form through the full reader.
  const auto day = HouseBuilderInfo::parseDate(base::Json(std::string(t)));
  if (!day) return std::nullopt;
  // A text with a time is taken to its local day. ownerDesk makes the keys of its week in the same
  // way, so the two can be compared.
  const auto local = day->toLocal();
  return local.year() * 10000 + local.month() * 100 + local.day();
}

// The day itself, where a record keeps it; dayKeyColumn is for comparing. Text is the one kind
// read, anything else gives none.
std::optional<HouseDay> dayColumn(const supabase::Row& row, std::string_view column) {
  const auto v = row.find(column);
  if (!v || !v->isString()) return std::nullopt;
  return HouseBuilderInfo::parseDate(base::Json(std::string(v->string())));
}

// 23505 is PostgreSQL's unique violation. The column name has to appear in the message or the
// details, so that a clash on another unique column of the invoice is not taken for a draw
// invoiced before.
bool drawAlreadyInvoiced(const supabase::PostgrestException& e) {
  return e.code() == "23505" && (e.message().find("house_draw_id") != std::string::npos ||
                                 e.details().find("house_draw_id") != std::string::npos);
}

}  // namespace

// Made at the first call; the language guarantees that this happens once, even when several
// threads arrive together.
HousePlanService& HousePlanService::instance() {
  static HousePlanService service;
  return service;
}

// Unwraps dateStr's optional without a test, relying on a given day having a text.
std::string HousePlanService::dateText(const HouseDay& day) {
  return *HouseBuilderInfo::dateStr(day);
}

// The forgiving form of readHouses. No houses and a failed read look the same to the caller, so
// use readHouses where the difference matters.
base::Future<std::vector<HouseRecord>> HousePlanService::listHouses() {
  std::vector<HouseRecord> houses;
  try {
    houses = co_await readHouses();
  } catch (const std::exception& e) {
    debugLine("listHouses", e);
  }
  co_return houses;
}

namespace {

// The organization's house rows, newest first, without their counts and names.
base::Future<std::vector<HouseRecord>> readHouseRows(std::string org) {
  // The id settles houses created at the same moment, which keeps the pages from overlapping.
  auto query = table("houses");
  query.select("*").eq("organization_id", org).order("created_at").order("id", true);
  co_return convertAll<HouseRecord>(co_await query.listAll());
}

// Keeps the order of the houses and turns the ids into the JSON values that the "in" filter takes.
std::vector<base::Json> houseIds(const std::vector<HouseRecord>& houses) {
  std::vector<base::Json> ids;
  for (const auto& h : houses) ids.push_back(h.id);
  return ids;
}

// The houses with their phase counts and homeowners' names; fails when a read does.
base::Future<std::vector<HouseRecord>> withCountsAndNames(std::vector<HouseRecord> houses,
                                                         std::string org) {
  // Maps a house's id to its place in the vector. The places hold because the vector is neither
  // reordered nor resized below.
  std::unordered_map<std::string, std::size_t> index;
  for (std::size_t i = 0; i < houses.size(); ++i) index[houses[i].id] = i;
  for (const auto& rows :
       co_await rowsIn("house_phases", "id, house_id, status", "house_id", houseIds(houses))) {
    for (const auto& row : rows) {
      const auto houseId = row.find("house_id");
      if (!houseId || !houseId->isString()) continue;
      const auto it = index.find(std::string(houseId->string()));
      // A phase whose house is not in the list is not counted.
      if (it == index.end()) continue;
      // Counts each phase once in the total, and again in the done count if its status is exactly
      // "done". Five phases of which two are done give 5 and 2.
      ++houses[it->second].phaseCount;
      const auto status = row.find("status");
      if (status && status->isString() && status->string() == "done")
        ++houses[it->second].donePhaseCount;
    }
  }

  // Each client is asked for once, however many houses share it.
  std::vector<base::Json> clientIds;
  std::set<std::string> seen;
  for (const auto& h : houses) {
    const std::string id = h.clientId ? trimText(*h.clientId) : "";
    // Blank ids and those starting with "house-" are not looked up, the same rule as in
    // resolveHomeowner. The insert stands last, so only ids worth reading enter the set; its
    // second is true the first time an id is seen.
    if (!id.empty() && !id.starts_with("house-") && seen.insert(id).second)
      clientIds.push_back(id);
  }
  // Nothing to look up, so the houses go back with their counts and without a request for no ids.
  if (clientIds.empty()) co_return houses;
  auto clients = table("clients");
  clients.select("id, client_id, first_name, last_name, company_name")
      .eq("organization_id", org)
      .in("client_id", clientIds)
      .order("id", true);
  std::unordered_map<std::string, std::string> names;
  for (const auto& row : (co_await clients.listAll()).toJson()) {
    const auto id = base::json::optional<std::string>(row, "client_id");
    // The key is trimmed here and again at the lookup below, so stray spaces on either side do not
    // hide a name. Blank ids are not stored.
    if (id && !trimText(*id).empty()) names[trimText(*id)] = HouseClientRef::displayFromMap(row);
  }
  for (auto& h : houses) {
    // A house without a client looks up "", which is not among the names, and so keeps its display
    // name as it was.
    const auto it = names.find(h.clientId ? trimText(*h.clientId) : "");
    if (it != names.end()) h.clientDisplayName = it->second;
  }
  co_return houses;
}

}  // namespace

// Without an organization the list is empty and nothing is asked. Any failed read raises, also
// that of the counts or names, so a list that arrives is complete.
base::Future<std::vector<HouseRecord>> HousePlanService::readHouses() {
  const auto org = organization();
  if (!org) co_return std::vector<HouseRecord>{};
  std::vector<HouseRecord> houses = co_await readHouseRows(*org);
  if (houses.empty()) co_return houses;
  co_return co_await withCountsAndNames(std::move(houses), *org);
}

// Gives none both for a house that does not exist and for a failed read. readHouse keeps the two
// apart.
base::Future<std::optional<HousePlanBundle>> HousePlanService::loadHouse(std::string houseId) {
  try {
    co_return co_await readHouse(std::move(houseId));
  } catch (const std::exception& e) {
    debugLine("loadHouse", e);
    co_return std::nullopt;
  }
}

namespace {

// The buy list and the homeowner into the bundle; the first failure (that of the phases before
// the buy list's) is passed on once both reads are over, so neither is left running unobserved.
base::Future<std::optional<HousePlanBundle>> withBuyListAndHomeowner(
    HousePlanBundle bundle, std::exception_ptr failure,
    base::Future<std::vector<HouseBuyItem>> buyItemsRead,
    base::Future<std::optional<HouseClientRef>> homeownerRead) {
  // Runs even when the caller already holds a failure, because the buy list read is under way and
  // has to be waited for.
  try {
    bundle.buyItems = co_await buyItemsRead;
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  // Needs no try of its own: the two methods that supply this read log a failed request and answer
  // none, so a missing homeowner does not cost the house.
  bundle.homeowner = co_await homeownerRead;
  // The name from the client's record replaces whatever the house row brought along.
  if (bundle.homeowner) bundle.house.clientDisplayName = bundle.homeowner->displayName;
  // Comes last, once both reads have ended. The bundle filled so far is dropped.
  if (failure) std::rethrow_exception(failure);
  co_return bundle;
}

// The house and its lists read one by one, for a backend that refuses to embed them.
base::Future<std::optional<HousePlanBundle>> readHouseApart(HousePlanService& service,
                                                            std::string houseId) {
  // The house row is read alone first: its client_id is needed for the homeowner, and a house that
  // is not there ends the reading before ten more requests go out.
  HousePlanBundle bundle;
  auto query = table("houses");
  query.select("*").eq("id", houseId).limit(1);
  const auto row = co_await query.maybeSingle();
  if (!row) co_return std::nullopt;
  bundle.house = HouseRecord::fromMap(*row);
  // All in flight at once.
  auto phasesRead = service.listPhases(houseId);
  auto buyItemsRead = service.listBuyItems(houseId);
  auto homeownerRead = service.resolveHomeowner(bundle.house.clientId);
  auto drawsRead = service.listDraws(houseId);
  auto inspectionsRead = service.listInspections(houseId);
  auto selectionsRead = service.listSelections(houseId);
  auto permitsRead = service.listPermits(houseId);
  auto changeOrdersRead = service.listChangeOrders(houseId);
  auto dailyLogsRead = service.listDailyLogs(houseId);
  auto punchesRead = service.listPunches(houseId);
  // Every read is awaited, also after a failure.
  std::exception_ptr failure;
  // Phases are the one read of this group that raises, so its failure is stored instead of leaving
  // here with the others still running.
  try {
    bundle.phases = co_await phasesRead;
  } catch (...) {
    failure = std::current_exception();
  }
  // These come from caughtList, so a failed read arrives as an empty list and the next await still
  // happens.
  bundle.draws = co_await drawsRead;
  bundle.inspections = co_await inspectionsRead;
  bundle.selections = co_await selectionsRead;
  bundle.permits = co_await permitsRead;
  bundle.changeOrders = co_await changeOrdersRead;
  bundle.dailyLogs = co_await dailyLogsRead;
  bundle.punches = co_await punchesRead;
  // The buy list and the homeowner are handed over still running; they are awaited there, with the
  // phases' failure taking precedence.
  co_return co_await withBuyListAndHomeowner(std::move(bundle), failure, std::move(buyItemsRead),
                                             std::move(homeownerRead));
}

}  // namespace

// Three outcomes: the bundle, none when the house does not exist, or an exception. The site lists
// and the homeowner do not raise on a failed read; the house row, its phases and the buy list do.
base::Future<std::optional<HousePlanBundle>> HousePlanService::readHouse(std::string houseId) {
  // The buy list and the homeowner are read by the house's id: all three go out together.
  auto houseRead = houseWithLists(houseId).list();
  auto buyItemsRead = listBuyItems(houseId);
  auto homeownerRead = homeownerOfHouse(houseId);
  // Left unset when the backend refused the embedding, which is different from an answer with no
  // rows.
  std::optional<supabase::Rows> rows;
  std::exception_ptr houseFailure;
  try {
    rows = co_await houseRead;
  } catch (const supabase::PostgrestException& e) {
    // A refused embedding is not kept as a failure: it is logged, rows stays unset, and the
    // separate reads below take over. Any other backend error is kept.
    if (!embedRefused(e)) houseFailure = std::current_exception();
    if (!houseFailure) debugLine("readHouse", e);
  } catch (...) {
    houseFailure = std::current_exception();
  }
  // Covers the three ways of leaving early. The results of the two reads are dropped here; the
  // separate reading asks for both again.
  if (houseFailure || !rows || rows->empty()) {
    // The reads beside it are waited for, so that neither is left running unobserved.
    try {
      (void)co_await buyItemsRead;
    } catch (...) {
    }
    (void)co_await homeownerRead;
  }
  // Tested before rows, since rows is unset after a failure too and would otherwise send a lost
  // connection into the separate reads.
  if (houseFailure) std::rethrow_exception(houseFailure);
  if (!rows) co_return co_await readHouseApart(*this, std::move(houseId));
  if (rows->empty()) co_return std::nullopt;
  // A view into rows, which therefore has to stay alive and unchanged until the last list below is
  // taken out.
  const supabase::JsonView house = rows->front().value();
  HousePlanBundle bundle;
  bundle.house = HouseRecord::fromRow(AnswerRow(house));
  std::exception_ptr failure;
  // Stored rather than raised at once, because the buy list and the homeowner are still being
  // read.
  try {
    bundle.phases = embeddedPhases(house);
  } catch (...) {
    failure = std::current_exception();
  }
  // Each list is converted under its own guard, so a bad row in one leaves the others filled.
  bundle.draws = caughtEmbedded<HouseDrawRecord>(house, kDraws);
  bundle.inspections = caughtEmbedded<HouseInspectionRecord>(house, kInspections);
  bundle.selections = caughtEmbedded<HouseSelectionRecord>(house, kSelections);
  bundle.permits = caughtEmbedded<HousePermitRecord>(house, kPermits);
  bundle.changeOrders = caughtEmbedded<HouseChangeOrder>(house, kChangeOrders);
  bundle.dailyLogs = caughtEmbedded<HouseDailyLog>(house, kDailyLogs);
  bundle.punches = caughtEmbedded<HousePunch>(house, kPunches);
  co_return co_await withBuyListAndHomeowner(std::move(bundle), failure, std::move(buyItemsRead),
                                             std::move(homeownerRead));
}

// The organization and the name are checked before anything is sent, so a refused house leaves no
// row behind. Gives back the stored row, with the id the database assigned.
base::Future<HouseRecord> HousePlanService::createHouse(NewHouse h) {
  const auto org = organization();
  if (!org) throw std::logic_error("Sign in with an organization to plan houses.");
  const std::string name = trimText(h.name);
  if (name.empty()) throw std::invalid_argument("House name is required.");
  // Blank address parts are stored as empty text, but a blank client id as null, so that it does
  // not stand as a link to a client.
  base::Json row{{"organization_id", *org},
                 {"name", name},
                 {"street", trimmedOrNull(h.street)},
                 {"unit", nullptr},
                 {"city", trimmedOrNull(h.city)},
                 {"state", trimmedOrNull(h.state)},
                 {"zip", trimmedOrNull(h.zip)},
                 {"notes", trimmedOrNull(h.notes)},
                 {"rehab_budget", orNull(h.rehabBudget)},
                 {"client_id", blankAsNull(h.clientId)}};
  // Kept in a variable because the loop walks it through items(), which refers to the map instead
  // of holding it.
  const base::Json builder = h.builder.toMap();
  for (const auto& [key, value] : builder.items()) row[key] = value;
  // Set after the builder's columns, so a key of the same name in the builder map cannot replace
  // the status, the author or the stamp.
  row["status"] = "planning";
  row["created_by"] = userIdOrNull();
  row["updated_at"] = nowStamp();
  auto query = table("houses");
  query.insert(std::move(row)).select("*");
  co_return HouseRecord::fromMap(co_await query.single());
}

// Writes the house's columns in full from the record, so change a record that was read, not a
// partly filled one: an absent value becomes null in the table. Texts other than the name are
// stored untrimmed.
base::Future<void> HousePlanService::updateHouse(HouseRecord h) {
  base::Json row{{"name", trimText(h.name)}, {"street", orNull(h.street)},
                 {"unit", orNull(h.unit)},   {"city", orNull(h.city)},
                 {"state", orNull(h.state)}, {"zip", orNull(h.zip)},
                 {"notes", orNull(h.notes)}, {"rehab_budget", orNull(h.rehabBudget)},
                 {"status", h.status},       {"client_id", orNull(h.clientId)}};
  const base::Json builder = h.builder.toMap();
  for (const auto& [key, value] : builder.items()) row[key] = value;
  // Saving a house without a publishing time clears the column, which is how a house is
  // unpublished.
  row["published_at"] =
      h.publishedAt ? base::Json(h.publishedAt->toUtc().toIso8601String()) : base::Json();
  row["updated_at"] = nowStamp();
  auto query = table("houses");
  query.update(std::move(row)).eq("id", h.id);
  co_await query.execute();
}

// Reads the phases, then their crews in a second request, and joins the two by phase id. Either
// read raises on failure, so an empty list really means no phases; seedPhases depends on that.
base::Future<std::vector<HousePhaseRecord>> HousePlanService::listPhases(std::string houseId) {
  auto phases =
      convertAll<HousePhaseRecord>(co_await houseRows("house_phases", houseId, "sort_order"));
  // Ends here because there are no ids to ask the crews for.
  if (phases.empty()) co_return phases;
  std::vector<base::Json> ids;
  // From the phase's id to its place, so that the crew rows, sorted by their own id, can be handed
  // out without searching the phases each time.
  std::unordered_map<std::string, std::size_t> index;
  for (std::size_t i = 0; i < phases.size(); ++i) {
    ids.push_back(phases[i].id);
    index[phases[i].id] = i;
  }
  auto crew = table("house_phase_assignments");
  // In the order they were added, so a phase's crew reads back as it was picked.
  crew.select("id, phase_id, technician_id").in("phase_id", ids).order("id", /*ascending=*/true);
  for (const auto& row : co_await crew.listAll()) {
    const auto phase = row.find("phase_id");
    const auto technician = row.find("technician_id");
    // An assignment without a usable phase or technician is skipped; the others still count.
    if (!phase || !technician || !phase->isString() || !technician->isNumber()) continue;
    if (const auto it = index.find(std::string(phase->string())); it != index.end())
      phases[it->second].technicianIds.push_back(static_cast<std::int64_t>(technician->number()));
  }
  co_return phases;
}

// The new phase gets the count of existing ones as its sort_order: with phases numbered 0 to 3 it
// becomes 4. The phases are read first, so a failed read stops the insert.
base::Future<HousePhaseRecord> HousePlanService::addPhase(std::string houseId, std::string title) {
  const auto org = organization();
  if (!org) throw std::logic_error(kNoOrganization);
  const auto count = (co_await listPhases(houseId)).size();
  auto query = table("house_phases");
  query
      .insert({{"house_id", houseId},
               {"organization_id", *org},
               {"title", trimText(title)},
               {"sort_order", count},
               {"start_date", nullptr},
               {"end_date", nullptr},
               {"status", "planned"},
               {"notes", nullptr}})
      .select("*");
  co_return HousePhaseRecord::fromMap(co_await query.single());
}

// Writes the columns in phaseUpdate, cleared ones included. Change a copy of a phase that was
// read, and keep its other fields.
base::Future<void> HousePlanService::updatePhase(HousePhaseRecord phase) {
  auto query = table("house_phases");
  query.update(phaseUpdate(phase)).eq("id", phase.id);
  co_await query.execute();
}

base::Future<void> HousePlanService::deletePhase(std::string phaseId) {
  auto query = table("house_phases");
  query.deleteRows().eq("id", phaseId);
  co_await query.execute();
}

// Hands the list to one database function rather than deleting and inserting from here, so a lost
// connection cannot fall between the two and leave the phase without a crew. Pass the full crew,
// not just the additions.
base::Future<void> HousePlanService::setPhaseAssignments(std::string phaseId,
                                                         std::vector<std::int64_t> technicianIds) {
  const auto org = organization();
  if (!org) throw std::logic_error(kNoOrganization);
  co_await SupaLoom::client()->rpc("replace_house_phase_crew",
                                   base::Json{{"p_organization_id", *org},
                                              {"p_phase_id", phaseId},
                                              {"p_technician_ids", technicianIds}});
}

base::Future<std::vector<TechniciansRow>> HousePlanService::listCrew() {
  co_return co_await SchedulingService::instance().getActiveTechnicians();
}

// Raises when the read fails, unlike the lookups of a single homeowner below.
base::Future<std::vector<HouseClientRef>> HousePlanService::listHomeowners() {
  std::vector<HouseClientRef> out;
  const auto org = organization();
  if (!org) co_return out;
  // A failed read reaches the picker: it must not read as "no clients".
  auto query = table("clients");
  // At most 80 clients, the first by company name.
  query.select(kClientColumns)
      .eq("organization_id", *org)
      .order("company_name", /*ascending=*/true)
      .limit(80);
  for (const auto& row : co_await query.execute()) {
    auto client = HouseClientRef::fromMap(row);
    // A house points to its client by client_id, so a client without one could not be attached and
    // is not offered.
    if (!client.clientId.empty()) out.push_back(std::move(client));
  }
  co_return out;
}

// Starts from the house's id, so it can go out together with the house read, before the house's
// client_id is known. Without an organization, or after a failed call, the answer is none.
base::Future<std::optional<HouseClientRef>> HousePlanService::homeownerOfHouse(
    std::string houseId) {
  const auto org = organization();
  if (!org) co_return std::nullopt;
  try {
    const base::Json row = co_await SupaLoom::client()->rpc(
        "house_homeowner", {{"p_house_id", houseId}, {"p_organization_id", *org}});
    // A house without a homeowner may come back as null or another non-object; fromMap is given
    // objects only.
    if (!row.is_object()) co_return std::nullopt;
    co_return HouseClientRef::fromMap(row);
  } catch (const std::exception& e) {
    debugLine("homeownerOfHouse", e);
    co_return std::nullopt;
  }
}

// Looks a homeowner up from the client id on a house row already read. Blank ids and those
// starting with "house-" give none without a request, as in withCountsAndNames.
base::Future<std::optional<HouseClientRef>> HousePlanService::resolveHomeowner(
    std::optional<std::string> clientId) {
  const std::string id = clientId ? trimText(*clientId) : "";
  if (id.empty() || id.starts_with("house-")) co_return std::nullopt;
  const auto org = organization();
  if (!org) co_return std::nullopt;
  try {
    auto query = table("clients");
    query.select(kClientColumns).eq("organization_id", *org).eq("client_id", id).limit(1);
    const auto row = co_await query.maybeSingle();
    if (!row) co_return std::nullopt;
    co_return HouseClientRef::fromMap(*row);
  } catch (const std::exception& e) {
    debugLine("resolveHomeowner", e);
    co_return std::nullopt;
  }
}

// Computes the new days in ZivoZoreOps and saves the phases it names, giving back how many those
// were. They are saved one after another; a failure stops the loop and the phases before it stay
// saved.
base::Future<int> HousePlanService::slipRemaining(int days, std::string fromPhaseId,
                                                  std::string houseId) {
  const auto phases = co_await listPhases(houseId);
  std::vector<HouseSlippablePhase> walk;
  // Only the id, the status and the two days take part in the calculation.
  for (const auto& p : phases) walk.push_back({p.id, p.status, p.startDate, p.endDate});
  const auto moved = ZivoZoreOps::slipRemaining(days, fromPhaseId, walk);
  for (const auto& m : moved) {
    for (const auto& p : phases) {
      if (p.id != m.id) continue;
      // A day missing from the result keeps the phase's old one. The phase is copied whole because
      // updatePhase writes its other columns as well.
      co_await updatePhase(p.copyWith({.startDate = m.startDate ? m.startDate : p.startDate,
                                       .endDate = m.endDate ? m.endDate : p.endDate}));
      // Ids are unique, so the search ends at the match.
      break;
    }
  }
  co_return static_cast<int>(moved.size());
}

// The template's id goes in as the job kind, so a template whose id is "new_build" also brings the
// builder kit.
base::Future<std::vector<HousePhaseRecord>> HousePlanService::seedTemplate(
    std::string houseId, HouseDay start, const HousePlanTemplate& plan) {
  co_return co_await seedFromSpecs(std::move(houseId), plan.id, plan.phases, start);
}

// Lays out phases on a house that has none and, for a new build, marks the house as one and adds
// the builder kit. With phases already there it answers them and changes nothing.
base::Future<std::vector<HousePhaseRecord>> HousePlanService::seedFromSpecs(
    std::string houseId, std::string jobKind, std::vector<FlipPhaseSpec> specs, HouseDay start) {
  // Set by seedPhases, whose returned list alone cannot tell phases just written from those found.
  bool laidOut = false;
  auto phases = co_await seedPhases(houseId, std::move(specs), start, &laidOut);
  // A house with phases is left alone, kit and all.
  if (!laidOut || jobKind != "new_build") co_return phases;
  const auto loaded = co_await loadHouse(houseId);
  // A house already marked as a new build is not written again.
  if (loaded && !loaded->house.builder.isNewBuild())
    co_await updateHouse(
        loaded->house.copyWith({.builder = loaded->house.builder.copyWith("new_build")}));
  co_await seedBuilderKit(houseId, loaded ? loaded->house.builder.contractPrice : std::nullopt);
  // Read once more, so the answer shows the phases as they stand after the house and kit were
  // written.
  co_return co_await listPhases(houseId);
}

// Writes the phases only if the house has none, so calling it again after a success adds nothing.
// laidOut may be null; it is set to true when the house was empty and otherwise left alone.
base::Future<std::vector<HousePhaseRecord>> HousePlanService::seedPhases(
    std::string houseId, std::vector<FlipPhaseSpec> specs, HouseDay start, bool* laidOut) {
  const auto org = organization();
  if (!org) throw std::logic_error(kNoOrganization);
  // This read raises on failure. With a catching read a lost connection would look like an empty
  // house, and the phases would be added a second time.
  auto existing = co_await listPhases(houseId);
  if (!existing.empty()) co_return existing;
  if (laidOut) *laidOut = true;
  base::Json rows = base::Json::array();
  // The layout turns the start day and the specs into dated phases; their order and dates come
  // from there.
  for (const auto& phase : ZivoZoreEngine::layout(start, specs)) {
    std::string notes;
    // One bullet line per task: "Demo" and "Haul" become "• Demo\n• Haul". The line break goes
    // before each task but the first, so none is left at the end.
    for (const auto& task : phase.tasks) notes += (notes.empty() ? "• " : "\n• ") + task;
    rows.push_back({{"house_id", houseId},
                    {"organization_id", *org},
                    {"title", phase.title},
                    {"sort_order", phase.sortOrder},
                    {"start_date", dateText(phase.start)},
                    {"end_date", dateText(phase.end)},
                    {"status", "planned"},
                    {"notes", notes}});
  }
  // Specs that lay out no phases send no insert.
  if (!rows.empty()) {
    auto query = table("house_phases");
    query.insert(std::move(rows));
    co_await query.execute();
  }
  // Read back rather than built from the rows above, because later updates need the ids the
  // database assigned.
  co_return co_await listPhases(houseId);
}

// Looks at each of the four lists by itself, so a run after a partial failure fills what is still
// empty and leaves edited lists alone. The four checks are done before the first insert.
base::Future<void> HousePlanService::seedBuilderKit(std::string houseId,
                                                    std::optional<double> contractPrice) {
  const auto org = organization();
  if (!org) throw std::logic_error(kNoOrganization);
  // Raising reads: an empty answer must mean an empty list, or a failed read would seed twice.
  const bool noDraws = (co_await houseRows("house_draws", houseId, "sort_order")).empty();
  const bool noInspections =
      (co_await houseRows("house_inspections", houseId, "sort_order")).empty();
  const bool noSelections = (co_await houseRows("house_selections", houseId, "sort_order")).empty();
  const bool noPermits = (co_await houseRows("house_permits", houseId, "sort_order")).empty();
  // A coroutine without captures: what it needs comes in as parameters, which live in its own
  // frame while the insert is awaited.
  const auto insertAll = [](const char* name, base::Json rows) -> base::Future<void> {
    auto query = table(name);
    query.insert(std::move(rows));
    co_await query.execute();
  };
  // The columns that three of the four lists share. The null title is a placeholder that each of
  // them replaces.
  const auto base = [&](int i) {
    return base::Json{
        {"house_id", houseId}, {"organization_id", *org}, {"title", nullptr}, {"sort_order", i}};
  };
  if (noDraws) {
    base::Json rows = base::Json::array();
    int i = 0;
    for (const auto& d : builder_kit::draws()) {
      base::Json row = base(i++);
      row["title"] = d.title;
      row["percent"] = d.percent;
      // A price of 300000 with a draw of 10 percent gives 30000. Without a price, or with one not
      // above zero, the amount is 0, which invoiceDraw refuses until one is set.
      row["amount"] =
          contractPrice && *contractPrice > 0 ? *contractPrice * d.percent / 100.0 : 0.0;
      row["status"] = "planned";
      rows.push_back(std::move(row));
    }
    co_await insertAll("house_draws", std::move(rows));
  }
  if (noInspections) {
    base::Json rows = base::Json::array();
    int i = 0;
    for (const auto& title : builder_kit::inspections()) {
      base::Json row = base(i++);
      row["title"] = title;
      row["status"] = "needed";
      rows.push_back(std::move(row));
    }
    co_await insertAll("house_inspections", std::move(rows));
  }
  if (noSelections) {
    base::Json rows = base::Json::array();
    int i = 0;
    for (const auto& s : builder_kit::selections()) {
      // Built in full instead of from the shared row, since a selection also has a category. The
      // number rises with each row, keeping the kit's sequence.
      base::Json row{{"house_id", houseId}, {"organization_id", *org}, {"category", s.category},
                     {"title", s.title},    {"sort_order", i++},       {"status", "pending"}};
      rows.push_back(std::move(row));
    }
    co_await insertAll("house_selections", std::move(rows));
  }
  if (noPermits) {
    base::Json rows = base::Json::array();
    int i = 0;
    for (const auto& title : builder_kit::permits()) {
      base::Json row = base(i++);
      row["title"] = title;
      row["status"] = "needed";
      rows.push_back(std::move(row));
    }
    co_await insertAll("house_permits", std::move(rows));
  }
}

// Answers an empty list when the read fails. seedBuilderKit therefore reads the table through
// houseRows and not through this.
base::Future<std::vector<HouseDrawRecord>> HousePlanService::listDraws(std::string houseId) {
  return caughtList<HouseDrawRecord>("listDraws", "house_draws", std::move(houseId), "sort_order");
}

// Leaves the title and the position as they are. The invoice link is written with the rest, so a
// record without it clears the link.
base::Future<void> HousePlanService::updateDraw(HouseDrawRecord d) {
  auto query = table("house_draws");
  query
      .update({{"status", d.status},
               {"amount", orNull(d.amount)},
               {"percent", orNull(d.percent)},
               {"paid_at", dayOrNull(d.paidAt)},
               {"due_date", dayOrNull(d.dueDate)},
               {"invoice_id", orNull(d.invoiceId)},
               {"updated_at", nowStamp()}})
      .eq("id", d.id);
  co_await query.execute();
}

// Makes the invoice for a draw and links it to the draw, or finds the one already made, and gives
// its id. The checks come first, so a refused draw leaves nothing written.
base::Future<std::int64_t> HousePlanService::invoiceDraw(HouseDrawRecord draw,
                                                         HouseClientRef homeowner,
                                                         HouseRecord house) {
  if (!homeowner.id || *homeowner.id <= 0)
    throw std::runtime_error("Attach a Baltrune client before invoicing a draw.");
  const double amount = draw.amount.value_or(0);
  // Put as "not above zero" so that NaN is refused too; an absent amount counts as 0.
  if (!(amount > 0)) throw std::runtime_error("Set a draw amount first.");
  // A draw that carries its invoice is answered from the record, with no request made.
  if (draw.invoiceId && *draw.invoiceId > 0) co_return *draw.invoiceId;
  const std::string text = house.name + " — " + draw.title;
  DocumentLineInput line;
  line.description = text;
  // One unit at the full amount, so the line total equals the amount passed for the invoice.
  line.quantity = Money::fromInt(1);
  line.unitPrice = Money::fromDouble(amount);
  line.isOptional = false;
  // Stays 0 when the database refuses a second invoice for the draw. The lookup that follows has
  // to wait until the catch block is left, because the language forbids co_await inside one.
  std::int64_t key = 0;
  std::string refusal;
  try {
    // The draw's id is stored with the invoice; the database's refusal of a repeated one is what
    // keeps two presses from billing twice.
    const auto invoice = co_await InvoiceService::instance().createInvoice(
        *homeowner.id, {line}, amount, {.notes = text, .houseDrawId = draw.id});
    key = invoice.id();
  } catch (const supabase::PostgrestException& e) {
    // Only the clash on the draw leads on to the lookup; any other error leaves here unchanged.
    if (!drawAlreadyInvoiced(e)) throw;
    refusal = e.what();
  }
  if (key == 0) {
    // The draw was drafted already (another press, or a retry after the draw update failed).
    auto query = table("invoices");
    // The invoice made earlier is found by the same draw id that caused the refusal.
    query.select("id").eq("house_draw_id", draw.id).limit(1);
    const auto row = co_await query.maybeSingle();
    // The clash named an invoice that cannot be read here, so the database's own message is passed
    // on.
    if (!row) throw std::runtime_error(refusal);
    key = base::json::optional<std::int64_t>(*row, "id").value_or(0);
  }
  // Only the invoice id changes; the first two values are left as they were. Should this update
  // fail, the next attempt meets the refusal above, finds the invoice and comes back here to link
  // it.
  co_await updateDraw(draw.copyWith(std::nullopt, std::nullopt, key));
  co_return key;
}

// This and the list methods below hand on caughtList's future as it is, so a failed read gives an
// empty list.
base::Future<std::vector<HousePermitRecord>> HousePlanService::listPermits(std::string houseId) {
  return caughtList<HousePermitRecord>("listPermits", "house_permits", std::move(houseId),
                                       "sort_order");
}
base::Future<std::vector<HouseInspectionRecord>> HousePlanService::listInspections(
    std::string houseId) {
  return caughtList<HouseInspectionRecord>("listInspections", "house_inspections",
                                           std::move(houseId), "sort_order");
}
base::Future<std::vector<HouseSelectionRecord>> HousePlanService::listSelections(
    std::string houseId) {
  return caughtList<HouseSelectionRecord>("listSelections", "house_selections", std::move(houseId),
                                          "sort_order");
}
base::Future<std::vector<HousePunch>> HousePlanService::listPunches(std::string houseId) {
  return caughtList<HousePunch>("listPunches", "house_punches", std::move(houseId), "sort_order");
}
base::Future<std::vector<HouseChangeOrder>> HousePlanService::listChangeOrders(
    std::string houseId) {
  return caughtList<HouseChangeOrder>("listChangeOrders", "house_change_orders", std::move(houseId),
                                      "created_at");
}
// The cap of 21 matches kDailyLogs, so both ways of reading a house show the same logs.
base::Future<std::vector<HouseDailyLog>> HousePlanService::listDailyLogs(std::string houseId) {
  return caughtList<HouseDailyLog>("listDailyLogs", "house_daily_logs", std::move(houseId),
                                   "log_date", 21);
}

namespace {

// The values are taken by copy so the stamp can be added here once for the callers. The id is held
// by value because the update goes on after the caller's expression has ended; the table name is a
// bare pointer and should be a literal.
base::Future<void> updateById(const char* name, std::string id, base::Json values) {
  values["updated_at"] = nowStamp();
  auto query = table(name);
  query.update(std::move(values)).eq("id", id);
  co_await query.execute();
}

}  // namespace

// The title is not written. A number or day absent from the record is cleared.
base::Future<void> HousePlanService::updatePermit(HousePermitRecord p) {
  return updateById("house_permits", p.id,
                    {{"status", p.status},
                     {"number", orNull(p.number)},
                     {"issued_at", dayOrNull(p.issuedAt)},
                     {"expires_at", dayOrNull(p.expiresAt)}});
}

// The two days are independent of the status: changing the status does not fill or clear them
// here.
base::Future<void> HousePlanService::updateInspection(HouseInspectionRecord i) {
  return updateById("house_inspections", i.id,
                    {{"status", i.status},
                     {"scheduled_date", dayOrNull(i.scheduledDate)},
                     {"completed_at", dayOrNull(i.completedAt)},
                     {"inspector", orNull(i.inspector)}});
}

// The category, title and position stay as seeded; the choice, costs, status and vendor are
// replaced, absent ones by null.
base::Future<void> HousePlanService::updateSelection(HouseSelectionRecord s) {
  return updateById("house_selections", s.id,
                    {{"choice", orNull(s.choice)},
                     {"allowance", orNull(s.allowance)},
                     {"actual_cost", orNull(s.actualCost)},
                     {"status", s.status},
                     {"vendor", orNull(s.vendor)}});
}

base::Future<void> HousePlanService::setPunchDone(std::string punchId, bool done) {
  return updateById("house_punches", std::move(punchId), {{"is_done", done}});
}

// The text is stored as given, with no check against a list of known statuses.
base::Future<void> HousePlanService::updateChangeOrderStatus(std::string id, std::string status) {
  return updateById("house_change_orders", std::move(id), {{"status", std::move(status)}});
}

// The new punch takes the number of punches listed so far as its position: after 0, 1 and 2 comes
// 3. The inserted row is read back for its id.
base::Future<HousePunch> HousePlanService::addPunch(std::string houseId, std::string title) {
  const auto org = organization();
  if (!org) throw std::runtime_error(kNoOrganization);
  const auto count = (co_await listPunches(houseId)).size();
  auto query = table("house_punches");
  query
      .insert({{"house_id", houseId},
               {"organization_id", *org},
               {"title", trimText(title)},
               {"sort_order", count},
               {"is_done", false},
               {"created_by", userIdOrNull()},
               {"updated_at", nowStamp()}})
      .select("*");
  co_return HousePunch::fromMap(co_await query.single());
}

// Starts as a draft. An absent amount stays null, which keeps "not priced yet" apart from a price
// of 0.
base::Future<HouseChangeOrder> HousePlanService::addChangeOrder(std::string houseId,
                                                                std::string title,
                                                                std::optional<double> amount) {
  const auto org = organization();
  if (!org) throw std::runtime_error(kNoOrganization);
  auto query = table("house_change_orders");
  query
      .insert({{"house_id", houseId},
               {"organization_id", *org},
               {"title", trimText(title)},
               {"amount", orNull(amount)},
               {"notes", nullptr},
               {"status", "draft"},
               {"created_by", userIdOrNull()},
               {"updated_at", nowStamp()}})
      .select("*");
  co_return HouseChangeOrder::fromMap(co_await query.single());
}

// One log per house and day: the conflict key is house_id with log_date, so a second save for the
// same day replaces the notes and weather instead of adding a row. Both texts are replaced, so
// pass the one that did not change as well.
base::Future<HouseDailyLog> HousePlanService::upsertDailyLog(std::string houseId, HouseDay day,
                                                             std::string notes,
                                                             std::string weather) {
  const auto org = organization();
  if (!org) throw std::runtime_error(kNoOrganization);
  auto query = table("house_daily_logs");
  query
      .upsert({{"house_id", houseId},
               {"organization_id", *org},
               {"log_date", dateText(day)},
               {"notes", trimText(notes)},
               {"weather", trimText(weather)},
               {"created_by", userIdOrNull()},
               {"updated_at", nowStamp()}},
              "house_id,log_date")
      .select("*");
  co_return HouseDailyLog::fromMap(co_await query.single());
}

// Raises on failure. addBuyItems numbers its rows from this list and a resumed draft compares
// against it, so an empty answer has to mean an empty list.
base::Future<std::vector<HouseBuyItem>> HousePlanService::listBuyItems(std::string houseId) {
  // The one long list a reload reads on its own, after the house.
  co_return convertAll<HouseBuyItem>(
      co_await wholeHouseList("house_buy_items", std::move(houseId), "sort_order"));
}

// Drops drafts without a title, numbers the rest after the items already there, and writes them in
// one insert. An older schema gets a second insert without the newer columns.
base::Future<std::vector<HouseBuyItem>> HousePlanService::addBuyItems(
    std::vector<HouseBuyItemDraft> drafts, std::string houseId, std::string source) {
  const auto org = organization();
  if (!org) throw std::runtime_error(kNoOrganization);
  // Pointers into drafts, which stays unchanged in this coroutine's frame until the rows are
  // built.
  std::vector<const HouseBuyItemDraft*> kept;
  for (const auto& d : drafts)
    if (!trimText(d.title).empty()) kept.push_back(&d);
  // Nothing worth writing, so neither the list is read nor an insert sent.
  if (kept.empty()) co_return std::vector<HouseBuyItem>{};
  // New items follow the existing ones: with 12 items in the list, two drafts get 12 and 13.
  int position = static_cast<int>((co_await listBuyItems(houseId)).size());
  base::Json rows = base::Json::array();
  for (const auto* d : kept) {
    // A quantity of zero or below counts as 1, both in the stored row and in the estimate.
    const base::Json quantity = d->quantity > 0 ? base::Json(d->quantity) : base::Json(1);
    const double q = d->quantity > 0 ? d->quantity : 1;
    base::Json estimate = orNull(d->estimatedCost);
    // A given estimate stands. Otherwise it is the unit price times the quantity: 2.5 at 4 gives
    // 10, and 8 with a quantity of 0 gives 8. Without either it stays null.
    if (!d->estimatedCost && d->unitPrice) estimate = *d->unitPrice * q;
    rows.push_back({{"house_id", houseId},
                    {"phase_id", orNull(d->phaseId)},
                    {"organization_id", *org},
                    {"title", trimText(d->title)},
                    {"quantity", quantity},
                    {"unit", blankAsNull(d->unit)},
                    {"store", blankAsNull(d->store)},
                    {"estimated_cost", estimate},
                    {"actual_cost", orNull(d->actualCost)},
                    {"part_id", orNull(d->partId)},
                    {"part_number", blankAsNull(d->partNumber)},
                    {"unit_price", orNull(d->unitPrice)},
                    {"source", source},
                    {"sort_order", position++},
                    {"is_bought", false}});
  }
  try {
    auto query = table("house_buy_items");
    // The rows are copied in, not moved, because the second attempt still needs them.
    query.insert(rows).select("*");
    co_return convertAll<HouseBuyItem>(co_await query.execute());
  } catch (const supabase::PostgrestException& e) {
    // Only an older schema without the newer columns is retried; any other failure (a refused
    // row, or a timeout whose insert may have landed) must not drop the part links or add twice.
    if (!unknownColumn(e)) throw;
    debugLine("addBuyItems", e);
  }
  // These four columns are the ones an older schema may lack. An estimate worked out from the unit
  // price stays in the row.
  for (auto& row : rows)
    for (const char* column : {"part_id", "part_number", "unit_price", "source"}) row.erase(column);
  auto query = table("house_buy_items");
  query.insert(std::move(rows)).select("*");
  co_return convertAll<HouseBuyItem>(co_await query.execute());
}

// A single item by way of addBuyItems, so trimming, the quantity rule and the older schema are
// handled in one place.
base::Future<HouseBuyItem> HousePlanService::addBuyItem(std::string houseId, std::string title,
                                                        double quantity,
                                                        std::optional<std::string> store,
                                                        std::optional<double> estimatedCost) {
  HouseBuyItemDraft draft;
  draft.title = title;
  draft.quantity = quantity;
  draft.store = std::move(store);
  draft.estimatedCost = estimatedCost;
  auto created = co_await addBuyItems({draft}, std::move(houseId), "manual");
  // The list comes back empty for a blank title, which is dropped there; here that becomes an
  // error, since an item has to be returned.
  if (created.empty()) throw std::runtime_error("Could not add \"" + title + "\" to the buy list.");
  co_return std::move(created.front());
}

// Marking an item as bought also takes the estimate as its actual cost when none is entered.
// Taking the mark back leaves that cost in place.
base::Future<void> HousePlanService::setBuyItemBought(std::string itemId, bool bought) {
  base::Json values{{"is_bought", bought}, {"updated_at", nowStamp()}};
  if (bought) {
    auto read = table("house_buy_items");
    read.select("estimated_cost, actual_cost").eq("id", itemId).limit(1);
    const auto row = co_await read.maybeSingle();
    // An estimate of 40 with no actual cost gives 40; an actual cost of 35 already entered is
    // kept. The defaults make an absent column count as null.
    if (row && row->value("actual_cost", base::Json()).is_null() &&
        !row->value("estimated_cost", base::Json()).is_null())
      values["actual_cost"] = (*row)["estimated_cost"];
  }
  auto query = table("house_buy_items");
  query.update(std::move(values)).eq("id", itemId);
  co_await query.execute();
}

base::Future<void> HousePlanService::deleteBuyItem(std::string itemId) {
  auto query = table("house_buy_items");
  query.deleteRows().eq("id", itemId);
  co_await query.execute();
}

// The forgiving form: a failed read is logged and looks like nothing left to order.
base::Future<std::vector<HousePurchaseDemandLine>> HousePlanService::listOpenPurchaseDemand(
    std::optional<std::string> houseId) {
  try {
    co_return co_await readOpenPurchaseDemand(std::move(houseId));
  } catch (const std::exception& e) {
    debugLine("listOpenPurchaseDemand", e);
    co_return std::vector<HousePurchaseDemandLine>{};
  }
}

// Gathers the items neither bought nor on a purchase request, then joins house names and phase
// titles by id. Raises if any of its reads fails.
base::Future<std::vector<HousePurchaseDemandLine>> HousePlanService::readOpenPurchaseDemand(
    std::optional<std::string> houseId) {
  std::vector<HousePurchaseDemandLine> out;
  const auto org = organization();
  if (!org || org->empty()) co_return out;
  auto query = table("house_buy_items");
  query.select("*").eq("organization_id", *org).eq("is_bought", false);
  // An empty house id means the same as none: items from the whole organization.
  if (houseId && !houseId->empty()) query.eq("house_id", *houseId);
  query.order("created_at").order("id", /*ascending=*/true);
  std::vector<HouseBuyItem> items;
  // Items already on a purchase request are left out; markBuyItemsRequested is what sets that id.
  for (auto& item : convertAll<HouseBuyItem>(co_await query.listAll()))
    if (!item.purchaseRequestId) items.push_back(std::move(item));
  if (items.empty()) co_return out;

  // Each house and phase is asked for once, although many items usually share them.
  std::vector<base::Json> houseIds, phaseIds;
  std::set<std::string> seenHouses, seenPhases;
  for (const auto& item : items) {
    if (seenHouses.insert(item.houseId).second) houseIds.push_back(item.houseId);
    if (item.phaseId && seenPhases.insert(*item.phaseId).second) phaseIds.push_back(*item.phaseId);
  }
  std::unordered_map<std::string, std::string> houseNames, phaseTitles;
  for (const auto& rows : co_await rowsIn("houses", "id, name", "id", houseIds))
    for (const auto& row : rows)
      if (const auto id = textColumn(row, "id"))
        houseNames[*id] = textColumn(row, "name").value_or("House");
  // Items need not belong to a phase; if none does, the read is left out.
  if (!phaseIds.empty()) {
    for (const auto& rows : co_await rowsIn("house_phases", "id, title", "id", phaseIds))
      for (const auto& row : rows)
        if (const auto id = textColumn(row, "id"))
          phaseTitles[*id] = textColumn(row, "title").value_or("Phase");
  }
  for (auto& item : items) {
    HousePurchaseDemandLine line;
    line.houseId = item.houseId;
    const auto house = houseNames.find(item.houseId);
    line.houseName = house != houseNames.end() ? house->second : "House";
    // An item without a phase, or whose phase was not found, keeps an unset title. A phase found
    // without a title shows as "Phase".
    if (item.phaseId)
      if (const auto phase = phaseTitles.find(*item.phaseId); phase != phaseTitles.end())
        line.phaseTitle = phase->second;
    // Moved last, because the lines above still read the item's house and phase ids.
    line.item = std::move(item);
    out.push_back(std::move(line));
  }
  co_return out;
}

// Links the items to a purchase request, which takes them out of the open demand. A failure is
// logged and not raised; the items then still show as open.
base::Future<void> HousePlanService::markBuyItemsRequested(std::vector<std::string> ids,
                                                           std::int64_t requestId) {
  if (ids.empty()) co_return;
  try {
    auto query = table("house_buy_items");
    query.update({{"purchase_request_id", requestId}, {"updated_at", nowStamp()}})
        .in("id", std::vector<base::Json>(ids.begin(), ids.end()));
    co_await query.execute();
  } catch (const std::exception& e) {
    debugLine("markBuyItemsRequested", e);
  }
}

// A failed houses read gives a desk without houses; readOwnerDesk raises it instead. Both run
// ownerDesk.
base::Future<HouseOwnerDesk> HousePlanService::loadOwnerDesk() {
  return ownerDesk(false);
}

base::Future<HouseOwnerDesk> HousePlanService::readOwnerDesk() { return ownerDesk(true); }

// Reads the houses, then their counts and six tables side by side, groups the rows by house, and
// works out the week's phases and the warning flags. The flag decides only what a failed houses
// read does; a failed read of one of the six tables leaves that part empty in either case.
base::Future<HouseOwnerDesk> HousePlanService::ownerDesk(bool passHousesFailure) {
  HouseOwnerDesk desk;
  // Taken once, so the week's bounds and the scan of each house use the same moment even if
  // midnight passes during the reads.
  const base::DateTime now = base::DateTime::now();
  desk.weekStart = ZivoZoreOps::weekStart(now);
  const HouseDay weekEnd = ZivoZoreOps::weekEnd(now);
  const auto org = organization();
  if (!org) co_return desk;
  // An organization id that is there but empty gets the houses read alone. The choice is made
  // before the await, so one of the two reads is started, not both.
  if (org->empty()) {
    desk.houses = co_await (passHousesFailure ? readHouses() : listHouses());
    co_return desk;
  }
  // As readHouses (or listHouses), the counts and names read beside the desk's own reads.
  std::exception_ptr housesFailure;
  try {
    desk.houses = co_await readHouseRows(*org);
  } catch (...) {
    housesFailure = std::current_exception();
  }
  // Whether the houses stand; a failure reaches the caller, or (as listHouses) leaves none.
  const auto housesStand = [&]() -> bool {
    // Used after each of the two steps that can lose the houses, so that both fail in the same
    // way.
    if (!housesFailure) return true;
    if (passHousesFailure) std::rethrow_exception(housesFailure);
    try {
      // Rethrown inside a try to get at the message, which an exception_ptr does not give.
      // Something that is not a std::exception passes on to the caller.
      std::rethrow_exception(housesFailure);
    } catch (const std::exception& e) {
      debugLine("listHouses", e);
    }
    desk.houses.clear();
    return false;
  };
  if (!housesStand() || desk.houses.empty()) co_return desk;
  // The ids and the index are taken before the houses are moved away below.
  const std::vector<base::Json> ids = houseIds(desk.houses);
  std::unordered_map<std::string, std::size_t> index;
  for (std::size_t i = 0; i < desk.houses.size(); ++i) index.emplace(desk.houses[i].id, i);
  // The houses come back with their counts, in the same order, once the reads below are out.
  auto counts = withCountsAndNames(std::move(desk.houses), *org);
  // A moved-from vector may hold anything, so it is put into a known empty state until the houses
  // come back.
  desk.houses.clear();
  // Holds its own copy of the organization id, since the filter is copied into coroutines and used
  // there.
  const Filter inOrganization = [org](supabase::PostgrestQuery& q) {
    q.eq("organization_id", *org);
  };
  // The six reads go out together: none needs another's answer.
  auto phasesRead = safeSelect(rowsIn(
      "house_phases",
      "id, house_id, title, start_date, end_date, status, blocked_reason, blocked_until, budget, "
      "actual_cost",
      "house_id", ids, inOrganization));
  auto drawsRead = safeSelect(rowsIn(
      "house_draws", "house_id, title, status, due_date, amount", "house_id", ids, inOrganization));
  auto inspectionsRead = safeSelect(
      rowsIn("house_inspections", "house_id, title, status", "house_id", ids, inOrganization));
  auto permitsRead = safeSelect(rowsIn(
      "house_permits", "house_id, title, status, expires_at", "house_id", ids, inOrganization));
  // Only open punches are fetched, so counting the rows further down is enough.
  auto punchesRead = safeSelect(rowsIn(
      "house_punches", "house_id, is_done", "house_id", ids,
      [org](supabase::PostgrestQuery& q) { q.eq("organization_id", *org).eq("is_done", false); }));
  auto buysRead = safeSelect(rowsIn("house_buy_items",
                                    "house_id, is_bought, estimated_cost, actual_cost", "house_id",
                                    ids, inOrganization));
  // These results have to outlive the grouping below, which keeps pointers to the phase rows. They
  // are awaited before the counts, so no read is left behind if the houses turn out to have
  // failed.
  const auto phases = co_await std::move(phasesRead);
  const auto draws = co_await std::move(drawsRead);
  const auto inspections = co_await std::move(inspectionsRead);
  const auto permits = co_await std::move(permitsRead);
  const auto punches = co_await std::move(punchesRead);
  const auto buys = co_await std::move(buysRead);
  try {
    // Back in the order they left in, which is what keeps the index valid.
    desk.houses = co_await std::move(counts);
  } catch (...) {
    housesFailure = std::current_exception();
  }
  if (!housesStand()) co_return desk;

  // What was read for one house. An entry sits at the same place as its house in desk.houses.
  struct PerHouse {
    // Points into the phases answer instead of copying, because several columns are read from each
    // row later on.
    std::vector<const supabase::Row*> phases;
    std::vector<HouseAttention::Draw> draws;
    std::vector<HouseAttention::Inspection> inspections;
    std::vector<HouseAttention::Permit> permits;
    int openPunches = 0;
    std::vector<HouseSpendItem> spend;
  };
  std::vector<PerHouse> per(desk.houses.size());
  // Has to give the same form as dayKeyColumn, year times 10000 plus month times 100 plus day in
  // local time, or the week test would compare unlike numbers.
  const auto keyOf = [](const HouseDay& day) {
    const auto local = day.toLocal();
    return local.year() * 10000 + local.month() * 100 + local.day();
  };
  const int firstKey = keyOf(desk.weekStart);
  const int lastKey = keyOf(weekEnd);
  // npos stands for a row that belongs to no listed house; such rows are skipped.
  const auto houseOf = [&index](const supabase::Row& row) -> std::size_t {
    const auto id = textColumn(row, "house_id");
    if (!id) return std::string::npos;
    const auto it = index.find(*id);
    return it == index.end() ? std::string::npos : it->second;
  };
  // Hands each row to the entry of its house. Rows keep the order they were read in.
  const auto each = [&](const std::vector<supabase::Rows>& read, const auto& take) {
    for (const auto& rows : read)
      for (const auto& row : rows)
        if (const std::size_t i = houseOf(row); i != std::string::npos) take(per[i], row);
  };
  each(phases, [](PerHouse& h, const supabase::Row& row) { h.phases.push_back(&row); });
  each(draws, [](PerHouse& h, const supabase::Row& row) {
    h.draws.push_back({textColumn(row, "title").value_or("Draw"),
                       textColumn(row, "status").value_or("planned"), dayColumn(row, "due_date")});
  });
  each(inspections, [](PerHouse& h, const supabase::Row& row) {
    h.inspections.push_back({textColumn(row, "title").value_or("Inspection"),
                             textColumn(row, "status").value_or("needed")});
  });
  each(permits, [](PerHouse& h, const supabase::Row& row) {
    h.permits.push_back({textColumn(row, "title").value_or("Permit"),
                         textColumn(row, "status").value_or("needed"),
                         dayColumn(row, "expires_at")});
  });
  each(punches, [](PerHouse& h, const supabase::Row&) { ++h.openPunches; });
  each(buys, [](PerHouse& h, const supabase::Row& row) {
    const auto bought = row.find("is_bought");
    // Bought only for a true boolean: a missing or null value counts as not bought. The tests run
    // left to right, so the value is read only once its kind is known.
    h.spend.push_back({bought && bought->isBool() && bought->boolean(),
                       numberColumn(row, "estimated_cost"), numberColumn(row, "actual_cost")});
  });

  for (std::size_t i = 0; i < desk.houses.size(); ++i) {
    const HouseRecord& house = desk.houses[i];
    PerHouse& h = per[i];
    HouseAttention::House scan;
    std::vector<std::optional<double>> actuals, budgets;
    for (const supabase::Row* row : h.phases) {
      const std::string title = textColumn(*row, "title").value_or("Phase");
      // Days compared as numbers; a record's day is made only where it is kept.
      const auto start = dayKeyColumn(*row, "start_date");
      const auto end = dayKeyColumn(*row, "end_date");
      const auto blocked = textColumn(*row, "blocked_reason");
      // A phase is in the week when the two spans overlap. For 20250303 to 20250309, a phase from
      // 20250228 to 20250304 counts and one starting on 20250310 does not. Without an end it lasts
      // its start day; without a start it is left out.
      if (start && end.value_or(*start) >= firstKey && *start <= lastKey)
        desk.week.push_back({house.id, house.name, title, dayColumn(*row, "start_date"),
                             end ? dayColumn(*row, "end_date") : std::nullopt, blocked});
      // One entry per phase, also when the value is missing, so the two lists keep the same length
      // and order.
      actuals.push_back(numberColumn(*row, "actual_cost"));
      budgets.push_back(numberColumn(*row, "budget"));
      // A blank reason does not count as blocked, and the date it was blocked until is then not
      // passed on.
      const bool isBlocked = blocked && !trimText(*blocked).empty();
      scan.phases.push_back({title, textColumn(*row, "status").value_or("planned"), blocked,
                             isBlocked ? dayColumn(*row, "blocked_until") : std::nullopt});
    }
    // Joins the buy items' spending, the phases' costs and budgets, and the house's own budget.
    // The vectors in h can be moved out afterwards, as this entry is not visited again.
    scan.budget = HouseBudgetLine::rollup(h.spend, actuals, budgets, house.rehabBudget);
    scan.coDate = house.builder.coDate;
    scan.draws = std::move(h.draws);
    scan.houseId = house.id;
    scan.houseName = house.name;
    scan.inspections = std::move(h.inspections);
    scan.openPunches = h.openPunches;
    scan.permits = std::move(h.permits);
    scan.today = now;
    for (auto& flag : HouseAttention::scan(scan)) desk.flags.push_back(std::move(flag));
  }
  // Stable, so phases starting on the same day keep the order of the houses. The comparison reads
  // start without a check, so an item must not be put into the week without one.
  std::stable_sort(
      desk.week.begin(), desk.week.end(),
      [](const HouseWeekItem& a, const HouseWeekItem& b) { return *a.start < *b.start; });
  co_return desk;
}

// Carries the house that was already written, so a retry can pass it to applyDraft instead of
// creating another. The base class is initialized first, so the message is built before the
// arguments are moved into the fields.
HouseDraftIncomplete::HouseDraftIncomplete(HouseRecord house, std::string missing,
                                           std::string cause)
    : std::runtime_error("House \"" + house.name + "\" was created without " + missing +
                         ". Try again to finish it.\n" + cause),
      house_(std::move(house)),
      missing_(std::move(missing)),
      cause_(std::move(cause)) {}

namespace {

// One part gives "a", two give "a and b", three give "a, b and c"; no parts give an empty text.
std::string joinedList(const std::vector<std::string>& parts) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i)
    out += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
  return out;
}

// Whether a drafted phase note is already on the phase, so a resumed draft adds it once.
bool carriesNote(const std::optional<std::string>& notes, const std::string& note) {
  // The note "Order tile" is not found in "Order tiles": a match has to end at a line break or at
  // the end of the text, and begin in the same way.
  if (!notes) return false;
  // Whole lines anywhere: a later note of the same title follows it.
  return *notes == note || notes->starts_with(note + "\n") || notes->ends_with("\n" + note) ||
         notes->find("\n" + note + "\n") != std::string::npos;
}

}  // namespace

// Creates the house, or takes up the one passed as created, then fills phases, builder kit, phase
// details and buy list in that order. Each step looks at what is already there, so a retry adds
// what is missing. Failures after the house exists come out as HouseDraftIncomplete.
base::Future<HouseRecord> HousePlanService::applyDraft(HouseDraftPlan draft,
                                                       std::optional<HouseRecord> created) {
  if (trimText(draft.name).empty()) throw std::invalid_argument("House name is required.");
  // Also decides later whether the buy list has to be read for items an earlier attempt wrote.
  const bool resumed = created.has_value();
  HouseRecord house;
  if (resumed) {
    house = std::move(*created);
  } else {
    NewHouse h;
    h.name = draft.name;
    h.street = draft.street;
    h.city = draft.city;
    h.state = draft.state;
    h.zip = draft.zip;
    h.notes = draft.notes;
    h.rehabBudget = draft.rehabBudget;
    // Set at creation, so the house is stored as its job kind from the start and needs no update
    // after seeding.
    h.builder.jobKind = draft.jobKind;
    h.builder.community = draft.community;
    h.builder.lotNumber = draft.lotNumber;
    h.builder.planName = draft.planName;
    h.builder.contractPrice = draft.contractPrice;
    h.builder.warrantyMonths = 12;
    house = co_await createHouse(h);
  }

  // The house row is written: from here a failure keeps the house and says what it lacks, and
  // the retry reads back what is there instead of making a second house.
  enum class Step { kPhases, kKit, kPhaseDetails, kBuys } step = Step::kPhases;
  // Whether the details step has anything to do. The failure text uses it too, so that budgets and
  // notes are not reported missing from a draft that has none.
  const bool phaseChanges = std::any_of(
      draft.phases.begin(), draft.phases.end(),
      [](const auto& p) { return p.budget || (p.notes && !trimText(*p.notes).empty()); });
  try {
    const HouseDay start = draft.startDate.value_or(house_day::today());
    // Phases go in one insert; a house that has them keeps them.
    auto phases = co_await seedPhases(house.id, draft.phaseSpecs(), start);
    // Moved on only when the step before it has finished, so in the catch block it names the step
    // that failed.
    step = Step::kKit;
    // The house was made a new build from the draft, and its price is the draft's: no read
    // back that could fail into draws of $0.
    if (draft.jobKind == "new_build") co_await seedBuilderKit(house.id, draft.contractPrice);

    step = Step::kPhaseDetails;
    if (phaseChanges) {
      for (const auto& d : draft.phases) {
        // Phases are matched by title, without regard to case or outer spaces, because the draft
        // has no ids for them. Several phases with the same title each get the details.
        const std::string wanted = toLowerText(trimText(d.title));
        const std::string note = d.notes ? trimText(*d.notes) : "";
        for (auto& phase : phases) {
          if (toLowerText(trimText(phase.title)) != wanted) continue;
          bool changed = false;
          // Added on a new line after what is there, such as the task bullets from seeding, and
          // only if it is not already on the phase.
          if (!note.empty() && !carriesNote(phase.notes, note)) {
            const bool had = phase.notes && !trimText(*phase.notes).empty();
            phase.notes = had ? *phase.notes + "\n" + note : note;
            changed = true;
          }
          // A draft without a budget leaves the phase's budget alone, and an equal one causes no
          // write.
          if (d.budget && phase.budget != d.budget) {
            phase.budget = d.budget;
            changed = true;
          }
          // On a retry, the phases finished the first time are unchanged and send nothing.
          if (changed) co_await updatePhase(phase);
        }
      }
    }

    step = Step::kBuys;
    if (!draft.buys.empty()) {
      // Titles already on the list from an earlier attempt, trimmed and in lower case. A house
      // made just now has no buy list, so the read is skipped.
      std::set<std::string> held;
      if (resumed)
        for (const auto& item : co_await listBuyItems(house.id))
          held.insert(toLowerText(trimText(item.title)));
      std::vector<HouseBuyItemDraft> buys;
      for (const auto& buy : draft.buys) {
        // With "Tile" on the list, a draft line "tile " is passed over.
        if (held.contains(toLowerText(trimText(buy.title)))) continue;
        HouseBuyItemDraft d;
        d.title = buy.title;
        d.quantity = buy.quantity;
        d.store = buy.store;
        d.estimatedCost = buy.estimatedCost;
        buys.push_back(std::move(d));
      }
      // One insert: the buy list is written whole or not at all.
      if (!buys.empty()) {
        // A multiset, because two lines with the same title must bring back two rows; a set would
        // let one row answer for both.
        std::multiset<std::string> back;
        for (const auto& item : co_await addBuyItems(buys, house.id, "manual"))
          back.insert(trimText(item.title));
        for (const auto& buy : buys) {
          const std::string title = trimText(buy.title);
          // addBuyItems drops lines without a title, so none is expected back.
          if (title.empty()) continue;
          const auto it = back.find(title);
          if (it == back.end())
            throw std::runtime_error("Could not add \"" + title + "\" to the buy list.");
          // Erases by position and so removes one entry; erasing by title would remove its
          // duplicates as well.
          back.erase(it);
        }
      }
    }
  } catch (...) {
    // Taken here, while the exception is still being handled and current_exception refers to it.
    const std::string cause = failureText(std::current_exception());
    std::vector<std::string> missing;
    // Phases that were not written are named alone; their budgets and notes are added only for
    // failures in the two steps after.
    if (step == Step::kPhases) missing.push_back("its phases");
    // Compares steps by their order in the enum, so that order has to follow the order of the
    // work. A new build failing at the kit, with phase budgets and buys in the draft, lists the
    // kit, the budgets and notes, and the buy list.
    if (step <= Step::kKit && draft.jobKind == "new_build")
      missing.push_back("its draws, inspections, selections and permits");
    if ((step == Step::kKit || step == Step::kPhaseDetails) && phaseChanges)
      missing.push_back("the budgets and notes of its phases");
    // The buy list is the last step, so whichever step failed, it is not complete.
    if (!draft.buys.empty()) missing.push_back("its buy list");
    if (missing.empty()) missing.push_back("the rest of its draft");
    base::debugConsole("HousePlanService.applyDraft: " + cause);
    // Raised in place of the original failure, whose text goes along as the cause.
    throw HouseDraftIncomplete(house, joinedList(missing), cause);
  }
  co_return house;
}

}  // namespace app
