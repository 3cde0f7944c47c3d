// The client portal's server functions. The customer's page calls them with a portal token,
// signed in or not; the token alone decides. Each action is a database function
// app_private.<function>_<action>(p_token text, p_body jsonb) returning the answer, so a feature
// adds an action with one migration. It runs as the service and checks the token first: a
// refused token comes back as {"ok": false, "error": ...} like any other refusal. The page names
// a document by its "document_type", so that key is the action of "portal-document".
// A body may carry one image as "image_base64": the server decodes it and gives the action its
// size and the type its bytes show under "image" (null when it is not Base64); an action that keeps
// it answers "stored_version", the storage object it recorded, whose file is written before the
// transaction commits and removed when it does not. The roadside photos are stored by object name;
// the answers give them out as signed links to the host asked, good for an hour: the customer has
// no session to read them with.
#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <unordered_set>
#include <vector>

#include "backend/server/auth/pg_json.h"
#include "backend/server/core/jwt.h"
#include "backend/server/core/object_files.h"
#include "backend/server/core/public_address.h"
#include "backend/server/functions/portal.h"
#include "backend/server/functions/registry.h"
#include "base/base64.h"
#include "base/storage_object.h"

namespace backend::functions {
namespace {

namespace fs = std::filesystem;

// The image type by the file's own first bytes, never by the name or the type the sender claims.
std::optional<std::string> sniffedImageType(const std::string& bytes) {
  const auto starts = [&](std::string_view magic, std::size_t at = 0) {
    return bytes.size() >= at + magic.size() && bytes.compare(at, magic.size(), magic) == 0;
  };
  if (starts("\xff\xd8\xff")) return "image/jpeg";
  if (starts("\x89PNG\r\n\x1a\n")) return "image/png";
  if (starts("RIFF") && starts("WEBP", 8)) return "image/webp";
  return std::nullopt;
}

// Takes the image out of the body the database sees, and describes it there instead.
std::optional<std::string> takeImage(base::Json& body) {
  body.erase("image");
  const auto it = body.find("image_base64");
  if (it == body.end()) return std::nullopt;
  std::optional<std::string> bytes;
  if (it->is_string()) bytes = base::base64Decode(it->get_ref<const std::string&>());
  body.erase(it);
  if (!bytes) {
    body["image"] = nullptr;
    return std::nullopt;
  }
  const auto type = sniffedImageType(*bytes);
  body["image"] = {{"size", bytes->size()},
                   {"content_type", type ? base::Json(*type) : base::Json()}};
  return bytes;
}

// Signs the entries of one photo list that name an object under `folder` of the private bucket:
// a stored object name, or the private-read address older rows hold. Only these lists are signed:
// any other string may hold what the customer typed, and a signed link to it would open any
// object of any organization.
void signPhotoList(base::Json* list, const std::string& folder, const std::string& signedPrefix,
                   const Settings& settings) {
  if (!list || !list->is_array()) return;
  for (auto& value : *list) {
    if (!value.is_string()) continue;
    const auto object = base::storageObjectName(value.get_ref<const std::string&>());
    if (!object || !object->starts_with(folder)) continue;
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    const base::Json claims = {{"url", *object}, {"iat", now}, {"exp", now + 3600}};
    value = signedPrefix + *object + "?token=" + jwt::sign(claims, settings.jwtSecret);
  }
}

base::Json* member(base::Json& object, const char* key) {
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// The roadside answers' photos: the customer's own under their call's folder, the job's after
// photos anywhere under the link's organization.
void signRoadsidePhotos(base::Json& answer, const std::string& organization,
                        const std::string& signedPrefix, const Settings& settings) {
  base::Json* calls = member(answer, "calls");
  if (!calls || !calls->is_array()) return;
  const std::string folder = "roadside-photos/" + organization + "/";
  for (auto& call : *calls) {
    if (!call.is_object()) continue;
    const base::Json* id = member(call, "id");
    if (id && id->is_number_integer())
      signPhotoList(member(call, "customer_photo_urls"), folder + id->dump() + "/", signedPrefix,
                    settings);
    signPhotoList(member(call, "after_photo_urls"), folder, signedPrefix, settings);
  }
}

constexpr const char* kUndefinedFunction = "42883";

bool functionExists(Db& db, const std::string& function) {
  return queryJson(db, "select to_jsonb(to_regprocedure($1) is not null)::text",
                   {function + "(text, jsonb)"}) == true;
}

// Actions found once are remembered by the process, so a call costs the database one statement.
std::mutex knownActionsMutex;
std::unordered_set<std::string>& knownActions() {
  static std::unordered_set<std::string> names;
  return names;
}

bool knownAction(Db& db, const std::string& function) {
  {
    std::lock_guard lock(knownActionsMutex);
    if (knownActions().contains(function)) return true;
  }
  if (!functionExists(db, function)) return false;
  std::lock_guard lock(knownActionsMutex);
  knownActions().insert(function);
  return true;
}

// After "undefined function": true when it was the action itself that has gone (a migration
// dropped it), rather than something the action calls.
bool forgetIfGone(Db& db, const std::string& function) {
  if (functionExists(db, function)) return false;
  std::lock_guard lock(knownActionsMutex);
  knownActions().erase(function);
  return true;
}

Response runAction(FunctionCall& call, const std::string& prefix,
                   const char* actionKey = "action") {
  if (call.request.method != "POST") return refused(405, "Method not allowed");
  if (!call.body.is_object()) return refused(400, "The body must be a JSON object");
  static const std::regex kActionName("[a-z][a-z0-9_]{0,39}");
  const std::string action = textField(call.body, actionKey);
  if (!std::regex_match(action, kActionName)) return refused(400, "Unknown action.");
  // The name is checked above and looked up in the catalog, never spliced unchecked.
  const std::string function = "app_private." + prefix + action;
  if (!knownAction(call.db, function)) return refused(400, "Unknown action.");
  base::Json body = call.body;
  const bool carriesImage = body.contains("image_base64");
  const std::optional<std::string> image = takeImage(body);
  const std::string statement = "select " + function + "($1, $2::jsonb)::text";
  const std::vector<Param> params{textField(call.body, "access_token"), body.dump()};
  base::Json answer;
  std::optional<fs::path> written;
  bool committed = false;
  // A file written for a transaction that did not commit is removed, whatever failed.
  struct Cleanup {
    const std::optional<fs::path>& file;
    const bool& committed;
    ~Cleanup() {
      std::error_code ignored;
      if (file && !committed) fs::remove(*file, ignored);
    }
  } cleanup{written, committed};
  // Keeps the image the action recorded: its file is written before the transaction commits.
  const auto storeImage = [&] {
    if (!answer.is_object()) return;
    const auto version = answer.find("stored_version");
    if (version == answer.end()) return;
    if (!image || !version->is_string()) throw std::runtime_error("No image to store.");
    written = objectVersionFile(storageRoot(call.settings), version->get<std::string>());
    if (!writeObjectFile(*written, *image)) throw std::runtime_error("Could not store the image.");
    answer.erase(version);
  };
  try {
    if (carriesImage) {
      inTransaction(call.db, nullptr, [&] {
        answer = queryJson(call.db, statement, params);
        storeImage();
      });
    } else {
      // Without an image nothing is written beside the database: the one statement is its own
      // transaction.
      answer = queryJson(call.db, statement, params);
      storeImage();
    }
    committed = true;
  } catch (const PgError& e) {
    if (e.sqlstate == kUndefinedFunction && forgetIfGone(call.db, function))
      return refused(400, "Unknown action.");
    if (e.sqlstate != kPortalTokenRefused) throw;
    return Response::json(200, {{"ok", false}, {"error", e.message}});
  }
  if (!answer.is_object()) return refused(500, "The action gave no answer.");
  // The page's first answer carries the calls' answer as one of its parts.
  base::Json* roadside =
      answer.contains("calls") ? &answer : member(answer, "list_roadside_calls");
  const base::Json* calls =
      roadside && roadside->is_object() ? member(*roadside, "calls") : nullptr;
  // No calls, no photos to sign: the page's first answer is usually so.
  if (calls && !calls->empty()) {
    const auto organization = queryJson(
        call.db, "select to_jsonb((app_private.portal_token_client($1)).organization_id)::text",
        {textField(call.body, "access_token")});
    // The links are built for the address this request reached; none of it is stored.
    if (organization.is_string())
      signRoadsidePhotos(*roadside, organization.get<std::string>(),
                         publicBaseUrl(call.request, call.settings) + "/storage/v1/object/sign/",
                         call.settings);
  }
  return Response::json(200, answer);
}

const FunctionRegistration portalData("portal-data", [](FunctionCall& call) {
  return runAction(call, "portal_data_");
});
const FunctionRegistration portalSign("portal-sign", [](FunctionCall& call) {
  return runAction(call, "portal_sign_");
});
const FunctionRegistration portalDocument("portal-document", [](FunctionCall& call) {
  return runAction(call, "portal_document_", "document_type");
});

}  // namespace
}  // namespace backend::functions
