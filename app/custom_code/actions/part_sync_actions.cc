#include "app/custom_code/actions/part_sync_actions.h"

#include <string>

#include "app/backend/sqlite/sync_shadow.h"
#include "app/custom_code/actions/unsynced_rows.h"
#include "base/debug_log.h"
#include "base/time.h"

namespace app {

namespace {

// The local columns a pulled part keeps.
const char* const kPartColumns[] = {
    "part_id",    "part_number",     "mfg_part_number", "description", "quantity",  "unit",
    "cost",       "price",           "safety_stock",    "barcode",     "notes",     "created_at",
    "updated_at", "part_type",       "file_path",       "website_url", "image_url", "status",
    "synced",     "organization_id", "sourcing"};

// The shadow's key: the part's identity text, else its number.
std::string keyOf(const sqlite::Row& row) {
  std::string key = trimmed(textOf(row["part_id"]));
  return key;
}

base::Future<void> pushPart(const SyncContext& ctx, const sqlite::Row& row) {
  const MirroredTable& mirror = localPartsMirror();
  const std::string localId = textOf(row["id"]);
  const std::string number = trimmed(textOf(row["part_number"]));
  if (number.empty()) {
    base::debugConsole("Sync skip part row ID " + localId + ": missing part_number");
    co_return;
  }
  std::string org = trimmed(textOf(row["organization_id"]));
  if (org.empty() && ctx.organizationId) org = trimmed(*ctx.organizationId);
  const std::string key = keyOf(row);
  const auto shadow =
      key.empty() ? std::nullopt : co_await SyncShadow::confirmed(*ctx.db, mirror, key);
  const auto edited = SyncShadow::changedColumns(mirror, row, shadow);
  base::Json payload = {{"part_number", number}, {"organization_id", org}};
  if (!key.empty() && !shadow) payload["part_id"] = key;  // a part new to the backend
  for (const auto& c : edited) payload[c] = jsonOf(row[c]);
  payload["part_number"] = number;
  if (!shadow) {
    auto created = utcOfMillis(row["created_at"]);
    if (!created.is_null()) payload["created_at"] = created;
  }
  payload["updated_at"] = nowUtcIso();
  base::Json back = co_await ctx.client->from("parts")
                        .upsert(payload, "organization_id,part_number")
                        .select("id")
                        .limit(1)
                        .list();
  auto backendId = back.empty() ? std::nullopt : usableId(back[0]["id"]);
  if (!backendId) throw std::runtime_error("Supabase returned no usable id for part " + number);
  try {
    co_await ctx.db->rawUpdate("UPDATE local_parts SET id = ?, organization_id = ? WHERE id = ?",
                               {*backendId, org, row["id"]});
  } catch (...) {
    // Another local part holds that id; the row keeps its own.
  }
  Snapshot sent;
  for (const auto& c : edited) sent[c] = row[c];
  if (key.empty()) {
    co_await ctx.db->rawUpdate(
        "UPDATE local_parts SET synced = 1 WHERE part_number = ? AND "
        "(part_id IS NULL OR part_id = '')",
        {number});
  } else {
    co_await SyncShadow::settlePush(*ctx.db, mirror, key, sent, "part_id = ?", {key});
  }
  base::debugConsole("Successfully synced part \"" + number + "\" (local=" + localId +
                     " → cloud=" + std::to_string(*backendId) + ")");
}

base::Future<bool> savePart(sqlite::Executor& db, const base::Json& remote) {
  const MirroredTable& mirror = localPartsMirror();
  Snapshot copy;
  for (const char* c : kPartColumns)
    if (remote.contains(c)) copy[c] = valueOf(remote[c]);
  copy["synced"] = 1;
  for (const char* c : {"created_at", "updated_at"}) {
    if (!copy.count(c) || !copy[c].isText()) continue;
    auto d = base::DateTime::tryParse(copy[c].asText());
    if (d)
      copy[c] = d->millisecondsSinceEpoch();
    else
      copy.erase(c);
  }
  std::string key = copy.count("part_id") ? trimmed(textOf(copy["part_id"])) : "";
  if (key.empty() && remote.contains("id") && !remote["id"].is_null()) key = remote["id"].dump();
  if (key.empty()) {
    base::debugConsole("_savePartToLocal: skipping row with no part_id/id");
    co_return false;
  }
  copy["part_id"] = key;
  std::optional<sqlite::Row> local;
  std::string where = "part_id = ?";
  sqlite::Value whereArg = key;
  auto rows = co_await db.rawQuery("SELECT * FROM local_parts WHERE part_id = ? LIMIT 1", {key});
  if (!rows.empty()) local = rows.front();
  const std::string number = copy.count("part_number") ? trimmed(textOf(copy["part_number"])) : "";
  if (!local && !number.empty()) {
    rows =
        co_await db.rawQuery("SELECT * FROM local_parts WHERE part_number = ? LIMIT 1", {number});
    if (!rows.empty()) {
      local = rows.front();
      where = "id = ?";
      whereArg = rows.front()["id"];
    }
  }
  // A pulled part keeps the catalog's id as its row id, as a push leaves it: job materials and
  // stock name a part by that id. A row of the device that holds the id already keeps it.
  const auto backendId = remote.contains("id") ? usableId(remote["id"]) : std::nullopt;
  auto idIsFree = [&](std::int64_t id) -> base::Future<bool> {
    co_return (co_await db.rawQuery("SELECT id FROM local_parts WHERE id = ? LIMIT 1", {id}))
        .empty();
  };
  if (!local) {
    if (backendId && co_await idIsFree(*backendId)) copy["id"] = *backendId;
    co_await db.insert("local_parts", sqlite::ColumnValues(copy.begin(), copy.end()));
    co_return true;
  }
  if (backendId && (*local)["id"] != sqlite::Value(*backendId) && co_await idIsFree(*backendId)) {
    co_await db.rawUpdate("UPDATE local_parts SET id = ? WHERE id = ?", {*backendId, (*local)["id"]});
    if (where == "id = ?") whereArg = *backendId;
  }
  const std::string shadowKey = keyOf(*local);
  Snapshot remoteValues = copy;
  remoteValues.erase("synced");
  if (!shadowKey.empty()) remoteValues.erase("part_id");  // the local row takes the backend's id
  auto shadow =
      shadowKey.empty() ? std::nullopt : co_await SyncShadow::confirmed(db, mirror, shadowKey);
  PullDecision d = SyncShadow::mergePull(mirror, *local, shadow, remoteValues);
  if (shadowKey != key) d.update.emplace_back("part_id", key);
  if (!d.update.empty()) co_await db.update("local_parts", d.update, where, {whereArg});
  if (!isUnsyncedRow(*local) || shadowKey.empty()) co_return true;
  if (d.keepsLocalEdits)
    co_await SyncShadow::confirm(db, mirror, key, d.confirm);
  else
    co_await SyncShadow::forget(db, mirror, shadowKey);
  co_return true;
}

}  // namespace

base::Future<void> syncLocalPartsToSupabase(SyncContext ctx) {
  return pushUnsyncedRows(std::move(ctx), "local_parts",
                          {.started = "Sync Local Parts To Supabase Started!",
                           .foundNoun = "unsynced parts",
                           .rowError = "Sync error for part row ID ",
                           .queryFailure = "FATAL ERROR during parts query: "},
                          pushPart);
}

base::Future<void> pullPartsFromSupabase(SyncContext ctx) {
  try {
    if (!ctx.organizationId || trimmed(*ctx.organizationId).empty()) co_return;
    co_await SyncShadow::ensureTable(*ctx.db);
    base::Json rows = co_await ctx.client->from("parts")
                          .select("*")
                          .eq("organization_id", trimmed(*ctx.organizationId))
                          .listByKeys({"id"});
    base::debugConsole("pullPartsFromSupabase: Supabase returned " + std::to_string(rows.size()) +
                       " parts (RLS-filtered)");
    if (rows.empty()) co_return;
    int written = 0;
    co_await ctx.db->transaction([&](sqlite::Transaction& t) -> base::Future<void> {
      for (const auto& r : rows) {
        try {
          if (co_await savePart(t, r)) ++written;
        } catch (...) {
          base::debugConsole("_savePartToLocal error for part_id=" +
                             (r.contains("part_id") ? r["part_id"].dump() : std::string()) + ": " +
                             base::describeError(std::current_exception()));
        }
      }
    });
    auto count = co_await ctx.db->rawQuery("SELECT COUNT(*) AS c FROM local_parts");
    base::debugConsole("pullPartsFromSupabase: upserted " + std::to_string(written) + " / " +
                       std::to_string(rows.size()) + "; local_parts now has " +
                       textOf(count.front()["c"]) + " rows");
  } catch (...) {
    base::debugConsole("pullPartsFromSupabase error: " +
                       base::describeError(std::current_exception()));
  }
}

}  // namespace app
