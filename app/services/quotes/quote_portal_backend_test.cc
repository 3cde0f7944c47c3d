// The quote page and the pipeline against the local backend: what a signed-out visitor can resolve
// and send (and by which way), the settings write, the pipeline's reads and writes within the
// organization, and the conversion of a request into a client and an estimate.
#include <gtest/gtest.h>

#include <string>

#include "app/backend/sqlite/sqlite_manager.h"
#include "app/backend/sqlite/test_support.h"
#include "app/services/clients/client_ids.h"
#include "app/services/quotes/quote_portal_service.h"
#include "app/services/quotes/quote_request_conversion.h"
#include "app/services/testing/proxied_owner_backend_test.h"
#include "platform/supabase/errors.h"

namespace app {
namespace {

using base::Json;
using supabase::testing::wait;

QuotePortalService& service() {
  return QuotePortalService::instance();
}

// Tests start with org_'s quote page published under a slug of its own. otherOrg_ is there to show
// what must stay out of reach or unaffected.
class QuotePortalBackendTest : public testing::ProxiedOwnerBackendTest {
 protected:
  QuotePortalBackendTest()
      : ProxiedOwnerBackendTest({.tag = "quotes", .otherOrganization = true}) {}

  void SetUp() override {
    ProxiedOwnerBackendTest::SetUp();
    // A skip or fatal failure in the base SetUp only returns from it, so this one has to check
    // before it uses the database.
    if (IsSkipped() || HasFatalFailure()) return;
    // Ten hex digits of a random hash keep runs that share a backend from claiming the same
    // address.
    slug_ = "shop-" + value("select substr(md5(random()::text), 1, 10)");
    publish(true);
  }

  // Mode and headline are written even when the page is being unpublished, so a test can show that
  // the visitor is not told them.
  void publish(bool enabled) {
    sql("update public.organizations set quote_portal_slug = $2, quote_portal_enabled = "
        "$3::boolean, "
        "quote_portal_mode = 'distributor', quote_portal_headline = 'Custom machines' where id = "
        "$1",
        {org_, slug_, enabled ? "true" : "false"});
  }
  // The app's client signed out, nobody current: a visitor of the public page.
  void becomeVisitor() {
    // The app keeps its organization and user apart from the client's session, so all three have
    // to be cleared.
    wait(SupaLoom::client()->auth().signOut());
    AuthService::instance().setOrganizationContext(std::nullopt);
    AuthService::instance().setCurrentUser(std::nullopt);
  }
  // The statement must return its count as text; std::stoi throws on an empty answer, which fails
  // the test.
  int count(const std::string& statement, const std::vector<std::string>& params = {}) {
    return std::stoi(value(statement, params));
  }
  int requests() {
    return count("select count(*)::text from public.quote_requests where organization_id = $1",
                 {org_});
  }
  // Inserts a request directly, past the service. Only the columns named in extra and the three
  // filled in here are listed, so the rest take the table's defaults. The keys become part of the
  // SQL and must be column names; the values travel as one JSON parameter that
  // jsonb_populate_record converts to the column types.
  std::int64_t request(const std::string& org, const std::string& name,
                       Json extra = Json::object()) {
    extra["organization_id"] = org;
    extra["requester_name"] = name;
    if (!extra.contains("project_description")) extra["project_description"] = "A frame";
    std::string cols;
    for (const auto& [key, v] : extra.items()) cols += (cols.empty() ? "" : ", ") + key;
    return std::stoll(value("insert into public.quote_requests (" + cols + ") select " + cols +
                                " from jsonb_populate_record(null::public.quote_requests, "
                                "$1::jsonb) returning id::text",
                            {extra.dump()}));
  }
  // The stored row as JSON, where an SQL null compares equal to nullptr and a date to its text.
  Json row(std::int64_t id) {
    return Json::parse(
        value("select to_jsonb(q)::text from public.quote_requests q where id = "
              "$1::bigint",
              {std::to_string(id)}));
  }
  // Looks through the requests the proxy recorded, which shows the way a call took and not just
  // what it returned.
  bool asked(const std::string& pathPart) {
    for (const auto& r : proxy_->seen())
      if (r.target.find(pathPart) != std::string::npos) return true;
    return false;
  }
  // The slug and the name carry blanks on both sides, so a stored "Ann Lee" proves the trimming.
  QuoteSubmission submission(std::string description = "Stainless") {
    return {.slug = " " + slug_ + " ",
            .requesterName = " Ann Lee ",
            .requesterEmail = "ann@example.com",
            .requesterPhone = "555-0100",
            .companyName = "Acme",
            .projectDescription = std::move(description),
            .itemTitle = "Frame",
            .notDesigned = false,
            .needsEngineering = true,
            .machineQuantity = 3};
  }

