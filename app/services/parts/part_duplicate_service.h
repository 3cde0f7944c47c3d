// Parts already in the catalog that may be the item being entered: backend and local candidates
// run through one cascade of rules, strongest match first.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/sqlite/queries/read.h"
#include "base/future.h"
#include "base/json.h"

namespace app {

struct PartDuplicateMatch {
  base::Json part;        // the candidate row
  std::string matchedOn;  // the rule that fired
  std::string strength;   // "exact", "equivalent" or "similar"

  // Part number (else manufacturer number) + " — " + description.
  std::string displayLabel() const;
};

struct PartDuplicateQuery {
  std::optional<std::string> barcode;
  std::optional<std::string> description;
  std::optional<std::string> mfgPartNumber;
  std::optional<std::string> partNumber;
  // The part being edited, which is never its own duplicate.
  std::optional<std::int64_t> excludePartId;
  std::optional<std::string> excludeBusinessPartId;
};

class PartDuplicateService {
 public:
  static PartDuplicateService& instance();

  // Never fails: a source that cannot be read counts as empty.
  base::Future<std::vector<PartDuplicateMatch>> findDuplicates(PartDuplicateQuery query);

  // The matching itself, over candidate rows (backend rows first, then local ones).
  static std::vector<PartDuplicateMatch> collect(const PartDuplicateQuery& query,
                                                 const std::vector<base::Json>& candidates);

  static int strengthRank(const std::string& strength);

 private:
  base::Future<std::vector<base::Json>> loadBackendParts();
  base::Future<std::vector<GetPartsRow>> loadLocalParts();
};

}  // namespace app
