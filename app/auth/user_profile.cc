/*
 * Turns a database row into an account value and back, and makes changed copies of one. Reading
 * never rejects a row for a column of the wrong type: such a column falls back to empty text, to
 * no value, or to inactive.
 */
#include "app/auth/user_profile.h"

namespace app {
namespace {

std::string textOr(const sqlite::Value& v, std::string fallback = "") {
  return v.isText() ? v.asText() : fallback;
}

// Keeps a stored NULL apart from stored empty text: NULL gives nullopt, '' gives an engaged empty
// string.
std::optional<std::string> optionalText(const sqlite::Value& v) {
  if (v.isText()) return v.asText();
  return std::nullopt;
}

}  // namespace

UserProfile UserProfile::fromMap(const sqlite::Row& row) {
  UserProfile p;
  p.id = textOr(row["id"]);
  p.label = textOr(row["label"]);
  p.supabaseUrl = textOr(row["supabase_url"]);
  p.supabaseAnonKey = textOr(row["supabase_anon_key"]);
  p.accessToken = optionalText(row["access_token"]);
  p.refreshToken = optionalText(row["refresh_token"]);
  p.userId = optionalText(row["user_id"]);
  p.organizationId = optionalText(row["organization_id"]);
  const sqlite::Value& active = row["is_active"];
  // The type test must come first, so that asInteger is read from an integer alone; 2 or the text
  // '1' gives inactive.
  p.isActive = active.isInteger() && active.asInteger() == 1;
  if (auto created = optionalText(row["created_at"])) p.createdAt = base::DateTime::tryParse(*created);
  return p;
}

sqlite::ColumnValues UserProfile::toMap() const {
  std::optional<std::string> created;
  if (createdAt) created = createdAt->toLocal().toIso8601String();
  return {{"id", id},
          {"label", label},
          {"supabase_url", supabaseUrl},
          {"supabase_anon_key", supabaseAnonKey},
          {"access_token", accessToken},
          {"refresh_token", refreshToken},
          {"user_id", userId},
          {"organization_id", organizationId},
          {"is_active", isActive ? 1 : 0},
          {"created_at", created}};
}

UserProfile UserProfile::copyWith(const Changes& changes) const {
  UserProfile p = *this;
  // An unset change keeps the old value, so a token can be replaced, even by an empty string, but
  // not turned back into nullopt.
  if (changes.isActive) p.isActive = *changes.isActive;
  if (changes.label) p.label = *changes.label;
  if (changes.accessToken) p.accessToken = *changes.accessToken;
  if (changes.refreshToken) p.refreshToken = *changes.refreshToken;
  if (changes.userId) p.userId = *changes.userId;
  return p;
}

}  // namespace app