  std::string slug_;
};

TEST_F(QuotePortalBackendTest, AVisitorResolvesAPublishedPageAndOnlyNotPublishedOtherwise) {
  becomeVisitor();
  // Asked for with blanks around it; the page that comes back names the bare slug.
  auto published = wait(service().resolveSlug(" " + slug_ + " "));
  ASSERT_TRUE(published);
  EXPECT_TRUE(published->enabled);
  EXPECT_EQ(published->organizationName, "Test Co");
  EXPECT_EQ(published->slug, slug_);
  EXPECT_EQ(published->mode, "distributor");
  EXPECT_EQ(published->headline, "Custom machines");
  // publish never sets a welcome text, so it has to come back as none.
  EXPECT_FALSE(published->welcome);
  // Has to be checked before the page is unpublished, since the next lookup does go to the
  // function.
  EXPECT_FALSE(asked("quote-portal-api")) << "the procedure answered first";

  // The procedure has no row for an unpublished page; the function says it is not published,
  // without its name or texts.
  publish(false);
  auto unpublished = wait(service().resolveSlug(slug_));
  ASSERT_TRUE(unpublished);
  EXPECT_FALSE(unpublished->enabled);
  // The row still says "Test Co", "distributor" and "Custom machines"; the visitor gets a general
  // name, the "customer" mode and no headline.
  EXPECT_EQ(unpublished->organizationName, "Company");
  EXPECT_EQ(unpublished->mode, "customer");
  EXPECT_FALSE(unpublished->headline);
  EXPECT_TRUE(asked("quote-portal-api"));

  // An unknown or blank slug gives no page at all, unlike an unpublished one, which gives a page
  // that is not enabled.
  EXPECT_FALSE(wait(service().resolveSlug("no-such-" + slug_)));
  EXPECT_FALSE(wait(service().resolveSlug("   ")));
  EXPECT_FALSE(asked("/rest/v1/organizations")) << "a visitor never reads the organizations";

  // A client with nothing but the anonymous key, so the refusal below is the backend's and not the
  // app's.
  auto anon = supabase::SupabaseClient::create(env_->url, env_->anonKey, {});
  auto read = anon->from("organizations");
  read.select("id,name");
  EXPECT_THROW(wait(read.execute()), supabase::PostgrestException)
      << "the anonymous role may not read organizations";
  anon->dispose();
}

TEST_F(QuotePortalBackendTest, TheFunctionStoresTheRequestOnceWithItsFlagsAndUsageEvent) {
  becomeVisitor();
  auto id = wait(service().submitQuoteRequest(submission()));
  ASSERT_TRUE(id);
  // Sending by both ways would store the request twice, which the count below would show as 2.
  EXPECT_FALSE(asked("submit_public_quote_request")) << "never both ways";
  EXPECT_EQ(requests(), 1);
  const Json r = row(*id);
  EXPECT_EQ(r["requester_name"], "Ann Lee");
  // On this way the title and quantity land in their own columns and the description stays
  // "Stainless"; the procedure's way folds them together.
  EXPECT_EQ(r["item_title"], "Frame");
  EXPECT_EQ(r["machine_quantity"], 3);
  EXPECT_EQ(r["not_designed"], false);
  EXPECT_EQ(r["project_description"], "Stainless");
  EXPECT_EQ(r["status"], "new");
  // The ->> operator yields text, hence the comparison with '3' in quotes. Exactly one event may
  // exist for the one request.
  EXPECT_EQ(
      count("select count(*)::text from public.analytics_events where organization_id = $1 "
            "and event_name = 'quote_request_submitted' and properties ->> 'machine_quantity' "
            "= '3'",
            {org_}),
      1);
}

TEST_F(QuotePortalBackendTest, WithTheFunctionDownTheProcedureStoresItWithTheThreeLineText) {
  becomeVisitor();
  // Only the function is answered with 503; returning nullopt lets other requests, the procedure's
  // among them, pass through to the backend.
  proxy_->intercept = [](const testing::ProxyRequest& r) -> std::optional<testing::ProxyAnswer> {
    if (r.target.find("/functions/v1/quote-portal-api") != std::string::npos)
      return testing::ProxyAnswer{503, "{}"};
    return std::nullopt;
  };
  auto id = wait(service().submitQuoteRequest(submission()));
  ASSERT_TRUE(id);
  EXPECT_EQ(requests(), 1);
  // Title, machine count and description become one line each, so the count of 3 is not lost on
  // this way.
  EXPECT_EQ(row(*id)["project_description"], "Frame\nMachines: 3\nStainless");
}

TEST_F(QuotePortalBackendTest, UnpublishedPagesAndOversizedInputStoreNothing) {
  becomeVisitor();
  auto anon = supabase::SupabaseClient::create(env_->url, env_->anonKey, {});
  // Calls the function without the service, which reports a refusal only as no id and not its
  // text. Fields the case leaves out get acceptable values, so the field under test is the one
  // that is refused.
  const auto submit = [&](Json body) {
    body["action"] = "submit";
    body["slug"] = slug_;
    if (!body.contains("requester_name")) body["requester_name"] = "Ann";
    if (!body.contains("project_description")) body["project_description"] = "Frame";
    if (!body.contains("machine_quantity")) body["machine_quantity"] = 1;
    return wait(anon->functions().invoke("quote-portal-api", body)).data;
  };
  // 11,000 characters against a limit of 10,000.
  EXPECT_EQ(submit({{"project_description", std::string(11000, 'x')}}),
            (Json{{"error", "The project description can be at most 10,000 characters."}}));
  // This number is also beyond a 32-bit integer, and still gets the limit's own message.
  EXPECT_EQ(submit({{"machine_quantity", 123456789012LL}}),
            (Json{{"error", "The machine quantity can be at most 1,000,000."}}));
  // One character over the limit of 200.
  EXPECT_EQ(submit({{"requester_name", std::string(201, 'n')}}),
            (Json{{"error", "Names can be at most 200 characters."}}));
  EXPECT_FALSE(wait(service().submitQuoteRequest(submission(std::string(11000, 'x')))));
  // Refused by the function, it is not sent the other way, which would store one machine.
  QuoteSubmission tooMany = submission();
  tooMany.machineQuantity = 2000000;
  EXPECT_FALSE(wait(service().submitQuoteRequest(tooMany)));
  // A refusal is an answer, unlike the 503 that makes the service turn to the procedure.
  EXPECT_FALSE(asked("submit_public_quote_request")) << "a refusal was sent the other way";

  publish(false);
  // The body is otherwise acceptable, so being unpublished is the only ground for refusal.
  EXPECT_EQ(submit(Json::object()), (Json{{"error", "This quote page is not published."}}));
  EXPECT_FALSE(wait(service().submitQuoteRequest(submission())));
  // The procedure refuses by raising an error, where the function returns one in its data.
  EXPECT_THROW(wait(anon->rpc("submit_public_quote_request", {{"p_slug", slug_},
                                                              {"p_requester_name", "Ann"},
                                                              {"p_project_description", "Frame"}})),
               supabase::PostgrestException);
  // Covers all attempts above at once, by the function, the service and the procedure.
  EXPECT_EQ(requests(), 0);
  anon->dispose();
}

TEST_F(QuotePortalBackendTest, OneSenderSendsFiveRequestsAnHourWhileOthersStillSend) {
  becomeVisitor();
  const std::string otherSlug = slug_ + "-other";
  // Gives the second organization a published page, so the blocked sender can be tried there
  // later.
  sql("update public.organizations set quote_portal_slug = $2, quote_portal_enabled = true "
      "where id = $1",
      {otherOrg_, otherSlug});
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(wait(service().submitQuoteRequest(submission()))) << i;
  // The sixth within the hour gives no id, whereas the five before it did.
  EXPECT_FALSE(wait(service().submitQuoteRequest(submission())));

  const std::string tooMany =
      "Too many requests were sent in the last hour. Please try again later.";
  const Json body{{"action", "submit"},
                  {"slug", slug_},
                  {"requester_name", "Ann"},
                  {"project_description", "Frame"},
                  {"machine_quantity", 1}};
  // A new client object still counts as the same sender, so starting a new session does not reset
  // the limit.
  auto visitor = supabase::SupabaseClient::create(env_->url, env_->anonKey, {});
  EXPECT_EQ(wait(visitor->functions().invoke("quote-portal-api", body)).data,
            (Json{{"error", tooMany}}));
  try {
    // The procedure shares the limit: requests already sent through the service count here too,
    // and the refusal has the same wording.
    wait(visitor->rpc(
        "submit_public_quote_request",
        {{"p_slug", slug_}, {"p_requester_name", "Ann"}, {"p_project_description", "Frame"}}));
    ADD_FAILURE() << "the procedure took a sixth request";
  } catch (const supabase::PostgrestException& e) {
    EXPECT_EQ(e.message(), tooMany);
  }
  EXPECT_EQ(requests(), 5);

  // Another sender, and the same sender on another organization's page, still get through.
  testing::FaultProxy elsewhere(env_->url, "127.0.0.2");
  // The body is unchanged and only the proxy differs, with a loopback address of its own, which
  // makes this another sender.
  auto stranger = supabase::SupabaseClient::create(elsewhere.url(), env_->anonKey, {});
  EXPECT_TRUE(wait(stranger->functions().invoke("quote-portal-api", body)).data.contains("id"));
  Json other = body;
  other["slug"] = otherSlug;
  EXPECT_TRUE(wait(visitor->functions().invoke("quote-portal-api", other)).data.contains("id"));
  // Five from the first sender and one from the stranger; the request to the other page counts for
  // otherOrg_ alone.
  EXPECT_EQ(requests(), 6);
  EXPECT_EQ(count("select count(*)::text from public.quote_requests where organization_id = $1",
                  {otherOrg_}),
            1);
  visitor->dispose();
  stranger->dispose();
}

TEST_F(QuotePortalBackendTest, SettingsAreAdminsOnlyNormaliseTheSlugAndRefuseATakenOne) {
  // A run of its own makes the address unique on a backend the tests share.
  const std::string run = value("select substr(md5(random()::text), 1, 8)");
  // The second pass saves a slug the organization already holds, which must not count as taken.
  // Blanks are trimmed, letters lowered and inner spaces turned to hyphens: " Main Shop x "
  // becomes "main-shop-x".
  for (int i = 0; i < 2; ++i)
    wait(service().updateSettings(true, " Main Shop " + run + " ", "internal", "", "Welcome!"));
  const auto read = wait(service().getCurrentOrgSettings());
  ASSERT_TRUE(read);
  EXPECT_EQ(read->slug, "main-shop-" + run);
  EXPECT_TRUE(read->enabled);
  EXPECT_EQ(read->mode, "internal");
  EXPECT_EQ(read->headline, "") << "blank stays blank";
  EXPECT_EQ(read->welcome, "Welcome!");
  // The save also brings the organization's own slug column in line with the page's.
  EXPECT_EQ(value("select slug from public.organizations where id = $1", {org_}),
            "main-shop-" + run);
  EXPECT_NE(value("select updated_at::text from public.organizations where id = $1", {org_}), "");

  // The other organization holds the normalised form, so "Taken x" collides only once it has
  // become "taken-x".
  sql("update public.organizations set slug = 'taken-' || $2, quote_portal_slug = 'taken-' || $2 "
      "where id = $1",
      {otherOrg_, run});
  try {
    wait(service().updateSettings(true, "Taken " + run, "customer", "", ""));
    ADD_FAILURE() << "a taken slug was stored";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), QuotePortalService::kSlugTaken);
  }
  // The refused save left the earlier slug in place.
  EXPECT_EQ(value("select quote_portal_slug from public.organizations where id = $1", {org_}),
            "main-shop-" + run);

