/*
 * Runs the mailing list and the export record against a test backend: a test writes its rows with
 * SQL, calls the service, waits for the future, then checks the CSV text or reads the campaign
 * rows back. The fixture works in one organization and has a second one beside it, so a client
 * taken from the wrong organization would show up in the CSV.
 */
#include <gtest/gtest.h>

#include "app/services/marketing/postcard_campaign_service.h"
#include "app/services/testing/owner_backend_test.h"

namespace app {
namespace {

using base::Json;
using supabase::testing::wait;

class PostcardBackendTest : public testing::OwnerBackendTest {
 protected:
  PostcardBackendTest()
      : OwnerBackendTest({.tag = "postcards", .organization = "Cards Co",
                          .otherOrganization = true}) {}

  // A client with an address (columns as text; "" leaves one null).
  void client(const std::string& company, const std::string& first, const std::string& last,
              const std::string& street, const std::string& city, const std::string& org = "") {
    // nullif turns "" into null but keeps blanks as they are. Unit and zip are stored with outer
    // spaces, so the expected rows also prove the trimming: ' 4B ' has to come out as 4B.
    sql("insert into public.clients (organization_id, client_id, company_name, first_name, "
        "last_name, street, unit, city, state, zip) values ($1::uuid, gen_random_uuid()::text, "
        "nullif($2, ''), nullif($3, ''), nullif($4, ''), nullif($5, ''), ' 4B ', nullif($6, ''), "
        "'AZ', ' 85201 ')",
        {org.empty() ? org_ : org, company, first, last, street, city});
  }
  PostcardCampaignService& svc() { return PostcardCampaignService::instance(); }
};

TEST_F(PostcardBackendTest, TheMailingListHasOneSafeRowPerClientWithAStreet) {
  CampaignSegmentFilter everyone;
  everyone.requireEmail = false;
  EXPECT_EQ(wait(svc().generateMailingListCsv(everyone)), "Name,Street,Unit,City,State,Zip")
      << "no client: the header alone";

  client("Smith, Jones & Co", "", "", " 12 Main St ", "Mesa");
  client("", " Dana ", "Reyes", "9 \"Elm\" Rd", "Tempe");
  client("=HYPERLINK(\"http://x\")", "", "", "1 Oak Ave", "Mesa");
  // Two spaces are not "", so this street is stored as blank text rather than null, and the client
  // still has to be left out.
  client("", "No", "Street", "  ", "Mesa");
  client("Elsewhere Inc", "", "", "5 Far Rd", "Mesa", otherOrg_);
  const std::string text = wait(svc().generateMailingListCsv(everyone));
  // A comma or a quote puts the field in quotes, with inner quotes doubled. The name starting with
  // = gets an apostrophe in front, so a spreadsheet takes it as text and not as a formula.
  EXPECT_EQ(text,
            "Name,Street,Unit,City,State,Zip\r\n"
            "\"Smith, Jones & Co\",12 Main St,4B,Mesa,AZ,85201\r\n"
            "Dana Reyes,\"9 \"\"Elm\"\" Rd\",4B,Tempe,AZ,85201\r\n"
            "\"'=HYPERLINK(\"\"http://x\"\")\",1 Oak Ave,4B,Mesa,AZ,85201");

  CampaignSegmentFilter mesa = everyone;
  // Lower case on purpose of the check: the filter has to match the stored "Mesa" whatever the
  // case.
  mesa.city = "mesa";
  const std::string inMesa = wait(svc().generateMailingListCsv(mesa));
  EXPECT_EQ(inMesa.find("Tempe"), std::string::npos);
  EXPECT_NE(inMesa.find("Smith"), std::string::npos);
}

TEST_F(PostcardBackendTest, ExportsAreRecordedAsPostcardCampaigns) {
  const auto named = wait(svc().recordExport("  Spring cards ", "FALL25", 12));
  const auto blank = wait(svc().recordExport("   ", std::string("  "), 0));
  ASSERT_TRUE(named && blank);
  // coalesce gives a null subject a visible text, so a code of blanks can be told from one stored
  // as "".
  const Json rows = sql(
      "select name, channel, status, coalesce(subject, '(none)') as subject, body_html, "
      "(sent_at is not null)::text as sent from public.marketing_campaigns where id in "
      "($1::bigint, $2::bigint) order by id",
      {std::to_string(*named), std::to_string(*blank)});
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (Json{{"name", "Spring cards"},
                           {"channel", "postcard"},
                           {"status", "exported"},
                           {"subject", "FALL25"},
                           {"body_html",
                            "DIY print/mail export — 12 recipient(s). Upload design PDF + CSV "
                            "to your mail vendor."},
                           {"sent", "true"}}));
  EXPECT_EQ(rows[1]["name"], "Postcard export");
  EXPECT_EQ(rows[1]["subject"], "(none)");
}

}  // namespace
}  // namespace app
