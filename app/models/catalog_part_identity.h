// The identifying fields of one catalog part, as the duplicate groups compare them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/json.h"

namespace app {

struct CatalogPartIdentity {
  std::int64_t id = 0;  // the backend id
  std::optional<std::string> partNumber;
  std::optional<std::string> mfgPartNumber;
  std::optional<std::string> description;
  std::optional<std::string> barcode;

  // From a backend `parts` row; throws when "id" is not a number.
  static CatalogPartIdentity fromMap(const base::Json& row);
};

}  // namespace app