  // From here on the backend session belongs to a technician.
  signInMember("tech", "technician");
  // The first pass meets the app's own check. The second makes the app believe it has an admin
  // while the session stays the technician's, and the same message must come back.
  for (bool appCheck : {true, false}) {
    // Without the app's own check the backend's policies refuse it just the same.
    if (!appCheck) actAs("admin");
    try {
      wait(service().updateSettings(false, "tech-shop", "customer", "", ""));
      ADD_FAILURE() << "a technician changed the settings";
    } catch (const std::exception& e) {
      EXPECT_STREQ(e.what(), QuotePortalService::kOnlyAdminsSettings);
    }
  }
  // Neither pass may have written, whatever message it gave.
  EXPECT_EQ(value("select quote_portal_slug from public.organizations where id = $1", {org_}),
            "main-shop-" + run);
}

TEST_F(QuotePortalBackendTest, ThePipelineReadsAndWritesOnlyTheOrganizationsRequests) {
  // The fixed creation time puts this row behind the next one, which takes its time from the
  // database; the list is newest first.
  const auto older = request(org_, "Old", {{"created_at", "2026-01-01T00:00:00Z"}});
  const auto newer = request(org_, "New", {{"needs_engineering", true}});
  const auto foreign = request(otherOrg_, "Foreign");

  const auto list = wait(service().listQuoteRequests());
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].id(), newer);
  EXPECT_EQ(list[1].id(), older);
  // Reading another organization's request gives none, while the writes on it below fail or do
  // nothing.
  EXPECT_FALSE(wait(service().getQuoteRequest(foreign)));

  EXPECT_EQ(wait(service().markReviewing(newer)).status, "reviewing");
  EXPECT_THROW(wait(service().markReviewing(foreign)), std::runtime_error);
  EXPECT_THROW(wait(service().respondWithPerMachineQuote(foreign, "", 10)), std::runtime_error);
  // The request is the organization's own here, so it is the negative price that is refused.
  EXPECT_THROW(wait(service().respondWithPerMachineQuote(newer, "", -1)), std::runtime_error);
  // These two calls do not throw for a foreign request, so only reading the row shows that nothing
  // changed.
  wait(service().linkEstimate(1, foreign));
  wait(service().updateStatus(foreign, "won"));
  EXPECT_EQ(row(foreign)["status"], "new") << "another organization's request is untouched";
  EXPECT_EQ(row(foreign)["estimate_id"], nullptr);

  // The status is trimmed and lowered before it is stored.
  wait(service().updateStatus(older, " Won "));
  EXPECT_EQ(row(older)["status"], "won");
  // A blank status is an error, and the check after it shows that "won" was not replaced.
  EXPECT_THROW(wait(service().updateStatus(older, "  ")), std::invalid_argument);
  EXPECT_EQ(row(older)["status"], "won");

  // The cases build on one another, since they all write to the same row: "owner kept" holds only
  // because the first case set an owner. A probability of 140 is stored as 100 and -5 as 0, a
  // blank reason as null, and clearLostReason wins over the "Gone" given beside it.
  struct DealCase {
    const char* name;
    QuoteDealFields fields;
    Json probability, lostReason, owner;
  } deals[] = {
      {"clamped high",
       {.ownerUserId = ownerId_, .probability = 140, .lostReason = " Price "},
       100,
       "Price",
       ownerId_},
      {"clamped low, blank reason, owner kept",
       {.probability = -5, .lostReason = "   "},
       0,
       nullptr,
       ownerId_},
      {"all cleared",
       {.clearOwner = true,
        .clearExpectedCloseDate = true,
        .clearProbability = true,
        .lostReason = "Gone",
        .clearLostReason = true},
       nullptr,
       nullptr,
       nullptr},
  };
  for (const auto& c : deals) {
    SCOPED_TRACE(c.name);
    wait(service().updateDealFields(older, c.fields));
    const Json r = row(older);
    EXPECT_EQ(r["probability"], c.probability);
    EXPECT_EQ(r["lost_reason"], c.lostReason);
    EXPECT_EQ(r["owner_user_id"], c.owner);
  }
  // Half past eleven at night, local time. Turned into UTC in a zone five hours behind, it would
  // be the 10th; the date stored must stay the 9th.
  wait(service().updateDealFields(
      older, {.expectedCloseDate = base::DateTime::local(2027, 3, 9, 23, 30)}));
  EXPECT_EQ(row(older)["expected_close_date"], "2027-03-09");
  wait(service().updateDealValue(older, 1500.5));
  EXPECT_EQ(row(older)["deal_value"], 1500.5);
  // No value clears the column instead of leaving the 1500.5 there.
  wait(service().updateDealValue(older, std::nullopt));
  EXPECT_EQ(row(older)["deal_value"], nullptr);

  // Times go out in UTC.
  for (const auto& r : proxy_->seen())
    if (r.method == "PATCH" && r.body.find("updated_at") != std::string::npos)
      EXPECT_NE(r.body.find("Z\""), std::string::npos) << r.body;
}

