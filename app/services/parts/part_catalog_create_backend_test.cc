// Creating, editing and retiring catalog parts against the local backend, with the device's copy:
// refusals, naming, duplicates, photos, the retry without the image column, keys taken in the
// same millisecond, alternates, naming rights and two organizations of one user.
#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "app/backend/sqlite/sqlite_manager.h"
#include "app/backend/sqlite/test_support.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "app/services/parts/part_alternate_service.h"
#include "app/services/parts/part_catalog_service.h"
#include "app/services/parts/part_duplicate_service.h"
#include "app/services/parts/part_naming.h"
#include "app/services/testing/owner_backend_test.h"
#include "base/clock.h"
#include "base/time.h"
#include "platform/supabase/testing/backend_env.h"

namespace app {
namespace {

using base::Json;
using supabase::testing::wait;

// Awaits a creation that is expected to be refused and hands back the exception's text. A creation
// that succeeds gives "(no failure)", so a comparison with a refusal text fails and prints
// something readable. Exceptions not derived from std::exception pass through to the test.
std::string failureOf(const base::Future<PartCatalogResult>& f) {
  try {
    wait(f);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no failure)";
}

// Each test gets the owner and organization set up by OwnerBackendTest plus a device database of
// its own. The service under test is a singleton that reads its user and role from AuthService, so
// tests steer it by changing that shared state with use() and setCurrentUser().
class PartCatalogCreateTest : public testing::OwnerBackendTest {
 protected:
  PartCatalogCreateTest() : OwnerBackendTest({.tag = "parts-owner", .organization = "Parts Co"}) {}

  void SetUp() override {
    OwnerBackendTest::SetUp();
    // A skip or fatal failure in the base SetUp() returns from that function alone, so it has to
    // be checked here before more setup is built on it.
    if (IsSkipped() || HasFatalFailure()) return;
    local_ = std::make_unique<testing::ManagedDatabase>();
    // The bundled database's sample parts would match as duplicates.
    wait(local_->db().rawDelete("DELETE FROM local_parts"));
  }
  void TearDown() override {
    // The base class tears down while the device database still exists. When SetUp() returned
    // early, local_ is null and the reset does nothing.
    OwnerBackendTest::TearDown();
    local_.reset();
  }

  // Sets the organization and role that the services read from AuthService. With std::nullopt the
  // context is cleared and the role argument has no effect.
  static void use(const std::optional<std::string>& org, const std::string& role) {
    AuthService::instance().setOrganizationContext(
        org ? std::optional(OrganizationContext{.organizationId = *org, .role = role})
            : std::nullopt);
  }
  static PartCatalogService& catalog() { return PartCatalogService::instance(); }

  // The backend row of a key, every column as text.
  Json backendPart(const std::string& key, std::optional<std::string> organization = {}) {
    // The organization is part of the lookup because the tests also work with parts outside org_.
    // No match gives a default Json rather than an object, which is what an is_object() check
    // tells apart.
    const Json rows =
        sql("select * from public.parts where part_id = $1 and organization_id = $2::uuid",
            {key, organization.value_or(org_)});
    return rows.empty() ? Json() : rows.at(0);
  }
  // SQLite stores a type per value, not per column, so typeof() shows whether a time was written
  // as an integer or as text.
  sqlite::Rows localPart(const std::string& key) {
    return wait(local_->db().rawQuery(
        "SELECT *, typeof(updated_at) AS updated_type FROM local_parts WHERE part_id = ?", {key}));
  }
  std::int64_t backendId(const std::string& key) {
    // Columns arrive as text, so the numeric id that the alternates and setPartActive() work with
    // has to be parsed.
    return std::stoll(backendPart(key).at("id").get<std::string>());
  }

  std::unique_ptr<testing::ManagedDatabase> local_;
};

TEST_F(PartCatalogCreateTest, RefusesWithoutRightsOrUserAndMakesAnOrganizationWhenThereIsNone) {
  use(org_, "technician");
  EXPECT_EQ(failureOf(catalog().createPart({.partNumber = "R-1"})),
            PartCatalogService::kNoCreateRight);
  // updatePart() yields no value and so does not fit failureOf(). ADD_FAILURE() throws nothing, so
  // reaching it records the failure and the test goes on.
  try {
    wait(catalog().updatePart({.partNumber = "R-1"}, "PN-1"));
    ADD_FAILURE() << "an edit without rights was accepted";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), PartCatalogService::kNoEditRight);
  }
  // Rights are checked before the user, so the owner role has to be back in place for the sign-in
  // refusal to be reached.
  use(org_, "owner");
  AuthService::instance().setCurrentUser(std::nullopt);
  EXPECT_EQ(failureOf(catalog().createPart({.partNumber = "R-1"})),
            PartCatalogService::kSignInFirst);
  // Zero rows shows that the refused calls stopped before the insert, not just that they reported
  // an error.
  EXPECT_EQ(sql("select 1 from public.parts where organization_id = $1", {org_}).size(), 0u);

