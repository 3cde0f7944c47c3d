// The organization's branding record (its organizations row) and the shared defaults others read
// from it: hourly rate, parts markup, invoice reminder lead time and automatic sending.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/models/invoice_document_section.h"
#include "app/models/payment_instructions.h"
#include "app/utils/money.h"
#include "base/future.h"
#include "base/json.h"

namespace app {

// What documents print about the company and the billing defaults; texts exactly as stored.
struct OrganizationBranding {
  std::string organizationId;
  std::string name = "Company";
  std::optional<std::string> logoUrl;
  std::optional<std::string> phone;
  std::optional<std::string> email;
  std::optional<std::string> street;
  std::optional<std::string> city;
  std::optional<std::string> state;
  std::optional<std::string> zip;
  PaymentProviderType paymentProvider = PaymentProviderType::none;
  std::optional<std::string> paymentLinkUrl;
  std::optional<std::string> invoiceFooter;
  std::optional<std::string> poFooter;
  std::vector<InvoiceDocumentSection> invoiceWarrantySections;
  Money defaultHourlyRate = Money::fromInt(85);
  Money defaultMarkupPercent;
  int reminderDaysBeforeDue = 3;
  bool autoSendInvoiceReminders = true;

  // From the column map of one organizations row; missing or null columns take the defaults
  // above. A column of the wrong type fails with base::JsonTypeError.
  static OrganizationBranding fromOrgRow(const base::Json& row);
  // The address parts that are set and not empty, joined with ", ".
  std::string formattedAddress() const;
  // The columns a save writes, in a fixed order; none is written as null. Neither the id nor
  // the name is among them.
  std::vector<std::pair<std::string, base::Json>> toUpdatePayload() const;
};

// Where and as what a logo is stored, from the format its bytes decode as.
struct LogoFile {
  std::string extension;
  std::string contentType;
};

class OrganizationBrandingService {
 public:
  // Larger logos are refused: a document embeds the whole image.
  static constexpr std::size_t kMaxLogoBytes = 5 * 1024 * 1024;

  // None without a current organization or its row; read failures reach the caller.
  static base::Future<std::optional<OrganizationBranding>> getBranding();
  // Writes the record's columns to its organization's row. A backend without the markup column
  // gets the same save without it.
  static base::Future<void> updateBranding(OrganizationBranding branding);
  // Stores the logo as "<org>/logo.<ext>" in the public bucket and gives its public address.
  // Only PNG, JPEG and WebP pictures of at most kMaxLogoBytes are taken, named by what they
  // decode as, whatever the file name says.
  static base::Future<std::string> uploadLogo(std::string bytes, std::string fileName,
                                              std::string organizationId);
  // None for bytes that are too large or no PNG, JPEG or WebP picture.
  static std::optional<LogoFile> logoFileFor(const std::string& bytes);
  // The body of an http(s) address that answers 200, else none; other addresses are not fetched,
  // and failures go to the debug console.
  static base::Future<std::optional<std::string>> fetchLogoBytes(std::optional<std::string> url);
};

class OrganizationSettingsService {
 public:
  static base::Future<Money> getDefaultHourlyRate();
  static base::Future<Money> getDefaultMarkupPercent();
  static base::Future<int> getReminderDaysBeforeDue();
  static base::Future<bool> getAutoSendReminders();
};

}  // namespace app