TEST_F(QuotePortalBackendTest, StagesAndAssignees) {
  // Nothing has been stored for this organization yet, so the defaults answer.
  EXPECT_EQ(wait(service().pipelineStages()), defaultPipelineStages());
  sql("update public.organizations set crm_pipeline_stages = '[\" Qualified \", \"\", \"WON\"]' "
      "where id = $1",
      {org_});
  // Stored stages are tidied on reading: trimmed, lowered, and the blank one dropped.
  EXPECT_EQ(wait(service().pipelineStages()), (std::vector<std::string>{"qualified", "won"}));
  // Valid JSON, but a single string and not a list, so it counts as no choice.
  sql("update public.organizations set crm_pipeline_stages = '\"new\"' where id = $1", {org_});
  EXPECT_EQ(wait(service().pipelineStages()), defaultPipelineStages());

  // Blank names alone are refused, not saved as an empty pipeline.
  EXPECT_THROW(wait(service().savePipelineStages({" ", ""})), std::runtime_error);
  wait(service().savePipelineStages({"New", "new", " Quoted "}));
  // "New" and "new" both remain: names are trimmed and lowered, but equal ones are not merged.
  EXPECT_EQ(wait(service().pipelineStages()), (std::vector<std::string>{"new", "new", "quoted"}));

  // A display name of blanks makes the list fall back to the first eight characters of the user's
  // id.
  sql("update public.user_profiles set display_name = '  ' where id = $1", {ownerId_});
  const std::string member = signInMember("zed", "technician");
  // Works whether or not signing in the member has already created a profile row.
  sql("insert into public.user_profiles (id, display_name) values ($1, 'zed') "
      "on conflict (id) do update set display_name = 'zed'",
      {member});
  const auto assignees = wait(service().listOrgAssignees());
  ASSERT_EQ(assignees.size(), 2u);
  EXPECT_EQ(assignees[0], (QuoteAssignee{ownerId_.substr(0, 8), ownerId_}));
  EXPECT_EQ(assignees[1], (QuoteAssignee{"zed", member})) << "hex digits sort before lower case";
  // signInMember above switched the session to zed, so this save is a technician's.
  EXPECT_THROW(wait(service().savePipelineStages({"won"})), std::runtime_error)
      << "a technician may not edit stages";
}

