// Material lines linked to the organization's inventory parts: by part number, manufacturer part
// number or barcode, then by description, then by the longest description that contains the
// line's title or is contained in it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/services/material_line_parser.h"
#include "base/future.h"

namespace supabase {
class Row;
}

namespace app {

// One catalog part as the matcher sees it.
struct MaterialCatalogPart {
  std::int64_t id = 0;
  std::optional<std::string> partNumber;
  std::optional<std::string> mfgPartNumber;
  std::optional<std::string> description;
  std::optional<std::string> barcode;
  std::optional<double> cost;
  std::optional<double> price;
  std::optional<double> quantity;  // on hand

  // Throws for a row whose id is not a number or whose other columns are of other types.
  static MaterialCatalogPart fromMap(const supabase::Row& row);
  // Part number, else description, else "Part <id>".
  std::string label() const;

  bool operator==(const MaterialCatalogPart&) const = default;
};

// The parts of one load, in backend order, with the lookups built once so that matching a line
// does not scan the whole catalog. Cheap to copy; immutable.
class MaterialCatalog {
 public:
  MaterialCatalog();
  explicit MaterialCatalog(std::vector<MaterialCatalogPart> parts);

  const std::vector<MaterialCatalogPart>& parts() const;
  std::size_t size() const { return parts().size(); }
  bool empty() const { return parts().empty(); }

  struct Index;

 private:
  friend class MaterialInventoryMatcher;
  // One of this catalog's parts, sharing the ownership of all of them.
  std::shared_ptr<const MaterialCatalogPart> shared(const MaterialCatalogPart* part) const;

  std::shared_ptr<const Index> index_;
};

struct MatchedMaterialLine {
  MaterialLine line;
  // The catalog's own part, kept alive with the catalog's parts rather than copied; none: not in
  // inventory.
  std::shared_ptr<const MaterialCatalogPart> part;

  // The line's own price, else the part's cost, else the part's price.
  std::optional<double> unitPrice() const;
  std::optional<double> lineTotal() const;
};

class MaterialInventoryMatcher {
 public:
  static constexpr int kMaxParts = 5000;

  static MaterialInventoryMatcher& instance();

  // The current organization's first kMaxParts parts by id. Never fails: without an
  // organization, or on any error (logged to the debug console), the catalog is empty.
  base::Future<MaterialCatalog> loadCatalog();

  // Pure; an empty catalog leaves the line unmatched.
  static MatchedMaterialLine match(const MaterialLine& line, const MaterialCatalog& catalog);
  // The same, the line moved into the result.
  static MatchedMaterialLine match(MaterialLine&& line, const MaterialCatalog& catalog);

 private:
  MaterialInventoryMatcher() = default;
};

}  // namespace app
