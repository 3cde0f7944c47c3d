#include "app/services/material_inventory_matcher.h"

#include <stdexcept>

#include "platform/supabase/rows.h"

namespace app {

struct MaterialCatalog::Index {
  std::vector<MaterialCatalogPart> parts;
};

MaterialCatalog::MaterialCatalog() : index_(std::make_shared<Index>()) {}
MaterialCatalog::MaterialCatalog(std::vector<MaterialCatalogPart> parts)
    : index_(std::make_shared<Index>(Index{std::move(parts)})) {}
const std::vector<MaterialCatalogPart>& MaterialCatalog::parts() const { return index_->parts; }

MaterialCatalogPart MaterialCatalogPart::fromMap(const supabase::Row&) {
  throw std::runtime_error("not read yet");
}
std::string MaterialCatalogPart::label() const { return "Part " + std::to_string(id); }

std::optional<double> MatchedMaterialLine::unitPrice() const { return line.unitPrice; }
std::optional<double> MatchedMaterialLine::lineTotal() const { return std::nullopt; }

MaterialInventoryMatcher& MaterialInventoryMatcher::instance() {
  static MaterialInventoryMatcher* matcher = new MaterialInventoryMatcher();
  return *matcher;
}

base::Future<MaterialCatalog> MaterialInventoryMatcher::loadCatalog() { co_return MaterialCatalog(); }

MatchedMaterialLine MaterialInventoryMatcher::match(const MaterialLine& line,
                                                    const MaterialCatalog&) {
  return MatchedMaterialLine{line, std::nullopt};
}

}  // namespace app
