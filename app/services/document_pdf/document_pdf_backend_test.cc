// Invoices, estimates, purchase orders and service agreements generated from rows of the local
// backend and read back: the text of each page, the page count and the links. Page 1 of each
// document is also written as a PNG into the build folder for a look.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/document_pdf/document_pdf_service.h"
#include "app/services/identity/auth_service.h"
#include "app/services/testing/owner_backend_test.h"
#include "base/testing/build_paths.h"
#include "platform/pdf/testing/pdf_read.h"
#include "platform/supabase/testing/backend_env.h"

namespace app {
namespace {

using pdf::testing::count;
using pdf::testing::missingAny;
using pdf::testing::missingInOrder;
using pdf::testing::Read;
using supabase::testing::wait;

// Gives each test an owner signed in to an organization with full company details and one client,
// so a test adds just the rows its document needs. Expected texts below come from these seeds
// unless the test inserts its own.
class DocumentPdfBackendTest : public testing::OwnerBackendTest {
 protected:
  DocumentPdfBackendTest()
      : OwnerBackendTest({.tag = "documents-owner", .organization = "Acme Works"}) {}

  void SetUp() override {
    OwnerBackendTest::SetUp();
    // The base set-up may skip or fail, and the statements below need the organization it makes.
    if (IsSkipped() || HasFatalFailure()) return;
    // The values are chosen to be recognised on the page. The long dash in the invoice footer is
    // expected back as a plain hyphen, and the invoice and purchase order footers differ so that a
    // mix-up shows.
    sql("update public.organizations set company_street = '1 Main St', company_city = 'Ames', "
        "company_state = 'IA', company_zip = '50010', company_phone = '555-0100', "
        "company_email = 'office@acme.test', payment_provider = 'zelle', "
        "payment_link_url = 'pay@acme.test', invoice_footer = 'Thank you \u2014 Acme', "
        "po_footer = 'Deliver to bay 2', invoice_warranty_sections = "
        "'[{\"title\": \"Warranty\", \"body\": \"Parts and labor for 1 year\"}]'::jsonb "
        "where id = $1::uuid",
        {org_});
    // What is kept is the returned row id, which invoices and estimates refer to, and not the text
    // in the client_id column.
    clientId_ =
        id("insert into public.clients (organization_id, client_id, first_name, last_name, "
           "street, city, state, zip, email, phone) values ($1::uuid, "
           "gen_random_uuid()::text, 'Rae', 'Lind', '4 Elm St', 'Ames', 'IA', '50011', "
           "'rae@example.test', '555-0142') returning id",
           {org_});
  }
  // Gives the id as text whether the column comes back as a JSON string or a number: a number 42
  // becomes "42", ready to be a parameter again or to go through stoll. A statement that returns
  // no row throws here.
  std::string id(const std::string& statement, const std::vector<std::string>& params) {
    const auto value = sql(statement, params).at(0).at("id");
    return value.is_string() ? value.get<std::string>() : value.dump();
  }
  // Further values are $3 onwards.
  std::string invoice(const std::string& columns, const std::string& values,
                      const std::vector<std::string>& more = {}) {
    // The organization and the client take $1 and $2, which is why a caller's own parameters start
    // at $3.
    std::vector<std::string> params{org_, clientId_};
    params.insert(params.end(), more.begin(), more.end());
    // The caller's text is joined straight into the statement, so columns and values must each
    // begin with a comma and list the same number of entries in the same order.
    return id("insert into public.invoices (organization_id, client_id" + columns +
                  ") values ($1::uuid, $2" + values + ") returning id",
              params);
  }
  void item(const std::string& invoiceId, const std::string& description, double qty, double price,
            const std::string& extra = "") {
    // extra stands in for both last values, list price and then discount percent, so it has to
    // hold two, as in "120, 15". Left empty, both are null.
    sql("insert into public.invoice_items (organization_id, invoice_id, description, quantity, "
        "unit_price, list_price, discount_percent) values ($1::uuid, $2, $3, $4, $5, " +
            (extra.empty() ? std::string("null, null") : extra) + ")",
        {org_, invoiceId, description, std::to_string(qty), std::to_string(price)});
  }
  void setLogo(const std::string& name, const std::string& bytes) {
    auto bucket = SupaLoom::client()->storage().from("org-assets");
    // Upsert lets a test store the same name again without an error. The public URL is then
    // written to the organization, where the documents look for their logo.
    wait(bucket.upload(org_ + "/" + name, bytes, {.contentType = "image/png", .upsert = true}));
    sql("update public.organizations set company_logo_url = $2 where id = $1::uuid",
        {org_, bucket.getPublicUrl(org_ + "/" + name)});
  }

