// The company's letterhead and billing defaults: logo, contact lines and address, labour rate,
// parts markup, invoice reminders, the payment service and link, the warranty and policy sections
// printed on invoices, and the two document footers. Everything is written with one save.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/services/settings/organization_settings_service.h"
#include "base/future.h"
#include "engine/core/widget.h"

namespace app {

// A picture the user chose: its bytes and file name.
struct PickedLogo {
  std::string bytes;
  std::string fileName;
};

// What the screen reads and writes; an empty member uses OrganizationBrandingService, the
// image chooser and RoleAccessService.
struct CompanyBrandingActions {
  std::function<base::Future<std::optional<OrganizationBranding>>()> load;
  std::function<base::Future<void>(OrganizationBranding)> save;
  std::function<base::Future<std::string>(std::string bytes, std::string fileName,
                                          std::string organizationId)>
      uploadLogo;
  std::function<base::Future<std::optional<PickedLogo>>()> pickLogo;
  std::function<bool()> canEdit;
};

// Keys: "branding-loading", "branding-error", "branding-retry", "branding-no-permission",
// "branding-back", "branding-logo", "branding-upload-logo", "branding-phone", "branding-email",
// "branding-street", "branding-city", "branding-state", "branding-zip", "branding-rate",
// "branding-markup", "branding-reminder-days", "branding-auto-send", "branding-provider",
// "branding-payment-link", "branding-template-<mechanic|general|manufacturing>",
// per section n (from 0) "branding-section-<n>", "branding-section-title-<n>",
// "branding-section-body-<n>", "branding-section-remove-<n>"; "branding-add-section",
// "branding-invoice-footer", "branding-po-footer", "branding-save".
class CompanyBrandingScreen : public ui::StatefulWidget {
 public:
  explicit CompanyBrandingScreen(CompanyBrandingActions actions = {}, ui::Key key = {});
  CompanyBrandingActions actions;
  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
