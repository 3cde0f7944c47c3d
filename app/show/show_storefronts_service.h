// A company's extra storefronts ("Extra websites"): one public address each, sharing the address
// space with every organization's primary store.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/future.h"
#include "base/json.h"

namespace app {

struct ShowStorefrontRecord {
  std::string id, slug, name = "Storefront";
  bool isEnabled = true;
  std::optional<std::string> headline, welcome, companyCode;

  // Throws base::JsonTypeError when a text column holds something else.
  static ShowStorefrontRecord fromRow(const base::Json& row);
};

struct ShowStorefrontDraft {
  std::optional<std::string> id;
  std::string slug, name, headline, welcome, companyCode;
  bool isEnabled = true;
};

class ShowStorefrontsService {
 public:
  static ShowStorefrontsService& instance();
  virtual ~ShowStorefrontsService() = default;

  static constexpr const char* kPickAddress = "Pick a store address";

  // Empty without an organization and on any error.
  virtual base::Future<std::vector<ShowStorefrontRecord>> list();
  virtual base::Future<ShowStorefrontRecord> save(ShowStorefrontDraft draft);
  virtual base::Future<void> remove(std::string id);
};

}  // namespace app