// Adds a local database to the quote fixture, because a conversion writes the new client there as
// well as to the backend.
class QuoteConversionBackendTest : public QuotePortalBackendTest {
 protected:
  // nullif turns an empty argument into null, so a client made without an e-mail or phone has no
  // value there and not an empty text.
  std::int64_t clientWith(const std::string& org, const std::string& email,
                          const std::string& phone = "") {
    const auto id = newClient(org, "Existing");
    sql("update public.clients set email = nullif($2, ''), phone = nullif($3, '') where id = "
        "$1::bigint",
        {std::to_string(id), email, phone});
    return id;
  }
  // Reads the request back after inserting it, so the conversion gets a full row with its id and
  // the table's defaults.
  Json requestRow(Json values) {
    const auto id = request(org_, values.value("requester_name", ""), values);
    return row(id);
  }
  int clients() {
    return count("select count(*)::text from public.clients where organization_id = $1", {org_});
  }

  testing::ManagedDatabase local_;
};

TEST_F(QuoteConversionBackendTest,
       ClientsAreMatchedByEmailIgnoringCaseThenPhoneWithinTheOrganization) {
  const auto ann = clientWith(org_, "Ann@Example.com");
  const auto wild = clientWith(org_, "axb@x.com");
  const auto star = clientWith(org_, "stxr@x.com");
  clientWith(otherOrg_, "bo@x.com");
  // Has no e-mail, so it can be found only by its phone.
  const auto phone = clientWith(org_, "", "555-0123");
  struct Case {
    const char* name;
    Json request;
    std::optional<std::int64_t> reused;
  } cases[] = {
      {"e-mail in another case", {{"requester_email", " ann@EXAMPLE.com "}}, ann},
      {"wildcards match only themselves", {{"requester_email", "a_b@x.com"}}, std::nullopt},
      {"an asterisk matches only itself", {{"requester_email", "st*r@x.com"}}, std::nullopt},
      {"another organization's client", {{"requester_email", "bo@x.com"}}, std::nullopt},
      {"no e-mail match, then the phone",
       {{"requester_email", "new@x.com"}, {"requester_phone", "555-0123"}},
       phone},
  };
  (void)wild;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Counted anew for each case, because clients made by earlier cases stay in the table.
    const int before = clients();
    const auto id = wait(QuoteRequestConversion::findOrCreateClient(c.request));
    if (c.reused) {
      // The count must not move either: a reused client leaves no second row behind.
      EXPECT_EQ(id, *c.reused);
      EXPECT_EQ(clients(), before);
    } else {
      EXPECT_EQ(clients(), before + 1);
      EXPECT_NE(id, wild);
      EXPECT_NE(id, star);
    }
  }
}

