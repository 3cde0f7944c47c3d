// A company's storefront on the backend: settings on its organization row, the address check,
// the public catalog and product pages (the demo catalog when the backend has none), live stock,
// and the staff's product and option rows. Readers never throw; they log and fall back.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "app/show/show_storefront_records.h"
#include "base/future.h"
#include "base/json.h"

namespace app {

class ShowStorefrontService {
 public:
  static ShowStorefrontService& instance();
  virtual ~ShowStorefrontService() = default;

  static constexpr const char* kNoOrganization = "No organization selected";

  static std::string slugify(std::string_view text);
  // The text a save shows when the address is someone else's: “slug” is already taken.
  static std::string takenMessage(const std::string& slug);
  // Whether a failed write met the one-address-space key.
  static bool isAddressClash(const std::exception_ptr& error);

  virtual base::Future<bool> isSlugAvailable(std::string slug, bool allowOwnPrimary = true,
                                             std::optional<std::string> ignoreStorefrontId = {});
  virtual base::Future<std::optional<base::Json>> loadSettings();
  virtual base::Future<void> saveSettings(base::Json fields);
  virtual base::Future<std::optional<ShowCatalogPage>> resolveCatalog(
      std::string slug, std::optional<std::string> kind = {}, std::int64_t limit = 60,
      std::optional<std::string> search = {});
  virtual base::Future<std::optional<ShowProductDetail>> resolveProduct(std::string slug,
                                                                        std::string productSlug);
  virtual base::Future<std::optional<ShowAvailability>> refreshLiveAvailability(
      std::string slug, std::string productSlug);
  virtual base::Future<std::vector<base::Json>> listProductsForStaff();
  // The same read passing a backend failure on, for screens that show it with Retry.
  virtual base::Future<std::vector<base::Json>> listProductsForStaffOrFail();
  // Inserts a `show_machines` row as given and answers the new row's id as text.
  virtual base::Future<std::string> insertProduct(base::Json row);
  virtual base::Future<std::vector<base::Json>> listOptions(std::string productId);
  virtual base::Future<void> upsertOption(base::Json fields);
  virtual base::Future<void> deleteOption(std::string optionId);
  virtual base::Future<int> importOptionsFromBom(std::int64_t bomId, std::string productId);
  // The failing forms: a backend error reaches the caller instead of an empty list or 0.
  virtual base::Future<std::vector<base::Json>> listOptionsOrFail(std::string productId);
  virtual base::Future<int> importOptionsFromBomOrFail(std::int64_t bomId, std::string productId);
};

}  // namespace app