  // A user without an organization gets a personal one, and the part lands in it.
  const std::string loner = signUp("parts-loner");
  // The backend session and AuthService's user are separate state. After the sign-up the new
  // session's user is copied over, so that the part's user_id matches the account that inserts it.
  AuthService::instance().setCurrentUser(*SupaLoom::client()->auth().currentUser());
  use(std::nullopt, "owner");
  // With no organization in the context, createPart() refreshes it, then asks for a personal
  // organization, and reads the context again after each step.
  const auto made = wait(catalog().createPart({.partNumber = "SOLO-1"}));
  ASSERT_FALSE(made.partId.empty());
  const auto& context = AuthService::instance().organizationContext();
  ASSERT_TRUE(context);
  // org_ is still the fixture's organization, so the personal one has to be passed explicitly to
  // find this row.
  const Json row = backendPart(made.partId, context->organizationId);
  ASSERT_TRUE(row.is_object()) << "not in the personal organization";
  EXPECT_EQ(row.at("user_id"), SupaLoom::client()->auth().currentUser()->id);
}

TEST_F(PartCatalogCreateTest, NamesPartsByTemplatesAndFallbacks) {
  // Every naming input blank (a part number of spaces is blank): 8 hex characters for both.
  const auto blank = wait(catalog().createPart({.partNumber = "   ", .userDescription = " "}));
  const Json row = backendPart(blank.partId);
  const std::string number = row.at("part_number");
  EXPECT_TRUE(std::regex_match(number, std::regex("[0-9a-f]{8}"))) << number;
  EXPECT_EQ(row.at("description"), number);
  EXPECT_TRUE(std::regex_match(blank.partId, std::regex("PN-[0-9]{13}"))) << blank.partId;
  // Times go to the backend in UTC, to the device as epoch milliseconds.
  const auto createdUtc = base::DateTime::tryParse(row.at("created_at").get<std::string>());
  ASSERT_TRUE(createdUtc);
  const auto localRows = localPart(blank.partId);
  ASSERT_EQ(localRows.size(), 1u);
  // Both sides are written from one millisecond value, so they must agree exactly, not just
  // closely.
  EXPECT_EQ(localRows[0]["created_at"].asInteger(), createdUtc->millisecondsSinceEpoch());
  EXPECT_EQ(localRows[0]["synced"].asInteger(), 1);

  wait(PartNamingService::instance().savePreferences(
      true, PartNamingService::kDefaultDescriptionTemplate, " {part_type}-{mfg_part_number} "));
  // A typed number beats the number template: " MY-1 " is trimmed and kept although "valve-V1"
  // could have been built. The blank description is still filled from the description template.
  const auto typed = wait(
      catalog().createPart({.partNumber = " MY-1 ", .mfgPartNumber = "V1", .partType = "valve"}));
  EXPECT_EQ(backendPart(typed.partId).at("part_number"), "MY-1");
  EXPECT_EQ(backendPart(typed.partId).at("description"), "valve V1");
  // Without a typed number the template " {part_type}-{mfg_part_number} " applies, giving
  // "cock-V2" with its outer spaces gone.
  const auto templated = wait(catalog().createPart(
      {.mfgPartNumber = "V2", .userDescription = "for boilers", .partType = "cock"}));
  EXPECT_EQ(backendPart(templated.partId).at("part_number"), "cock-V2");
  EXPECT_EQ(backendPart(templated.partId).at("description"), "cock V2 - for boilers");

  // Without the template a blank description falls back to the maker and numbers.
  wait(PartNamingService::instance().savePreferences(false, "{part_type}", ""));
  // The user description alone would be enough to build from the template, so it is the
  // switched-off preference that leads to the fallback here. The empty number template likewise
  // leaves the maker's number "Z-9" as the part number.
  const auto fallback = wait(catalog().createPart(
      {.mfgPartNumber = "Z-9", .userDescription = "seal", .manufacturer = "Acme"}));
  EXPECT_EQ(backendPart(fallback.partId).at("part_number"), "Z-9");
  EXPECT_EQ(backendPart(fallback.partId).at("description"), "Acme Z-9 \u2014 seal");
}

