// The portal's intake and documents against the local backend. The customer's calls carry only
// the token: they are tried signed out and signed in to another organization, and a document of
// another client is refused exactly like one that does not exist. Staff settings are kept by
// owners and admins only, their times in UTC.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/services/portal/portal_call.h"
#include "app/services/portal/portal_document_service.h"
#include "app/services/portal/portal_intake.h"
#include "app/services/testing/owner_backend_test.h"
#include "app/services/testing/row_capped_test.h"
#include "base/time.h"

namespace app {
namespace {

using base::Json;
using supabase::testing::wait;

// Fixture for the portal tests: on top of the base fixture's organization, client and second
// organization it makes a live portal token for the client. Its helpers write rows straight
// through SQL, so that a test can set up states independently of the services it checks.
class PortalServicesBackendTest : public testing::OwnerBackendTest {
 protected:
  PortalServicesBackendTest()
      : OwnerBackendTest({.tag = "portal-owner",
                          .organization = "Portal Co",
                          .client = "Ann",
                          .otherOrganization = true}) {}

  void SetUp() override {
    OwnerBackendTest::SetUp();
    // Without an environment there is no database to make a token in, and token_ stays empty.
    if (!env_) return;
    token_ = tokenFor(org_, client_);
  }

  // A live portal token of that client, or an expired one.
  std::string tokenFor(const std::string& org, std::int64_t client, bool expired = false) {
    // The database makes the token and sets its expiry by its own clock, so the test machine's
    // clock plays no part. An expired token ended a minute ago, a live one has 30 days left.
    // Parameters travel as text and are cast in the statement.
    return value(
        "insert into public.client_portal_tokens (organization_id, client_id, expires_at) "
        "values ($1::uuid, $2::bigint, case when $3 then now() - interval '1 minute' "
        "else now() + interval '30 days' end) returning access_token",
        {org, std::to_string(client), expired ? "true" : "false"});
  }
  // The statement has to return the id as text in its first value, hence the "returning id::text"
  // of the callers; std::stoll throws on anything that isn't a number.
  std::int64_t idOf(const std::string& statement, const std::vector<std::string>& params) {
    return std::stoll(value(statement, params));
  }
  // Each way a customer's call may arrive: signed out, and signed in to another organization.
  void asEveryCaller(const std::function<void(const char*)>& check) {
    // The order matters: the check runs signed out, then as the stranger, and the owner is signed
    // in again at the end because the statements and staff calls after it count on that. A failed
    // ASSERT inside the check leaves just the lambda, so the owner still comes back.
    wait(SupaLoom::client()->auth().signOut());
    check("signed out");
    signUp("portal-stranger");
    // The stranger is made an owner of the other organization, so the check runs with a high role
    // that belongs to the wrong place.
    sql("insert into public.organization_members (organization_id, user_id, role) "
        "values ($1::uuid, $2::uuid, 'owner')",
        {otherOrg_, SupaLoom::client()->auth().currentUser()->id});
    check("signed in elsewhere");
    signInOwner();
  }
  // Writes the settings by SQL instead of through updateSettings, so a test can store fields in a
  // raw shape, for example without "enabled", and can do so without trying the staff path.
  void configureIntake(const Json& fields, bool enabled = true) {
    sql("update public.organizations set portal_intake_enabled = $2::boolean, "
        "portal_intake_fields = $3::jsonb where id = $1::uuid",
        {org_, enabled ? "true" : "false", fields.dump()});
  }
  // Calls the function directly and gives back its raw JSON, for bodies the services can't send
  // and for answers they turn into a message of their own.
  Json call(const std::string& function, const Json& body) {
    return wait(invokePortalFunction(function, body));
  }

