// "Show catalog": the storefront's products by kind, creating one by hand or from a pasted
// configurator sheet, and the way to the product editor, publishing, markup and outside catalogs.
#pragma once

#include <memory>

#include "app/show/show_storefront_service.h"
#include "engine/core/widget.h"

namespace app {

// Keys: "catalog-import", "catalog-publish", "catalog-menu", "catalog-new", "catalog-retry",
// "catalog-first-build", "catalog-first-paste", "catalog-first-connect", "catalog-product-" + id,
// "catalog-new-name", "catalog-new-create", "catalog-import-text", "catalog-import-go"; the
// chips are ShowProductKindTabs'.
class ShowCatalogEditorScreen : public ui::StatefulWidget {
 public:
  // Without a service the app's.
  explicit ShowCatalogEditorScreen(ShowStorefrontService* service = nullptr, ui::Key key = {});
  ShowStorefrontService* service;
  std::shared_ptr<ui::StateBase> createState() const override;

  static constexpr const char* kSheetSample =
      "customer name, Crew Cab 4x4\n"
      "engineering name, CREW-CAB-BOM\n"
      "part number, 4412-CC\n"
      "list price, 48900\n"
      "group, customer name, list price, description, part number\n"
      "Cab, Crew cab, 0, Four full doors,\n"
      "Engine, 6.7 liter, 4500, Higher output, ENG-67\n";
};

}  // namespace app
