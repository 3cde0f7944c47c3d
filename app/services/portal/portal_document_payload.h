// The answer of the "portal-document" server function, read into the blocks a portal document
// is rendered from.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/utils/money.h"
#include "base/json.h"
#include "base/time.h"

namespace app {

enum class PortalDocumentType { invoice, receipt, estimate, workSummary };

// "invoice", "receipt", "estimate", "work_summary".
std::string_view portalDocumentTypeApi(PortalDocumentType type);
// The type whose wire text is exactly text; none otherwise.
std::optional<PortalDocumentType> portalDocumentTypeFromApi(std::string_view text);

// The branding block as the answer carries it; mapped onto the organization's branding record
// where the documents are rendered.
struct PortalBrandingFields {
  std::string organizationId;  // the value's text form; empty when absent
  std::string name = "Company";
  std::optional<std::string> logoUrl, phone, email, street, city, state, zip;
  std::optional<std::string> paymentProvider;  // the provider's text, unread
  std::optional<std::string> paymentLinkUrl, invoiceFooter, poFooter;
  base::Json invoiceWarrantySections;  // as sent; null when absent
};

struct PortalClientInfo {
  std::optional<std::string> firstName, lastName, companyName, email, phone;
  std::optional<std::string> street, city, state, zip;

  // The company name, else first and last name, else "Client".
  std::string displayName() const;
  // At most two lines: the street, then city, state and zip joined by blanks.
  std::vector<std::string> addressLines() const;
};

struct PortalInvoiceInfo {
  std::string invoiceNumber = "Invoice";
  Money amount;
  std::optional<std::string> status;
  std::optional<base::DateTime> dueDate;
  std::optional<std::string> paymentTerms;
  std::optional<std::string> notes;
  std::optional<base::DateTime> createdAt;
  Money paidTotal;
  Money balanceDue;
};

struct PortalEstimateInfo {
  std::string estimateNumber = "Quote";
  Money amount;
  std::optional<std::string> status;
  std::optional<base::DateTime> validUntil;
  std::optional<std::string> notes;
  std::optional<base::DateTime> createdAt;
  std::optional<std::string> signatureName;
  std::optional<base::DateTime> signedAt;
  std::optional<base::Json> hostVehicle;  // the object, read as the host vehicle's requirements
};

struct PortalJobInfo {
  std::int64_t id = 0;
  std::string title = "Job";
  std::optional<std::string> description, status, completionSignatureName;
  std::optional<base::DateTime> completionSignedAt, updatedAt;
};

struct PortalLineItem {
  std::string description = "Item";
  Money quantity = Money::fromInt(1);
  Money unitPrice;
};

struct PortalPaymentInfo {
  Money amount;
  std::optional<std::string> method;
  std::optional<base::DateTime> date;
};

struct PortalDocumentPayload {
  PortalDocumentType documentType = PortalDocumentType::invoice;
  PortalBrandingFields branding;
  PortalClientInfo client;
  std::optional<PortalInvoiceInfo> invoice;
  std::optional<PortalEstimateInfo> estimate;
  std::optional<PortalJobInfo> job;
  std::vector<PortalLineItem> lineItems;
  std::vector<PortalPaymentInfo> payments;

  // Reads the whole answer object. Missing keys take their defaults; a value of another JSON
  // type than its key holds fails the whole payload with base::JsonTypeError.
  static PortalDocumentPayload fromJson(const base::Json& answer);

  // "INV-7.pdf", "INV-7_receipt.pdf", "Q-3.pdf", "work_summary_12.pdf".
  std::string fileName() const;
  // fileName without any ".pdf".
  std::string previewTitle() const;
};

}  // namespace app
