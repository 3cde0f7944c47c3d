// Catalog sources against the local backend: credentials that go in but never come back, a blank
// one keeping what is stored, the list's order, and another organization's sources untouched.
#include <gtest/gtest.h>

#include <string>

#include "app/services/testing/proxied_owner_backend_test.h"
#include "app/show/show_catalog_source_service.h"
#include "base/future.h"

namespace app {
namespace {

using base::Json;
using supabase::testing::wait;

// Runs the real source service against a local backend, with a proxy recording the requests, and
// checks results twice over: through the service's own list and by reading the tables with SQL.
// The service is a singleton that acts for whoever is signed in and for the current organization,
// so the order of steps matters: switching either one changes what the later calls in that test
// may do.
ShowCatalogSourceService& sources() {
  return ShowCatalogSourceService::instance();
}

class ShowCatalogSourceBackendTest : public testing::ProxiedOwnerBackendTest {
 protected:
  // The second organization provides otherOrg_, which the ordering and isolation test writes to.
  ShowCatalogSourceBackendTest()
      : ProxiedOwnerBackendTest({.tag = "sources", .otherOrganization = true}) {}

  // A column name cannot be a bound parameter, so it is joined into the statement and must be a
  // literal from the tests; the id is bound.
  std::string secret(const std::string& id, const std::string& column) {
    return value("select " + column +
                     " from app_private.show_catalog_source_secrets where source_id = $1::uuid",
                 {id});
  }
  // Looks through request bodies only, not addresses or headers.
  bool anyBodyHolds(const std::string& text) {
    for (const auto& r : proxy_->seen())
      if (r.body.find(text) != std::string::npos) return true;
    return false;
  }
};

TEST_F(ShowCatalogSourceBackendTest, CredentialsAreWriteOnly) {
  // Padding is trimmed from the name, address, key and username, and a field mapping whose value
  // is blank is dropped, leaving just "sku".
  const auto id = wait(sources().saveSource({.name = " ERP ",
                                             .provider = "epicor",
                                             .baseUrl = " https://erp.example ",
                                             .apiKey = "  key-1  ",
                                             .username = " ops ",
                                             .password = "pw-1",
                                             .fieldMap = {{"sku", " PartNum "}, {"name", " "}}}));
  ASSERT_TRUE(id);
  EXPECT_EQ(secret(*id, "api_key"), "key-1");
  EXPECT_EQ(secret(*id, "password"), "pw-1");

  auto listed = wait(sources().listSources());
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].name, "ERP");
  EXPECT_EQ(listed[0].baseUrl, "https://erp.example");
  EXPECT_EQ(listed[0].username, "ops");
  // The list tells which credentials are stored through flags, without their values.
  EXPECT_TRUE(listed[0].hasApiKey);
  EXPECT_TRUE(listed[0].hasPassword);
  EXPECT_FALSE(listed[0].hasBearerToken);
  EXPECT_EQ(listed[0].fieldMap, (std::map<std::string, std::string>{{"sku", "PartNum"}}));

  // A member asking for everything gets no credential back, from the view or the table.
  signInMember();
  for (const char* table : {"show_catalog_source_settings", "show_catalog_sources"}) {
    auto query = SupaLoom::client()->from(table);
    query.select("*").eq("id", *id);
    // Searching the whole response as text catches a credential in whatever column it might
    // appear.
    const std::string body = wait(query.execute()).dump();
    EXPECT_EQ(body.find("key-1"), std::string::npos) << table << body;
    EXPECT_EQ(body.find("pw-1"), std::string::npos) << table << body;
  }
  // Reading the secrets table directly is refused with an error, not answered with an empty list.
  expectFailure([] { wait(SupaLoom::client()->from("show_catalog_source_secrets").execute()); },
                "");

  // A blank key keeps the stored one; a typed one replaces it, trimmed.
  wait(sources().saveSource({.id = id, .name = "ERP 2", .provider = "epicor", .apiKey = "  "}));
  EXPECT_EQ(secret(*id, "api_key"), "key-1");
  // The password was not passed at all, which keeps the stored one just as a blank key does.
  EXPECT_EQ(secret(*id, "password"), "pw-1");
  EXPECT_EQ(wait(sources().listSources())[0].name, "ERP 2");
  wait(sources().saveSource(
      {.id = id, .name = "ERP 2", .provider = "epicor", .bearerToken = " t "}));
  EXPECT_EQ(secret(*id, "bearer_token"), "t");
  EXPECT_TRUE(wait(sources().listSources())[0].hasBearerToken);
  // Compared by the database so that its own clock decides. An uncast boolean comes back as "t",
  // whereas the ::text cast used in the next test gives "true".
  EXPECT_EQ(value("select updated_at > now() - interval '1 minute' from "
                  "public.show_catalog_sources where id = $1::uuid",
                  {*id}),
            "t");
}

TEST_F(ShowCatalogSourceBackendTest, ListOrderAndAnotherOrganizationsSources) {
  for (const char* name : {"Beta", "Alpha", "Zeta"}) wait(sources().saveSource({.name = name}));
  std::vector<std::string> names;
  const auto listed = wait(sources().listSources());
  for (const auto& s : listed) names.push_back(s.name);
  // Descending by name: newest first would have put Alpha before Beta.
  EXPECT_EQ(names, (std::vector<std::string>{"Zeta", "Beta", "Alpha"}));

  const std::string theirs = value(
      "insert into public.show_catalog_sources (organization_id, name) values ($1::uuid, "
      "'Theirs') returning id::text",
      {otherOrg_});
  // Neither call raises an error for a source outside the organization; it simply changes nothing.
  // The single read below covers both, since a disabled row would give "false" and a deleted one
  // could not give "true".
  wait(sources().setEnabled(theirs, false));
  wait(sources().deleteSource(theirs));
  EXPECT_EQ(value("select sync_enabled::text from public.show_catalog_sources where id = "
                  "$1::uuid",
                  {theirs}),
            "true");
  // Unlike those calls, an insert that names the other organization is rejected with an error.
  expectFailure(
      [&] {
        wait(SupaLoom::client()
                 ->from("show_catalog_source_settings")
                 .insert({{"organization_id", otherOrg_}, {"name", "Sneaky"}, {"api_key", "k"}})
                 .execute());
      },
      "Not a member");

  AuthService::instance().setOrganizationContext(std::nullopt);
  // Taken after the context is cleared, so the equal count below shows that saving and listing
  // both returned without sending a request.
  const std::size_t before = proxy_->seen().size();
  EXPECT_FALSE(wait(sources().saveSource({.name = "Nowhere", .apiKey = "secret-x"})));
  EXPECT_TRUE(wait(sources().listSources()).empty());
  EXPECT_EQ(proxy_->seen().size(), before);
  EXPECT_FALSE(anyBodyHolds("secret-x"));
}

}  // namespace
}  // namespace app
