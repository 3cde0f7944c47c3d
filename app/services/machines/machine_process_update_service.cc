/*
 * Posts entries to a machine's timeline and reads them back, limited to the organization the user
 * is signed in to. Both list calls go through one shared query that differs only in the column it
 * filters on. Posting runs in a fixed order: find the machine, upload the photo, insert the row,
 * then move the machine's status, because the row needs the machine id and the photo path. A
 * failed upload or insert comes back as text, and a failed insert also takes the uploaded photo
 * back out.
 */
#include "app/services/machines/machine_process_update_service.h"

#include <exception>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/assembly_boms/build_order_service.h"
#include "app/services/identity/auth_service.h"
#include "app/services/machines/machine_service.h"
#include "base/secure_random.h"

namespace app {
namespace {

using base::Json;

template <typename T>
Json jsonOrNull(const std::optional<T>& v) {
  return v ? Json(*v) : Json(nullptr);
}

// The extension is part of an object path: only the two known ones ever reach it.
std::string cleanExtension(const std::string& extension) {
  // The match is exact, so "PNG" and "heic" both end up as "jpg".
  return extension == "png" ? "png" : "jpg";
}

}  // namespace

MachineProcessUpdateService& MachineProcessUpdateService::instance() {
  static MachineProcessUpdateService* service = new MachineProcessUpdateService();
  return *service;
}

// The fresh UUID gives every call a new path, which is why the upload can refuse to overwrite.
std::string MachineProcessUpdateService::photoPathFor(const std::string& organizationId,
                                                      const std::string& extension) {
  return "process_updates/" + organizationId + "/" + base::uuidV4() + "." +
         cleanExtension(extension);
}

// The arguments are taken by value because the callers return the future without awaiting it;
// references to their locals would not outlive the call.
static base::Future<std::vector<MachineProcessUpdate>> listWhere(std::string column, Json value) {
  std::vector<MachineProcessUpdate> out;
  const auto organizationId = AuthService::instance().currentOrganizationId();
  if (!organizationId) co_return out;
  // The id as second sort key gives entries with the same created_at a stable order.
  const Json rows = co_await SupaLoom::client()
                        ->from("machine_process_updates")
                        .select("*")
                        .eq("organization_id", *organizationId)
                        .eq(column, value)
                        .order("created_at")
                        .order("id")
                        .listAll();
  // fromMap throws on a malformed row, so one such row fails the whole list.
  for (const Json& row : rows) out.push_back(MachineProcessUpdate::fromMap(row));
  co_return out;
}

base::Future<std::vector<MachineProcessUpdate>> MachineProcessUpdateService::listForBuildOrder(
    std::int64_t buildOrderId) {
  return listWhere("build_order_id", buildOrderId);
}

base::Future<std::vector<MachineProcessUpdate>> MachineProcessUpdateService::listForMachine(
    std::string machineId) {
  return listWhere("machine_id", std::move(machineId));
}

base::Future<std::optional<std::string>> MachineProcessUpdateService::create(
    NewMachineUpdate update) {
  const auto organizationId = AuthService::instance().currentOrganizationId();
  if (!organizationId) co_return kNotSignedIn;
  const std::string org = *organizationId;
  // Organization and author are read before the first co_await, so a change of account during the
  // upload does not alter them.
  const auto& user = AuthService::instance().currentUser();
  const Json author = user ? Json(user->id) : Json(nullptr);

  // An explicit machine id wins. If none can be resolved, the entry is stored with a null
  // machine_id and no status is moved.
  std::optional<std::string> machineId = update.machineId;
  if (!machineId) {
    std::optional<BuildOrder> order = update.buildOrder;
    if (!order && update.buildOrderId)
      order = co_await BuildOrderService::instance().getBuildOrder(*update.buildOrderId);
    if (order) {
      // This can create a machine or update an existing one and link the build to it, so posting
      // an entry may write to both tables.
      if (const auto machine = co_await MachineService::instance().ensureForBuildOrder(*order))
        machineId = machine->id;
    }
  }

  std::optional<std::string> photoPath;
  // Empty bytes count as no photo.
  if (update.photoBytes && !update.photoBytes->empty()) {
    // Normalized here too, so that the content type agrees with the path: "heic" gives a ".jpg"
    // path and "image/jpeg".
    const std::string extension = cleanExtension(update.photoExtension);
    const std::string path = photoPathFor(org, extension);
    try {
      // The bytes are moved out, so update.photoBytes must not be read after this call.
      co_await SupaLoom::client()->storage().from(kBucket).upload(
          path, std::move(*update.photoBytes),
          {.contentType = extension == "png" ? "image/png" : "image/jpeg",
           .cacheControl = "3600",
           .upsert = false});
    } catch (...) {
      co_return "Photo upload failed: " + base::describeError(std::current_exception());
    }
    photoPath = path;
  }

  // The message is kept and handled after the handler, because C++ does not allow co_await inside
  // a catch block and removing the photo needs one.
  std::optional<std::string> insertFailure;
  try {
    co_await SupaLoom::client()
        ->from("machine_process_updates")
        .insert({{"organization_id", org},
                 {"machine_id", jsonOrNull(machineId)},
                 {"build_order_id", jsonOrNull(update.buildOrderId)},
                 {"phase_id", nullptr},
                 {"process_type", update.processType},
                 {"lifecycle_stage", update.lifecycleStage},
                 {"title", jsonOrNull(update.title)},
                 {"notes", jsonOrNull(update.notes)},
                 {"photo_path", jsonOrNull(photoPath)},
                 {"created_by", author},
                 {"visible_to_customer", update.visibleToCustomer}})
        .execute();
  } catch (...) {
    insertFailure = "Could not save update: " + base::describeError(std::current_exception());
  }
  if (insertFailure) {
    // No row points at the photo, so nothing would ever show or remove it.
    if (photoPath) {
      // A failed removal is swallowed so that the caller still gets the insert's message.
      try {
        co_await SupaLoom::client()->storage().from(kBucket).remove({*photoPath});
      } catch (...) {
      }
    }
    co_return insertFailure;
  }

  // The entry is already stored here, so a message returned from this step concerns the status
  // alone. "inspection_final" moves the machine to "delivered"; "build" leaves it.
  if (machineId) {
    if (const auto status = MachineProcessUpdate::machineStatusAfter(update.lifecycleStage))
      co_return co_await MachineService::instance().updateStatus(*machineId, std::string(*status));
  }
  co_return std::nullopt;
}

std::optional<std::string> MachineProcessUpdateService::publicPhotoUrl(
    const std::optional<std::string>& photoPath) {
  if (!photoPath || photoPath->empty()) return std::nullopt;
  // Any exception becomes none, so a caller can still show the entry without its photo.
  try {
    const auto client = SupaLoom::client();
    if (!client) return std::nullopt;
    return client->storage().from(kBucket).getPublicUrl(*photoPath);
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace app
