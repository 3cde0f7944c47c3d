// "Show storefront": the company's primary public store — address and live switch, branding,
// what customers may do, website tabs with a preview, the embed code, a look at the catalog and
// who is told of storefront activity. One save writes it all.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/services/identity/permission_group.h"
#include "base/future.h"
#include "engine/core/widget.h"

namespace app {

class ShowStorefrontService;

// Null or empty members use the process-wide services.
struct ShowStoreSettingsServices {
  ShowStorefrontService* store = nullptr;
  std::function<base::Future<std::vector<PermissionGroup>>()> listGroups;
  std::function<base::Future<int>(std::optional<std::string>, std::optional<std::string>)>
      seedRules;
};

// The line under a website tab's switch, from the catalog's products of that kind.
std::string showKindSubtitle(int products, int published);

// Keys: "store-live", "store-address", "store-copy-link", "store-extra-websites",
// "store-headline", "store-welcome", "store-logo", "store-accent", "store-contact",
// "store-pricing", "store-require-contact", "store-feature-requests", "store-kind-" + code,
// "store-preview-now", "store-preview-adding", "store-preview-kind-" + code, "store-preview",
// "store-allow-embed", "store-domains", "store-embed-code", "store-copy-embed",
// "store-product-" + id, "store-manage-catalog", "store-notification-rules",
// "store-starter-rules", "store-save".
class ShowStoreSettingsScreen : public ui::StatefulWidget {
 public:
  explicit ShowStoreSettingsScreen(ShowStoreSettingsServices services = {}, ui::Key key = {});
  ShowStoreSettingsServices services;
  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
