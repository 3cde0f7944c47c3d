// The organization's shared defaults, read from its branding record (its organizations row):
// hourly rate, parts markup, invoice reminder lead time and automatic sending.
#pragma once

#include <optional>

#include "base/future.h"

namespace app {

// What the branding settings hold that others read; missing columns take their defaults here.
struct OrganizationBranding {
  double defaultHourlyRate = 85;
  double defaultMarkupPercent = 0;
  int reminderDaysBeforeDue = 3;
  bool autoSendInvoiceReminders = true;
};

class OrganizationBrandingService {
 public:
  // None without a current organization or its row; read failures reach the caller.
  static base::Future<std::optional<OrganizationBranding>> getBranding();
};

class OrganizationSettingsService {
 public:
  static base::Future<double> getDefaultHourlyRate();
  static base::Future<double> getDefaultMarkupPercent();
  static base::Future<int> getReminderDaysBeforeDue();
  static base::Future<bool> getAutoSendReminders();
};

}  // namespace app