  // The document read back; page 1 kept as a PNG under the given name.
  Read keep(const pdf::Bytes& bytes, const std::string& name) {
    // The file is for a person to look at; the checks work on the Read made from the same bytes.
    pdf::testing::pageOnePng(bytes, base::testing::buildPath(PNG_DIR), name);
    return Read(bytes);
  }

  static DocumentPdfService& service() { return DocumentPdfService::instance(); }

  // Row id of the seeded client as text, set in SetUp.
  std::string clientId_;
};

TEST_F(DocumentPdfBackendTest, InvoiceWithoutLinesOrJobUsesThePrimaryShopLocation) {
  // The location has a city but no state or zip. The page is expected to fill those from the
  // company, giving "Boone, IA 50010" in place of the company's own Ames.
  sql("insert into public.organization_locations (organization_id, name, street, city, "
      "is_primary) values ($1::uuid, 'North Yard', '7 Oak Ave', 'Boone', true)",
      {org_});
  // The null status is expected to print as "draft", and the stored term "net_30" as "Net 30".
  const std::string bare = invoice(", invoice_number, amount, status, payment_terms",
                                   ", 'INV-100', 150, null, 'net_30'");
  Read read = keep(wait(service().generateInvoicePdf(std::stoll(bare))), "invoice_bare");
  ASSERT_EQ(read.pages(), 1);
  const std::string text = read.allText();
  // The helper returns what it could not find, so an empty string means every text is there. With
  // no items the amount becomes a single line named "Services" with quantity 1.0 and a price of
  // $150.00.
  EXPECT_EQ(missingAny(text, {"Acme Works",
                              "North Yard",
                              "7 Oak Ave",
                              "Boone, IA 50010",
                              "Phone: 555-0100",
                              "Email: office@acme.test",
                              "INVOICE",
                              "#INV-100",
                              "Bill To",
                              "Rae Lind",
                              "4 Elm St",
                              "Ames, IA, 50011",
                              "Phone: 555-0142",
                              "Email: rae@example.test",
                              "Terms",
                              "Net 30",
                              "Status",
                              "draft",
                              "Paid",
                              "$0.00",
                              "Balance Due",
                              "$150.00",
                              "Services",
                              "1.0",
                              "$150.00",
                              "Total: $150.00",
                              "Pay with Zelle",
                              "Send payment via Zelle to: pay@acme.test",
                              "Warranty",
                              "Parts and labor for 1 year",
                              "Thank you - Acme",
                              "Customer signature",
                              "Signature",
                              "Date",
                              "Time"}),
            "")
      << text;
  // None of these has anything behind it here: no notes, vehicle or due date on the invoice, and
  // no payment link passed to the call.
  for (const char* absent : {"Notes", "Vehicle", "Due Date", "Pay this invoice online"})
    EXPECT_EQ(text.find(absent), std::string::npos) << absent;
  // The Zelle address is printed as text and not made clickable.
  EXPECT_TRUE(read.uris().empty());

  // An invoice that is not there (or not ours) renders nothing.
  try {
    // An id far beyond the one just inserted has no row in the test's data. The failure comes out
    // of wait as an exception carrying the message.
    wait(service().generateInvoicePdf(std::stoll(bare) + 100000));
    ADD_FAILURE() << "rendered an unknown invoice";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Invoice not found");
  }
}

TEST_F(DocumentPdfBackendTest, InvoiceOfAJobPaidInFull) {
  // Named like the company but in capitals, so the comparison that keeps the name from printing
  // twice has to ignore case.
  const std::string yard =
      id("insert into public.organization_locations (organization_id, name, street, city, state, "
         "zip, phone) values ($1::uuid, 'ACME WORKS', '9 Dock Rd', 'Salem', 'OR', '97301', "
         "'555-0177') returning id",
         {org_});
  // A deleted vehicle that the job below still points to. It must not be printed, and the client's
  // primary vehicle is expected in its place.
  const std::string gone =
      id("insert into public.client_vehicles (organization_id, client_id, make, model, deleted_at) "
         "values ($1::uuid, $2, 'Old', 'Van', now()) returning id",
         {org_, clientId_});
  // Two live vehicles: the primary one with VIN and plate in small letters, expected in capitals,
  // and a second one that must stay off the page.
  sql("insert into public.client_vehicles (organization_id, client_id, year, make, model, vin, "
      "license_plate, mileage, is_primary) values ($1::uuid, $2, 2019, 'Ford', 'F-150', "
      "'1ftfw1et', 'abc-123', 123456, true), ($1::uuid, $2, 2020, 'Kia', 'Soul', null, null, "
      "null, false)",
      {org_, clientId_});
  // Ties the invoice to the yard, whose address replaces the company's, to the deleted vehicle,
  // and to the name signed on completion.
  const std::string job =
      id("insert into public.jobs (organization_id, job_id, title, client_id, client_vehicle_id, "
         "organization_location_id, completion_signature_name, completion_signed_at) values "
         "($1::uuid, gen_random_uuid()::text, 'Brakes', $2, $3, $4, 'Rae Lind', "
         "'2026-03-05T15:07:00Z') returning id",
         {org_, clientId_, gone, yard});
  // The amount agrees with the lines entered below: 2 x 102 + 56 = 260.
  const std::string inv =
      invoice(", invoice_number, amount, status, notes, job_id, due_date",
              ", 'INV-200', 260, 'paid', 'Gate code 1234', " + job + ", '2026-04-01T12:00:00Z'");
  // The unit price is the one after the discount: 120 less 15% is 102. The page shows the list
  // price and the percentage beside it.
  item(inv, "Brake pads \u2014 front", 2, 102, "120, 15");
  item(inv, "Labor", 1, 56);
  // A payment of the full 260 brings the balance to $0.00, which is what takes the pay-online box
  // away further down.
  sql("insert into public.payments (organization_id, invoice_id, amount, method) values "
      "($1::uuid, $2, 260, 'card')",
      {org_, inv});
  const std::string pay = "https://pay.example.test/i/200";
  // The payment link is passed although the invoice is paid, so its absence from the page is the
  // service's decision.
  Read read = keep(wait(service().generateInvoicePdf(std::stoll(inv), pay)), "invoice_job");
  const std::string text = read.allText();
  EXPECT_EQ(missingAny(text, {"Acme Works",
                              "9 Dock Rd",
                              "Salem, OR 97301",
                              "Phone: 555-0177",
                              "#INV-200",
                              "Bill To",
                              "Vehicle",
                              "VIN: 1FTFW1ET",
                              "Plate: ABC-123",
                              "Odometer: 123,456",
                              "Due Date",
                              "Status",
                              "paid",
                              "Paid",
                              "$260.00",
                              "Balance Due",
                              "$0.00",
                              "Labor",
                              "$56.00",
                              "Brake pads - front",
                              "List $120.00 / 15% off",
                              "Total: $260.00",
                              "Notes",
                              "Gate code 1234",
                              "Pay with Zelle",
                              "Rae Lind"}),
            "")
      << text;
  // Lines print in the order they were entered.
  EXPECT_LT(text.find("Brake pads"), text.find("Labor"));
  // The site named like the company prints once; a paid invoice has no pay-online box.
  EXPECT_EQ(count(text, "ACME WORKS") + count(text, "Acme Works"), 1) << text;
  EXPECT_EQ(text.find("Pay this invoice online"), std::string::npos);
  // Neither the deleted vehicle nor the one that is not primary may show.
  EXPECT_EQ(text.find("Old Van"), std::string::npos);
  EXPECT_EQ(text.find("Soul"), std::string::npos);

  // Owing again, with a Venmo link: the pay-online box and the Venmo box, both clickable.
  sql("delete from public.payments where invoice_id = $1", {inv});
  // Changes the provider as well, so one more rendering covers both an open balance and a payment
  // link that can be clicked.
  sql("update public.organizations set payment_provider = 'venmo', payment_link_url = "
      "'https://venmo.example.test/acme' where id = $1::uuid",
      {org_});
  // The same invoice and the same payment link as before; with the payment gone the invoice owes
  // again and the box is expected.
  Read owing = keep(wait(service().generateInvoicePdf(std::stoll(inv), pay)), "invoice_venmo");
  // Unlike missingAny this also checks the order, so the pay-online box has to come before the
  // Venmo one.
  EXPECT_EQ(missingInOrder(owing.allText(), {"Pay this invoice online", pay, "Pay with Venmo",
                                             "https://venmo.example.test/acme"}),
            "")
      << owing.allText();
  auto links = owing.uris();
  // Sorted because the test cares which links exist and not in what order the file lists them.
  std::sort(links.begin(), links.end());
  EXPECT_EQ(links, (std::vector<std::string>{"https://pay.example.test/i/200",
                                             "https://venmo.example.test/acme"}));
}

// The stored amount already holds the tax: the page gives it as the total, beside lines that
// add up to less, and prints the status as stored.
TEST_F(DocumentPdfBackendTest, ATaxedInvoicePrintsItsStoredTotalAndStatusWithoutTaxLines) {
  // The lines come to 85 + 18.40 = 103.40; 8.25% of that is 8.53, and together they make the
  // stored 111.93.
  const std::string inv =
      invoice(", invoice_number, amount, tax_rate, tax_amount, status",
              ", 'INV-300', 111.93, 0.0825, 8.53, 'partial'");
  item(inv, "Labor", 1, 85);
  item(inv, "Filter", 1, 18.40);
  const std::string text =
      keep(wait(service().generateInvoicePdf(std::stoll(inv))), "invoice_taxed").allText();
  EXPECT_EQ(missingInOrder(text, {"Status", "partial", "Labor", "$85.00", "Filter", "$18.40",
                                  "Total: $111.93"}),
            "")
      << text;
  // "$103.40" would mean the page added up the lines, and "Partial" that it reworded the status;
  // "Subtotal", "Tax" and the rate or tax amount would mean separate tax lines.
  for (const char* absent : {"Subtotal", "Tax", "8.25", "$8.53", "Partial", "$103.40"})
    EXPECT_EQ(text.find(absent), std::string::npos) << absent << "\n" << text;
}

TEST_F(DocumentPdfBackendTest, LongInvoiceShowsEveryLineOnceAndLogosAreChecked) {
  const std::string inv = invoice(", invoice_number, amount", ", 'INV-300', 300");
  for (int i = 1; i <= 300; ++i) {
    char name[32];
    // Three digits keep one name from being part of another: "Part 1" would also be counted inside
    // "Part 10", while "Part 001" occurs once.
    std::snprintf(name, sizeof name, "Part %03d", i);
    item(inv, name, 1, 1);
  }
  setLogo("logo.png", pdf::testing::pngBytes(120, 60));
  Read read = keep(wait(service().generateInvoicePdf(std::stoll(inv))), "invoice_long");
  // Enough pages to put many page breaks between lines, where one could be lost or printed twice.
  EXPECT_GT(read.pages(), 5);
  const std::string text = read.allText();
  for (int i = 1; i <= 300; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "Part %03d", i);
    // ASSERT stops at the first wrong line, so a broken layout does not give 300 failures.
    ASSERT_EQ(count(text, name), 1) << name;
  }
  // In the order entered.
  EXPECT_LT(text.find("Part 001"), text.find("Part 300"));
  // Pages are counted from 0 here, so this is the logo on the first page.
  EXPECT_EQ(read.images(0), 1);

