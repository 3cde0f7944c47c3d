// Customers brought in from CSV rows on the local backend, with the device's copy: names, phone
// keys within the file and against the organization's clients (only its own, past the row cap),
// the two alias lists, times in UTC, a rejected row and nobody signed in.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "app/services/import/client_import_service.h"
#include "app/services/import/import_backend_fixture.h"

namespace app {
namespace {

using base::Json;
using supabase::testing::wait;

class ClientImportTest : public testing::ImportBackendTest {
 protected:
  ClientImportTest()
      : ImportBackendTest(
            {.tag = "clients-import", .organization = "Clients In", .otherOrganization = true}) {}

  ClientImportResult import(const std::string& text) {
    return wait(ClientImportService::instance().importRows(CsvParseUtils::parse(text)));
  }
  Json clients(const std::string& org) {
    return rows(
        "select client_id, company_name, first_name, last_name, email, phone, street, city, "
        "state, zip, notes, preferred_contact_method, "
        "abs(extract(epoch from now() - created_at)) < 120 as created_now from public.clients "
        "where organization_id = $1::uuid order by id",
        {org});
  }
  sqlite::Rows localClient(const std::string& key) {
    return wait(local_->db().rawQuery("SELECT * FROM local_clients WHERE client_id = ?", {key}));
  }
};

TEST_F(ClientImportTest, NamesPhonesAndTheTwoAliasLists) {
  // A zone far from UTC: a time sent without one would land hours off.
  const char* zone = std::getenv("TZ");
  const std::string savedZone = zone ? zone : "";
  setenv("TZ", "XYZ-7", 1);
  tzset();
  const auto result = import(
      "Company,First Name,Last Name,Email,Phone,Contact Method,Postal Code,Address,Province,Memo\n"
      ",,,only@mail.example,(555) 000-0000,,,,,\n"
      "Acme,,,acme@mail.example,(555) 123-4567,Text,02134,1 Main St,MA,Gate code 4\n"
      ",Ann,Lee,,555.123.4567,,,,,\n"
      ",Bob,,,555-1234,mail,,,,\n"
      ",Cid,,,555-1234,Phone,,,,\n"
      ",Dee,,,5551234,,,,,\n"
      ",Eve,,,,,,,,\n");
  if (zone)
    setenv("TZ", savedZone.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();

  EXPECT_EQ(result.imported, 4);
  EXPECT_EQ(result.skipped, 3);
  EXPECT_EQ(result.messages, std::vector<std::string>{"Row 2: missing name."});
  const Json made = clients(org_);
  ASSERT_EQ(made.size(), 4u) << made.dump();
  const Json& acme = made[0];
  EXPECT_EQ(acme["company_name"], "Acme");
  EXPECT_EQ(acme["phone"], "5551234567");
  EXPECT_EQ(acme["preferred_contact_method"], "sms");
  EXPECT_EQ(acme["zip"], "02134");
  EXPECT_EQ(acme["street"], "1 Main St");
  EXPECT_EQ(acme["state"], "MA");
  EXPECT_EQ(acme["notes"], "Gate code 4");
  EXPECT_EQ(acme["created_now"], true) << "created_at is not the present instant";
  EXPECT_TRUE(std::string(acme["client_id"]).rfind("CL-", 0) == 0);
  EXPECT_EQ(std::string(acme["client_id"]).size(), 11u);
  EXPECT_EQ(made[1]["first_name"], "Bob");
  EXPECT_EQ(made[1]["phone"], "555-1234");
  EXPECT_EQ(made[1]["preferred_contact_method"], "any");
  EXPECT_EQ(made[2]["first_name"], "Dee");  // short keys keep their punctuation
  EXPECT_EQ(made[3]["first_name"], "Eve");
  EXPECT_TRUE(made[3]["phone"].is_null());

  // The device's copy reads the shorter lists: no zip, state or notes from those columns.
  const auto local = localClient(acme["client_id"]);
  ASSERT_EQ(local.size(), 1u);
  EXPECT_EQ(local[0]["company_name"].asText(), "Acme");
  EXPECT_EQ(local[0]["phone"].asText(), "5551234567");
  EXPECT_EQ(local[0]["street"].asText(), "1 Main St");
  EXPECT_TRUE(local[0]["zip"].isNull());
  EXPECT_TRUE(local[0]["state"].isNull());
  EXPECT_TRUE(local[0]["notes"].isNull());
  EXPECT_EQ(local[0]["synced"].asInteger(), 1);

  EXPECT_EQ(events("clients_csv_imported"), Json::parse(R"([{"properties":
      {"imported": 4, "skipped": 3}}])"));
}

TEST_F(ClientImportTest, KnownPhonesAreTheOrganizationsOwnReadPastTheRowCap) {
  // The owner also belongs to the other organization, so its clients are visible.
  sql("insert into public.organization_members (organization_id, user_id, role) "
      "values ($1::uuid, $2::uuid, 'member')",
      {otherOrg_, ownerId_});
  sql("insert into public.clients (organization_id, client_id, first_name, phone) "
      "values ($1::uuid, 'other-1', 'Theirs', '555-999-0000')",
      {otherOrg_});
  sql("insert into public.clients (organization_id, client_id, first_name, phone) "
      "select $1::uuid, 'old-' || i, 'Old', '(555) 7' || lpad(i::text, 6, '0') "
      "from generate_series(1, 1500) i",
      {org_});
  const auto result = import(
      "first_name,phone\n"
      "Mine,5557001500\n"        // the last of 1,500 existing
      "Theirs too,5559990000\n"  // another organization's number is new here
      "Early,555 700 0001\n");
  EXPECT_EQ(result.imported, 1);
  EXPECT_EQ(result.skipped, 2);
  const Json made = rows(
      "select first_name from public.clients where organization_id = $1::uuid "
      "and client_id like 'CL-%'",
      {org_});
  EXPECT_EQ(made, Json::parse(R"([{"first_name": "Theirs too"}])"));
}

TEST_F(ClientImportTest, ARejectedRowIsAMessageAndTheNextGoesOn) {
  // Text with a NUL character is refused by the database.
  std::string text = "first_name,phone\nBad";
  text += '\0';
  text += "Name,5550000001\nGood,5550000001\n";
  const auto result = import(text);
  EXPECT_EQ(result.imported, 1);
  EXPECT_EQ(result.skipped, 0);
  ASSERT_EQ(result.messages.size(), 1u);
  EXPECT_EQ(result.messages[0].rfind("Row 2: ", 0), 0u);
  EXPECT_GT(result.messages[0].size(), 8u);
  // The rejected row's phone is not taken as known.
  EXPECT_EQ(clients(org_).size(), 1u);
}

TEST_F(ClientImportTest, NobodySignedInWritesNothing) {
  AuthService::instance().setCurrentUser(std::nullopt);
  const auto result = import("first_name\nAnn\n");
  EXPECT_EQ(result.imported, 0);
  EXPECT_EQ(result.skipped, 0);
  EXPECT_EQ(result.messages, std::vector<std::string>{"Sign in to import clients."});
  EXPECT_TRUE(clients(org_).empty());
}

}  // namespace
}  // namespace app
