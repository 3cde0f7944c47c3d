// What saving the client form does beyond the screen: the picture's upload, the local row first,
// then the backend row when someone is signed in, and the read-back.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/backend/sqlite/queries/read.h"
#include "app/client_info/create_client/client_sheet_values.h"
#include "base/future.h"
#include "platform/images/image_fit.h"
#include "platform/sqlite/database.h"
#include "platform/supabase/supabase_client.h"

namespace app {

// Who saves and where: the app's own (current()) or a test's.
struct ClientSheetContext {
  std::shared_ptr<sqlite::Database> db;
  std::shared_ptr<supabase::SupabaseClient> client;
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
base::Future<std::optional<GetClientsRow>> saveClientSheet(const ClientSheetContext& ctx,
                                                           ClientSaveRequest request,
                                                           ClientSaveHooks hooks = {});

// Whether the client takes marketing e-mails, from its backend row; none when signed out, when
// the row is not there or the read fails.
base::Future<std::optional<bool>> loadClientAllowsMarketing(const ClientSheetContext& ctx,
                                                            std::int64_t id);

// A new business id: "cli_" and 12 characters of a-z and 0-9.
std::string newClientBusinessId();

}  // namespace app
