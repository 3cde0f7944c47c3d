// Built-in demonstration stores that answer whenever the catalog procedures return nothing or
// fail, in the same shapes the backend sends.
#pragma once

#include <optional>
#include <string>

#include "app/show/show_storefront_records.h"

namespace app {

struct ShowDemoCatalog {
  static std::optional<ShowStorefront> storefront(const std::string& slug);
  static std::optional<ShowCatalogPage> catalog(const std::string& slug,
                                                const std::optional<std::string>& kind,
                                                const std::optional<std::string>& search);
  static std::optional<ShowProductDetail> product(const std::string& slug,
                                                  const std::string& productSlug);
};

}  // namespace app
