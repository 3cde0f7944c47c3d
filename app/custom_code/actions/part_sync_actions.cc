/*
 * Moves parts both ways between the device's local_parts table and the backend's parts table. A
 * push sends the columns that differ from the part's shadow, the last values confirmed with the
 * backend, then takes over the backend's id and settles the shadow. A pull reads the
 * organization's parts page by page and merges each row into its local match, or inserts it if
 * there is none. Both directions meet in the shadow, which is keyed by part_id, and in the synced
 * flag, so a change to either affects the other direction too.
 */
#include "app/custom_code/actions/part_sync_actions.h"

#include <memory>
#include <string>
#include <vector>

#include "app/backend/sqlite/sync_shadow.h"
#include "app/custom_code/actions/pull_pages.h"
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
    "synced",     "organization_id", "sourcing",        "manufacturer"};

// The shadow's key: the part's identity text, else its number.
std::string keyOf(const sqlite::Row& row) {
  std::string key = trimmed(textOf(row["part_id"]));
  return key;
}

base::Future<void> pushPart(const SyncContext& ctx, const sqlite::Row& row) {
  const MirroredTable& mirror = localPartsMirror();
  const std::string localId = textOf(row["id"]);
  const std::string number = trimmed(textOf(row["part_number"]));
  // The upsert below finds its target by organization and number, so a row without a number cannot
  // be matched. It returns normally and its synced flag stays as it was.
  if (number.empty()) {
    base::debugConsole("Sync skip part row ID " + localId + ": missing part_number");
    co_return;
  }
  std::string org = trimmed(textOf(row["organization_id"]));
  if (org.empty() && ctx.organizationId) org = trimmed(*ctx.organizationId);
  const std::string key = keyOf(row);
  // A row without a part_id has no shadow to look up and is handled as new to the backend.
  const auto shadow =
      key.empty() ? std::nullopt : co_await SyncShadow::confirmed(*ctx.db, mirror, key);
  const auto edited = SyncShadow::changedColumns(mirror, row, shadow);
  base::Json payload = {{"part_number", number}, {"organization_id", org}};
  if (!key.empty() && !shadow) payload["part_id"] = key;  // a part new to the backend
  for (const auto& c : edited) payload[c] = jsonOf(row[c]);
  // Set again because the loop may have put the untrimmed text back when part_number is among the
  // edited columns: " A-1 " must go out as "A-1" to hit the same conflict key.
  payload["part_number"] = number;
  if (!shadow) {
    // Sent only while there is no shadow, so a later push leaves the backend's creation time
    // alone. A value that converts to null is left out.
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
  // Throwing here comes before any local write, so the row keeps its id and its synced flag.
  if (!backendId) throw std::runtime_error("Supabase returned no usable id for part " + number);
  try {
    co_await ctx.db->rawUpdate("UPDATE local_parts SET id = ?, organization_id = ? WHERE id = ?",
                               {*backendId, org, row["id"]});
  } catch (...) {
    // Another local part holds that id; the row keeps its own.
  }
  // These are the values read before the request, not re-read after it, so an edit made while the
  // request ran is not taken for something that was sent.
  Snapshot sent;
  for (const auto& c : edited) sent[c] = row[c];
  // The row's id may just have changed to the backend's, so both branches find the row by another
  // column than the id it was read with.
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

// Merges one backend row into local_parts inside the transaction open on c, on the database
// thread; false when the row is skipped.
bool savePart(sqlite::Connection& c, const supabase::Row& remote,
              std::vector<std::string>& console) {
  const MirroredTable& mirror = localPartsMirror();
  Snapshot copy;
  // A column the backend row lacks stays out of the copy instead of becoming null, so the merge
  // gets no value for it.
  for (const char* col : kPartColumns)
    if (auto v = remote.find(col)) copy[col] = valueOf(*v);
  copy["synced"] = 1;
  // Dates arrive as text and are stored as epoch milliseconds: "1970-01-01T00:00:01Z" becomes
  // 1000. Text that does not parse is dropped rather than stored as it is.
  for (const char* col : {"created_at", "updated_at"}) {
    if (!copy.count(col) || !copy[col].isText()) continue;
    auto d = base::DateTime::tryParse(copy[col].asText());
    if (d)
      copy[col] = d->millisecondsSinceEpoch();
    else
      copy.erase(col);
  }
  const auto remoteId = remote.find("id");
  std::string key = copy.count("part_id") ? trimmed(textOf(copy["part_id"])) : "";
  // A backend row without a part_id is keyed by its id, so id 42 gives the key "42".
  if (key.empty() && remoteId && !remoteId->isNull()) key = remoteId->toJson().dump();
  if (key.empty()) {
    console.push_back("_savePartToLocal: skipping row with no part_id/id");
    return false;
  }
  copy["part_id"] = key;
  std::optional<sqlite::Row> local;
  std::string where = "part_id = ?";
  sqlite::Value whereArg = key;
  auto rows = c.rawQuery("SELECT * FROM local_parts WHERE part_id = ? LIMIT 1", {key});
  if (!rows.empty()) local = rows.front();
  const std::string number = copy.count("part_number") ? trimmed(textOf(copy["part_number"])) : "";
  // Falling back to the number catches a part made on the device under another part_id or none,
  // which would otherwise be inserted a second time. Such a row is then addressed by its id, since
  // its part_id is not the key.
  if (!local && !number.empty()) {
    rows = c.rawQuery("SELECT * FROM local_parts WHERE part_number = ? LIMIT 1", {number});
    if (!rows.empty()) {
      local = rows.front();
      where = "id = ?";
      whereArg = rows.front()["id"];
    }
  }
  // A pulled part keeps the catalog's id as its row id, as a push leaves it: job materials and
  // stock name a part by that id. A row of the device that holds the id already keeps it.
  const auto backendId = remoteId ? usableId(*remoteId) : std::nullopt;
  auto idIsFree = [&](std::int64_t id) {
    return c.rawQuery("SELECT id FROM local_parts WHERE id = ? LIMIT 1", {id}).empty();
  };
  if (!local) {
    // If the id is taken, the copy carries none and the database is left to fill it.
    if (backendId && idIsFree(*backendId)) copy["id"] = *backendId;
    c.insert("local_parts", sqlite::ColumnValues(copy.begin(), copy.end()));
    return true;
  }
  if (backendId && (*local)["id"] != sqlite::Value(*backendId) && idIsFree(*backendId)) {
    c.rawUpdate("UPDATE local_parts SET id = ? WHERE id = ?", {*backendId, (*local)["id"]});
    // The update further down must follow the row to its new id. With local id 7 and backend id
    // 42, a filter still on 7 would match nothing.
    if (where == "id = ?") whereArg = *backendId;
  }
  // The old part_id, which can differ from key when the row was matched by number.
  const std::string shadowKey = keyOf(*local);
  Snapshot remoteValues = copy;
  remoteValues.erase("synced");
  if (!shadowKey.empty()) remoteValues.erase("part_id");  // the local row takes the backend's id
  auto shadow = shadowKey.empty() ? std::nullopt : SyncShadow::confirmed(c, mirror, shadowKey);
  PullDecision d = SyncShadow::mergePull(mirror, *local, shadow, remoteValues);
  if (shadowKey != key) d.update.emplace_back("part_id", key);
  // Runs after the id change above, and is skipped when the merge leaves nothing to write.
  if (!d.update.empty()) c.update("local_parts", d.update, where, {whereArg});
  if (!isUnsyncedRow(*local) || shadowKey.empty()) return true;
  // Kept edits still have to be pushed, so their baseline is stored under key, the part_id the row
  // now holds and the next push looks up. Without kept edits the old entry is dropped.
  if (d.keepsLocalEdits)
    SyncShadow::confirm(c, mirror, key, d.confirm);
  else
    SyncShadow::forget(c, mirror, shadowKey);
  return true;
}

struct PartPull {
  std::size_t rows = 0;
  // Includes rows that needed no change, as savePart returns true for them too.
  int written = 0;
};

// Saves one page of parts in one unit of work on the database thread, read where they lie in the
// page; a row that cannot be saved is left out and reported.
base::Future<void> saveParts(SyncContext ctx, supabase::Rows rows, std::shared_ptr<PartPull> pull) {
  struct Saved {
    std::vector<std::string> console;
    int written = 0;
  };
  // Counted before rows is moved into the lambda below, after which its size would mean nothing.
  pull->rows += rows.size();
  Saved saved = co_await writePage(*ctx.db, [rows = std::move(rows)](sqlite::Connection& c) {
    Saved out;
    for (const auto& r : rows) {
      // Stays false when savePart throws, so a failed row is not counted.
      bool written = false;
      if (auto failure = writeRowAlone(c, [&] { written = savePart(c, r, out.console); })) {
        const auto partId = r.find("part_id");
        out.console.push_back("_savePartToLocal error for part_id=" +
                              (partId ? partId->toJson().dump() : std::string()) + ": " +
                              base::describeError(failure));
      }
      if (written) ++out.written;
    }
    return out;
  });
  pull->written += saved.written;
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
    // Must come before the first page, because savePart reads and writes shadows.
    co_await SyncShadow::ensureTable(*ctx.db);
    // Each page is saved while the server reads the next one.
    auto pull = std::make_shared<PartPull>();
    co_await ctx.client->from("parts")
        .select("*")
        .eq("organization_id", trimmed(*ctx.organizationId))
        .forEachPageByKeys({"id"}, [ctx, pull](supabase::Rows page) {
          return saveParts(ctx, std::move(page), pull);
        });
    base::debugConsole("pullPartsFromSupabase: Supabase returned " + std::to_string(pull->rows) +
                       " parts (RLS-filtered)");
    if (pull->rows == 0) co_return;
    auto count = co_await ctx.db->rawQuery("SELECT COUNT(*) AS c FROM local_parts");
    base::debugConsole("pullPartsFromSupabase: upserted " + std::to_string(pull->written) + " / " +
                       std::to_string(pull->rows) + "; local_parts now has " +
                       textOf(count.front()["c"]) + " rows");
  } catch (...) {
    // The error ends here, so the returned future completes normally even when the pull failed.
    base::debugConsole("pullPartsFromSupabase error: " +
                       base::describeError(std::current_exception()));
  }
}

}  // namespace app