TEST_F(PartCatalogCreateTest, RefusesDuplicatesUnlessForced) {
  const auto first = wait(catalog().createPart({.partNumber = "DUP-1", .description = "Elbow"}));
  ASSERT_FALSE(first.partId.empty());
  EXPECT_TRUE(first.duplicates.empty());

  // "dup 1" differs from "DUP-1" in case and separator, and the descriptions differ too, so the
  // match has to come from the normalized number.
  const auto refused = wait(catalog().createPart({.partNumber = "dup 1", .description = "Tee"}));
  EXPECT_EQ(refused.partId, "");
  // The first part is stored on the backend and on the device, yet it is reported once, as the
  // backend's.
  ASSERT_EQ(refused.duplicates.size(), 1u);
  EXPECT_EQ(refused.duplicates[0].matchedOn, "part_number_normalized");
  EXPECT_EQ(refused.duplicates[0].part["source"], "supabase");
  EXPECT_EQ(sql("select 1 from public.parts where part_number = 'dup 1'").size(), 0u);

  // Forcing skips the refusal but not the search, so the matches still come back with the new
  // part. The insert passes because the two numbers are different strings to the backend's key,
  // even though they normalize alike.
  const auto forced = wait(catalog().createPart(
      {.partNumber = "dup 1", .description = "Tee", .forceDespiteDuplicates = true}));
  EXPECT_FALSE(forced.partId.empty());
  EXPECT_FALSE(forced.duplicates.empty());
  // The same number again is refused by the catalog's key, in the catalog's words.
  EXPECT_EQ(failureOf(catalog().createPart(
                {.partNumber = "DUP-1", .description = "Tee", .forceDespiteDuplicates = true})),
            "Part number DUP-1 is already in the catalog.");
}

TEST_F(PartCatalogCreateTest, StoresPhotosUnderAKnownImageType) {
  // The upper-case "PNG" is lowered before it is matched, so both the stored file name and its
  // content type follow from the one extension.
  const auto made = wait(catalog().createPart({.partNumber = "PH-1",
                                               .photoBytes = std::string("\x89PNG\r\n\x1a\n", 8),
                                               .photoFileName = "Shot.PNG"}));
  const std::string url = backendPart(made.partId).at("image_url");
  // The address ends in a changing "?t=" value, so the check stops at that prefix instead of
  // comparing the whole URL.
  EXPECT_NE(url.find("/" + org_ + "/parts/" + made.partId + "/photo.png?t="), std::string::npos)
      << url;
  const Json stored =
      sql("select metadata->>'mimetype' as type from storage.objects "
          "where bucket_id = 'org-assets' and name = $1",
          {org_ + "/parts/" + made.partId + "/photo.png"});
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].at("type"), "image/png");
}

TEST_F(PartCatalogCreateTest, RetriesOnceWithoutTheImageColumnAndForNothingElse) {
  // A backend that refuses the image column, for this organization only.
  const std::string suffix = org_.substr(0, 8);
  const auto refuseImages = [&](const std::string& name) {
    // "not valid" skips the check of rows already in the table, while new inserts are still
    // checked. The first half of the condition lets other organizations' rows pass.
    sql("alter table public.parts add constraint " + name + " check (organization_id <> '" + org_ +
        "'::uuid or image_url is null) not valid");
  };
  // The name itself matters: createPart() retries without the image when the error text contains
  // "image_url", and this constraint's name does.
  const std::string imageName = "parts_image_url_refused_" + suffix;
  refuseImages(imageName);
  const auto made =
      wait(catalog().createPart({.partNumber = "IMG-1", .imageUrl = " https://x.test/a.png "}));
  // Dropped before the assertions, because a failed ASSERT would leave the test with the
  // constraint in place.
  sql("alter table public.parts drop constraint " + imageName);
  EXPECT_EQ(backendPart(made.partId).at("image_url"), nullptr);
  const auto localRows = localPart(made.partId);
  ASSERT_EQ(localRows.size(), 1u);
  // The device keeps the trimmed address even though the backend's copy went in without it.
  EXPECT_EQ(localRows[0]["image_url"].asText(), "https://x.test/a.png");

  // The same rule under a name that lacks "image_url". The error no longer points at the column,
  // so createPart() must pass it on instead of retrying.
  const std::string otherName = "parts_photo_refused_" + suffix;
  refuseImages(otherName);
  const std::string failure =
      failureOf(catalog().createPart({.partNumber = "IMG-2", .imageUrl = "https://x.test/b.png"}));
  sql("alter table public.parts drop constraint " + otherName);
  EXPECT_NE(failure.find(otherName), std::string::npos) << failure;
  EXPECT_EQ(sql("select 1 from public.parts where part_number = 'IMG-2'").size(), 0u);
}

