/*
 * Feeds literal JSON answers to PortalDocumentPayload::fromJson and checks the blocks, defaults
 * and file names that come out. No server or shared state is involved, so the tests can run in any
 * order. Two answers, one minimal and one nearly full, pin the field mapping; tables of cases then
 * cover document types, wrongly typed values and the client's name and address. A changed default
 * or fallback in the reader should show up here.
 */
#include "app/services/portal/portal_document_payload.h"

#include <gtest/gtest.h>

namespace app {
namespace {

PortalDocumentPayload read(const base::Json& answer) {
  return PortalDocumentPayload::fromJson(answer);
}

TEST(PortalDocumentPayloadTest, AMinimalAnswerTakesEveryDefault) {
  // fromJson does not look at "ok"; it is here only because a real answer carries it.
  const PortalDocumentPayload p = read({{"ok", true}});
  EXPECT_EQ(p.documentType, PortalDocumentType::invoice);
  EXPECT_EQ(p.branding.name, "Company");
  EXPECT_EQ(p.branding.organizationId, "");
  EXPECT_TRUE(p.branding.invoiceWarrantySections.is_null());
  EXPECT_EQ(p.client.displayName(), "Client");
  EXPECT_TRUE(p.client.addressLines().empty());
  // These blocks stay none when absent, while branding and client are present with defaults.
  EXPECT_FALSE(p.invoice || p.estimate || p.job);
  EXPECT_TRUE(p.lineItems.empty() && p.payments.empty());
  EXPECT_EQ(p.fileName(), "invoice.pdf");
}

TEST(PortalDocumentPayloadTest, ReadsEveryBlock) {
  // Some entries compete or are left out on purpose: the first payment has both payment_method and
  // method, the job has no id, the invoice has no balance_due, and the second line item is empty.
  const PortalDocumentPayload p = read({
      {"ok", true},
      {"document_type", "receipt"},
      {"branding",
       {{"organization_id", 42},
        {"name", "Acme Bodies"},
        {"phone", "555-0100"},
        {"payment_provider", "stripe"},
        {"invoice_warranty_sections", {{{"title", "Warranty"}}}}}},
      {"client", {{"id", 9}, {"first_name", "Ann"}, {"last_name", "Lee"}, {"zip", "62704"}}},
      {"invoice",
       {{"id", 3},
        {"invoice_number", "INV-7"},
        {"amount", 120.5},
        {"paid_total", 20},
        {"due_date", "2026-03-01"},
        {"created_at", "yesterday"}}},
      {"job", {{"title", "Brake job"}, {"updated_at", "2026-03-01T10:00:00Z"}}},
      {"line_items",
       {{{"description", "Pads"}, {"quantity", 2}, {"unit_price", 0.1}}, base::Json::object()}},
      {"payments",
       {{{"amount", 20},
         {"payment_method", "card"},
         {"method", "cash"},
         {"created_at", "2026-02-01"}},
        {{"method", "cash"}, {"payment_date", "2026-02-03"}, {"notes", "at the desk"}}}},
  });
  EXPECT_EQ(p.documentType, PortalDocumentType::receipt);
  // Sent as the number 42 and kept as text.
  EXPECT_EQ(p.branding.organizationId, "42");
  EXPECT_EQ(p.branding.name, "Acme Bodies");
  EXPECT_EQ(p.branding.paymentProvider, "stripe");
  EXPECT_EQ(p.branding.invoiceWarrantySections[0]["title"], "Warranty");
  EXPECT_EQ(p.client.displayName(), "Ann Lee");
  ASSERT_TRUE(p.invoice);
  // The JSON numbers 120.5 and, further down, 0.1 must equal the amounts parsed from decimal text,
  // so binary rounding must not leak into Money.
  EXPECT_EQ(p.invoice->amount, *Money::parse("120.5"));
  EXPECT_EQ(p.invoice->paidTotal, Money::fromInt(20));
  // Zero because the key is missing, not 100.5 from amount less paid_total.
  EXPECT_EQ(p.invoice->balanceDue, Money());
  ASSERT_TRUE(p.invoice->dueDate);
  EXPECT_EQ(p.invoice->dueDate->day(), 1);
  EXPECT_EQ(p.invoice->createdAt, std::nullopt);  // does not parse
  ASSERT_TRUE(p.job);
  // The job block is there without an id, so the id takes its default.
  EXPECT_EQ(p.job->id, 0);
  EXPECT_EQ(p.job->title, "Brake job");
  EXPECT_EQ(p.job->updatedAt, base::DateTime::utc(2026, 3, 1, 10));
  ASSERT_EQ(p.lineItems.size(), 2u);
  EXPECT_EQ(p.lineItems[0].unitPrice, *Money::parse("0.1"));
  EXPECT_EQ(p.lineItems[0].quantity, Money::fromInt(2));
  EXPECT_EQ(p.lineItems[1].description, "Item");
  EXPECT_EQ(p.lineItems[1].quantity, Money::fromInt(1));
  ASSERT_EQ(p.payments.size(), 2u);
  EXPECT_EQ(p.payments[0].method, "card");
  // This payment has no payment_date, so the date comes from created_at, 1 February. The second
  // one has its own payment_date, 3 February.
  EXPECT_EQ(p.payments[0].date->month(), 2);
  EXPECT_EQ(p.payments[1].method, "cash");
  EXPECT_EQ(p.payments[1].date->day(), 3);
  EXPECT_EQ(p.fileName(), "INV-7_receipt.pdf");
  EXPECT_EQ(p.previewTitle(), "INV-7_receipt");
}

// Covers each type with and without the block that names its file. "Estimate" and "workSummary"
// are not the wire texts, so both fall back to invoice; the latter also sends an empty invoice,
// whose default number gives "Invoice.pdf" rather than "invoice.pdf". The number "Q.pdf-3" shows
// that the title loses every ".pdf", not just the ending.
TEST(PortalDocumentPayloadTest, DocumentTypesAndFileNames) {
  struct Case {
    base::Json answer;
    PortalDocumentType type;
    const char* fileName;
    const char* previewTitle;
  } cases[] = {
      {{{"document_type", "work_summary"}, {"job", {{"id", 12}}}},
       PortalDocumentType::workSummary,
       "work_summary_12.pdf",
       "work_summary_12"},
      {{{"document_type", "work_summary"}},
       PortalDocumentType::workSummary,
       "work_summary_job.pdf",
       "work_summary_job"},
      {{{"document_type", "estimate"}, {"estimate", {{"estimate_number", "Q.pdf-3"}}}},
       PortalDocumentType::estimate,
       "Q.pdf-3.pdf",
       "Q-3"},
      {{{"document_type", "estimate"}, {"estimate", base::Json::object()}},
       PortalDocumentType::estimate,
       "Quote.pdf",
       "Quote"},
      {{{"document_type", "estimate"}}, PortalDocumentType::estimate, "quote.pdf", "quote"},
      {{{"document_type", "receipt"}},
       PortalDocumentType::receipt,
       "receipt_receipt.pdf",
       "receipt_receipt"},
      {{{"document_type", "Estimate"}}, PortalDocumentType::invoice, "invoice.pdf", "invoice"},
      {{{"document_type", "workSummary"}, {"invoice", base::Json::object()}},
       PortalDocumentType::invoice,
       "Invoice.pdf",
       "Invoice"},
  };
  for (const Case& c : cases) {
    // The cases have no names, so a failure is identified by its JSON.
    SCOPED_TRACE(c.answer.dump());
    const PortalDocumentPayload p = read(c.answer);
    EXPECT_EQ(p.documentType, c.type);
    EXPECT_EQ(p.fileName(), c.fileName);
    EXPECT_EQ(p.previewTitle(), c.previewTitle);
  }
  EXPECT_EQ(portalDocumentTypeFromApi("work_summary"), PortalDocumentType::workSummary);
  // Empty text matches no type; the fallback to invoice belongs to fromJson, not to this function.
  EXPECT_EQ(portalDocumentTypeFromApi(""), std::nullopt);
}

TEST(PortalDocumentPayloadTest, AValueOfTheWrongKindFailsThePayload) {
  // Each entry breaks one type rule. The client id, invoice id and payment notes are values the
  // payload does not keep, so these cases guard reads that otherwise look needless. The last entry
  // shows that a bad payment_method is not rescued by a good method.
  const base::Json wrong[] = {
      base::Json::array(),
      {{"document_type", 1}},
      {{"branding", "Acme"}},
      {{"branding", {{"name", 5}}}},
      {{"client", {{"id", "9"}}}},
      {{"client", {{"phone", 5550100}}}},
      {{"invoice", "INV-7"}},
      {{"invoice", {{"amount", "12.50"}}}},
      {{"invoice", {{"id", 3.5}}}},
      {{"estimate", {{"amount", true}}}},
      {{"job", {{"id", "12"}}}},
      {{"line_items", {"Pads"}}},
      {{"line_items", {{"description", "Pads"}}}},
      {{"line_items", {{{"quantity", "2"}}}}},
      {{"payments", {{{"notes", 3}}}}},
      {{"payments", {{{"payment_method", 3}, {"method", "cash"}}}}},
  };
  for (const base::Json& answer : wrong) {
    // The answer is printed on failure because the loop gives no other hint of which entry passed.
    EXPECT_THROW(read(answer), base::JsonTypeError) << answer.dump();
  }
  // Nulls read as absent; a host vehicle that is not an object is none; dates never fail.
  const PortalDocumentPayload p =
      read({{"invoice", nullptr},
            {"branding", {{"name", nullptr}}},
            {"estimate",
             {{"host_vehicle", "chassis"},
              {"valid_until", 20260301},
              {"signed_at", {{"at", "2026-01-01"}}}}},
            {"payments", {{{"payment_method", nullptr}, {"method", "cash"}}}}});
  EXPECT_FALSE(p.invoice);
  EXPECT_EQ(p.branding.name, "Company");
  ASSERT_TRUE(p.estimate);
  EXPECT_EQ(p.estimate->hostVehicle, std::nullopt);
  // A number is read through its text, here a date in the basic ISO form.
  ASSERT_TRUE(p.estimate->validUntil);
  EXPECT_EQ(p.estimate->validUntil->month(), 3);
  // A date given as an object reads as none, where text or a number of the wrong type would raise.
  EXPECT_EQ(p.estimate->signedAt, std::nullopt);
  // A null payment_method counts as absent and lets method through, unlike the 3 in the table
  // above.
  EXPECT_EQ(p.payments[0].method, "cash");
  const base::Json hv = {{"kind", "truck"}};
  // An object must come through unchanged, whatever keys it has.
  EXPECT_EQ(read({{"estimate", {{"host_vehicle", hv}}}}).estimate->hostVehicle, hv);
}

// The company name wins once trimmed, so one made of blanks falls through to the person. The
// address cases drop empty parts: with street and city empty, the zip alone forms the single line.
TEST(PortalClientInfoTest, NameAndAddressLines) {
  struct Case {
    // Filled with designated initializers, which C++ requires in declaration order, so reordering
    // the fields of PortalClientInfo can stop this table from compiling.
    PortalClientInfo client;
    const char* name;
    std::vector<std::string> lines;
  } cases[] = {
      {{.firstName = "Ann", .lastName = "Lee", .companyName = "  Lee Farms  "}, "Lee Farms", {}},
      {{.firstName = " Ann", .lastName = "", .companyName = "   "}, "Ann", {}},
      {{.lastName = "Lee"}, "Lee", {}},
      {{.firstName = " ", .lastName = " "}, "Client", {}},
      {{.street = "12 Oak Lane", .city = "Springfield", .state = "IL", .zip = "62704"},
       "Client",
       {"12 Oak Lane", "Springfield IL 62704"}},
      {{.street = "", .city = "", .zip = "62704"}, "Client", {"62704"}},
      {{.street = "12 Oak Lane"}, "Client", {"12 Oak Lane"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.client.displayName(), c.name);
    // Several cases share the name "Client", so the printed name narrows a failure down but may
    // not single it out.
    EXPECT_EQ(c.client.addressLines(), c.lines) << c.name;
  }
}

}  // namespace
}  // namespace app
