/*
 * Reads the portal document's JSON answer into typed blocks and derives the file name and title
 * from them. fromJson wraps the answer in PortalFields and hands each nested object to its own
 * helper, which reads it key by key and fills in defaults. A value of the wrong type raises inside
 * a helper and ends the whole read, so no half-filled payload is returned. fileName then depends
 * on documentType and on which optional blocks were present.
 */
#include "app/services/portal/portal_document_payload.h"

#include "app/services/portal/portal_fields.h"
#include "app/utils/unicode_text.h"

namespace app {
namespace {

PortalBrandingFields brandingFrom(const PortalFields& b) {
  PortalBrandingFields f;
  if (const base::Json* id = b.find("organization_id")) {
    // A text id is taken as it is, because dump() would put quotes around it; the number 42
    // becomes "42".
    f.organizationId = id->is_string() ? id->get<std::string>() : id->dump();
  }
  f.name = b.text("name").value_or("Company");
  f.logoUrl = b.text("logo_url");
  f.phone = b.text("phone");
  f.email = b.text("email");
  f.street = b.text("street");
  f.city = b.text("city");
  f.state = b.text("state");
  f.zip = b.text("zip");
  f.paymentProvider = b.text("payment_provider");
  f.paymentLinkUrl = b.text("payment_link_url");
  f.invoiceFooter = b.text("invoice_footer");
  f.poFooter = b.text("po_footer");
  if (const base::Json* sections = b.find("invoice_warranty_sections")) {
    f.invoiceWarrantySections = *sections;
  }
  return f;
}

PortalClientInfo clientFrom(const PortalFields& b) {
  // The id is read only for its type check and then dropped: {"id": "9"} fails the payload here.
  // Without this line such an answer would pass.
  b.integer("id");
  // Filled by position, so the order must match the fields of PortalClientInfo. They all have the
  // same type, and a swapped pair would still compile.
  return {b.text("first_name"), b.text("last_name"), b.text("company_name"),
          b.text("email"),      b.text("phone"),     b.text("street"),
          b.text("city"),       b.text("state"),     b.text("zip")};
}

PortalInvoiceInfo invoiceFrom(const PortalFields& b) {
  b.integer("id");
  PortalInvoiceInfo i;
  i.invoiceNumber = b.text("invoice_number").value_or("Invoice");
  i.amount = b.number("amount").value_or(Money());
  i.status = b.text("status");
  i.dueDate = b.date("due_date");
  i.paymentTerms = b.text("payment_terms");
  i.notes = b.text("notes");
  i.createdAt = b.date("created_at");
  i.paidTotal = b.number("paid_total").value_or(Money());
  // A missing balance is zero and is not worked out from the other two sums: amount 120.5 with 20
  // paid still gives 0.
  i.balanceDue = b.number("balance_due").value_or(Money());
  return i;
}

PortalEstimateInfo estimateFrom(const PortalFields& b) {
  b.integer("id");
  PortalEstimateInfo e;
  e.estimateNumber = b.text("estimate_number").value_or("Quote");
  e.amount = b.number("amount").value_or(Money());
  e.status = b.text("status");
  e.validUntil = b.date("valid_until");
  e.notes = b.text("notes");
  e.createdAt = b.date("created_at");
  e.signatureName = b.text("signature_name");
  e.signedAt = b.date("signed_at");
  // Another kind of value is dropped here rather than failing the payload.
  if (const base::Json* hv = b.find("host_vehicle"); hv && hv->is_object()) e.hostVehicle = *hv;
  return e;
}

PortalJobInfo jobFrom(const PortalFields& b) {
  PortalJobInfo j;
  // A job without an id keeps 0, which fileName turns into "work_summary_0.pdf".
  j.id = b.integer("id").value_or(0);
  j.title = b.text("title").value_or("Job");
  j.description = b.text("description");
  j.status = b.text("status");
  j.completionSignatureName = b.text("completion_signature_name");
  j.completionSignedAt = b.date("completion_signed_at");
  j.updatedAt = b.date("updated_at");
  return j;
}

PortalPaymentInfo paymentFrom(const PortalFields& b) {
  // Read only so that notes of the wrong type fail the payload; the text is not kept.
  b.text("notes");
  PortalPaymentInfo p;
  p.amount = b.number("amount").value_or(Money());
  // Presence picks the key, not whether its value is usable: a payment_method of 3 raises even
  // beside a good method, and a payment_date that does not parse gives no date instead of falling
  // back to created_at.
  p.method = b.find("payment_method") ? b.text("payment_method") : b.text("method");
  p.date = b.find("payment_date") ? b.date("payment_date") : b.date("created_at");
  return p;
}

// Does not trim, so a single blank counts as filled.
bool filled(const std::optional<std::string>& text) {
  return text && !text->empty();
}

}  // namespace

std::string_view portalDocumentTypeApi(PortalDocumentType type) {
  switch (type) {
    case PortalDocumentType::invoice:
      return "invoice";
    case PortalDocumentType::receipt:
      return "receipt";
    case PortalDocumentType::estimate:
      return "estimate";
    case PortalDocumentType::workSummary:
      break;
  }
  return "work_summary";
}

std::optional<PortalDocumentType> portalDocumentTypeFromApi(std::string_view text) {
  // A new document type must be added to this list as well, or its text is never recognized.
  for (auto type : {PortalDocumentType::invoice, PortalDocumentType::receipt,
                    PortalDocumentType::estimate, PortalDocumentType::workSummary}) {
    if (portalDocumentTypeApi(type) == text) return type;
  }
  return std::nullopt;
}

std::string PortalClientInfo::displayName() const {
  if (companyName) {
    std::string company = trimText(*companyName);
    if (!company.empty()) return company;
  }
  // Trimming also removes the joining blank when one of the names is missing: no first name and
  // "Lee" give "Lee".
  std::string person = trimText(firstName.value_or("") + " " + lastName.value_or(""));
  return person.empty() ? "Client" : person;
}

std::vector<std::string> PortalClientInfo::addressLines() const {
  std::vector<std::string> lines;
  if (filled(street)) lines.push_back(*street);
  std::string place;
  for (const auto* part : {&city, &state, &zip}) {
    if (!filled(*part)) continue;
    // The blank goes in only before a further part, so a zip alone gives "62704" with nothing in
    // front.
    if (!place.empty()) place += ' ';
    place += **part;
  }
  if (!place.empty()) lines.push_back(place);
  return lines;
}

PortalDocumentPayload PortalDocumentPayload::fromJson(const base::Json& answer) {
  if (!answer.is_object())
    throw base::JsonTypeError("portal document: the answer must be an object");
  const PortalFields root(answer, "portal document");
  PortalDocumentPayload p;
  if (auto type = root.text("document_type")) {
    // An unknown text, such as "Estimate" with a capital, is treated as an invoice and does not
    // raise.
    p.documentType = portalDocumentTypeFromApi(*type).value_or(PortalDocumentType::invoice);
  }
  // Missing branding and client blocks are read as empty objects so that their defaults apply.
  // Invoice, estimate and job stay none instead, which fileName relies on.
  const base::Json none = base::Json::object();
  p.branding = brandingFrom(
      root.object("branding").value_or(PortalFields(none, "portal document.branding")));
  p.client =
      clientFrom(root.object("client").value_or(PortalFields(none, "portal document.client")));
  if (auto b = root.object("invoice")) p.invoice = invoiceFrom(*b);
  if (auto b = root.object("estimate")) p.estimate = estimateFrom(*b);
  if (auto b = root.object("job")) p.job = jobFrom(*b);
  // An empty object still makes a line: "Item", quantity 1, price zero.
  for (const PortalFields& b : root.objects("line_items")) {
    p.lineItems.push_back({b.text("description").value_or("Item"),
                           b.number("quantity").value_or(Money::fromInt(1)),
                           b.number("unit_price").value_or(Money())});
  }
  for (const PortalFields& b : root.objects("payments")) p.payments.push_back(paymentFrom(b));
  return p;
}

std::string PortalDocumentPayload::fileName() const {
  switch (documentType) {
    case PortalDocumentType::invoice:
      // An invoice without a number gives "Invoice.pdf", no invoice at all "invoice.pdf".
      return (invoice ? invoice->invoiceNumber : "invoice") + ".pdf";
    case PortalDocumentType::receipt:
      return (invoice ? invoice->invoiceNumber : "receipt") + "_receipt.pdf";
    case PortalDocumentType::estimate:
      return (estimate ? estimate->estimateNumber : "quote") + ".pdf";
    case PortalDocumentType::workSummary:
      break;
  }
  return "work_summary_" + (job ? std::to_string(job->id) : std::string("job")) + ".pdf";
}

std::string PortalDocumentPayload::previewTitle() const {
  std::string title = fileName();
  // After an erase the rest moves left, so the search goes on from the same index. "Q.pdf-3.pdf"
  // matches at 1 and becomes "Q-3.pdf", then matches at 3 and becomes "Q-3".
  for (auto at = title.find(".pdf"); at != std::string::npos; at = title.find(".pdf", at)) {
    title.erase(at, 4);
  }
  return title;
}

}  // namespace app
