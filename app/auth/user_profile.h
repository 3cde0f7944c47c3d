// One account saved on this device: its endpoint, its last session tokens and the active mark.
#pragma once

#include <optional>
#include <string>

#include "base/time.h"
#include "platform/sqlite/database.h"

namespace app {

struct UserProfile {
  std::string id;
  std::string label;
  std::string supabaseUrl;
  std::string supabaseAnonKey;
  std::optional<std::string> accessToken;
  std::optional<std::string> refreshToken;
  std::optional<std::string> userId;
  std::optional<std::string> organizationId;
  bool isActive = false;
  std::optional<base::DateTime> createdAt;

  // "is_active" counts only as the integer 1; an unreadable "created_at" gives no time.
  static UserProfile fromMap(const sqlite::Row& row);
  // The row under the column names of the local table "user_profiles".
  sqlite::ColumnValues toMap() const;

  struct Changes {
    std::optional<bool> isActive;
    std::optional<std::string> label;
    std::optional<std::string> accessToken;
    std::optional<std::string> refreshToken;
    std::optional<std::string> userId;
  };
  // Id, endpoint, organization and creation time always stay.
  UserProfile copyWith(const Changes& changes) const;

  bool hasRefreshToken() const { return refreshToken && !refreshToken->empty(); }

  bool operator==(const UserProfile&) const = default;
};

}  // namespace app