  // The live token of client_, made anew in SetUp.
  std::string token_;
};

// Follows one form from its settings to the client's record: what the customer is shown, which
// answers are refused, what is stored as typed, and what is copied to the client.
TEST_F(PortalServicesBackendTest, IntakeAnswersAreKeptAsTypedAndLandOnTheClient) {
  configureIntake(Json::array({
      {{"key", "first_name"}, {"label", "First name"}, {"required", true}},
      {{"key", "last_name"}, {"label", "Last name"}},
      {{"key", "email"}, {"label", "Email"}, {"required", true}},
      {{"key", "street"}, {"label", "Street address"}},
      {{"key", "company_name"}, {"label", "Company"}, {"enabled", false}},
      {{"key", "notes"}, {"label", "What happened?"}, {"type", "textarea"}},
  }));
  // Puts a street and a company on file, so that the end of the test can show that a blank answer
  // and an unasked question leave them alone.
  sql("update public.clients set company_name = 'Ann''s Bakery', street = '1 Old Rd' "
      "where id = $1::bigint",
      {std::to_string(client_)});
  auto& intake = PortalIntakeService::instance();

  asEveryCaller([&](const char* caller) {
    SCOPED_TRACE(caller);
    const auto config = wait(intake.loadForPortalToken(token_));
    ASSERT_TRUE(config);
    EXPECT_TRUE(config->enabled);
    std::vector<std::string> keys;
    for (const auto& f : config->fields) keys.push_back(f.key);
    // The customer gets the enabled fields in order. company_name is switched off and missing, and
    // the catalog's remaining fields aren't added either.
    EXPECT_EQ(keys,
              (std::vector<std::string>{"first_name", "last_name", "email", "street", "notes"}));
    EXPECT_TRUE(config->fields[0].required);
    EXPECT_EQ(config->currentValues.at("first_name"), "Ann");
    EXPECT_EQ(config->currentValues.count("email"), 0u);  // nothing on file
  });

  // Each message is compared whole and names the field by the organization's label, not by its
  // key: a refused "notes" is reported as "What happened?". The long answer has 5001 characters,
  // one over the limit.
  struct Refusal {
    const char* name;
    std::map<std::string, std::string> answers;
    const char* error;
  } refusals[] = {
      {"blank required",
       {{"first_name", " \t"}, {"email", "ann@example.com"}},
       "Please fill in \"First name\"."},
      {"missing required", {{"first_name", "Ann"}}, "Please fill in \"Email\"."},
      {"too long",
       {{"first_name", "Ann"}, {"email", "a@b.c"}, {"notes", std::string(5001, 'x')}},
       "The answer to \"What happened?\" is too long (at most 5000 characters)."},
  };
  for (const auto& r : refusals) {
    EXPECT_EQ(wait(intake.submitFromPortal(token_, r.answers)), r.error) << r.name;
  }
  // None of the three refusals may leave a row. This has to be counted before the good answers
  // below are sent.
  EXPECT_EQ(value("select count(*)::text from public.portal_intake_submissions "
                  "where client_id = $1::bigint",
                  {std::to_string(client_)}),
            "0");

  // Quotes, emoji, outer spaces and a piece of SQL must all be kept as plain text. gate_code is a
  // key this form doesn't have at all, unlike company_name, which is there but switched off.
  const std::map<std::string, std::string> answers = {
      {"first_name", "  Zoë \"Z\" "},
      {"last_name", "O'Brien 🙂"},
      {"email", "zoe@example.com"},
      {"street", ""},                     // blank: the street on file stays
      {"company_name", "Not asked Ltd"},  // a question the form does not ask
      {"notes", "Flat tyre; it's \"stuck\" 🚗 -- '); drop table x; --"},
      {"gate_code", "1234"}};
  asEveryCaller([&](const char* caller) {
    SCOPED_TRACE(caller);
    // An empty result means success; a refusal would be its message. Both callers send the same
    // answers, so two submissions are stored.
    EXPECT_EQ(wait(intake.submitFromPortal(token_, answers)), std::nullopt);
  });

  // The highest id is the latest submission.
  const Json row =
      sql("select responses, submitted_at from public.portal_intake_submissions "
          "where client_id = $1::bigint order by id desc limit 1",
          {std::to_string(client_)})[0];
  // The column arrives here as text, so it is parsed before comparing. The answers are kept
  // untrimmed, the blank street included, while company_name and gate_code are left out because
  // the form didn't ask them.
  EXPECT_EQ(Json::parse(row["responses"].get<std::string>()),
            (Json{{"first_name", "  Zoë \"Z\" "},
                  {"last_name", "O'Brien 🙂"},
                  {"email", "zoe@example.com"},
                  {"street", ""},
                  {"notes", answers.at("notes")}}));
  const Json client =
      sql("select first_name, last_name, email, street, company_name from public.clients "
          "where id = $1::bigint",
          {std::to_string(client_)})[0];
  // On the client the first name loses its outer spaces, although the submission above kept them.
  // The blank street didn't replace "1 Old Rd", and "Not asked Ltd" didn't reach the company name.
  EXPECT_EQ(client, (Json{{"first_name", "Zoë \"Z\""},
                          {"last_name", "O'Brien 🙂"},
                          {"email", "zoe@example.com"},
                          {"street", "1 Old Rd"},
                          {"company_name", "Ann's Bakery"}}));

  // What is on file comes back: the client's columns, and the last answers for the rest.
  const auto again = wait(intake.loadForPortalToken(token_));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->currentValues.at("last_name"), "O'Brien 🙂");
  // notes isn't among the client columns read above; its value comes from the last submission.
  EXPECT_EQ(again->currentValues.at("notes"), answers.at("notes"));

