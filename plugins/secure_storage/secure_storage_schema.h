// How the secure-storage plugin's entries are found in the Secret Service: one text attribute,
// "key". The plugin and the programs that look at its entries from outside share it.
#pragma once

#include <libsecret/secret.h>

#include <string>

namespace secure_storage {

inline const SecretSchema* schema() {
  static const SecretSchema kSchema = {
      "com.mervald.oskendel.SecureStorage",
      SECRET_SCHEMA_NONE,
      {{"key", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}}};
  return &kSchema;
}

// The label an entry is stored with.
inline std::string labelOf(const std::string& key) {
  return "Baltrune: " + key;
}

}  // namespace secure_storage