TEST_F(QuoteConversionBackendTest, ANewLeadBecomesOneClientHereAndOnTheBackendAndADraftEstimate) {
  // The first word becomes the first name and the rest the last name, with outer and doubled
  // blanks gone. A company name makes the client a company.
  const Json r = requestRow({{"requester_name", "  Ann  Marie Lee "},
                             {"company_name", " Acme "},
                             {"project_description", " Washdown frame "}});
  const auto first = wait(QuoteRequestConversion::convert(r));
  const Json client =
      Json::parse(value("select to_jsonb(c)::text from public.clients c where id = $1::bigint",
                        {std::to_string(first.clientId)}));
  EXPECT_EQ(client["first_name"], "Ann");
  EXPECT_EQ(client["last_name"], "Marie Lee");
  EXPECT_EQ(client["client_type"], "company");
  EXPECT_EQ(client["company_name"], "Acme");
  EXPECT_EQ(client["notes"], "Washdown frame");
  EXPECT_TRUE(client["email"].is_null()) << "a request without e-mail leaves the client's empty";
  EXPECT_TRUE(client["client_id"].get<std::string>().starts_with("QR-"));
  // The number is one the app drew itself, which lets the local row and the backend's share it.
  EXPECT_TRUE(isDrawnClientId(first.clientId));
  const auto local =
      local_.db()
          .rawQuery("SELECT client_id, client_type, company_name FROM local_clients WHERE id = ?",
                    {first.clientId})
          .get();
  ASSERT_EQ(local.size(), 1u) << "the local row carries the same number";
  EXPECT_EQ(local[0]["client_id"], sqlite::Value(client["client_id"].get<std::string>()));
  EXPECT_EQ(local[0]["client_type"], sqlite::Value(std::string("company")));
  EXPECT_EQ(local[0]["company_name"], sqlite::Value(std::string("Acme")));

  const Json estimate =
      Json::parse(value("select to_jsonb(e)::text from public.estimates e where id = $1::bigint",
                        {std::to_string(first.estimateId)}));
  EXPECT_EQ(estimate["title"], "Acme");
  EXPECT_EQ(estimate["status"], "draft");
  EXPECT_EQ(estimate["notes"], "Washdown frame");
  // r was read before the conversion and still holds the old status, so the row is fetched again.
  EXPECT_EQ(row(r["id"].get<std::int64_t>())["status"], "quoted");

  // Converts the very same request again. It has no e-mail or phone to match by, so the first
  // client is not found.
  const auto second = wait(QuoteRequestConversion::convert(r));
  EXPECT_NE(second.clientId, first.clientId) << "without e-mail or phone each conversion makes a "
                                                "client";
  EXPECT_NE(second.estimateId, first.estimateId);
  // The request points to the latest estimate, not to the first.
  EXPECT_EQ(row(r["id"].get<std::int64_t>())["estimate_id"], second.estimateId);
}

