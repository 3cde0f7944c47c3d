// The legacy MRP import page, the change savings page and the change dashboard, headless against
// the local backend; the file chooser, the save dialog and the mail link answer as stand-ins.
#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "app/custom_code/actions/testing/fault_proxy.h"
#include "app/manufacturing/engineering_change_dashboard_screen.h"
#include "app/services/engineering/eco_service.h"
#include "app/services/testing/owner_backend_test.h"
#include "app/wexloom/nav/router_test_support.h"
#include "base/run_loop.h"
#include "engine/channels/message_hub.h"
#include "engine/channels/method_channel.h"
#include "engine/core/clipboard.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/toggle_list_tiles.h"
#include "platform/files/private_temp.h"
#include "plugins/url_launcher/url_launcher.h"

namespace app {
namespace {

using supabase::testing::wait;
using namespace ui;

Finder byKey(const std::string& key) { return find::byKey(ValueKey(key)); }

// A file that does not exist reads as an empty string, which the waits for an exported file rely
// on.
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Runs the pages through the real router against the backend, with a proxy in between that can
// hold requests. The platform's side of the file and link channels is answered here, from files_
// for opening and into savedAs_ for saving.
class EngineeringReportScreensTest : public app::testing::OwnerBackendTest {
 protected:
  EngineeringReportScreensTest() : OwnerBackendTest({.tag = "ecrs", .organization = "Screens"}) {}

  // Hands out the proxy's address in place of the backend's own, so a test can stop chosen
  // requests through proxy_->policy.
  std::string backendUrl() override {
    proxy_ = std::make_unique<app::testing::FaultProxy>(env_->url);
    return proxy_->url();
  }

  void SetUp() override {
    OwnerBackendTest::SetUp();
    // A skip or fatal failure in the base SetUp returns from that function alone, so it has to be
    // checked here before going on.
    if (IsSkipped() || HasFatalFailure()) return;
    setAppEndpoint(&hub_.app());
    // A save request gets a new path; any other call takes the next queued file, writes it to disk
    // and answers with its path in a list. With nothing queued the answer is null.
    chooser_.setMethodCallHandler([this](const MethodCall& call) -> base::Future<base::Json> {
      if (call.method == "saveFile") {
        // Counts up first, so the names run saved-1.csv, saved-2.csv. A new name per export keeps
        // an earlier file from being read as the later one.
        const std::string path = dir_ + "/saved-" + std::to_string(++saves_) + ".csv";
        savedAs_.push_back(path);
        co_return base::Json(path);
      }
      if (files_.empty()) co_return base::Json(nullptr);
      // Copies the pair, so name and bytes stay valid after the entry is popped.
      const auto [name, bytes] = files_.front();
      files_.pop_front();
      const std::string path = dir_ + "/" + name;
      std::ofstream(path, std::ios::binary) << bytes;
      co_return base::Json::array({path});
    });
    // Any link call is answered with an empty value, so nothing is opened outside the test.
    launcher_.setMethodCallHandler(
        [](const MethodCall&) -> base::Future<base::Json> { co_return base::Json(); });
  }
  // hub_ is a member and still alive here; the app lets go of it before it is destroyed with the
  // fixture.
  void TearDown() override {
    setAppEndpoint(nullptr);
    OwnerBackendTest::TearDown();
  }

  // Reads the text from the props of the widget with this key, so an expectation compares the
  // whole string, not a part.
  std::string text(app::testing::RouterHarness& h, const std::string& key) {
    return h.t.props<RawTextProps>(byKey(key)).text;
  }
  // Settles after typing, so the row count and the preview belong to the new text when the test
  // looks at them.
  void setText(app::testing::RouterHarness& h, const std::string& csv) {
    h.type("zoziv-text", csv);
    h.settle();
  }

