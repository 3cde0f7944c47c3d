/*
 * Reads and writes engagements in Supabase tables and turns their JSON rows into typed records.
 * load gathers one engagement with its customer, BOM links, build count, deliverables and cutover
 * items into a bundle; advanceGate passes that bundle to EngagementEngine and saves the new gate
 * through update. The table queries here filter on the signed-in organization, or on ids taken
 * from rows read before or given by the caller. Without an organization, the reads that look it up
 * return an empty result, while writes throw. Failures differ too: load, resolveCustomer,
 * countBuilds and listCustomers log them and return an empty result, listEngagements logs and
 * rethrows, and the rest pass them on.
 */
#include "app/services/engineering/engagement_service.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <stdexcept>

#include "app/backend/supabase/supa_loom.h"
#include "platform/supabase/postgrest.h"
#include "app/services/assembly_boms/bom_record_service.h"
#include "app/services/assembly_boms/build_order_service.h"
#include "app/services/foundation/app_logger.h"
#include "app/services/identity/auth_service.h"
#include "app/utils/unicode_text.h"

namespace app {

namespace {

using base::Json;
namespace json = base::json;

constexpr const char* kLogTag = "EngagementService";

// For columns a record can't do without. A missing value throws JsonTypeError naming the key, so
// one bad row fails the whole list being read.
std::string required(const Json& row, const char* key) {
  auto value = json::optional<std::string>(row, key);
  if (!value) throw base::JsonTypeError(std::string("field \"") + key + "\" is missing");
  return *value;
}

// Takes a std::optional. An empty one becomes an explicit JSON null, so an update clears the
// column, where leaving the key out would keep the old value.
Json orNull(const auto& value) { return value ? Json(*value) : Json(); }

std::string utcNow() { return base::DateTime::nowUtc().toIso8601String(); }

// Call this inside a catch block only, because std::current_exception() is null outside one. The
// text can then be logged after the handler has ended.
std::string currentError() { return base::describeError(std::current_exception()); }

void logFailure(const std::string& operation, const std::string& error) {
  AppLogger::warn(kLogTag, "EngagementService." + operation + ": " + error);
}

std::optional<std::string> organizationId() {
  return AuthService::instance().currentOrganizationId();
}

// Used by the writes, which must not run without an organization to filter on or to store. The
// reads call organizationId() themselves and return empty results.
std::string requireOrganization() {
  auto org = organizationId();
  if (!org) throw std::runtime_error("No organization.");
  return *org;
}

// Accepts any range of ids, both the strings of clientNames and the integer sets of listBoms,
// since a Json can be built from either.
std::vector<Json> idsAsJson(const auto& ids) {
  std::vector<Json> out;
  for (const auto& id : ids) out.emplace_back(id);
  return out;
}

}  // namespace

// ---- records ----

std::optional<base::DateTime> EngagementRecord::date(const Json& value) {
  // Null is sorted out first, as dump() would otherwise turn it into the text "null" and send that
  // to the parser.
  if (value.is_null()) return std::nullopt;
  return base::DateTime::tryParse(value.is_string() ? value.get<std::string>() : value.dump());
}

// Just id and organization_id are demanded; other missing columns take a default or stay empty.
// clientDisplayName is not read from the row: listEngagements and load fill it in later from the
// clients table.
EngagementRecord EngagementRecord::fromMap(const Json& row) {
  EngagementRecord r;
  r.id = required(row, "id");
  r.organizationId = required(row, "organization_id");
  r.name = json::optional<std::string>(row, "name").value_or("Engagement");
  r.packageType = json::optional<std::string>(row, "package_type").value_or("redesign");
  r.clientId = json::optional<std::string>(row, "client_id");
  r.machineName = json::optional<std::string>(row, "machine_name");
  r.gate = json::optional<std::string>(row, "gate").value_or("intake");
  // Missing means true, the cautious reading: production must not stop unless the row says false.
  r.doNotStopProduction = json::optional<bool>(row, "do_not_stop_production").value_or(true);
  r.contractAmount = json::optional<double>(row, "contract_amount");
  r.notes = json::optional<std::string>(row, "notes");
  // A missing column and a null one both end as no date. Bad date text does too, so a date never
  // makes fromMap throw.
  const auto at = [&](const char* key) {
    auto it = row.find(key);
    return it == row.end() ? std::nullopt : date(*it);
  };
  r.startDate = at("start_date");
  r.targetCutover = at("target_cutover");
  r.status = json::optional<std::string>(row, "status").value_or("active");
  return r;
}

std::string EngagementRecord::title() const {
  // The machine name is shown trimmed but kept as stored. One made of blanks counts as absent, so
  // "   " with the name "Named" gives "Named".
  if (machineName) {
    std::string trimmed = trimText(*machineName);
    if (!trimmed.empty()) return trimmed;
  }
  return name;
}

// An empty argument keeps the current value, so this can replace a field but not clear one. The
// original is untouched, which lets advanceGate build the new state without changing its bundle.
EngagementRecord EngagementRecord::copyWith(std::optional<std::string> clientDisplayName,
                                            std::optional<std::string> gate,
                                            std::optional<std::string> status) const {
  EngagementRecord copy = *this;
  if (clientDisplayName) copy.clientDisplayName = std::move(clientDisplayName);
  if (gate) copy.gate = std::move(*gate);
  if (status) copy.status = std::move(*status);
  return copy;
}

std::string EngagementClientRef::displayFromMap(const Json& row) {
  // json::field is the tolerant reader: a value of the wrong kind is treated as absent, where
  // json::optional would throw. A name is for display only, so the number 7 as first_name is
  // dropped and "Lee" alone is shown.
  if (auto company = json::field<std::string>(row, "company_name").value) {
    std::string trimmed = trimText(*company);
    if (!trimmed.empty()) return trimmed;
  }
  std::string name;
  for (const char* key : {"first_name", "last_name"}) {
    auto part = json::field<std::string>(row, key).value;
    if (!part) continue;
    std::string trimmed = trimText(*part);
    if (trimmed.empty()) continue;
    // The space goes in only between two parts that are not blank: " Ann " and " Lee" give "Ann
    // Lee", and a lone "Lee" gets no leading space.
    if (!name.empty()) name += ' ';
    name += trimmed;
  }
  if (!name.empty()) return name;
  // The client id is returned as stored, without trimming, so " C-1 " keeps its blanks.
  if (auto clientId = json::field<std::string>(row, "client_id").value; clientId && !clientId->empty())
    return *clientId;
  return "Customer";
}

EngagementClientRef EngagementClientRef::fromMap(const Json& row) {
  EngagementClientRef c;
  // No key is required here. A row without client_id gets an empty string, which listCustomers
  // uses to drop it.
  c.clientId = json::optional<std::string>(row, "client_id").value_or("");
  c.displayName = displayFromMap(row);
  c.id = json::optional<std::int64_t>(row, "id");
  return c;
}

// Neither BOM id is required, so a link may come back with both empty. A wrong kind still throws,
// for example "7" as text for assembly_bom_id.
EngagementBomLink EngagementBomLink::fromMap(const Json& row) {
  EngagementBomLink l;
  l.id = required(row, "id");
  l.engagementId = required(row, "engagement_id");
  l.role = json::optional<std::string>(row, "role").value_or("assembly");
  l.assemblyBomId = json::optional<std::int64_t>(row, "assembly_bom_id");
  l.bomRecordId = json::optional<std::int64_t>(row, "bom_record_id");
  l.title = json::optional<std::string>(row, "title");
  l.revision = json::optional<std::string>(row, "revision");
  return l;
}

// Prefers the title, then the assembly id, then the record id. After listBoms the title is the
// BOM's current name, so the numbered forms appear when that BOM was not found or has a blank
// name.
std::string EngagementBomLink::displayTitle() const {
  if (title) {
    std::string trimmed = trimText(*title);
    if (!trimmed.empty()) return trimmed;
  }
  if (assemblyBomId) return "Assembly BOM " + std::to_string(*assemblyBomId);
  return "Imported BOM " + (bomRecordId ? std::to_string(*bomRecordId) : std::string());
}

EngagementDeliverable EngagementDeliverable::fromMap(const Json& row) {
  EngagementDeliverable d;
  d.id = required(row, "id");
  // The result is dropped on purpose: the record has no field for it, and the call just rejects a
  // row without an engagement.
  required(row, "engagement_id");
  d.title = json::optional<std::string>(row, "title").value_or("");
  d.status = json::optional<std::string>(row, "status").value_or("draft");
  return d;
}

EngagementCutoverItem EngagementCutoverItem::fromMap(const Json& row) {
  EngagementCutoverItem c;
  c.id = required(row, "id");
  required(row, "engagement_id");
  c.title = json::optional<std::string>(row, "title").value_or("");
  auto done = row.find("is_done");
  // Read by hand so that a wrong kind doesn't throw. Only a real JSON true counts as done;
  // missing, null or the text "true" leaves the item open, which keeps it in openCutover().
  c.isDone = done != row.end() && done->is_boolean() && done->get<bool>();
  return c;
}

// Keeps the order of the links and any duplicates: two assembly links give "assembly" twice.
std::vector<std::string> EngagementBundle::attachedRoles() const {
  std::vector<std::string> roles;
  for (const auto& link : boms) roles.push_back(link.role);
  return roles;
}

// Computed from the current links on each call, so a changed boms list is reflected at once. The
// package type decides which roles are expected.
std::vector<std::string> EngagementBundle::missingBoms() const {
  return EngagementEngine::missingBomRoles(attachedRoles(),
                                           EngagementPackage::byId(record.packageType));
}

int EngagementBundle::openCutover() const {
  return static_cast<int>(std::count_if(cutover.begin(), cutover.end(),
                                        [](const auto& item) { return !item.isDone; }));
}

// ---- service ----

EngagementService& EngagementService::instance() {
  static EngagementService service;
  return service;
}

// These become the cutover items of a new engagement: create sends them with its call. Editing the
// list affects engagements created afterwards, not the rows already stored.
const std::vector<std::string>& EngagementService::standardCutoverChecks() {
  static const std::vector<std::string> checks{
      "Shadow / first-article accepted",
      "Customer signed the package",
      "Production BOM attached (assembly or mBOM)",
      "Line-stop window agreed in writing",
      "Old revision remains runnable until cutover",
  };
  return checks;
}

std::string EngagementService::dateStr(const base::DateTime& date) {
  // Converts first, so the day is the one on the user's calendar; a UTC time near midnight can
  // fall on a neighbouring local day.
  const base::DateTime local = date.toLocal();
  // Holds "-03-05", six characters and the terminator. The year is added outside the buffer, so
  // its length doesn't matter here, and it is not padded: year 987 gives "987-12-01".
  char rest[8];
  std::snprintf(rest, sizeof rest, "-%02d-%02d", local.month(), local.day());
  return std::to_string(local.year()) + rest;
}

// Signed out means an empty list, but a failed query or a malformed row is logged and rethrown, so
// the caller can tell an error from having no engagements.
base::Future<std::vector<EngagementRecord>> EngagementService::listEngagements() {
  std::vector<EngagementRecord> out;
  const auto org = organizationId();
  if (!org) co_return out;
  std::exception_ptr failure;
  Json rows;
  try {
    auto query = SupaLoom::client()->from("engagements");
    // Cancelled engagements are left out. The second sort key, id, gives rows with equal
    // updated_at a fixed order.
    query.select("*")
        .eq("organization_id", *org)
        .neq("status", "cancelled")
        .order("updated_at", false)
        .order("id", false);
    rows = co_await query.listAll();
    for (const auto& row : rows) out.push_back(EngagementRecord::fromMap(row));
    std::vector<std::string> ids;
    for (const auto& r : out)
      if (r.clientId && !r.clientId->empty()) ids.push_back(*r.clientId);
    // One query fetches the names for the whole list, where calling resolveCustomer per record
    // would cost a request each.
    const auto names = co_await clientNames(std::move(ids));
    for (auto& r : out) {
      if (!r.clientId) continue;
      // A client that was not found leaves clientDisplayName empty; the record itself stays in the
      // list.
      for (const auto& [id, name] : names)
        if (id == *r.clientId) r.clientDisplayName = name;
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    logFailure("listEngagements", base::describeError(failure));
    std::rethrow_exception(failure);
  }
  co_return out;
}

// Returns pairs of client id and display name. Ids without a matching client are simply absent,
// and errors go to the caller, so listEngagements fails as a whole if the names can't be read.
base::Future<std::vector<std::pair<std::string, std::string>>> EngagementService::clientNames(
    std::vector<std::string> clientIds) {
  std::vector<std::pair<std::string, std::string>> out;
  // std::unique removes only neighbouring duplicates, so the sort must come first: C2, C1, C2
  // becomes C1, C2.
  std::sort(clientIds.begin(), clientIds.end());
  clientIds.erase(std::unique(clientIds.begin(), clientIds.end()), clientIds.end());
  const auto org = organizationId();
  if (clientIds.empty() || !org) co_return out;
  auto query = SupaLoom::client()->from("clients");
  query.select("client_id, first_name, last_name, company_name")
      .eq("organization_id", *org)
      .in("client_id", idsAsJson(clientIds));
  const Json rows = co_await query.execute();
  for (const auto& row : rows) {
    const std::string id = trimText(json::optional<std::string>(row, "client_id").value_or(""));
    if (!id.empty()) out.emplace_back(id, EngagementClientRef::displayFromMap(row));
  }
  co_return out;
}

// The organization and name are checked before anything is sent. The engagement, its deliverables
// and its cutover checks then go out in a single remote call, and the row it answers with becomes
// the returned record. Errors are not caught here, so their messages reach the caller.
base::Future<EngagementRecord> EngagementService::create(std::optional<std::string> clientId,
                                                         std::optional<double> contractAmount,
                                                         std::string name,
                                                         std::string packageType) {
  const auto org = organizationId();
  if (!org) throw std::runtime_error("Sign in with an organization first.");
  const EngagementPackage& package = EngagementPackage::byId(packageType);
  const std::string trimmedName = trimText(name);
  if (trimmedName.empty()) throw std::runtime_error("Name the machine or line.");
  // A blank client id is treated as no client and sent as null, not as an empty string.
  std::optional<std::string> client;
  if (clientId) {
    std::string trimmed = trimText(*clientId);
    if (!trimmed.empty()) client = std::move(trimmed);
  }
  // Each kind in the package becomes an object with the kind and its label as title, so the stored
  // title is fixed at creation.
  Json deliverables = Json::array();
  for (const auto kind : package.deliverables)
    deliverables.push_back(
        {{"kind", std::string(kind)}, {"title", EngagementEngine::deliverableLabel(kind)}});
  const Json answer = co_await SupaLoom::client()->rpc(
      "create_engagement", {{"p_organization_id", *org},
                            {"p_name", trimmedName},
                            {"p_package_type", std::string(package.id)},
                            {"p_client_id", orNull(client)},
                            {"p_contract_amount", orNull(contractAmount)},
                            {"p_start_date", dateStr(base::DateTime::now())},
                            {"p_deliverables", std::move(deliverables)},
                            {"p_checks", standardCutoverChecks()}});
  co_return EngagementRecord::fromMap(answer);
}

// Returns nothing when signed out, when no row matches and when a read fails; only the log tells a
// failure from the others. The customer and build count handle their own errors, so losing them
// leaves the bundle with no customer or a count of 0. An error in the BOMs, deliverables or
// cutover items discards the whole bundle.
base::Future<std::optional<EngagementBundle>> EngagementService::load(std::string engagementId) {
  std::optional<EngagementBundle> bundle;
  std::optional<std::string> failure;
  try {
    const auto org = organizationId();
    if (!org) co_return std::nullopt;
    auto query = SupaLoom::client()->from("engagements");
    query.select("*").eq("id", engagementId).eq("organization_id", *org);
    const auto row = co_await query.maybeSingle();
    if (!row) co_return std::nullopt;
    // Filled as a local and moved out as the last step, so a failure halfway can't return a partly
    // loaded bundle.
    EngagementBundle b;
    b.record = EngagementRecord::fromMap(*row);
    // Needs the record read above for its client id, just as the build count below needs the BOM
    // links.
    b.customer = co_await resolveCustomer(b.record.clientId);
    if (b.customer) b.record = b.record.copyWith(b.customer->displayName);
    b.boms = co_await listBoms(engagementId);
    std::vector<std::int64_t> assemblyIds;
    for (const auto& link : b.boms)
      if (link.assemblyBomId) assemblyIds.push_back(*link.assemblyBomId);
    // Skipped without assembly BOMs, which avoids a request with an empty id list.
    if (!assemblyIds.empty()) b.protoBuildCount = co_await countBuilds(std::move(assemblyIds));
    b.deliverables = co_await listDeliverables(engagementId);
    b.cutover = co_await listCutoverItems(engagementId);
    bundle = std::move(b);
  } catch (...) {
    failure = currentError();
  }
  if (failure) {
    logFailure("load", *failure);
    co_return std::nullopt;
  }
  co_return bundle;
}

// A failed lookup is logged and looks the same as an unknown customer, so load can still show the
// engagement.
base::Future<std::optional<EngagementClientRef>> EngagementService::resolveCustomer(
    std::optional<std::string> clientId) {
  if (!clientId) co_return std::nullopt;
  const std::string id = trimText(*clientId);
  const auto org = organizationId();
  if (id.empty() || !org) co_return std::nullopt;
  std::optional<EngagementClientRef> out;
  std::optional<std::string> failure;
  try {
    auto query = SupaLoom::client()->from("clients");
    query.select("id, client_id, first_name, last_name, company_name")
        .eq("organization_id", *org)
        .eq("client_id", id);
    const auto row = co_await query.maybeSingle();
    if (row) out = EngagementClientRef::fromMap(*row);
  } catch (...) {
    failure = currentError();
  }
  if (failure) {
    logFailure("resolveCustomer", *failure);
    co_return std::nullopt;
  }
  co_return out;
}

// Reads the links first, then the BOMs they point to, with at most one query per BOM table. Errors
// are passed on to the caller.
base::Future<std::vector<EngagementBomLink>> EngagementService::listBoms(std::string engagementId) {
  auto query = SupaLoom::client()->from("engagement_boms");
  query.select("*").eq("engagement_id", engagementId).order("created_at", false).order("id", false);
  const Json rows = co_await query.execute();
  std::vector<EngagementBomLink> links;
  for (const auto& row : rows) links.push_back(EngagementBomLink::fromMap(row));
  if (links.empty()) co_return links;
  // Sets, so a BOM linked more than once is asked for once.
  std::set<std::int64_t> assemblyIds, recordIds;
  for (const auto& l : links) {
    if (l.assemblyBomId) assemblyIds.insert(*l.assemblyBomId);
    if (l.bomRecordId) recordIds.insert(*l.bomRecordId);
  }
  std::vector<AssemblyBom> assemblies;
  if (!assemblyIds.empty()) {
    auto q = SupaLoom::client()->from("assembly_boms");
    q.select("id, name, revision").in("id", idsAsJson(assemblyIds));
    for (const auto& row : co_await q.execute()) assemblies.push_back(AssemblyBom::fromMap(row));
  }
  Json records = Json::array();
  if (!recordIds.empty()) {
    auto q = SupaLoom::client()->from("bom_records");
    q.select("id, name, version, bom_type").in("id", idsAsJson(recordIds));
    records = co_await q.execute();
  }
  for (auto& l : links) {
    // The title and revision stored on the link are cleared and refilled from the BOM, so a
    // renamed BOM shows its current name. If the BOM isn't found they stay empty and
    // displayTitle() shows the number.
    l.title.reset();
    l.revision.reset();
    // With both ids set the assembly BOM wins, the same preference as in displayTitle().
    if (l.assemblyBomId) {
      for (const auto& b : assemblies)
        if (b.id == *l.assemblyBomId) {
          l.title = b.name;
          l.revision = b.revision;
        }
    } else if (l.bomRecordId) {
      for (const auto& r : records)
        if (json::optional<std::int64_t>(r, "id") == l.bomRecordId) {
          l.title = json::optional<std::string>(r, "name");
          l.revision = json::optional<std::string>(r, "version");
        }
    }
  }
  co_return links;
}

base::Future<int> EngagementService::countBuilds(std::vector<std::int64_t> assemblyBomIds) {
  int count = 0;
  std::optional<std::string> failure;
  try {
    auto query = SupaLoom::client()->from("build_orders");
    // The null branch is needed because in SQL a comparison with null is not true: a plain "not
    // cancelled" filter would drop builds that have no status yet.
    query.select("id")
        .in("bom_id", idsAsJson(assemblyBomIds))
        .or_({supabase::Condition::is("status", nullptr),
              supabase::Condition::neq("status", "cancelled")});
    // Counted by the backend: the rows of one answer stop at its row cap.
    query.count().limit(1);
    const supabase::PostgrestResult result = co_await query.executeWithCount();
    // Without a count from the backend, the row limit above makes this fallback 0 or 1. That still
    // answers the question advanceGate asks, whether there is a build at all.
    count = static_cast<int>(result.count.value_or(result.data.size()));
  } catch (...) {
    failure = currentError();
  }
  if (failure) {
    logFailure("countBuilds", *failure);
    co_return 0;
  }
  co_return count;
}

base::Future<std::vector<EngagementDeliverable>> EngagementService::listDeliverables(
    std::string engagementId) {
  auto query = SupaLoom::client()->from("engagement_deliverables");
  query.select("*").eq("engagement_id", engagementId).order("sort_order", false).order("id", false);
  std::vector<EngagementDeliverable> out;
  for (const auto& row : co_await query.execute()) out.push_back(EngagementDeliverable::fromMap(row));
  co_return out;
}

base::Future<std::vector<EngagementCutoverItem>> EngagementService::listCutoverItems(
    std::string engagementId) {
  auto query = SupaLoom::client()->from("engagement_cutover_items");
  query.select("*").eq("engagement_id", engagementId).order("sort_order", false).order("id", false);
  std::vector<EngagementCutoverItem> out;
  for (const auto& row : co_await query.execute()) out.push_back(EngagementCutoverItem::fromMap(row));
  co_return out;
}

// Writes the listed columns from the record as given, and empty optionals are written as null.
// Pass a complete record, such as a copyWith of a loaded one, because a half-filled one would
// overwrite stored values. Its two dates are not sent.
base::Future<void> EngagementService::update(EngagementRecord record) {
  const std::string org = requireOrganization();
  auto query = SupaLoom::client()->from("engagements");
  query
      .update({{"name", trimText(record.name)},
               {"machine_name", orNull(record.machineName)},
               {"package_type", record.packageType},
               {"client_id", orNull(record.clientId)},
               {"gate", record.gate},
               {"do_not_stop_production", record.doNotStopProduction},
               {"contract_amount", orNull(record.contractAmount)},
               {"notes", orNull(record.notes)},
               {"status", record.status},
               {"updated_at", utcNow()}})
      .eq("id", record.id)
      .eq("organization_id", org);
  co_await query.execute();
}

// The engine decides from the attached roles, the gate, the production flag, the open cutover
// items and whether a build exists. The row is written only if it agrees and names a next gate.
// The caller's bundle keeps its old gate, so load again to see the new one.
base::Future<GateAdvance> EngagementService::advanceGate(EngagementBundle bundle) {
  // Refers to the by-value parameter, which lives in the coroutine frame and so stays valid across
  // the co_await.
  const EngagementRecord& r = bundle.record;
  GateAdvance result = EngagementEngine::advance(
      bundle.attachedRoles(), r.gate, r.doNotStopProduction, bundle.openCutover(),
      EngagementPackage::byId(r.packageType), bundle.protoBuildCount > 0);
  if (result.ok && result.nextGate) {
    // Gate and status move together: reaching the gate "complete" closes the engagement, and any
    // other next gate sets it to "active".
    const std::string status = *result.nextGate == "complete" ? "complete" : "active";
    co_await update(r.copyWith(std::nullopt, *result.nextGate, status));
  }
  co_return result;
}

base::Future<void> EngagementService::cycleDeliverable(EngagementDeliverable deliverable) {
  const std::string org = requireOrganization();
  // Goes round from draft to review to accepted and back to draft; an unknown status also becomes
  // draft. The step starts from the status passed in, so a stale deliverable repeats a step
  // already taken.
  const std::string next = deliverable.status == "draft"    ? "review"
                           : deliverable.status == "review" ? "accepted"
                                                            : "draft";
  auto query = SupaLoom::client()->from("engagement_deliverables");
  query.update({{"status", next}, {"updated_at", utcNow()}})
      .eq("id", deliverable.id)
      .eq("organization_id", org);
  co_await query.execute();
}

// Sets the given state and doesn't toggle it, so sending the same value twice leaves is_done
// unchanged.
base::Future<void> EngagementService::setCutoverDone(std::string itemId, bool done) {
  const std::string org = requireOrganization();
  auto query = SupaLoom::client()->from("engagement_cutover_items");
  query.update({{"is_done", done}, {"updated_at", utcNow()}})
      .eq("id", itemId)
      .eq("organization_id", org);
  co_await query.execute();
}

// The role is always "assembly" here, while attachBomRecord takes it from the caller. The select
// makes the insert answer with the new row, which supplies the link's id for detachBom.
base::Future<EngagementBomLink> EngagementService::attachAssemblyBom(std::int64_t assemblyBomId,
                                                                     std::string engagementId) {
  const std::string org = requireOrganization();
  auto query = SupaLoom::client()->from("engagement_boms");
  query
      .insert({{"engagement_id", engagementId},
               {"organization_id", org},
               {"role", "assembly"},
               {"assembly_bom_id", assemblyBomId}})
      .select("*");
  co_return EngagementBomLink::fromMap(co_await query.single());
}

// The returned link is the bare inserted row; the BOM's name and revision are looked up only by
// listBoms.
base::Future<EngagementBomLink> EngagementService::attachBomRecord(std::int64_t bomRecordId,
                                                                   std::string engagementId,
                                                                   std::string role) {
  const std::string org = requireOrganization();
  auto query = SupaLoom::client()->from("engagement_boms");
  query
      .insert({{"engagement_id", engagementId},
               {"organization_id", org},
               {"role", role},
               {"bom_record_id", bomRecordId}})
      .select("*");
  co_return EngagementBomLink::fromMap(co_await query.single());
}

// Removes the link row, not the BOM it points to. Takes the link's own id, not a BOM id.
base::Future<void> EngagementService::detachBom(std::string linkId) {
  const std::string org = requireOrganization();
  auto query = SupaLoom::client()->from("engagement_boms");
  query.deleteRows().eq("id", linkId).eq("organization_id", org);
  co_await query.execute();
}

// A failed search is logged and gives an empty list, the same as no match. The search itself runs
// in the backend, which is asked for at most 80 rows.
base::Future<std::vector<EngagementClientRef>> EngagementService::listCustomers(std::string query) {
  std::vector<EngagementClientRef> out;
  const auto org = organizationId();
  if (!org) co_return out;
  std::optional<std::string> failure;
  try {
    const Json rows = co_await SupaLoom::client()->rpc(
        "search_engagement_customers",
        {{"p_organization_id", *org}, {"p_query", query}, {"p_limit", 80}});
    for (const auto& row : rows) {
      EngagementClientRef ref = EngagementClientRef::fromMap(row);
      // Engagements refer to customers by client_id, so a row without one could not be chosen and
      // is left out.
      if (!ref.clientId.empty()) out.push_back(std::move(ref));
    }
  } catch (...) {
    failure = currentError();
  }
  if (failure) {
    logFailure("listCustomers", *failure);
    co_return std::vector<EngagementClientRef>{};
  }
  co_return out;
}

base::Future<std::vector<AssemblyBom>> EngagementService::listAttachableAssemblyBoms() {
  return BuildOrderService::instance().listBoms(true);
}

base::Future<std::vector<base::Json>> EngagementService::listAttachableBomRecords() {
  return BomRecordService::instance().listBoms();
}

}  // namespace app