  // Two files that must not be drawn: one is no image at all, the other is a real PNG but 6000
  // pixels wide. Each is uploaded as image/png, so the stated type cannot be what rules it out,
  // and the document must still be produced without a picture.
  for (const auto& [name, bytes] : std::vector<std::pair<std::string, std::string>>{
           {"garbage.png", "this is no picture"}, {"huge.png", pdf::testing::pngBytes(6000, 8)}}) {
    setLogo(name, bytes);
    const pdf::Bytes doc = wait(service().generateInvoicePdf(std::stoll(inv)));
    EXPECT_EQ(Read(doc).images(0), 0) << name;
  }

  // A 100 KB description goes on over as many pages as it needs, every word once.
  const std::string big = invoice(", invoice_number, amount", ", 'INV-301', 1");
  std::string words;
  int written = 0;
  // Each word with its space is 7 bytes, so the loop ends after 14629 words at 102403 bytes.
  // written keeps that number for the count on the pages.
  for (; words.size() < 100 * 1024; ++written) words += "gasket ";
  item(big, words + "END", 1, 1);
  // Not kept as a PNG; only the text and the number of pages matter.
  Read bigRead(wait(service().generateInvoicePdf(std::stoll(big))));
  ASSERT_TRUE(bigRead.ok());
  EXPECT_GT(bigRead.pages(), 10);
  const std::string bigText = bigRead.allText();
  EXPECT_EQ(count(bigText, "gasket"), written);
  // END closes the description, so finding it once shows the text was not cut off at its tail.
  EXPECT_EQ(count(bigText, "END"), 1);
  EXPECT_NE(bigText.find("Total: $1.00"), std::string::npos);

