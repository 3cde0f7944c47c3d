// The postcard designer headless against the local backend: the match count and what clears it,
// the design's export recorded only once the PDF was handed off, and the mailing list's file.
#include "app/marketing/postcard_designer_widget.h"

#include <gtest/gtest.h>

#include "app/marketing/marketing_screen_test.h"
#include "app/services/sharing/recorded_shares.h"

namespace app {
namespace {

using namespace ui;
using testing::keyed;

// Runs the designer in a one-route app and replaces both of its ways out, so neither a mail
// program nor a save dialog is needed. The PDF callback records what it was given and answers with
// pdfFailure_; the file callback collects into shares_.
class PostcardDesignerTest : public testing::MarketingScreenTest {
 protected:
  PostcardDesignerTest()
      : MarketingScreenTest({.tag = "mk-postcards", .organization = "Postcard Co"}) {}

  // The PDF callback writes into the fixture, so the fixture has to outlive the tester; the tests
  // keep their tester as a local for that. pdfFailure_ is read when a share happens, not when the
  // screen opens, so a test can change the answer between two taps on the same screen.
  void open(WidgetTester& t, Brightness b = Brightness::light) {
    PostcardDesignerProps props{
        .sharePdf = [this](files::Bytes bytes, std::string subject)
            -> base::Future<std::optional<std::string>> {
          pdfs_.push_back({bytes.size(), subject});
          co_return pdfFailure_;
        },
        .shareFile = shares_.sink()};
    show(t,
         {{"Postcards", "/postcards",
           [props](BuildContext&, const RouterState&) {
             return Scaffold({.body = make<PostcardDesignerWidget>(props)});
           }}},
         "/postcards", b);
  }
  // An empty street is stored as null, which gives a client that matches by city but has no street
  // to mail to.
  void client(const std::string& name, const std::string& street, const std::string& city) {
    sql("insert into public.clients (organization_id, client_id, company_name, street, city) "
        "values ($1::uuid, gen_random_uuid()::text, $2, nullif($3, ''), $4)",
        {org_, name, street, city});
  }
  // Counts this organization's postcard campaigns, the record an export leaves behind. The result
  // is text, so compare it with "0" or "1".
  std::string exports() {
    return value("select count(*)::text from public.marketing_campaigns where organization_id = "
                 "$1::uuid and channel = 'postcard'",
                 {org_});
  }

  struct SharedPdf {
    std::size_t size;
    std::string subject;
  };
  std::vector<SharedPdf> pdfs_;
  // Empty means the PDF was handed off; a text makes the share fail with that text.
  std::optional<std::string> pdfFailure_;
  testing::RecordedShares shares_;
};

TEST_F(PostcardDesignerTest, PreviewCountsAndAnyFilterEditClearsIt) {
  client("Mesa One", "1 Main St", "Mesa");
  client("Mesa Two", "", "Mesa");
  client("Tempe One", "2 Elm St", "Tempe");
  WidgetTester t({.size = {900, 1100}});
  open(t);
  EXPECT_EQ(text(t, "postcard-headline"), "A little something for you");
  // The padded, lower-case city still finds both Mesa clients, the one without a street included,
  // and leaves Tempe out: 2 of 3.
  type(t, "postcard-city", " mesa ");
  tap(t, "postcard-preview");
  t.pumpUntil([&] { return t.exists(find::text("2 client(s) match")); }, "the count");
  // A count belongs to the filter it was taken with, so an edit to another field brings back the
  // button's plain label.
  type(t, "postcard-state", "AZ");
  EXPECT_TRUE(t.exists(find::text("Preview matches")));
  picture(t, "postcard-designer-light");
  // Letters in the day count used to drop it from the filter; they and a minus sign are refused.
  type(t, "postcard-state", "");
  for (const auto& [typed, said] : {std::pair{"ten", "Enter a number."},
                                    std::pair{"-30", "Negative numbers are not allowed."}}) {
    // A refused entry shows its reason, leaves the button without a count and stays in the field
    // as typed for the user to correct.
    type(t, "postcard-min-days", typed);
    tap(t, "postcard-preview");
    EXPECT_TRUE(t.exists(find::text(said))) << typed;
    EXPECT_TRUE(t.exists(find::text("Preview matches"))) << typed;
    EXPECT_EQ(text(t, "postcard-min-days"), typed);
  }
  open(t, Brightness::dark);
  picture(t, "postcard-designer-dark");
}

TEST_F(PostcardDesignerTest, TheDesignIsRecordedOnlyWhenThePdfWasHandedOff) {
  client("Mesa One", "1 Main St", "Mesa");
  client("Mesa Two", "", "Mesa");
  WidgetTester t({.size = {900, 1100}});
  open(t);
  pdfFailure_ = "No mail program could take the file.";
  tap(t, "postcard-export-pdf");
  EXPECT_EQ(said(t), "No mail program could take the file.");
  // The PDF was built and offered once although the share failed; what the failure holds back is
  // the campaign row.
  ASSERT_EQ(pdfs_.size(), 1u);
  EXPECT_EQ(pdfs_[0].subject, "Postcard design");
  EXPECT_GT(pdfs_[0].size, 1000u);
  EXPECT_EQ(exports(), "0");

  pdfFailure_.reset();
  tap(t, "postcard-export-pdf");
  EXPECT_EQ(said(t), "Design exported. 2 address(es) ready — download the CSV and upload both to "
                     "your mail vendor.");
  EXPECT_EQ(exports(), "1");
  EXPECT_EQ(value("select name from public.marketing_campaigns where organization_id = $1::uuid "
                  "and channel = 'postcard'",
                  {org_}),
            "A little something for you");

  tap(t, "postcard-export-csv");
  t.pumpUntil([&] { return !shares_.shares.empty(); }, "the mailing list");
  const auto& shared = shares_.shares.front();
  EXPECT_EQ(shared.file.fileName(), "mailing-list.csv");
  EXPECT_EQ(shared.file.mimeType, "text/csv");
  EXPECT_EQ(shared.file.subject, "Postcard mailing list");
  // Mesa Two has no street and gets no row. Mesa One lacks a unit, state and zip, and those stay
  // as empty fields so the row keeps its six columns.
  EXPECT_EQ(shared.text, "Name,Street,Unit,City,State,Zip\r\nMesa One,1 Main St,,Mesa,,");
}

}  // namespace
}  // namespace app