  // Staff read the client's submissions, newest first.
  const auto listed = wait(intake.listSubmissionsForClient(client_));
  // One submission for each of the two callers. Equal times are allowed below, as the two were
  // sent close together.
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_GE(listed[0]["submitted_at"].get<std::string>(),
            listed[1]["submitted_at"].get<std::string>());
}

// A bad token gets one and the same refusal whatever is wrong with it; a good token with unusable
// answers or a closed form gets a message that says why.
TEST_F(PortalServicesBackendTest, IntakeCallsWithABadTokenOrAClosedFormAreRefused) {
  configureIntake(Json::array({{{"key", "first_name"}, {"label", "First name"}}}));
  auto& intake = PortalIntakeService::instance();
  const std::string expired = tokenFor(org_, client_, true);
  const std::string refusal = "This portal link is invalid or has expired.";
  // Two of these keep the first 37 characters of the live token and end in a quote or a percent
  // sign. Both must be compared as plain characters: a quote must not end an SQL text, and a
  // percent sign must not match like a LIKE pattern.
  for (const std::string& token :
       {expired, std::string(37, 'a'), std::string(38, 'A'), token_.substr(0, 37) + "'",
        token_.substr(0, 37) + "%", std::string()}) {
    SCOPED_TRACE(token);
    // Loading gives no config at all, and submitting gives the refusal. An expired token can't be
    // told from one that was never made.
    EXPECT_EQ(wait(intake.loadForPortalToken(token)), std::nullopt);
    EXPECT_EQ(wait(intake.submitFromPortal(token, {{"first_name", "X"}})), refusal);
  }
  // Sent as a raw call because submitFromPortal takes a map of texts and couldn't carry the number
  // 5.
  const Json wrongShape = call(
      "portal-data",
      {{"access_token", token_}, {"action", "submit_intake"}, {"responses", {{"first_name", 5}}}});
  EXPECT_EQ(wrongShape["error"], "Please answer \"First name\" with text.");
  // Here "responses" itself is a text instead of an object, so there is no single field for the
  // message to name.
  EXPECT_EQ(
      call("portal-data",
           {{"access_token", token_}, {"action", "submit_intake"}, {"responses", "Ann"}})["error"],
      "The answers could not be read.");

  // The same form with the organization's switch off; the token is still good.
  configureIntake(Json::array({{{"key", "first_name"}, {"label", "First name"}}}), false);
  EXPECT_EQ(wait(intake.submitFromPortal(token_, {{"first_name", "X"}})),
            "This form is not available.");
  // A closed form still loads, with enabled false, so the page can tell it from a bad link, which
  // gives nothing.
  const auto closed = wait(intake.loadForPortalToken(token_));
  ASSERT_TRUE(closed);
  EXPECT_FALSE(closed->enabled);
}

// Saves the settings as the owner from a far time zone and reads them back, then tries the same
// save as two lesser roles, once against the app's check and once against the backend's.
TEST_F(PortalServicesBackendTest, OnlyOwnersAndAdminsKeepTheSettingsInUtc) {
  auto& intake = PortalIntakeService::instance();
  // Merged first, so the saved list already has the full catalog in its order; the comparison with
  // the loaded settings further down needs the two lists to be equal.
  auto fields = PortalIntakeFieldCatalog::mergeWithCatalog(
      PortalIntakeFieldCatalog::tradeTemplates()[3].build());
  // A custom field goes after the catalog fields, and its quotes and emoji must survive the trip
  // through JSON and back.
  fields.push_back({.key = "gate_code", .label = "Gate code \"front\" 🙂"});
  // Far from UTC, so a local time sent without its zone would be stored 14 hours off.
  setenv("TZ", "Pacific/Kiritimati", 1);
  // The C library takes up a changed TZ when tzset runs. The zone belongs to the whole process, so
  // it is set to UTC again right after the save.
  tzset();
  const auto before = base::DateTime::now();
  wait(intake.updateSettings(true, fields, std::string("Tell us about you"), true, std::nullopt));
  setenv("TZ", "UTC", 1);
  tzset();

  const Json row =
      sql("select to_char(updated_at at time zone 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS') as utc, "
          "updated_at::text as stored from public.organizations where id = $1::uuid",
          {org_})[0];
  // Written as UTC with "Z": the stored instant is the moment of the save, whatever the zone.
  const auto stored = base::DateTime::tryParse(row["utc"].get<std::string>() + "Z");
  ASSERT_TRUE(stored);
  // A local time taken for UTC would be 14 hours, or 50400 seconds, away, far beyond the 60
  // allowed for the save itself.
  EXPECT_LE(std::chrono::abs(stored->difference(before)), std::chrono::seconds(60));

  const auto settings = wait(intake.getCurrentOrgSettings());
  ASSERT_TRUE(settings);
  EXPECT_TRUE(settings->enabled && settings->roadsideEnabled);
  EXPECT_EQ(settings->headline, "Tell us about you");
  // A text that was not given comes back as none.
  EXPECT_EQ(settings->welcome, std::nullopt);
  EXPECT_EQ(settings->fields, fields);

  for (const char* role : {"technician", "member"}) {
    SCOPED_TRACE(role);
    signInMember(std::string("portal-") + role, role);
    try {
      wait(intake.updateSettings(false, {}, std::nullopt, false, std::nullopt));
      // Reached just when nothing was thrown. It records the failure and goes on, so the checks
      // below still run.
      ADD_FAILURE() << "a " << role << " saved the intake settings";
    } catch (const std::runtime_error& e) {
      // The exact text shows that the app's own check refused the save.
      EXPECT_STREQ(e.what(), PortalIntakeService::kNotAllowed);
    }
    // The backend's own rule, for a context that says more than the member may do.
    actAs("admin");
    // The context now says admin while the stored role is unchanged, so the app's check lets the
    // call through and the exception has to come from the backend.
    EXPECT_THROW(wait(intake.updateSettings(false, {}, std::nullopt, false, std::nullopt)),
                 std::runtime_error);
    // An exception alone wouldn't prove that nothing was written; the switch must still be as the
    // owner left it.
    EXPECT_EQ(value("select portal_intake_enabled::text from public.organizations "
                    "where id = $1::uuid",
                    {org_}),
              "true");
    // The owner is back before the next role is signed in, and before the fixture ends.
    signInOwner();
  }
}

// Builds documents for three clients, the token's own, another of the same organization and one of
// a foreign organization, then fetches the own ones as each caller and checks that the others are
// refused.
TEST_F(PortalServicesBackendTest, DocumentsAreGivenOnlyForTheTokensClient) {
  const std::string c = std::to_string(client_);
  const std::int64_t otherClient = newClient(org_, "Bob");
  const std::int64_t foreignClient = newClient(otherOrg_, "Cy");
  // Every invoice is for 100, so a balance can be worked out from its payments alone. The status
  // decides whether the customer may see it.
  auto invoice = [&](std::int64_t client, const std::string& org, const std::string& status,
                     const std::string& number) {
    return idOf(
        "insert into public.invoices (organization_id, client_id, invoice_number, amount, "
        "status, created_at) values ($1::uuid, $2::bigint, $3, 100, $4, now()) returning id::text",
        {org, std::to_string(client), number, status});
  };
  const std::int64_t open = invoice(client_, org_, "sent", "INV-1042");
  const std::int64_t paid = invoice(client_, org_, "paid", "INV-1043");
  const std::int64_t draft = invoice(client_, org_, "draft", "INV-1044");
  const std::int64_t bobs = invoice(otherClient, org_, "sent", "INV-1045");
  const std::int64_t foreign = invoice(foreignClient, otherOrg_, "sent", "INV-9");
  // The second line is written with the lower sort_order, so reading them back as "Labour" first
  // shows that the sort order counts. Its null quantity must come back as 1.
  sql("insert into public.invoice_items (organization_id, invoice_id, description, quantity, "
      "unit_price, sort_order) values ($1::uuid, $2::bigint, 'Brake pads \"front\"', 2, 30, 1), "
      "($1::uuid, $2::bigint, 'Labour', null, 40, 0)",
      {org_, std::to_string(open)});
  // The open invoice gets 25 by card and a write-off of 5, the paid one its full 100 in cash.
  sql("insert into public.payments (organization_id, invoice_id, amount, method, payment_date) "
      "values ($1::uuid, $2::bigint, 25, 'card', now()), ($1::uuid, $2::bigint, 5, 'Write Off', "
      "now()), ($1::uuid, $3::bigint, 100, 'cash', now())",
      {org_, std::to_string(open), std::to_string(paid)});
  const std::int64_t quote = idOf(
      "insert into public.estimates (organization_id, client_id, estimate_number, amount, status, "
      "valid_until) values ($1::uuid, $2::bigint, 'Q-7', 80, 'sent', '2026-03-01') "
      "returning id::text",
      {org_, c});
  // The page takes a quote without a status, or with "Draft" as older rows spell it, as a draft.
  auto quoteOf = [&](const std::string& number, const std::string& status) {
    return idOf(
        "insert into public.estimates (organization_id, client_id, estimate_number, amount, "
        "status) values ($1::uuid, $2::bigint, $3, 80, $4) returning id::text",
        {org_, c, number, status});
  };
  const std::int64_t draftQuote = quoteOf("Q-8", "draft");
  const std::int64_t unsentQuote = quoteOf("Q-9", "");
  const std::int64_t olderDraftQuote = quoteOf("Q-10", " Draft");
  // Again written against its sort_order, and the line priced 0 must still appear on the quote.
  sql("insert into public.estimate_items (organization_id, estimate_id, description, quantity, "
      "unit_price, sort_order) values ($1::uuid, $2::bigint, 'Hitch', 1, 80, 1), "
      "($1::uuid, $2::bigint, 'Wiring', 1, 0, 0)",
      {org_, std::to_string(quote)});
  // The documents are asked for by the row's numeric id, which is what this returns; job_id is a
  // random text that just fills its column.
  auto job = [&](std::int64_t client, const std::string& org) {
    return idOf(
        "insert into public.jobs (organization_id, client_id, job_id, title, status, "
        "completion_signature_name) values ($1::uuid, $2::bigint, gen_random_uuid()::text, "
        "'Brake job', 'completed', 'Ann') returning id::text",
        {org, std::to_string(client)});
  };
  const std::int64_t done = job(client_, org_);
  const std::int64_t bobsJob = job(otherClient, org_);
  const std::int64_t foreignJob = job(foreignClient, otherOrg_);

  auto& documents = PortalDocumentService::instance();
  asEveryCaller([&](const char* caller) {
    SCOPED_TRACE(caller);
    auto invoiceDoc = wait(documents.fetchPayload(token_, open, PortalDocumentType::invoice));
    ASSERT_TRUE(invoiceDoc);
    EXPECT_EQ(invoiceDoc->documentType, PortalDocumentType::invoice);
    EXPECT_EQ(invoiceDoc->fileName(), "INV-1042.pdf");
    EXPECT_EQ(invoiceDoc->branding.name, "Portal Co");
    EXPECT_EQ(invoiceDoc->client.displayName(), "Ann");
    EXPECT_EQ(invoiceDoc->invoice->paidTotal, Money::fromInt(25));
    // 100 billed, less 25 paid and 5 written off, leaves 70. The write-off lowers the balance but
    // isn't part of the paid total.
    EXPECT_EQ(invoiceDoc->invoice->balanceDue, Money::fromInt(70));
    ASSERT_EQ(invoiceDoc->lineItems.size(), 2u);
    EXPECT_EQ(invoiceDoc->lineItems[0].description, "Labour");
    EXPECT_EQ(invoiceDoc->lineItems[0].quantity, Money::fromInt(1));
    EXPECT_EQ(invoiceDoc->lineItems[1].description, "Brake pads \"front\"");
    ASSERT_EQ(invoiceDoc->payments.size(), 1u);  // the write-off is not money received
    EXPECT_EQ(invoiceDoc->payments[0].method, "card");
    EXPECT_TRUE(invoiceDoc->payments[0].date);

    auto receipt = wait(documents.fetchPayload(token_, paid, PortalDocumentType::receipt));
    ASSERT_TRUE(receipt);
    EXPECT_EQ(receipt->fileName(), "INV-1043_receipt.pdf");
    // The cash payment covers all 100, so nothing is due.
    EXPECT_EQ(receipt->invoice->balanceDue, Money());

    auto quoteDoc = wait(documents.fetchPayload(token_, quote, PortalDocumentType::estimate));
    ASSERT_TRUE(quoteDoc);
    EXPECT_EQ(quoteDoc->fileName(), "Q-7.pdf");
    // The date was stored as 1 March. Moved into a zone behind UTC it would show as 28 February.
    EXPECT_EQ(quoteDoc->estimate->validUntil->day(), 1);
    ASSERT_EQ(quoteDoc->lineItems.size(), 2u);  // in the order the quote was written
    EXPECT_EQ(quoteDoc->lineItems[0].description, "Wiring");
    EXPECT_EQ(quoteDoc->lineItems[1].description, "Hitch");

    auto summary = wait(documents.fetchPayload(token_, done, PortalDocumentType::workSummary));
    ASSERT_TRUE(summary);
    // A job has no document number here, so the file is named after its id.
    EXPECT_EQ(summary->fileName(), "work_summary_" + std::to_string(done) + ".pdf");
    EXPECT_EQ(summary->job->completionSignatureName, "Ann");
  });

  // Another client's, another organization's, a draft and a missing id: one refusal for all.
  struct Refused {
    // The name goes into the trace, because the answers are the same for each row and wouldn't
    // tell which one failed. The missing id lies a million past an existing one.
    const char* name;
    PortalDocumentType type;
    std::int64_t id;
  } refused[] = {
      {"another client's invoice", PortalDocumentType::invoice, bobs},
      {"another organization's invoice", PortalDocumentType::invoice, foreign},
      {"a draft invoice", PortalDocumentType::invoice, draft},
      {"a missing invoice", PortalDocumentType::invoice, foreign + 1000000},
      {"another client's receipt", PortalDocumentType::receipt, bobs},
      {"a draft quote", PortalDocumentType::estimate, draftQuote},
      {"a quote without a status", PortalDocumentType::estimate, unsentQuote},
      {"a quote spelled \" Draft\"", PortalDocumentType::estimate, olderDraftQuote},
      {"another client's job", PortalDocumentType::workSummary, bobsJob},
      {"another organization's job", PortalDocumentType::workSummary, foreignJob},
  };
  // Compared as a whole object, so an extra key that gave away why a document was refused would
  // fail too.
  const Json notFound = {{"ok", false}, {"error", "This document could not be found."}};
  for (const auto& r : refused) {
    SCOPED_TRACE(r.name);
    // First the function's own answer, then the same request through the service, where the
    // customer sees its general message.
    EXPECT_EQ(
        call("portal-document", {{"access_token", token_},
                                 {"document_type", std::string(portalDocumentTypeApi(r.type))},
                                 {"document_id", r.id}}),
        notFound);
    EXPECT_EQ(wait(documents.download(token_, r.id, r.type)), PortalDocumentService::kCouldNotLoad);
  }
  // This invoice is the client's own and still has 70 due, so here the answer may give the real
  // reason.
  EXPECT_EQ(call("portal-document", {{"access_token", token_},
                                     {"document_type", "receipt"},
                                     {"document_id", open}})["error"],
            "This invoice has not been paid yet.");
  // The id exists, but it is sent as a text; it has to be a JSON number and is otherwise treated
  // as not found.
  EXPECT_EQ(call("portal-document", {{"access_token", token_},
                                     {"document_type", "invoice"},
                                     {"document_id", std::to_string(open)}}),
            notFound);
  // The token is judged before the document: an expired one gets the link message even for an
  // invoice of its own client.
  EXPECT_EQ(call("portal-document", {{"access_token", tokenFor(org_, client_, true)},
                                     {"document_type", "invoice"},
                                     {"document_id", open}})["error"],
            "This portal link is invalid or has expired.");
  // Printing, like downloading, turns a refused token into the service's general message.
  EXPECT_EQ(wait(documents.printDocument(std::string(38, 'f'), open, PortalDocumentType::invoice)),
            PortalDocumentService::kCouldNotLoad);
}

using PortalServicesRowCapTest = testing::RowCapped<PortalServicesBackendTest>;

// A client with more intake submissions than one answer of the server holds: staff see them all,
// newest first.
TEST_F(PortalServicesRowCapTest, IntakeSubmissionsPastTheRowCapAreListed) {
  // Row g is g days old, so no two share a time and the order is fully determined.
  sql("insert into public.portal_intake_submissions (organization_id, client_id, submitted_at) "
      "select $1::uuid, $2::bigint, now() - make_interval(days => g) "
      "from generate_series(1, $3::int) g",
      {org_, std::to_string(client_), std::to_string(pastCap())});
  const auto listed = wait(PortalIntakeService::instance().listSubmissionsForClient(client_));
  ASSERT_EQ(listed.size(), static_cast<std::size_t>(pastCap()));
  // The first is one day old and the last pastCap() days old, so a strict comparison holds here.
  EXPECT_GT(listed.front()["submitted_at"].get<std::string>(),
            listed.back()["submitted_at"].get<std::string>());
}

}  // namespace
}  // namespace app