  // Without items the notes are the one line's description: longer than a page, none is lost.
  std::string notes;
  // The full stop ends each number, so that "Note 1." is not also found in "Note 10.".
  for (int i = 1; i <= 200; ++i) notes += "Note " + std::to_string(i) + ".\n";
  // The notes go in as $3, after the organization and the client, and not as part of the statement
  // text.
  const std::string noted =
      invoice(", invoice_number, amount, notes", ", 'INV-302', 5, $3", {notes});
  const std::string notedText =
      Read(wait(service().generateInvoicePdf(std::stoll(noted)))).allText();
  // Each note is looked for on its own, so a line dropped or repeated at a page break is named by
  // its number.
  for (int i = 1; i <= 200; ++i)
    ASSERT_EQ(count(notedText, "Note " + std::to_string(i) + "."), 1) << i << notedText;
}

TEST_F(DocumentPdfBackendTest, EstimateWithHostVehicleAndLongNotes) {
  std::string notes;
  // 120 lines are meant to run past the first page. The line break after each number is used by
  // the count further down.
  for (int i = 1; i <= 120; ++i) notes += "Note line " + std::to_string(i) + "\n";
  // The included flag in host_vehicle is what should bring up the truck, chassis and tractor
  // section. No status is given, and "draft" is expected for it.
  const std::string est =
      id("insert into public.estimates (organization_id, client_id, estimate_number, amount, "
         "valid_until, host_vehicle, notes, signature_name, signed_at) values ($1::uuid, $2, "
         "'EST-9', 450, '2026-05-01T12:00:00Z', '{\"included\": true}'::jsonb, $3, 'Rae Lind', "
         "'2026-03-06T12:00:00Z') returning id",
         {org_, clientId_, notes});
  // The lines agree with the stored amount: 1 x 400 + 2 x 25 = 450.
  sql("insert into public.estimate_items (organization_id, estimate_id, description, quantity, "
      "unit_price, sort_order) values ($1::uuid, $2, 'Frame', 1, 400, 1), ($1::uuid, $2, "
      "'Paint', 2, 25, 2)",
      {org_, est});
  Read read = keep(wait(service().generateEstimatePdf(std::stoll(est))), "estimate");
  EXPECT_GT(read.pages(), 1);
  const std::string text = read.allText();
  EXPECT_EQ(
      missingAny(text,
                 {"ESTIMATE",        "#EST-9",         "Prepared For",
                  "Rae Lind",        "Valid Until",    "May 1, 2026",
                  "Status",          "draft",          "Frame",
                  "$400.00",         "Paint",          "2.0",
                  "$50.00",          "Total: $450.00", "Truck / chassis / tractor requirements",
                  "Notes",           "Note line 1",    "Note line 120",
                  "Accepted by",     "Rae Lind",       "Signed: Mar 6, 2026",
                  "Thank you - Acme"}),
      "")
      << text;
  for (int i = 1; i <= 120; ++i)
    ASSERT_EQ(count(text, "Note line " + std::to_string(i) + "\n"), 1) << i;
  // The organization does have a payment provider and a warranty text, but those belong to
  // invoices and must not appear on an estimate.
  for (const char* absent : {"Pay with", "Customer signature", "Warranty"})
    EXPECT_EQ(text.find(absent), std::string::npos) << absent;

  // An estimate with next to nothing: no client, no items, no signature, and notes made of spaces.
  const std::string spaces =
      id("insert into public.estimates (organization_id, estimate_number, amount, notes) values "
         "($1::uuid, 'EST-10', 0, '   ') returning id",
         {org_});
  const std::string blank = Read(wait(service().generateEstimatePdf(std::stoll(spaces)))).allText();
  // The missing client is expected as the word "Client". Notes of nothing but spaces still get
  // their heading here, unlike on the service agreement below.
  EXPECT_EQ(
      missingInOrder(blank, {"Prepared For", "Client", "Description", "Total: $0.00", "Notes"}), "")
      << blank;
  // No signature and no host vehicle, so neither section may be printed.
  EXPECT_EQ(blank.find("Accepted by"), std::string::npos);
  EXPECT_EQ(blank.find("requirements"), std::string::npos);
}

TEST_F(DocumentPdfBackendTest, PurchaseOrderToASupplierWithoutState) {
  // With no state the address has to close up to "Boston, 02134", without an empty place between
  // the commas.
  const std::string supplier = id(
      "insert into public.supplier (organization_id, supplier_name, supplier_city, supplier_zip, "
      "supplier_email) values ($1::uuid, 'Bolt Supply', 'Boston', '02134', 'sales@bolt.test') "
      "returning id",
      {org_});
  // Neither status nor amount is given; the page is expected to show "draft" and a total of $0.00.
  const std::string po =
      id("insert into public.purchase_orders (organization_id, po_number, supplier_id, notes) "
         "values ($1::uuid, 'PO-5', $2, 'Dock 3') returning id",
         {org_, supplier});
  // Each line is its own statement, so the two are entered one after the other. Quantity and price
  // are left out and should print as 1.0 and $0.00.
  for (const char* line : {"First bolts", "Second nuts"})
    sql("insert into public.purchase_order_items (organization_id, purchase_order_id, "
        "description) values ($1::uuid, $2, $3)",
        {org_, po, line});
  // A provider with a link, to show that a purchase order gives it as a payment reference and not
  // as a request to pay.
  sql("update public.organizations set payment_provider = 'paypal', payment_link_url = "
      "'https://paypal.example.test/acme' where id = $1::uuid",
      {org_});
  Read read = keep(wait(service().generatePurchaseOrderPdf(std::stoll(po))), "purchase_order");
  const std::string text = read.allText();
  EXPECT_EQ(missingInOrder(
                text, {"PURCHASE ORDER", "#PO-5", "Vendor", "Bolt Supply", "Boston, 02134",
                       "Email: sales@bolt.test", "Status", "draft", "Second nuts", "1.0", "$0.00",
                       "First bolts", "Total: $0.00", "Notes", "Dock 3", "Payment reference",
                       "https://paypal.example.test/acme", "Deliver to bay 2"}),
            "")
      << text;
  // The line entered last prints first, the reverse of an invoice, whose lines keep the order of
  // entry.
  EXPECT_LT(text.find("Second nuts"), text.find("First bolts"));
  // The invoice's own parts stay out: its pay box, signature, footer and warranty. The purchase
  // order has its separate footer, checked above.
  for (const char* absent : {"Pay with", "Customer signature", "Thank you", "Warranty"})
    EXPECT_EQ(text.find(absent), std::string::npos) << absent;
  // An order that does not exist is refused with an exception and not rendered empty.
  EXPECT_THROW(wait(service().generatePurchaseOrderPdf(std::stoll(po) + 100000)), std::logic_error);
}

TEST_F(DocumentPdfBackendTest, ServiceAgreementOnlyOfTheOwnOrganization) {
  // The notes are two spaces, to be treated as none. The next service date should print as stored,
  // while the signing time is expected in the form "Mar 5, 2026".
  const std::string agreement =
      id("insert into public.service_agreements (organization_id, client_id, title, frequency, "
         "next_service_date, estimated_hours, notes, signature_name, signed_at) values "
         "($1::uuid, $2, 'Quarterly HVAC', 'quarterly', '2026-05-01', 2.5, '  ', 'Rae Lind', "
         "'2026-03-05T15:07:00Z') returning id",
         {org_, clientId_});
  Read read = keep(wait(service().generateServiceAgreementPdf(std::stoll(agreement))), "agreement");
  const std::string text = read.allText();
  // An agreement has no number of its own in this row; the page builds one from the row id, so id
  // 42 would give "#SA-42".
  EXPECT_EQ(missingAny(text, {"SERVICE AGREEMENT", "#SA-" + agreement, "Customer", "Rae Lind",
                              "Title", "Quarterly HVAC", "Frequency", "quarterly", "Next service",
                              "2026-05-01", "Est. hours", "2.5",
                              "By signing, the customer agrees to recurring service under "
                              "the terms described above.",
                              "Signed by", "Rae Lind", "Signed: Mar 5, 2026"}),
            "")
      << text;
  // Notes of nothing but spaces leave the heading out too.
  EXPECT_EQ(text.find("Notes"), std::string::npos);

  // A second organization, used to own an agreement that the signed-in owner should not be able to
  // render.
  const std::string other =
      sql("insert into public.organizations (name) values ('Elsewhere') returning id")
          .at(0)
          .at("id")
          .get<std::string>();
  const std::string foreign =
      id("insert into public.service_agreements (organization_id) values ($1::uuid) returning id",
         {other});
  // Turns both outcomes into text: the message when refused, or "rendered" when a document came
  // out, so a failing check shows which one happened.
  auto refused = [&](const std::string& agreementId) {
    try {
      wait(service().generateServiceAgreementPdf(std::stoll(agreementId)));
      return std::string("rendered");
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
  };
  // The agreement exists but belongs to the other organization, and the message is the same "not
  // found", which does not tell that there is such a row.
  EXPECT_EQ(refused(foreign), "Service agreement not found");
  // With no organization in force even the agreement rendered at the top of this test is refused.
  // This comes last because the calls before it need the context.
  AuthService::instance().setOrganizationContext(std::nullopt);
  EXPECT_EQ(refused(agreement), "Service agreement not found");
}

}  // namespace
}  // namespace app
