#include "app/custom_code/actions/client_sync_actions.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/backend/sqlite/sync_shadow.h"
#include "app/custom_code/actions/pull_pages.h"
#include "app/custom_code/actions/unsynced_rows.h"
#include "app/services/clients/client_ids.h"
#include "app/services/clients/client_service.h"
#include "app/services/foundation/table_changes.h"
#include "base/debug_log.h"
#include "base/time.h"
#include "platform/supabase/errors.h"

namespace app {

namespace {

// The local columns a pulled client keeps.
const char* const kClientColumns[] = {"id",
                                      "client_id",
                                      "client_type",
                                      "company_name",
                                      "first_name",
                                      "last_name",
                                      "street",
                                      "unit",
                                      "city",
                                      "state",
                                      "zip",
                                      "phone",
                                      "email",
                                      "image_url",
                                      "notes",
                                      "created_at",
                                      "updated_at",
                                      "industry_type",
                                      "preferred_contact_method",
                                      "qbo_customer_id",
                                      "organization_id",
                                      "deleted_at",
                                      "marketing_email_opt_out",
                                      "synced"};

base::Future<void> pushClient(const SyncContext& ctx, const sqlite::Row& row) {
  const MirroredTable& mirror = localClientsMirror();
  const std::string clientId = trimmed(textOf(row["client_id"]));
  if (clientId.empty()) throw std::runtime_error("client without client_id");
  std::string org = trimmed(textOf(row["organization_id"]));
  if (org.empty() && ctx.organizationId) org = trimmed(*ctx.organizationId);
  if (org.empty()) throw std::runtime_error("client " + clientId + " has no organization_id");

  const auto shadow = co_await SyncShadow::confirmed(*ctx.db, mirror, clientId);
  const auto edited = SyncShadow::changedColumns(mirror, row, shadow);
  // The backend row is found by its per-organization key; only what was edited here is written,
  // so another device's edits of other columns stay.
  base::Json payload = {{"client_id", clientId}, {"organization_id", org}};
  for (const auto& c : edited) payload[c] = jsonOf(row[c]);
  // Kept here as 0 or 1; the backend column is a yes/no.
  if (payload.contains("marketing_email_opt_out") && payload["marketing_email_opt_out"].is_number())
    payload["marketing_email_opt_out"] = payload["marketing_email_opt_out"].get<std::int64_t>() != 0;
  if (!shadow) payload["created_at"] = utcOfMillis(row["created_at"]);
  if (payload["created_at"].is_null()) payload.erase("created_at");
  payload["updated_at"] = utcOfMillis(row["updated_at"]);
  if (payload["updated_at"].is_null()) payload["updated_at"] = nowUtcIso();
  // A client new to the backend takes its local number there too, so that both rows carry the
  // same keys. It is inserted, never upserted with a number: a number that is another client's
  // is refused by the primary key (never written over) and a new one is drawn; a row with this
  // business id made meanwhile elsewhere is then updated by the business id alone.
  std::optional<std::int64_t> localId = usableId(jsonOf(row["id"]));
  if (shadow || (localId && !isDrawnClientId(*localId))) localId.reset();  // on the backend already
  if (localId) {
    base::Json found = co_await ctx.client->from("clients")
                           .select("id")
                           .eq("organization_id", org)
                           .eq("client_id", clientId)
                           .limit(1)
                           .list();
    if (!found.empty()) localId.reset();
  }
  base::Json back;
  for (int attempt = 1; localId; ++attempt) {
    base::Json values = payload;
    values["id"] = *localId;
    std::exception_ptr failure;
    try {
      back = co_await ctx.client->from("clients").insert(values).select("id").single();
      break;
    } catch (...) {
      failure = std::current_exception();
    }
    if (!isClientNumberClash(failure)) {
      if (!supabase::isUniqueViolation(failure)) std::rethrow_exception(failure);
      localId.reset();  // the business id arrived from elsewhere first
      break;
    }
    if (attempt == 8) std::rethrow_exception(failure);
    const std::int64_t next = newClientId();
    co_await renumberLocalClient(*ctx.db, *localId, next);
    localId = next;
  }
  if (back.is_null()) {
    back = co_await ctx.client->from("clients")
               .upsert(payload, "organization_id,client_id")
               .select("id")
               .single();
  }
  auto id = usableId(back["id"]);
  if (!id) throw std::runtime_error("Supabase returned no usable id for client " + clientId);
  try {
    auto held = co_await ctx.db->rawQuery("SELECT id FROM local_clients WHERE client_id = ?",
                                          {clientId});
    if (!held.empty() && held.front()["id"].isInteger() && held.front()["id"].asInteger() != *id)
      co_await renumberLocalClient(*ctx.db, held.front()["id"].asInteger(), *id);
    co_await ctx.db->rawUpdate("UPDATE local_clients SET organization_id = ? WHERE client_id = ?",
                               {org, clientId});
  } catch (...) {
    // Another local row holds that id; the business id still finds the client.
  }
  Snapshot sent;
  for (const auto& c : edited) sent[c] = row[c];
  co_await SyncShadow::settlePush(*ctx.db, mirror, clientId, sent, "client_id = ?", {clientId});
  base::debugConsole("Successfully synced row ID: " + std::to_string(*id) +
                     " to Supabase clients table");
}

// Merges one backend row into local_clients inside the transaction open on c, on the database
// thread; lines for the debug console go to console. Gives whether anything here changed.
bool saveClient(sqlite::Connection& c, const supabase::Row& remote,
                std::vector<std::string>& console) {
  const MirroredTable& mirror = localClientsMirror();
  Snapshot copy;
  for (const char* col : kClientColumns)
    if (auto v = remote.find(col)) copy[col] = valueOf(*v);
  copy["synced"] = 1;
  // Unset on the backend: the local column refuses null and keeps its own default.
  if (copy.count("preferred_contact_method") && copy["preferred_contact_method"].isNull())
    copy.erase("preferred_contact_method");
  for (const char* col : {"created_at", "updated_at"}) {
    if (!copy.count(col) || !copy[col].isText()) continue;
    auto us = parseMicros(copy[col].asText());
    if (!us)
      throw std::runtime_error(std::string("unparseable ") + col + ": " + copy[col].asText());
    copy[col] = *us / 1000;
  }
  const std::string clientId = copy.count("client_id") ? trimmed(textOf(copy["client_id"])) : "";
  // The business id first: a local id may be a number this device gave another client.
  std::optional<sqlite::Row> local;
  if (!clientId.empty()) {
    auto rows = c.rawQuery("SELECT * FROM local_clients WHERE client_id = ? LIMIT 1", {clientId});
    if (!rows.empty()) local = rows.front();
  }
  if (!local && copy.count("id")) {
    auto rows = c.rawQuery("SELECT * FROM local_clients WHERE id = ? LIMIT 1", {copy["id"]});
    if (!rows.empty() && trimmed(textOf(rows.front()["client_id"])).empty()) local = rows.front();
  }
  if (!local) {
    if (copy.count("id") &&
        !c.rawQuery("SELECT id FROM local_clients WHERE id = ? LIMIT 1", {copy["id"]}).empty())
      copy.erase("id");  // that id is another local client's
    c.insert("local_clients", sqlite::ColumnValues(copy.begin(), copy.end()));
    return true;
  }
  const std::string key = trimmed(textOf((*local)["client_id"]));
  Snapshot remoteValues = copy;
  remoteValues.erase("id");
  remoteValues.erase("synced");
  remoteValues.erase("client_id");
  auto shadow = SyncShadow::confirmed(c, mirror, key);
  PullDecision d = SyncShadow::mergePull(mirror, *local, shadow, remoteValues);
  if (isUnsyncedRow(*local))
    console.push_back("_saveToLocal: preserving unsynced client notes for " +
                      (key.empty() ? textOf((*local)["id"]) : key));
  if (!d.update.empty()) c.update("local_clients", d.update, "id = ?", {(*local)["id"]});
  const bool changed = changesRow(*local, d.update);
  if (!isUnsyncedRow(*local) || key.empty()) return changed;
  if (d.keepsLocalEdits)
    SyncShadow::confirm(c, mirror, key, d.confirm);
  else
    SyncShadow::forget(c, mirror, key);
  return changed;
}

// What a pull has saved so far.
struct ClientsPulled {
  std::optional<std::int64_t> newest;  // the newest backend updated_at
  bool changed = false;                // a client was added here or one of its values changed
};

// Saves one page of clients in one unit of work on the database thread, read where they lie in
// the page; a row that fails fails the page, which then leaves nothing.
base::Future<void> saveClients(SyncContext ctx, supabase::Rows rows,
                               std::shared_ptr<ClientsPulled> pulled) {
  struct Saved {
    std::vector<std::string> console;
    ClientsPulled page;
  };
  Saved saved = co_await writePage(*ctx.db, [rows = std::move(rows)](sqlite::Connection& c) {
    Saved out;
    for (const auto& r : rows) {
      if (saveClient(c, r, out.console)) out.page.changed = true;
      if (auto at = r.find("updated_at")) keepLatest(out.page.newest, parseMicros(*at));
    }
    return out;
  });
  keepLatest(pulled->newest, saved.page.newest);
  if (saved.page.changed) pulled->changed = true;
}

// The pull's reads and saves, what landed noted in pulled.
base::Future<void> pullClientPages(SyncContext ctx, std::string org,
                                   std::shared_ptr<ClientsPulled> pulled);

}  // namespace

base::Future<void> syncLocalClientsToSupabase(SyncContext ctx) {
  return pushUnsyncedRows(std::move(ctx), "local_clients",
                          {.started = "Sync Local Clients To Supabase Started!",
                           .foundNoun = "unsynced rows",
                           .rowError = "Sync error for row ",
                           .queryFailure = "FATAL ERROR during query: "},
                          pushClient);
}

base::Future<void> pullClientsFromSupabase(SyncContext ctx) {
  base::debugConsole("Deep Clients Pull Started!");
  if (!ctx.organizationId || trimmed(*ctx.organizationId).empty()) co_return;
  const std::string org = trimmed(*ctx.organizationId);
  co_await SyncShadow::ensureTable(*ctx.db);
  auto pulled = std::make_shared<ClientsPulled>();
  // Back on the main loop, once for the whole pull; pages saved before a failure count too.
  try {
    co_await pullClientPages(ctx, org, pulled);
  } catch (...) {
    if (pulled->changed) TableChanges::raise("clients");
    throw;
  }
  if (pulled->changed) TableChanges::raise("clients");
  base::debugConsole("Deep Clients Sync Complete.");
}

namespace {

base::Future<void> pullClientPages(SyncContext ctx, std::string org,
                                   std::shared_ptr<ClientsPulled> pulled) {
  auto all = [&] { return ctx.client->from("clients").select("*").eq("organization_id", org); };
  base::Json ids = co_await ctx.client->from("clients")
                       .select("id, client_id")
                       .eq("organization_id", org)
                       .listByKeys({"id"});
  std::set<std::string> local;
  for (const auto& r : co_await ctx.db->rawQuery("SELECT client_id FROM local_clients"))
    local.insert(trimmed(textOf(r["client_id"])));
  std::vector<base::Json> missing;
  for (const auto& r : ids)
    if (r["client_id"].is_string() && !local.count(trimmed(r["client_id"].get<std::string>())))
      missing.push_back(r["id"]);
  if (!missing.empty()) {
    base::debugConsole("Found " + std::to_string(missing.size()) +
                       " missing records. Pulling full data...");
    for (std::size_t i = 0; i < missing.size(); i += 100) {
      std::vector<base::Json> chunk(missing.begin() + i,
                                    missing.begin() + std::min(missing.size(), i + 100));
      co_await saveClients(ctx, co_await all().in("id", chunk).listByKeys({"id"}), pulled);
    }
  }
  // The newest backend time received, re-read with an overlap: a local edit's own time says
  // nothing about what the backend holds. Without one, every client is read once.
  const auto bookmark = ctx.prefs->getString(kClientsPullBookmarkKey);
  const std::int64_t since =
      bookmark ? parseMicros(*bookmark).value_or(0) -
                     std::chrono::duration_cast<std::chrono::microseconds>(kBookmarkOverlap).count()
               : 0;
  // Each page is saved while the server reads the next one.
  auto changed = std::make_shared<std::size_t>(0);
  co_await all()
      .gte("updated_at", utcIsoOfMicros(since))
      .forEachPageByKeys({"updated_at", "id"}, [ctx, changed, pulled](supabase::Rows page) {
        *changed += page.size();
        return saveClients(ctx, std::move(page), pulled);
      });
  base::debugConsole("Found " + std::to_string(*changed) + " updated records since " +
                     utcIsoOfMicros(since));
  const auto& newest = pulled->newest;
  if (newest && (!bookmark || parseMicros(*bookmark).value_or(0) < *newest))
    co_await ctx.prefs->setString(kClientsPullBookmarkKey, utcIsoOfMicros(*newest));
}

}  // namespace

}  // namespace app
