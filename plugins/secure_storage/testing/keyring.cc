/*
 * Each function is one blocking libsecret request that picks its entry by the shared schema and
 * the "key" attribute. A GError left by the request goes through throwIf.
 */
#include "plugins/secure_storage/testing/keyring.h"

#include <stdexcept>

#include "plugins/secure_storage/secure_storage_schema.h"

namespace secure_storage::testing {
namespace {

// Takes ownership of error. The text is copied before the free, since the message belongs to the
// GError.
void throwIf(GError* error) {
  if (!error) return;
  std::string message = std::string("keyring: ") + error->message;
  g_error_free(error);
  throw std::runtime_error(message);
}

}  // namespace

std::optional<std::string> readEntry(const std::string& key) {
  GError* error = nullptr;
  gchar* value =
      secret_password_lookup_sync(schema(), nullptr, &error, "key", key.c_str(), nullptr);
  throwIf(error);
  // No error and no value means that no entry has this key. A stored empty string comes back as an
  // empty string instead.
  if (!value) return std::nullopt;
  std::string text(value);
  secret_password_free(value);
  return text;
}

void writeEntry(const std::string& key, const std::string& value) {
  GError* error = nullptr;
  secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, labelOf(key).c_str(),
                             value.c_str(), nullptr, &error, "key", key.c_str(), nullptr);
  throwIf(error);
}

void removeEntry(const std::string& key) {
  GError* error = nullptr;
  secret_password_clear_sync(schema(), nullptr, &error, "key", key.c_str(), nullptr);
  throwIf(error);
}

}  // namespace secure_storage::testing
