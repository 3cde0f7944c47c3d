#include "app/services/identity/profile_service.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>
#include <stdexcept>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "app/utils/unicode_text.h"

namespace app {
namespace {

std::string metadataText(const base::Json& metadata, const char* key) {
  if (!metadata.is_object()) return "";
  auto it = metadata.find(key);
  if (it == metadata.end() || !it->is_string()) return "";
  return it->get<std::string>();
}

bool hasText(const base::Json& metadata, const char* key) {
  return metadata.is_object() && metadata.contains(key) && metadata.at(key).is_string();
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

struct GObjectUnref {
  void operator()(gpointer p) const { g_object_unref(p); }
};
using Pixbuf = std::unique_ptr<GdkPixbuf, GObjectUnref>;

std::string takeError(GError* error, const char* fallback) {
  std::string text = error && error->message ? error->message : fallback;
  if (error) g_error_free(error);
  return text;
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

base::Future<void> ProfileService::saveProfile(std::string displayName, std::string phone) {
  const std::string name = trimText(displayName);
  if (name.empty()) throw std::invalid_argument(kEmptyDisplayName);
  auto client = SupaLoom::client();
  co_await client->auth().updateUser(
      {.data = base::Json{{"full_name", name}, {"phone_number", trimText(phone)}}});
  co_await client->auth().refreshSession();
  co_await AuthService::instance().eventsHandled();
}

std::string ProfileService::avatarExtension(const std::string& fileName) {
  const auto dot = fileName.rfind('.');
  if (dot == std::string::npos) return "jpg";
  return lower(fileName.substr(dot + 1));
}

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
  const auto& user = AuthService::instance().currentUser();
  if (!user) co_return std::nullopt;
  const std::string extension = avatarExtension(fileName);
  const std::string path = avatarPath(user->id, extension);
  auto bucket = SupaLoom::client()->storage().from(kBucket);
  co_await bucket.upload(path, std::move(bytes),
                         {.contentType = avatarContentType(extension),
                          .cacheControl = "3600",
                          .upsert = true});
  co_return bucket.getPublicUrl(path);
}

base::Future<std::optional<std::string>> ProfileService::setAvatar(PickedImage image) {
  auto url = co_await uploadAvatarBytes(std::move(image.bytes), std::move(image.fileName));
  if (!url) co_return std::nullopt;
  auto user =
      co_await SupaLoom::client()->auth().updateUser({.data = base::Json{{"avatar_url", *url}}});
  // Later reads of the user (a save on the same screen) must not bring back the old picture.
  auto& auth = AuthService::instance();
  if (auth.currentUser() && auth.currentUser()->id == user.id) auth.setCurrentUser(user);
  co_await AuthService::instance().refreshOrganizationContext();
  co_return url;
}

PickedImage fitAvatarImage(const std::string& bytes, const std::string& fileName) {
  constexpr int kMaxSide = 512;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  GError* error = nullptr;
  const bool written = gdk_pixbuf_loader_write(
      loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), &error);
  const bool closed = gdk_pixbuf_loader_close(loader, written ? &error : nullptr);
  if (!written || !closed) {
    g_object_unref(loader);
    throw std::runtime_error(takeError(error, "not a readable image"));
  }
  GdkPixbuf* decoded = gdk_pixbuf_loader_get_pixbuf(loader);
  if (!decoded) {
    g_object_unref(loader);
    throw std::runtime_error("not a readable image");
  }
  // Turns EXIF orientation into pixels, as a photo viewer shows it.
  Pixbuf source(gdk_pixbuf_apply_embedded_orientation(decoded));
  g_object_unref(loader);

  const int width = gdk_pixbuf_get_width(source.get());
  const int height = gdk_pixbuf_get_height(source.get());
  const double scale = std::min(1.0, double(kMaxSide) / std::max(width, height));
  Pixbuf fitted;
  if (scale < 1.0) {
    const int w = std::max(1, int(std::lround(width * scale)));
    const int h = std::max(1, int(std::lround(height * scale)));
    fitted.reset(gdk_pixbuf_scale_simple(source.get(), w, h, GDK_INTERP_HYPER));
  } else {
    fitted.reset(GDK_PIXBUF(g_object_ref(source.get())));
  }

  const std::string extension = ProfileService::avatarExtension(fileName);
  const bool png = extension == "png";
  PickedImage out;
  out.fileName = fileName;
  if (!png && extension != "jpg" && extension != "jpeg") {
    const auto dot = fileName.rfind('.');
    out.fileName = (dot == std::string::npos ? fileName : fileName.substr(0, dot)) + ".jpg";
  }
  gchar* buffer = nullptr;
  gsize size = 0;
  bool saved = false;
  if (png) {
    saved = gdk_pixbuf_save_to_buffer(fitted.get(), &buffer, &size, "png", &error, nullptr);
  } else {
    // JPEG has no transparency: flatten onto white rather than black.
    Pixbuf opaque;
    GdkPixbuf* toSave = fitted.get();
    if (gdk_pixbuf_get_has_alpha(toSave)) {
      opaque.reset(gdk_pixbuf_composite_color_simple(
          toSave, gdk_pixbuf_get_width(toSave), gdk_pixbuf_get_height(toSave),
          GDK_INTERP_NEAREST, 255, 8, 0xffffffff, 0xffffffff));
      toSave = opaque.get();
    }
    saved = gdk_pixbuf_save_to_buffer(toSave, &buffer, &size, "jpeg", &error, "quality", "85",
                                      nullptr);
  }
  if (!saved) throw std::runtime_error(takeError(error, "could not encode the picture"));
  out.bytes.assign(buffer, size);
  g_free(buffer);
  return out;
}

}  // namespace app
