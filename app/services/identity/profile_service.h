// The signed-in user's own profile, kept in the user's metadata in the backend's authentication
// service: display name, phone and the profile picture stored in the "org-assets" bucket.
#pragma once

#include <optional>
#include <string>

#include "base/future.h"
#include "platform/supabase/auth.h"

namespace app {

// What the my-account screen shows of a user.
struct ProfileFields {
  std::string displayName;
  std::string phone;
  std::optional<std::string> avatarUrl;
  std::string email;
};

// One picture ready to upload: its encoded bytes and the file name its encoding goes by.
struct PickedImage {
  std::string bytes;
  std::string fileName;
};

class ProfileService {
 public:
  static constexpr char kBucket[] = "org-assets";
  static constexpr char kEmptyDisplayName[] = "Display name cannot be empty.";

  static ProfileService& instance();

  // full_name, else name (both trimmed); phone_number, else phone, else the account's phone.
  static ProfileFields fieldsOf(const supabase::User& user);

  // Writes exactly full_name and phone_number (both trimmed) and refreshes the session so the
  // auth service's user carries them. Fails with std::invalid_argument(kEmptyDisplayName) before
  // any request for a blank name; backend errors reach the caller.
  base::Future<void> saveProfile(std::string displayName, std::string phone);

  // The lower-cased part after the last "."; "jpg" without one.
  static std::string avatarExtension(const std::string& fileName);
  static std::string avatarContentType(const std::string& extension);
  static std::string avatarPath(const std::string& userId, const std::string& extension);

  // Stores the bytes at the user's avatar path (replacing what is there) and gives the file's
  // public address; none without a signed-in user. Backend errors reach the caller.
  base::Future<std::optional<std::string>> uploadAvatarBytes(std::string bytes,
                                                             std::string fileName);
  // Uploads, points avatar_url at the new file (on the auth service's user too) and reloads the
  // organization context; gives the address, none without a signed-in user.
  base::Future<std::optional<std::string>> setAvatar(PickedImage image);

 private:
  ProfileService() = default;
};

// Fits a picture into 512 × 512 (never enlarging) and re-encodes it: PNG stays PNG, anything else
// becomes JPEG at quality 85, named with ".jpg" unless its name already says JPEG. Throws
// std::runtime_error with the decoder's words for data that is no readable image.
PickedImage fitAvatarImage(const std::string& bytes, const std::string& fileName);

}  // namespace app