  std::unique_ptr<app::testing::FaultProxy> proxy_;
  // Has to stand before the two channels: members are initialised in order of declaration, and
  // both channels take hub_.platform().
  MessageHub hub_;
  MethodChannel chooser_{"baltrune/file_selector", &hub_.platform()};
  MethodChannel launcher_{plugins::kUrlLauncherChannel, &hub_.platform()};
  // File name and raw bytes, handed out in the order they were pushed.
  std::deque<std::pair<std::string, std::string>> files_;
  std::vector<std::string> savedAs_;
  int saves_ = 0;
  std::string dir_ = files::PrivateTempDir::instance().path();
};

TEST_F(EngineeringReportScreensTest, TheImportPageCountsPreviewsAndImports) {
  app::testing::RouterHarness h;
  h.go("/zoziv-import");
  EXPECT_TRUE(h.shows("ZOZIV / Access import"));
  EXPECT_TRUE(h.shows("Choose CSV file"));
  EXPECT_TRUE(h.shows("Import Parts"));

  // A header alone is no data: no preview appears, and the import button still answers, with a
  // message instead of an import.
  setText(h, "part_number,description\n");
  EXPECT_EQ(text(h, "zoziv-rows"), "0 data rows detected");
  EXPECT_FALSE(h.t.exists(find::textContaining("Preview (first")));
  h.tapKey("zoziv-import");
  h.t.pumpUntil([&] { return h.t.exists(byKey("zoziv-message")); }, "the message");
  EXPECT_EQ(text(h, "zoziv-message"), "Paste a CSV with a header row first.");

  std::string twenty = "part_number,description\n";
  for (int i = 1; i <= 20; ++i) twenty += "P-" + std::to_string(i) + ",Part " + std::to_string(i) + "\n";
  setText(h, twenty);
  EXPECT_EQ(text(h, "zoziv-rows"), "20 data rows detected");
  EXPECT_TRUE(h.shows("Preview (first 8)"));
  // The pasted text has commas where the preview has equal signs, so this counts preview rows and
  // not the text field. Twenty rows give eight.
  EXPECT_EQ(h.t.count(find::textContaining("part_number=P-")), 8u);
  EXPECT_EQ(text(h, "zoziv-preview-0"), "part_number=P-1 · description=Part 1");

  // Pasted from a spreadsheet: tabs stay in the text and split the columns.
  setText(h, "part_number\tdescription\nT-1\tTabbed\n");
  EXPECT_EQ(h.field("zoziv-text"), "part_number\tdescription\nT-1\tTabbed\n");
  EXPECT_EQ(text(h, "zoziv-preview-0"), "part_number=T-1 · description=Tabbed");

  // A quote never closed swallows the rest: the page says so.
  setText(h, "part_number,description\nQ-1,\"open\nQ-2,two\n");
  // The open quote runs on over the line break, so the lines of Q-1 and Q-2 make a single row.
  EXPECT_EQ(text(h, "zoziv-rows"), "1 data rows detected");
  EXPECT_TRUE(h.t.exists(byKey("zoziv-quote")));
  setText(h, "part_number,description\nQ-1,\"closed\"\nQ-2,two\n");
  EXPECT_FALSE(h.t.exists(byKey("zoziv-quote")));

  // While the import runs the file buttons and the import button wait; the result stays on
  // another tab.
  setText(h, twenty);
  // Holding the import call freezes the page in its running state, which would otherwise pass too
  // quickly to check. Other requests go through.
  proxy_->policy = [](const app::testing::ProxyRequest& r) {
    // The parts go in by the chunk, through one call.
    return r.method == "POST" && r.target.starts_with("/rest/v1/rpc/import_legacy_parts")
               ? app::testing::FaultProxy::Step::kHold
               : app::testing::FaultProxy::Step::kForward;
  };
  h.tapKey("zoziv-import");
  // Waits until the request has reached the proxy; before that the page might not have started.
  h.t.pumpUntil([&] { return proxy_->heldCount() > 0; }, "the first chunk");
  EXPECT_TRUE(h.shows("Importing…"));
  for (const char* key : {"zoziv-import", "zoziv-choose", "zoziv-pick"})
    EXPECT_FALSE(h.enabled(key)) << key;
  // The rule goes first, then the held request: with the rule still in place a following chunk
  // would be held too.
  proxy_->policy = nullptr;
  proxy_->releaseHeld();
  h.t.pumpUntil([&] { return h.t.exists(byKey("zoziv-message")); }, "the result");
  EXPECT_EQ(text(h, "zoziv-message"), "Import complete · 20 created · 0 updated · 0 skipped");
  EXPECT_TRUE(h.enabled("zoziv-import"));
  h.t.tap(find::text("Vendors"));
  h.settle();
  EXPECT_TRUE(h.shows("Import Vendors"));
  EXPECT_TRUE(h.shows("Vendors: supplier_name (or vendor), email, phone."));
  EXPECT_EQ(text(h, "zoziv-message"), "Import complete · 20 created · 0 updated · 0 skipped");
  EXPECT_EQ(text(h, "zoziv-rows"), "20 data rows detected");
}

TEST_F(EngineeringReportScreensTest, FilesAreDecodedAndATsvReadsTabSeparated) {
  // The first two files hold the same letter, once as two bytes and once as one, and both have to
  // show it as Ø. The tab separated file also has commas inside a heading and a cell, which must
  // not split them.
  files_.push_back({"items.tsv", "Part Number\tSize, mm\nP-1\t\xC3\x98 5, flat\n"});
  files_.push_back({"latin.csv", "part_number,description\nP-2,\xD8-ring\n"});
  // The length is given because the data contains null bytes, where a string built from the plain
  // literal would end.
  files_.push_back({"photo.csv", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)});
  files_.push_back({"empty.csv", ""});
  app::testing::RouterHarness h;
  h.go("/zoziv-import");
  // Each call takes the next file from the queue, so the order of the calls below has to follow
  // the order of the pushes. `shown` is a text that appears once that file has been dealt with.
  const auto pick = [&](const std::string& shown) {
    h.tapKey("zoziv-choose");
    h.t.pumpUntil([&] { return h.t.exists(find::textContaining(shown)); }, shown);
    h.settle();
  };
  pick("items.tsv");
  EXPECT_TRUE(h.shows("Replace file"));
  // The heading "Size, mm" turns into the column name size_mm, and "5, flat" stays one cell.
  EXPECT_EQ(text(h, "zoziv-preview-0"), "part_number=P-1 · size_mm=Ø 5, flat");
  pick("latin.csv");
  EXPECT_EQ(text(h, "zoziv-preview-0"), "part_number=P-2 · description=Ø-ring");
  pick("is not a text file");
  EXPECT_EQ(text(h, "zoziv-message"), "photo.csv is not a text file. Export the table as CSV.");
  EXPECT_EQ(text(h, "zoziv-rows"), "1 data rows detected") << "the text before stays";
  pick("Could not read file.");
}

class SavingsScreenTest : public EngineeringReportScreensTest {
 protected:
  // Adds a part to the organization and returns its id. An empty cost is stored as null, which
  // makes a part with no cost on file.
  std::int64_t part(const std::string& number, const std::string& cost) {
    return std::stoll(value(
        "insert into public.parts (organization_id, part_number, standard_cost) values "
        "($1::uuid, $2, nullif($3, '')::float8) returning id::text",
        {org_, number, cost}));
  }
};

TEST_F(SavingsScreenTest, PricesTheTickedChangesAndExportsTheLines) {
  auto& ecos = EcoService::instance();
  part("P-1", "12.50");
  part("P-2", "4");
  part("P-3", "");
  // The first order takes out 3 × 12.50 = 37.50 and the second puts back 20 × 4 = 80. P-3 has no
  // cost, and the line of the third order has no part number at all.
  const auto cheaper = wait(ecos.createEco("Cheaper bolts", std::nullopt, std::nullopt));
  wait(ecos.addLine("remove", cheaper.id, "P-1", 3));
  const auto dearer = wait(ecos.createEco("Heavier plate", std::nullopt, std::nullopt));
  wait(ecos.addLine("add", dearer.id, "P-2", 20));
  wait(ecos.addLine("add", dearer.id, "P-3", 1, {.description = "Seal", .sequence = 5}));
  const auto unknown = wait(ecos.createEco("Mystery", std::nullopt, std::nullopt));
  wait(ecos.addLine("add", unknown.id, std::nullopt, 1));

  app::testing::RouterHarness h;
  h.go("/change-savings");
  h.t.pumpUntil([&] { return !h.t.exists(byKey("savings-loading")); }, "the change orders");
  EXPECT_TRUE(h.shows("Pick at least one change"));
  EXPECT_FALSE(h.enabled("savings-price"));
  const auto tick = [&](std::int64_t id) { h.tapKey("savings-eco-" + std::to_string(id)); };
  tick(cheaper.id);
  EXPECT_TRUE(h.shows("Price 1 change"));
  tick(dearer.id);
  tick(unknown.id);
  EXPECT_TRUE(h.shows("Price 3 changes"));
  // A second tap unticks the order, so the first calculation runs without it.
  tick(unknown.id);

  h.tapKey("savings-price");
  h.t.pumpUntil([&] { return h.t.exists(byKey("savings-result")); }, "the result");
  // Takes out 37.50, puts back 80: a machine costs 42.50 more.
  EXPECT_TRUE(h.shows("Adds per machine"));
  EXPECT_TRUE(h.shows("$42.50"));
  EXPECT_TRUE(h.shows("Takes out $37.50, puts back $80.00."));
  // The figure is a saving, so a machine that costs 42.50 more shows as a negative amount; the
  // count starts at one machine.
  EXPECT_EQ(text(h, "savings-yearly"), "= -$42.50 a year");
  h.type("savings-machines", "12");
  // 12 × 42.50 = 510.
  EXPECT_EQ(text(h, "savings-yearly"), "= -$510.00 a year");
  h.type("savings-machines", "");
  // An empty field and a word both count as one machine, while a 0 is taken as it stands and gives
  // no saving.
  EXPECT_EQ(text(h, "savings-yearly"), "= -$42.50 a year");
  h.type("savings-machines", "0");
  EXPECT_EQ(text(h, "savings-yearly"), "= $0.00 a year");
  h.type("savings-machines", "twelve");
  EXPECT_EQ(text(h, "savings-yearly"), "= -$42.50 a year");
  EXPECT_TRUE(h.shows("1 line has no cost on file"));
  EXPECT_TRUE(h.shows("No cost"));
  EXPECT_TRUE(h.shows("Seal · +1.00 per machine"));

  h.tapKey("report-export");
  // The path is recorded before the page has written the file, so the wait also asks for content.
  h.t.pumpUntil([&] { return !savedAs_.empty() && !readAll(savedAs_.back()).empty(); }, "the CSV");
  const std::string csv = readAll(savedAs_.back());
  EXPECT_NE(csv.find("Change,Part,Description,Qty change,Unit cost,Cost change per machine,Priced\n"),
            std::string::npos) << csv;
  // A line without a cost keeps its quantity and leaves both money columns empty. A removed part,
  // as in the next check, has a negative quantity and cost.
  EXPECT_NE(csv.find("add,P-3,Seal,1.00,,,NO COST ON FILE\n"), std::string::npos) << csv;
  EXPECT_NE(csv.find("remove,P-1,,-3.00,12.50,-37.50,yes\n"), std::string::npos) << csv;
  EXPECT_NE(csv.find("Saved per year at 1 machines,,,,,-42.50,\n"), std::string::npos) << csv;

  // Another tick drops the result and the actions until the next calculation.
  tick(unknown.id);
  EXPECT_FALSE(h.t.exists(byKey("savings-result")));
  EXPECT_FALSE(h.t.exists(byKey("report-copy")));
  h.tapKey("savings-price");
  h.t.pumpUntil([&] { return h.t.exists(byKey("savings-result")); }, "the result");
  // The third order is back in: its line without a part number joins P-3 and is listed as a dash.
  EXPECT_TRUE(h.shows("2 lines have no cost on file"));
  EXPECT_TRUE(h.t.exists(find::textContaining(": P-3, —")));
}

TEST_F(EngineeringReportScreensTest, TheDashboardCountsAndCopiesItsWindow) {
  // This month: 3 applied and 1 rejected orders; 5 requests, none turned into an order.
  // Stamped with the app's clock, which the tester keeps.
  app::testing::RouterHarness h;
  const std::string now = base::DateTime::now().toUtc().toIso8601String();
  // unnest turns the array into rows, so one statement adds four orders, one per status.
  sql("insert into public.engineering_change_orders (organization_id, eco_number, status, "
      "created_at) select $1::uuid, '', s, $2::timestamptz from "
      "unnest(array['applied', 'applied', 'applied', 'rejected']) s",
      {org_, now});
  // Five requests whose status is left to the table's default.
  sql("insert into public.engineering_change_requests (organization_id, ecr_number, created_at) "
      "select $1::uuid, '', $2::timestamptz from generate_series(1, 5)",
      {org_, now});
  h.go("/engineering-change-dashboard");
  h.t.pumpUntil([&] { return !h.t.exists(byKey("ecd-loading")); }, "the summary");
  EXPECT_EQ(text(h, "ecd-caption"), "Last 12 months");
  // Three applied and one rejected: 3 of 4 decided is 75%.
  EXPECT_TRUE(h.t.exists(find::textContaining("75% of the ones that were decided went ahead.")));
  EXPECT_FALSE(h.t.exists(byKey("ecd-requests-note"))) << "nothing decided among the requests";
  EXPECT_EQ(text(h, "ecd-conversion-count"), "0 of 5 requests became a change order.");
  EXPECT_EQ(text(h, "ecd-conversion-note"),
            "None of them went anywhere. That is usually why people stop reporting problems.");

  h.tapKey("ecd-window");
  h.t.tap(find::text("Last 3 months"));
  h.settle();
  h.t.pumpUntil([&] { return !h.t.exists(byKey("ecd-loading")); }, "the summary");
  EXPECT_EQ(text(h, "ecd-caption"), "Last 3 months");
  h.tapKey("report-copy");
  const auto copied = base::runUntil(Clipboard::getText());
  // Stops the test if the clipboard is empty, because the text is dereferenced below.
  ASSERT_TRUE(copied);
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Cuts at each line feed. Text after the last one would not become a line and would leave start
  // short of the end, which the next check catches.
  for (std::size_t end; (end = copied->find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(copied->substr(start, end - start));
  EXPECT_EQ(start, copied->size()) << "every line ends with a line feed";
  // A heading, three months and the total. The message further down says 4 rows because the
  // heading is not counted.
  ASSERT_EQ(lines.size(), 5u) << *copied;
  EXPECT_EQ(lines[0],
            "Month\tChange orders raised\tOrders completed\tOrders rejected\tRequests raised\t"
            "Requests actioned\tRequests rejected");
  EXPECT_EQ(lines[4], "Total\t4\t3\t1\t5\t0\t0");
  // Everything was stamped with the current time, so the newest month, last before the total, has
  // the total's figures. Its name depends on the day of the run and is left out of the check.
  EXPECT_TRUE(lines[3].ends_with("\t4\t3\t1\t5\t0\t0")) << lines[3];
  EXPECT_TRUE(h.t.exists(find::textContaining("Engineering change activity copied \u2014 4 rows.")));

  // Lets the message about copying go before the page is used again.
  h.waitOutSnackBar();
  h.tapKey("report-export");
  h.t.pumpUntil([&] { return !savedAs_.empty() && !readAll(savedAs_.back()).empty(); }, "the CSV");
  // The same total as in the clipboard, with commas in place of tabs.
  EXPECT_TRUE(readAll(savedAs_.back()).ends_with("Total,4,3,1,5,0,0\n"));
}

// 1 of 3 is 33.3 and gives 33; 1 of 8 is 12.5 and gives 13, which pins the rounding of halves.
// With nothing decided there is no percentage, not a zero.
TEST(EngineeringChangeDashboardFigures, PercentBarsAndConversion) {
  EXPECT_EQ(decidedPercent(3, 1), 75);
  EXPECT_EQ(decidedPercent(1, 2), 33);
  EXPECT_EQ(decidedPercent(1, 7), 13);
  EXPECT_EQ(decidedPercent(0, 0), std::nullopt);
  struct Case {
    int orders, requests, expectedScale;
  };
  // The orders have a second entry of 1 with no partner among the requests. The scale is the
  // largest sum: 4 + 4 = 8, then 4 + 0 = 4, and in the last case the 1, so a bar is never divided
  // by zero.
  for (const Case c : {Case{4, 4, 8}, Case{4, 0, 4}, Case{0, 0, 1}}) {
    EngineeringChangeSummary s;
    const base::DateTime jan = base::DateTime::local(2026, 1, 1);
    s.orders.months = {{jan, c.orders}, {jan, 1}};
    s.requests.months = {{jan, c.requests}};
    EXPECT_EQ(changeTrendScale(s), c.expectedScale);
  }
  // Before a summary has loaded the table has its title but no rows.
  EXPECT_EQ(changeDashboardTable(nullptr, 12).title, "Engineering change");
  EXPECT_TRUE(changeDashboardTable(nullptr, 12).rows.empty());
}

}  // namespace
}  // namespace app