TEST_F(QuoteConversionBackendTest, APricedRequestMakesAnEstimateOfExactCents) {
  const Json r =
      requestRow({{"requester_name", "Bo"}, {"machine_quantity", 3}, {"not_designed", false}});
  const auto id = r["id"].get<std::int64_t>();
  // 99.999 for each of 3 machines comes to 299.997, which has to be stated as 300.00. Notes made
  // of blanks are kept as none.
  const auto priced = wait(service().respondWithPerMachineQuote(id, "   ", 99.999));
  EXPECT_EQ(priced.status, "quoted");
  EXPECT_FALSE(priced.responseNotes);
  EXPECT_EQ(priced.computedTotal(), 300.0);
  // A request known only by its id carries no price, so no estimate can be made from it.
  EXPECT_THROW(wait(service().createEstimateFromRequest(client_ ? client_ : 1,
                                                        QuoteRequest::fromMap({{"id", id}}))),
               std::runtime_error);
  const auto clientId = newClient(org_, "Bo");
  // Uses the request as returned by the pricing call, which holds the price and the quantity.
  const auto estimate = wait(service().createEstimateFromRequest(clientId, priced));
  EXPECT_DOUBLE_EQ(estimate.amount(), 300.0);
  // Making the estimate also links it to the request, with no separate linkEstimate call here.
  EXPECT_EQ(row(id)["estimate_id"], estimate.id());
}

}  // namespace
}  // namespace app
