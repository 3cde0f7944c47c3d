// What saving the client form does beyond the screen: the picture's upload, the local row first,
// then the backend row when someone is signed in, and the read-back.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/backend/sqlite/queries/read.h"
#include "app/client_info/create_client/client_sheet_values.h"
#include "base/future.h"
#include "platform/images/image_fit.h"
#include "platform/sqlite/database.h"

namespace app {

// Who saves: the signed-in user and the organization as they stand when the save starts. The
// local database is SQLiteManager's, the backend SupaLoom's.
struct ClientSheetContext {
  std::optional<std::string> userId;          // none: signed out, nothing goes to the backend
  std::optional<std::string> organizationId;  // none without an organization context
  static ClientSheetContext current();
};

struct ClientSaveRequest {
  ClientFormInput input;
  // The client being edited; none creates one.
  std::optional<GetClientRow> existing;
  std::optional<images::EncodedImage> photo;
  bool allowMarketingEmails = true;
};

struct ClientSaveHooks {
  // The picture could not be uploaded; the client is saved with its earlier one.
  std::function<void()> onPhotoDeferred;
};

// Uploads a picture of the client (replacing the one there) and gives its public address with
// "?t=" and the upload time, so a replaced picture is not served from a cache.
base::Future<std::string> uploadClientPhoto(const ClientSheetContext& ctx,
                                            const std::string& clientId,
                                            const images::EncodedImage& photo);

// The saved client read back from the local table; none when it could not be read. A failed
// local write reaches the caller; backend failures are logged and leave the row unsynced. An
// edit is marked synced only when the backend row was there to be updated.
base::Future<std::optional<GetClientsRow>> saveClientSheet(ClientSheetContext ctx,
                                                           ClientSaveRequest request,
                                                           ClientSaveHooks hooks = {});

// Whether the client takes marketing e-mails, from its backend row; none when signed out, when
// the row is not there or the read fails.
base::Future<std::optional<bool>> loadClientAllowsMarketing(const ClientSheetContext& ctx,
                                                            std::int64_t id);

// Writes a new client: the local row first (with a newly drawn number, `created_at` =
// `updated_at` = nowMs and synced 0), then, when someone is signed in, the backend row with the
// same keys and `remote`'s columns. A backend failure is logged as a warning with the tag and
// message and otherwise ignored: the client push carries the row later. Gives the number.
base::Future<std::int64_t> insertNewClient(ClientSheetContext ctx, std::string businessId,
                                           std::int64_t nowMs, sqlite::ColumnValues local,
                                           base::Json remote, std::string tag,
                                           std::string failureMessage);

// A new business id: "cli_" and 12 characters of a-z and 0-9.
std::string newClientBusinessId();

}  // namespace app
