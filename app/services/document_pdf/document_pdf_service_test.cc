// The document header and payment boxes, the logo checks, and the four portal documents rendered
// from payload fixtures, read back from the PDF bytes.
#include "app/services/document_pdf/document_pdf_service.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/run_loop.h"
#include "base/testing/build_paths.h"
#include "platform/pdf/testing/pdf_read.h"

namespace app {
namespace {

using base::Json;
using pdf::testing::count;
using pdf::testing::missingAny;
using pdf::testing::missingInOrder;
using pdf::testing::Read;

// The constructor is private, so the tests reach the service through its shared instance; the
// helpers they call on it directly are public members.
DocumentPdfService& service() {
  return DocumentPdfService::instance();
}

// Puts loose blocks into the same page frame and theme the real documents use, so font sizes and
// wrapping are those of a printed page. The fixed creation date keeps the clock out of the bytes.
pdf::Bytes renderBlocks(std::vector<pdf::Block> body) {
  pdf::Document doc = DocumentPdfService::pageFrame(std::move(body));
  doc.creationDate = "2026-03-01T10:00:00";
  return pdf::render(doc, _pdfTheme());
}

// Takes its argument by value, so the caller's list keeps its order. Duplicates stay, which lets a
// comparison of two sorted lists still notice a link that appears twice.
std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// Sets just the name and the two payment fields; the other branding values keep their defaults, so
// a payment box can depend on nothing else here.
OrganizationBranding branding(PaymentProviderType provider, std::string link) {
  OrganizationBranding b;
  b.name = "Acme Works";
  b.paymentProvider = provider;
  b.paymentLinkUrl = std::move(link);
  return b;
}

// Two boxes are possible: one for the invoice's online pay address and one for the provider link
// of the branding. Each case fixes one combination of provider, link, pay address, balance and
// document kind, and names what must and must not print.
TEST(DocumentPdfPayment, BoxesByProviderBalanceAndDocument) {
  using P = PaymentProviderType;
  struct Case {
    const char* name;
    std::optional<OrganizationBranding> branding;
    std::optional<std::string> payUrl;
    // Empty when the caller knows no balance, which is a different input from a balance of zero.
    std::optional<Money> balance;
    bool forPurchaseOrder;
    std::vector<std::string> texts;  // in page order
    std::vector<std::string> absent;
    // Addresses that must be clickable, in any order. An address listed in `texts` but not here
    // has to print as plain text.
    std::vector<std::string> links;
  };
  const std::string pay = "https://pay.example.test/i/7";
  // $42.50 is owed in the cases that show the online box; the default amount stands for an invoice
  // with nothing left to pay.
  const Money due = Money::fromCents(4250), zero;
  // The Zelle cases cover a link that repeats the pay address. Padded with spaces it still counts
  // as equal, so one box prints instead of two, and with nothing due that equality leaves no box
  // at all. A different Zelle address prints even at zero balance, while the online box needs an
  // amount due. A purchase order drops the online box and heads the provider box "Payment
  // reference", except for Zelle. The upper-case HTTPS address must still become a link.
  const std::vector<Case> cases = {
      {"zelle equal to the pay address",
       branding(P::zelle, " " + pay + " "),
       pay,
       due,
       false,
       {"Pay this invoice online", "Open this link to pay securely with card:", pay},
       {"Zelle"},
       {pay}},
      {"zelle equal, nothing due", branding(P::zelle, pay), pay, zero, false, {}, {"Pay"}, {}},
      {"zelle different, nothing due",
       branding(P::zelle, "pay@acme.test"),
       pay,
       zero,
       false,
       {"Pay with Zelle", "Send payment via Zelle to: pay@acme.test"},
       {"Pay this invoice online"},
       {}},
      {"pay link and venmo",
       branding(P::venmo, "https://venmo.example.test/acme"),
       pay,
       due,
       false,
       {"Pay this invoice online", pay, "Pay with Venmo", "https://venmo.example.test/acme"},
       {},
       {pay, "https://venmo.example.test/acme"}},
      {"purchase order with paypal",
       branding(P::paypal, "https://paypal.example.test/acme"),
       pay,
       due,
       true,
       {"Payment reference", "https://paypal.example.test/acme"},
       {"Pay this invoice online", "Pay with PayPal"},
       {"https://paypal.example.test/acme"}},
      {"purchase order keeps the zelle heading",
       branding(P::zelle, "pay@acme.test"),
       std::nullopt,
       std::nullopt,
       true,
       {"Pay with Zelle"},
       {"Payment reference"},
       {}},
      {"stripe",
       branding(P::stripe, "https://s.test/a"),
       {},
       {},
       false,
       {"Pay with Stripe"},
       {},
       {"https://s.test/a"}},
      {"square",
       branding(P::square, "https://q.test/a"),
       {},
       {},
       false,
       {"Pay with Square"},
       {},
       {"https://q.test/a"}},
      {"custom",
       branding(P::custom, "HTTPS://c.test/a"),
       {},
       {},
       false,
       {"Pay Online"},
       {},
       {"HTTPS://c.test/a"}},
      // Only web addresses become links; anything else prints as it is.
      {"script pay link",
       branding(P::custom, "javascript:alert(2)"),
       "javascript:alert(1)",
       due,
       false,
       {"Pay this invoice online", "javascript:alert(1)", "Pay Online", "javascript:alert(2)"},
       {},
       {}},
      {"no provider", branding(P::none, "https://s.test/a"), {}, {}, false, {}, {"Pay"}, {}},
      {"blank link", branding(P::venmo, "  "), {}, {}, false, {}, {"Pay"}, {}},
      {"no branding",
       std::nullopt,
       pay,
       due,
       false,
       {"Pay this invoice online"},
       {"Pay with"},
       {pay}},
  };
  for (const auto& c : cases) {
    auto boxes =
        service()._buildPaymentSection(c.branding, c.payUrl, c.balance, c.forPurchaseOrder);
    // No expected text means no box at all, so the list itself is checked and there is no page to
    // read.
    if (c.texts.empty()) {
      EXPECT_TRUE(boxes.empty()) << c.name;
      continue;
    }
    const pdf::Bytes bytes = renderBlocks(std::move(boxes));
    Read read(bytes);
    const std::string text = read.allText();
    // The helper returns what it could not find, so an empty string is the pass. The order matters
    // where two boxes print: the online box comes before the provider's.
    EXPECT_EQ(missingInOrder(text, c.texts), "") << c.name << ": " << text;
    for (const auto& a : c.absent)
      EXPECT_EQ(text.find(a), std::string::npos) << c.name << ": " << a;
    // Compares the whole set of links, so an unexpected extra link fails as well as a missing one.
    // That is what proves the script addresses stay plain text.
    EXPECT_EQ(sorted(read.uris()), sorted(c.links)) << c.name;
  }
}

TEST(DocumentPdfHeader, CompanyFallbacksSiteNameAndLogo) {
  const auto logo = usableLogo(pdf::testing::pngBytes(40, 20));
  ASSERT_TRUE(logo);
  // The eight signature bytes of a PNG followed by ten bytes of plain text: the picture has to
  // decode, a matching start is not enough. The explicit length of 18 covers both parts.
  EXPECT_FALSE(usableLogo(std::string("\x89PNG\r\n\x1a\nnot really", 18)));
  // A well-formed picture whose 5000-pixel side puts it outside the accepted size.
  EXPECT_FALSE(usableLogo(pdf::testing::pngBytes(5000, 10)));
  EXPECT_FALSE(usableLogo(std::string()));
  EXPECT_FALSE(usableLogo(std::nullopt));

  // With no branding, date or logo the header still prints: the company name falls back to
  // "Company", and the phone, email and date labels disappear together with their values.
  const std::string bare = Read(renderBlocks({service()._buildHeader(
                                    std::nullopt, std::nullopt, "INV-1", "INVOICE", std::nullopt)}))
                               .allText();
  EXPECT_EQ(missingAny(bare, {"Company", "INVOICE", "#INV-1"}), "") << bare;
  for (const char* absent : {"Phone:", "Email:", "Date:"})
    EXPECT_EQ(bare.find(absent), std::string::npos) << absent;

  // The street and city are set without a state or postal code, so the address has to join as "1
  // Main St, Ames" with no stray separators.
  OrganizationBranding b;
  b.name = "Acme Works";
  b.street = "1 Main St";
  b.city = "Ames";
  b.phone = "555-0100";
  b.email = "office@acme.test";
  const auto date = base::DateTime::local(2026, 3, 5, 9, 0);
  // Two headers on one page. The first overrides the address with untidy text, whose lines must
  // come out trimmed and without the blank one, and names a site that differs from the company
  // name only in case, so it must not print again. The second has no address override and falls
  // back to the branding's, and its site name is really different, so it prints.
  const pdf::Bytes withLogo = renderBlocks(
      {service()._buildHeader(b, date, "7", "ESTIMATE", logo,
                              {.address = " 9 Oak Ave \n\n  Boone, IA ", .siteName = "ACME WORKS"}),
       service()._buildHeader(b, std::nullopt, "8", "ESTIMATE", std::nullopt,
                              {.siteName = "North Yard"})});
  Read read(withLogo);
  const std::string text = read.allText();
  // "Acme Works" is listed twice because each header prints it; the texts after the second one
  // belong to the header without a logo.
  EXPECT_EQ(missingInOrder(
                text, {"Acme Works", "9 Oak Ave", "Boone, IA", "Phone: 555-0100",
                       "Email: office@acme.test", "Acme Works", "North Yard", "1 Main St, Ames"}),
            "")
      << text;
  EXPECT_EQ(missingAny(text, {"ESTIMATE", "#7", "Date: Mar 5, 2026", "#8"}), "") << text;
  EXPECT_EQ(text.find("ACME WORKS"), std::string::npos) << text;
  // One picture for two headers: the header without a logo must not borrow the other's.
  EXPECT_EQ(read.images(0), 1);
  // 12 points beside a logo, 18 without.
  const auto small = read.find(0, "Acme Works");
  ASSERT_TRUE(small);
  // Rendered in a document of its own, so that the search for the company name can find only the
  // large one.
  const auto bareRead =
      Read(renderBlocks({service()._buildHeader(b, std::nullopt, "8", "ESTIMATE", std::nullopt)}));
  const auto large = bareRead.find(0, "Acme Works");
  ASSERT_TRUE(large);
  // The expected ratio of the heights is 18 / 12 = 1.5; asking for more than 1.3 leaves room for
  // rounding in the measured boxes.
  EXPECT_GT(large->bottom - large->top, 1.3 * (small->bottom - small->top));
}

// The `included` flag alone decides. A filled-in minimum with the flag off prints nothing, while
// the flag on with no other value still gives the heading and the paragraphs.
TEST(DocumentPdfHeader, HostVehicleBlocksOnlyForAnIncludedSpec) {
  EXPECT_TRUE(service()._hostVehiclePdfBlocks(HostVehicleSpec::fromJson(Json())).empty());
  EXPECT_TRUE(service()
                  ._hostVehiclePdfBlocks(HostVehicleSpec::fromJson(
                      Json{{"included", false}, {HostVehicleSpec::kMinimumKey, "Class 8 tractor"}}))
                  .empty());
  const HostVehicleSpec included = HostVehicleSpec::fromJson(Json{{"included", true}});
  const std::string text = Read(renderBlocks(service()._hostVehiclePdfBlocks(included))).allText();
  EXPECT_NE(text.find("Truck / chassis / tractor requirements"), std::string::npos) << text;
  // The expected text goes through `pdfSafeText` because the page shows the converted characters.
  // Comparing just the first 20 bytes keeps a line break later in a long paragraph from failing
  // the check.
  for (const auto& p : included.quoteParagraphs())
    EXPECT_NE(text.find(pdfSafeText(p).substr(0, 20)), std::string::npos) << p;
}

// The portal payload of one kind, with the branding and client every kind shares.
Json portalPayload(const char* type, Json extra) {
  // The footer holds a long dash on purpose: the documents must print it as "Thanks - Acme".
  Json answer = {
      {"document_type", type},
      {"branding",
       {{"name", "Acme Works"},
        {"phone", "555-0100"},
        {"payment_provider", "venmo"},
        {"payment_link_url", "https://venmo.example.test/acme"},
        {"invoice_footer", "Thanks \u2014 Acme"},
        {"invoice_warranty_sections", Json::array({{{"title", "Warranty"}, {"body", "1 year"}}})}}},
      {"client", {{"first_name", "Rae"}, {"last_name", "Lind"}, {"email", "rae@example.test"}}}};
  // Replaces whole top-level keys and does not merge them, so an `extra` with its own "branding"
  // or "client" would lose the shared values under that key.
  for (auto& [key, value] : extra.items()) answer[key] = value;
  return answer;
}

// The document's text; page 1 kept as a PNG when a picture name is given.
std::string portalText(const Json& answer, std::vector<std::string>* links = nullptr,
                       const std::string& picture = "") {
  // Runs the loop until the future is done; a failed generation comes out here as an exception.
  const pdf::Bytes bytes =
      base::runUntil(service().generateFromPortalPayload(PortalDocumentPayload::fromJson(answer)));
  if (!picture.empty()) pdf::testing::pageOnePng(bytes, base::testing::buildPath(PNG_DIR), picture);
  Read read(bytes);
  EXPECT_TRUE(read.ok());
  if (links) *links = read.uris();
  return read.allText();
}

TEST(DocumentPdfPortal, InvoiceAndReceipt) {
  // The payload carries its own totals: 120 billed, 20 paid, 100 due. The payments listed below
  // add up to 25, so the expected "$20.00" under Paid shows that the given total prints, not a sum
  // of the rows.
  const Json invoice = {{"invoice_number", "INV-7"},  {"amount", 120},
                        {"status", "sent"},           {"payment_terms", "net_30"},
                        {"due_date", "2026-04-01"},   {"notes", "Back gate code 1234"},
                        {"created_at", "2026-03-01"}, {"paid_total", 20},
                        {"balance_due", 100}};
  const Json payments =
      Json::array({{{"amount", 20}, {"payment_method", "card"}, {"payment_date", "2026-03-02"}},
                   {{"amount", 5}}});
  std::vector<std::string> links;
  const std::string text = portalText(
      portalPayload("invoice",
                    {{"invoice", invoice}, {"payments", payments}, {"line_items", Json::array()}}),
      &links, "portal_invoice");
  EXPECT_EQ(missingAny(text, {"Acme Works", "INVOICE", "#INV-7", "Date: Mar 1, 2026"}), "");
  // The labels of the summary row come first and their values after them, hence "Due Date" to
  // "Balance Due" and then "Apr 1, 2026" to "$100.00". The terms code `net_30` prints as "Net 30",
  // while the status prints unchanged.
  EXPECT_EQ(missingInOrder(text, {"Bill To",
                                  "Rae Lind",
                                  "Due Date",
                                  "Terms",
                                  "Status",
                                  "Paid",
                                  "Balance Due",
                                  "Apr 1, 2026",
                                  "Net 30",
                                  "sent",
                                  "$20.00",
                                  "$100.00",
                                  "Back gate code 1234",
                                  "Total: $120.00",
                                  "Payments",
                                  "Date",
                                  "Method",
                                  "Amount",
                                  "Mar 2, 2026",
                                  "card",
                                  "$20.00",
                                  "-",
                                  "Payment",
                                  "$5.00",
                                  "Pay with Venmo",
                                  "Warranty",
                                  "1 year",
                                  "Thanks - Acme",
                                  "Customer signature"}),
            "")
      << text;
  // Without lines the notes are the single line, never a separate block.
  EXPECT_EQ(text.find("Notes"), std::string::npos) << text;
  // This payload gives no online pay address, so the provider's link is the only one on the page.
  EXPECT_EQ(links, std::vector<std::string>{"https://venmo.example.test/acme"});

  // The same invoice as a receipt, now with a real line. The line has no quantity, so it counts as
  // 1.0 and totals $120.00, and the notes move to a block of their own. The paid $20.00 prints
  // twice, under Paid and under Amount Received.
  const std::string receipt = portalText(
      portalPayload(
          "receipt",
          {{"invoice", invoice},
           {"line_items", Json::array({{{"description", "Gate repair"}, {"unit_price", 120}}})}}),
      nullptr, "portal_receipt");
  EXPECT_EQ(
      missingInOrder(
          receipt, {"PAYMENT RECEIPT", "Bill To", "Status", "Paid", "Amount Received", "sent",
                    "$20.00", "$20.00", "Gate repair", "1.0", "$120.00", "Total: $120.00", "Notes",
                    "Back gate code 1234", "Thank you for your payment.", "Thanks - Acme"}),
      "")
      << receipt;
  // The invoice data does hold a due date and terms, and the branding a payment link and a
  // warranty, so these are left out because of the document kind and not for want of values.
  for (const char* absent : {"Due Date", "Terms", "Pay with", "Warranty", "Customer signature"})
    EXPECT_EQ(receipt.find(absent), std::string::npos) << absent;
}

TEST(DocumentPdfPortal, QuoteWorkSummaryAndUnknownType) {
  // No status and no lines are given: the status falls back to "draft", and the total comes
  // straight from the amount.
  const std::string quote =
      portalText(portalPayload("estimate", {{"estimate",
                                             {{"estimate_number", "Q-3"},
                                              {"amount", 900},
                                              {"signature_name", ""},
                                              {"host_vehicle", {{"included", true}}}}}}),
                 nullptr, "portal_quote");
  EXPECT_EQ(missingInOrder(
                quote, {"QUOTE", "Prepared For", "Status", "draft", "Total: $900.00",
                        "Truck / chassis / tractor requirements", "Accepted by", "Thanks - Acme"}),
            "")
      << quote;
  // The empty signature name counts as unsigned, so "Signed:" is absent while the "Accepted by"
  // place remains. Without lines there is no table, hence no "Description" heading.
  for (const char* absent : {"Description", "Signed:", "Valid Until", "Pay with"})
    EXPECT_EQ(quote.find(absent), std::string::npos) << absent;

  // The job has no number or status, so the header shows "#Job" and the status reads "completed".
  // The header date comes from `updated_at`.
  const std::string summary =
      portalText(portalPayload("work_summary", {{"job",
                                                 {{"description", "Replaced the gate motor"},
                                                  {"updated_at", "2026-02-10T12:00:00Z"},
                                                  {"completion_signature_name", "Rae Lind"}}}}),
                 nullptr, "portal_work_summary");
  EXPECT_EQ(missingAny(summary, {"WORK SUMMARY", "#Job", "Date: Feb 10, 2026"}), "") << summary;
  // The name is expected twice, first as the client and then as the signer.
  EXPECT_EQ(missingInOrder(summary, {"Client", "Rae Lind", "Status", "completed", "Description",
                                     "Replaced the gate motor", "Signed by", "Rae Lind"}),
            "")
      << summary;
  // A signer is given but no signing time, so the label for it must not print. The next check
  // keeps money totals out of a work summary.
  EXPECT_EQ(summary.find("Signed Off"), std::string::npos);
  EXPECT_EQ(summary.find("Total"), std::string::npos);

  // An unknown type prints as an invoice. With neither lines nor notes, the single line is
  // described as "Services".
  const std::string unknown = portalText(
      portalPayload("statement", {{"invoice", {{"invoice_number", "INV-9"}, {"amount", 1}}}}));
  EXPECT_EQ(missingAny(unknown, {"INVOICE", "#INV-9", "Services"}), "") << unknown;

  // A kind without its section fails instead of printing an empty page.
  EXPECT_THROW(base::runUntil(service().generateFromPortalPayload(
                   PortalDocumentPayload::fromJson(portalPayload("work_summary", Json::object())))),
               std::exception);
}

}  // namespace
}  // namespace app
