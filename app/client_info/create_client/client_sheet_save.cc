/*
 * Saves the client form to the local database first and to the backend second, so that a save made
 * signed out or offline still lands in `local_clients`. saveClientSheet settles the business id,
 * tries the picture upload, whose address belongs in the column values, then hands over to
 * updateClient or insertNewClient and reads the row back. During a save, backend exceptions are
 * caught and logged, while a failed local write passes through to the caller. The business id ties
 * the two rows together; the number may change once the backend has answered.
 */
#include "app/client_info/create_client/client_sheet_save.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <random>

#include "app/backend/sqlite/sqlite_manager.h"
#include "app/backend/sqlite/sync_shadow.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/services/clients/client_ids.h"
#include "app/services/clients/client_service.h"
#include "app/services/foundation/app_logger.h"
#include "app/services/foundation/table_changes.h"
#include "app/services/identity/auth_service.h"
#include "app/services/sync/sync_context.h"

namespace app {

namespace {

constexpr char kSaveLogTag[] = "CreateClientSheet";

// Wall clock rather than a steady one, because the value is stored as an epoch time and has to
// mean the same after a restart.
std::int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The mirrored columns of what an edit wrote, as the backend now holds them.
Snapshot sentSnapshot(const sqlite::ColumnValues& written) {
  Snapshot sent;
  const auto& mirrored = localClientsMirror().columns;
  for (const auto& [column, value] : written)
    if (std::find(mirrored.begin(), mirrored.end(), column) != mirrored.end()) sent[column] = value;
  return sent;
}

// The parameters are taken by value so that they live in the coroutine across its suspensions.
base::Future<void> updateClient(ClientSheetContext ctx, GetClientRow existing,
                                std::string businessId, ClientFieldValues values,
                                bool allowMarketing) {
  auto db = SQLiteManager::database();
  // The choice is kept here too, so that the push carries it when the backend cannot be reached.
  sqlite::ColumnValues written = values.localColumns();
  // The column holds the opposite of the form's choice: allowed is stored as 0, refused as 1. The
  // backend takes the same value as a JSON boolean.
  written.emplace_back("marketing_email_opt_out", sqlite::Value(allowMarketing ? 0 : 1));
  // Outside the try block on purpose: if this write throws, neither the notice nor the backend
  // update happens.
  co_await db->update("local_clients", written, "client_id = ?", {businessId});
  // The lists read the local row: it is theirs to show whatever the backend answers.
  TableChanges::raise("clients");
  if (!ctx.userId) co_return;
  try {
    base::Json remote = values.backendColumns();
    remote["marketing_email_opt_out"] = !allowMarketing;
    // Left out when there is no organization, so the update does not touch the backend's value;
    // insertNewClient sends an explicit null instead.
    if (ctx.organizationId) remote["organization_id"] = *ctx.organizationId;
    // Milliseconds times 1000 gives microseconds: 1700000000000 becomes 1700000000000000.
    remote["updated_at"] = utcIsoOfMicros(values.updatedAt * 1000);
    // Matched by the business id, which names one client everywhere; a number alone may be one
    // this device drew and another client holds.
    auto query = SupaLoom::client()->from("clients").update(remote).eq("client_id", businessId);
    // A known number narrows the match further: a row with this business id but another number is
    // not updated and ends in the empty case below.
    if (existing.id()) query.eq("id", *existing.id());
    // Asking for the ids makes the backend return the rows it changed; without that, an update
    // that matched nothing would look like one that worked.
    const base::Json updated = co_await query.select("id").list();
    // A client that never reached the backend matches no row: it stays unsynced, so that the
    // client push creates it.
    if (updated.empty()) {
      AppLogger::info(kSaveLogTag,
                      "No backend row for " + businessId + " yet; the client push will send it");
      co_return;
    }
    // The snapshot comes from what this edit wrote, not from a fresh read, so a local change made
    // during the request is not taken as sent.
    co_await SyncShadow::settlePush(*db, localClientsMirror(), businessId, sentSnapshot(written),
                                    "client_id = ?", {businessId});
  } catch (...) {
    AppLogger::warn(kSaveLogTag, "Supabase update deferred",
                    base::describeError(std::current_exception()));
  }
}

}  // namespace

ClientSheetContext ClientSheetContext::current() {
  ClientSheetContext ctx;
  const auto& auth = AuthService::instance();
  if (auth.currentUser()) ctx.userId = auth.currentUser()->id;
  // An organization id of blanks counts as none, and " org-1 " is kept as "org-1".
  if (auth.organizationContext() && !trimmed(auth.organizationContext()->organizationId).empty())
    ctx.organizationId = trimmed(auth.organizationContext()->organizationId);
  return ctx;
}

base::Future<std::int64_t> insertNewClient(ClientSheetContext ctx, std::string businessId,
                                           std::int64_t nowMs, sqlite::ColumnValues local,
                                           base::Json remote, std::string tag,
                                           std::string failureMessage) {
  std::int64_t id = newClientId();
  auto db = SQLiteManager::database();
  sqlite::ColumnValues row = {{"id", id},
                              {"client_id", businessId},
                              {"created_at", nowMs},
                              {"updated_at", nowMs},
                              {"synced", 0}};
  // `updated_at` and `synced` are already set above, and those values win. The other preset
  // columns are not filtered, so `local` must not carry `id`, `client_id` or `created_at`.
  for (auto& [column, value] : local)
    if (column != "updated_at" && column != "synced") row.emplace_back(column, std::move(value));
  co_await db->insert("local_clients", row);
  // Signed out, no backend creation follows that could raise the notice, so it is raised here.
  if (!ctx.userId) {
    TableChanges::raise("clients");
    co_return id;
  }
  // Set after the caller's columns, so these keys replace whatever `remote` held under the same
  // names.
  remote["id"] = id;
  remote["client_id"] = businessId;
  remote["organization_id"] =
      ctx.organizationId ? base::Json(*ctx.organizationId) : base::Json(nullptr);
  try {
    // The local row stays unsynced either way: the client push settles it by its business id.
    base::Json created =
        co_await createBackendClient(std::move(remote), db.get(), ClientIdGenerator::shared());
    // The created row may carry another number than the one drawn here: with 41 drawn and a usable
    // 52 returned, the caller gets 52. Otherwise the drawn number stands.
    if (auto drawn = usableId(created["id"])) id = *drawn;
  } catch (...) {
    AppLogger::warn(tag, failureMessage, base::describeError(std::current_exception()));
    // Created here only; the backend's creation raises the notice itself.
    TableChanges::raise("clients");
  }
  co_return id;
}

std::string newClientBusinessId() {
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  // Seeded once, then shared by later calls without a lock, so calls must not overlap on several
  // threads.
  static std::mt19937_64 engine{std::random_device{}()};
  // Both bounds are included: 0 to 35 covers the 36 characters, and 36 would pick the terminating
  // null. Change the bound together with the alphabet.
  std::uniform_int_distribution<int> pick(0, 35);
  std::string id = "cli_";
  for (int i = 0; i < 12; ++i) id += kAlphabet[pick(engine)];
  return id;
}

// The arguments are references, so they must stay alive until the future completes;
// saveClientSheet awaits it in place.
base::Future<std::string> uploadClientPhoto(const ClientSheetContext& ctx,
                                            const std::string& clientId,
                                            const images::EncodedImage& photo) {
  const std::string extension = clientPhotoExtension(photo.fileName);
  const std::string path = clientPhotoPath(ctx.organizationId, clientId, extension);
  auto bucket = SupaLoom::client()->storage().from(kClientPhotoBucket);
  // Without upsert, the storage would refuse a second picture at the same path.
  co_await bucket.upload(
      path, photo.bytes,
      {.contentType = clientPhotoContentType(extension), .cacheControl = "3600", .upsert = true});
  co_return bucket.getPublicUrl(path) + "?t=" + std::to_string(nowMs());
}

base::Future<std::optional<GetClientsRow>> saveClientSheet(ClientSheetContext ctx,
                                                           ClientSaveRequest request,
                                                           ClientSaveHooks hooks) {
  // Read once before the first suspension, so that the save works with a single time however long
  // the upload takes.
  const std::int64_t t = nowMs();
  const bool editing = request.existing.has_value();
  const std::string businessId = editing ? request.existing->clientId() : newClientBusinessId();
  ClientFormInput input = std::move(request.input);
  // Signed out, the picture is skipped without calling the hook, which reports only an upload that
  // failed.
  if (request.photo && ctx.userId) {
    try {
      input.imageUrl = co_await uploadClientPhoto(ctx, businessId, *request.photo);
    } catch (...) {
      AppLogger::warn(kSaveLogTag, "Photo upload deferred",
                      base::describeError(std::current_exception()));
      // Calling an empty std::function throws, and from here that would abort the save before the
      // local write.
      if (hooks.onPhotoDeferred) hooks.onPhotoDeferred();
    }
  }
  // Has to follow the upload, so that a new picture address is among the values.
  const ClientFieldValues values = clientFieldValues(input, t);
  if (editing)
    co_await updateClient(ctx, *request.existing, businessId, values, request.allowMarketingEmails);
  else
    co_await insertNewClient(
        ctx, businessId, t,
        [&] {
          // Both lambdas run at once while the arguments are built, so capturing by reference is
          // enough.
          sqlite::ColumnValues local = values.localColumns();
          local.emplace_back("marketing_email_opt_out",
                             sqlite::Value(request.allowMarketingEmails ? 0 : 1));
          return local;
        }(),
        [&] {
          base::Json remote = values.backendColumns();
          remote["marketing_email_opt_out"] = !request.allowMarketingEmails;
          return remote;
        }(),
        kSaveLogTag, "Supabase push deferred");
  // Read by business id, since the number insertNewClient gives may be the backend's and not the
  // local row's.
  auto rows = co_await SQLiteManager::instance().getClient(businessId);
  if (rows.empty()) co_return std::nullopt;
  co_return GetClientsRow(rows.front().data);
}

base::Future<std::optional<bool>> loadClientAllowsMarketing(const ClientSheetContext& ctx,
                                                            std::int64_t id) {
  if (!ctx.userId) co_return std::nullopt;
  try {
    auto row = co_await SupaLoom::client()
                   ->from("clients")
                   .select("marketing_email_opt_out")
                   .eq("id", id)
                   .limit(1)
                   .maybeSingle();
    if (!row) co_return std::nullopt;
    const base::Json& optOut = (*row)["marketing_email_opt_out"];
    // Only a stored true means no: true gives false, while false, null or another type gives true.
    co_return !(optOut.is_boolean() && optOut.get<bool>());
  } catch (...) {
    // Not logged; the caller sees the same result as for a missing row.
    co_return std::nullopt;
  }
}

}  // namespace app
