// The organization's tax profiles: one card per profile with its rates, the editor sheet with its
// live preview on 1,000 dollars, marking the default and deleting after a confirmation.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "app/models/tax_profile.h"
#include "app/services/identity/organization_location_service.h"
#include "base/future.h"
#include "engine/core/widget.h"

namespace app {

// What the screen reads and writes; an empty member uses TaxService (and, for the shops,
// OrganizationLocationService::listActive; for the locations screen, a push of "/shop-locations").
struct TaxSettingsActions {
  std::function<base::Future<std::vector<TaxProfile>>()> list;  // always a forced listing
  std::function<base::Future<TaxProfile>(TaxProfile)> save;
  std::function<base::Future<void>(std::int64_t)> setDefault;
  std::function<base::Future<void>(std::int64_t)> remove;
  std::function<base::Future<std::vector<OrganizationLocationsRow>>()> activeShops;
  std::function<void(ui::BuildContext&)> openLocations;
};

class TaxSettingsScreen : public ui::StatefulWidget {
 public:
  explicit TaxSettingsScreen(TaxSettingsActions actions = {}, ui::Key key = {});
  TaxSettingsActions actions;
  std::shared_ptr<ui::StateBase> createState() const override;
};

// Keys: the app bar's "tax-settings-add", the floating "tax-settings-fab", the empty state's
// "tax-settings-add-first", "tax-settings-locations"; per profile (by its id) the card
// "tax-profile-<id>" and its menu "tax-profile-menu-<id>"; in the sheet "tax-editor-name",
// "-country", "-state", "-city", "-notes", "tax-editor-basis", "tax-editor-shop",
// "tax-editor-parts", "tax-editor-services", "tax-editor-default", "tax-editor-add-rate", per rate
// row n (numbered from 0 in the order the rows were made) "tax-rate-name-<n>", "tax-rate-rate-<n>",
// "tax-rate-delete-<n>", the preview "tax-editor-preview" and "tax-editor-save".

}  // namespace app