TEST_F(PartCatalogCreateTest, TakesTheNextMillisecondWhenTheKeyIsTaken) {
  const std::int64_t nowUs = base::DateTime::nowUtc().microsecondsSinceEpoch();
  // The key is built from the current time, so the clock is set to a known value. It takes
  // microseconds while keys use milliseconds: 1700000000123456 gives PN-1700000000123.
  base::FakeClock clock(nowUs);
  const std::int64_t ms = nowUs / 1000;
  // Another device's part holds this millisecond on the backend, this device's the next one.
  sql("insert into public.parts (organization_id, part_id, part_number) values ($1, $2, 'K-0')",
      {org_, "PN-" + std::to_string(ms)});
  wait(local_->db().rawInsert(
      "INSERT INTO local_parts (part_id, part_number, synced) VALUES (?, 'K-1', 0)",
      {"PN-" + std::to_string(ms + 1)}));
  // The backend's part is not on this device, so only its key refuses.
  wait(local_->db().rawDelete("DELETE FROM local_parts WHERE part_number = 'K-0'"));
  const auto made = wait(catalog().createPart({.partNumber = "K-2"}));
  // The device knows nothing of ms, so that key is tried and refused by the backend. The next one,
  // ms + 1, is found on the device and skipped without an insert, which leaves ms + 2.
  EXPECT_EQ(made.partId, "PN-" + std::to_string(ms + 2));
  EXPECT_EQ(backendPart("PN-" + std::to_string(ms)).at("part_number"), "K-0");
  EXPECT_EQ(localPart("PN-" + std::to_string(ms + 1))[0]["part_number"].asText(), "K-1");
}

TEST_F(PartCatalogCreateTest, EditsLocallyFirstAndRetiresOnTheBackendFirst) {
  const auto made =
      wait(catalog().createPart({.partNumber = "UP-1", .description = "Valve", .price = 12.0}));
  // Without a user updatePart() stops after the device's copy, which shows the local half on its
  // own. The owner's role stays in the context, so the edit is still allowed.
  AuthService::instance().setCurrentUser(std::nullopt);
  wait(catalog().updatePart({.partNumber = "UP-1",
                             .description = " Valve, brass ",
                             .websiteUrl = "example.test/v",
                             .quantity = 3},
                            made.partId));
  auto rows = localPart(made.partId);
  ASSERT_EQ(rows.size(), 1u);
  // 0 marks the edit as not yet pushed.
  EXPECT_EQ(rows[0]["synced"].asInteger(), 0);
  EXPECT_EQ(rows[0]["description"].asText(), "Valve, brass");
  EXPECT_EQ(rows[0]["website_url"].asText(), "https://example.test/v");
  // The edit carried no price, so the stored 12.0 has to survive it.
  EXPECT_DOUBLE_EQ(rows[0]["price"].asReal(), 12.0);
  EXPECT_EQ(backendPart(made.partId).at("description"), "Valve");

  AuthService::instance().setCurrentUser(*SupaLoom::client()->auth().currentUser());
  wait(catalog().updatePart({.partNumber = "UP-1", .description = "Valve, steel", .quantity = 4},
                            made.partId));
  // With a user present the same call also reaches the backend, and the row is then marked as in
  // step with it.
  EXPECT_EQ(localPart(made.partId)[0]["synced"].asInteger(), 1);
  EXPECT_EQ(backendPart(made.partId).at("description"), "Valve, steel");
  EXPECT_EQ(backendPart(made.partId).at("price"), "12");

  const std::int64_t id = backendId(made.partId);
  // Retiring comes first so that the second round has something to undo. Both rounds work on one
  // row, and the flag and the status text must move together on the backend.
  for (const bool active : {false, true}) {
    wait(catalog().setPartActive(active, made.partId, id));
    const Json row = backendPart(made.partId);
    EXPECT_EQ(row.at("is_active"), active ? "t" : "f");
    EXPECT_EQ(row.at("status"), active ? "active" : "inactive");
    rows = localPart(made.partId);
    EXPECT_EQ(rows[0]["status"].asText(), active ? "active" : "inactive");
    // The backend gets its time as ISO text. The device column must keep an integer, which a text
    // value slipping through would change.
    EXPECT_EQ(rows[0]["updated_type"].asText(), "integer");
  }
}

