/*
 * Reads a user's profile fields out of the authentication metadata and writes changes back through
 * the backend client. A new picture takes three steps: the bytes go to storage, the resulting
 * public address goes into the metadata, and then the locally held user and the organization
 * context are brought up to date. The picture is uploaded as given; fitting it to size is a
 * separate function that the upload path does not call.
 */
#include "app/services/identity/profile_service.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>
#include <stdexcept>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "app/utils/unicode_text.h"
#include "platform/images/image_fit.h"

namespace app {
namespace {

// Metadata is free-form JSON, so anything but a string under the key, or metadata that is no
// object, reads as empty text instead of throwing.
std::string metadataText(const base::Json& metadata, const char* key) {
  if (!metadata.is_object()) return "";
  auto it = metadata.find(key);
  if (it == metadata.end() || !it->is_string()) return "";
  return it->get<std::string>();
}

// Tells a stored empty string from a missing key, which metadataText reports alike. A null or a
// number counts as missing.
bool hasText(const base::Json& metadata, const char* key) {
  return metadata.is_object() && metadata.contains(key) && metadata.at(key).is_string();
}

std::string lower(std::string s) {
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which a
  // plain char can hold for non-ASCII bytes.
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

}  // namespace

ProfileService& ProfileService::instance() {
  static ProfileService service;
  return service;
}

ProfileFields ProfileService::fieldsOf(const supabase::User& user) {
  const base::Json& meta = user.userMetadata;
  ProfileFields fields;
  fields.displayName = trimText(metadataText(meta, "full_name"));
  // Tested after trimming, so a full name of blanks also gives way to the other key.
  if (fields.displayName.empty()) fields.displayName = trimText(metadataText(meta, "name"));
  // A key that is present wins even when empty; only a missing one falls through.
  if (hasText(meta, "phone_number"))
    fields.phone = metadataText(meta, "phone_number");
  else if (hasText(meta, "phone"))
    fields.phone = metadataText(meta, "phone");
  else
    fields.phone = user.phone;
  if (hasText(meta, "avatar_url")) fields.avatarUrl = metadataText(meta, "avatar_url");
  fields.email = user.email;
  return fields;
}

// Both texts are taken by value: the coroutine may be suspended, and its frame then owns them.
base::Future<void> ProfileService::saveProfile(std::string displayName, std::string phone) {
  const std::string name = trimText(displayName);
  if (name.empty()) throw std::invalid_argument(kEmptyDisplayName);
  auto client = SupaLoom::client();
  co_await client->auth().updateUser(
      {.data = base::Json{{"full_name", name}, {"phone_number", trimText(phone)}}});
  // The refresh must follow the update to pick up the new metadata, and the wait comes last so
  // that the caller does not continue before the auth service has handled the resulting events.
  co_await client->auth().refreshSession();
  co_await AuthService::instance().eventsHandled();
}

std::string ProfileService::avatarExtension(const std::string& fileName) {
  const auto dot = fileName.rfind('.');
  if (dot == std::string::npos) return "jpg";
  return lower(fileName.substr(dot + 1));
}

// Compares exactly, so it expects the extension already lower-cased, as avatarExtension returns
// it.
std::string ProfileService::avatarContentType(const std::string& extension) {
  if (extension == "png") return "image/png";
  if (extension == "webp") return "image/webp";
  return "image/jpeg";
}

std::string ProfileService::avatarPath(const std::string& userId, const std::string& extension) {
  return "user-avatars/" + userId + "/avatar." + extension;
}

base::Future<std::optional<std::string>> ProfileService::uploadAvatarBytes(std::string bytes,
                                                                           std::string fileName) {
  // This reference is used only up to the path below, before the first suspension; the signed-in
  // user may change while the upload runs.
  const auto& user = AuthService::instance().currentUser();
  if (!user) co_return std::nullopt;
  const std::string extension = avatarExtension(fileName);
  const std::string path = avatarPath(user->id, extension);
  auto bucket = SupaLoom::client()->storage().from(kBucket);
  co_await bucket.upload(
      path, std::move(bytes),
      {.contentType = avatarContentType(extension), .cacheControl = "3600", .upsert = true});
  co_return bucket.getPublicUrl(path);
}

base::Future<std::optional<std::string>> ProfileService::setAvatar(PickedImage image) {
  auto url = co_await uploadAvatarBytes(std::move(image.bytes), std::move(image.fileName));
  // Without a stored file the metadata stays untouched.
  if (!url) co_return std::nullopt;
  auto user =
      co_await SupaLoom::client()->auth().updateUser({.data = base::Json{{"avatar_url", *url}}});
  // Later reads of the user (a save on the same screen) must not bring back the old picture.
  auto& auth = AuthService::instance();
  // The user may have signed out or switched accounts during the awaits. Comparing ids keeps the
  // answer for one account from replacing another's.
  if (auth.currentUser() && auth.currentUser()->id == user.id) auth.setCurrentUser(user);
  co_await AuthService::instance().refreshOrganizationContext();
  co_return url;
}

PickedImage fitAvatarImage(const std::string& bytes, const std::string& fileName) {
  images::EncodedImage fitted = images::fitImage(bytes, fileName, 512, 85);
  return {std::move(fitted.bytes), std::move(fitted.fileName)};
}

}  // namespace app