TEST_F(PartCatalogCreateTest, LinksAlternatesOncePerDirection) {
  const std::int64_t a = backendId(wait(catalog().createPart({.partNumber = "ALT-A"})).partId);
  const std::int64_t b =
      backendId(wait(catalog().createPart({.partNumber = "ALT-B", .description = "Other"})).partId);
  auto& alternates = PartAlternateService::instance();
  // Three calls must leave two rows, a to b and b to a: repeating a pair in the other order adds
  // nothing, and a part is not linked to itself.
  wait(alternates.linkPair(a, b));
  wait(alternates.linkPair(b, a));
  wait(alternates.linkPair(a, a));
  EXPECT_EQ(sql("select 1 from public.part_alternates where organization_id = $1", {org_}).size(),
            2u);
  EXPECT_EQ(wait(alternates.alternateIds(a)), (std::set<std::int64_t>{b}));
  EXPECT_EQ(wait(alternates.alternateIds(b)), (std::set<std::int64_t>{a}));
  // The user is still signed in here; the missing organization alone is enough for the refusal.
  use(std::nullopt, "owner");
  try {
    wait(alternates.linkPair(a, b));
    ADD_FAILURE() << "linked without an organization";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), PartAlternateService::kSignInFirst);
  }
}

TEST_F(PartCatalogCreateTest, NamingRulesAreTheOwnersAndEachOrganizationsOwn) {
  // A member is refused by the service, and by the backend when asking it directly.
  const std::string memberEmail = supabase::testing::uniqueEmail("parts-member");
  // The member signs up on a separate client, so the owner's session in SupaLoom is not replaced.
  auto member = supabase::SupabaseClient::create(env_->url, env_->anonKey);
  ASSERT_TRUE(wait(member->auth().signUp(memberEmail, kPassword)).session);
  sql("insert into public.organization_members (organization_id, user_id, role) "
      "select $1, id, 'member' from auth.users where email = $2",
      {org_, memberEmail});
  // SupaLoom still holds the owner's session, so the refusal that follows comes from the service's
  // own look at the role.
  use(org_, "member");
  try {
    wait(PartNamingService::instance().savePreferences(true, "{part_type}", ""));
    ADD_FAILURE() << "a member saved the naming rules";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), PartNamingService::kOnlyAdmins);
  }
  // This goes through the member's own session and past the service, so it is the backend that has
  // to refuse.
  EXPECT_ANY_THROW(
      wait(member->from("organization_part_naming_preferences")
               .upsert({{"organization_id", org_}, {"description_template", "{part_type}"}},
                       "organization_id")
               .execute()));
  member->dispose();
  // Neither attempt may have changed the rules, so the default template is still in force.
  EXPECT_EQ(PartNamingService::descriptionTemplateOf(
                wait(PartNamingService::instance().getPreferences())),
            PartNamingService::kDefaultDescriptionTemplate);

  // The owner also belongs to another company with its own parts and rules.
  const std::string otherEmail = supabase::testing::uniqueEmail("parts-other");
  auto other = supabase::SupabaseClient::create(env_->url, env_->anonKey);
  wait(other->auth().signUp(otherEmail, kPassword));
  other->dispose();
  const std::string otherOrg = supabase::testing::organizationOwnedBy(*env_, otherEmail, "Other");
  // Membership of both companies is what gives this part its point: the owner can now reach the
  // other company's rows, so the services have to narrow by the current organization themselves.
  sql("insert into public.organization_members (organization_id, user_id, role) "
      "select $1, id, 'admin' from auth.users where email = $2",
      {otherOrg, ownerEmail_});
  sql("insert into public.parts (organization_id, part_id, part_number, is_active) "
      "values ($1, 'PN-OTHER', 'TW-1', true)",
      {otherOrg});
  use(otherOrg, "admin");
  wait(PartNamingService::instance().savePreferences(true, "{brand} {part_type}", ""));

  use(org_, "owner");
  const PartDuplicateQuery query{.partNumber = "TW-1"};
  // TW-1 exists in the other company alone, so a match here would mean the search crossed
  // organizations.
  EXPECT_TRUE(wait(PartDuplicateService::instance().findDuplicates(query)).empty());
  EXPECT_EQ(PartNamingService::descriptionTemplateOf(
                wait(PartNamingService::instance().getPreferences())),
            PartNamingService::kDefaultDescriptionTemplate);
  // The same query and the same preferences call now give the other company's answers, so results
  // must follow the current context and not an earlier one.
  use(otherOrg, "admin");
  EXPECT_EQ(wait(PartDuplicateService::instance().findDuplicates(query)).size(), 1u);
  EXPECT_EQ(PartNamingService::descriptionTemplateOf(
                wait(PartNamingService::instance().getPreferences())),
            "{brand} {part_type}");
}

}  // namespace
}  // namespace app
