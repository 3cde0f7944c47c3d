// The imported BOM records headless on the app's router, their reads and promotions answered by
// the test: subtitles and "Done", a promotion to the shop BOM and to a build BOM, "Working…", a
// refusal, a refused permission, a failed read with Retry and the empty view.
#include "app/manufacturing/bom_records_screen.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "app/manufacturing/open_network_for_tests.h"
#include "app/wexloom/nav/router_test_support.h"

namespace app {
namespace {

using namespace ui;
using namespace ui::find;

// A record built without a version carries a JSON null under "version" instead of lacking the key.
base::Json importedRecord(std::int64_t id, const char* name, const char* type, base::Json version = nullptr) {
  return base::Json{{"id", id}, {"name", name}, {"bom_type", type}, {"version", std::move(version)}};
}

// The fakes capture this harness and look at its fields on each call, so a test can change an
// answer between two taps without installing the services again.
struct RecordsHarness : testing::RouterHarness {
  std::vector<base::Json> records;
  std::exception_ptr listFailure;
  // Counts failed reads as well, because it goes up before listFailure is looked at.
  int reads = 0;
  std::vector<std::int64_t> promoted;
  std::exception_ptr promoteFailure;
  // While this holds a completer, a promotion stays unfinished until the test completes it, which
  // keeps the "Working…" state on screen long enough to check.
  std::optional<base::Completer<std::int64_t>> pending;
  bool allowed = true;

  RecordsHarness() : RouterHarness("/make") {
    NetworkAccessService::instance().setBackend(std::make_shared<testing::OpenNetwork>());
    settle();
  }
  // The service override and the network backend are static, so they outlive the harness; left in
  // place, the override's lambdas would point at a destroyed object.
  ~RecordsHarness() {
    BomRecordsScreenServices::setForTesting(std::nullopt);
    NetworkAccessService::instance().setBackend(nullptr);
  }
  void show() {
    BomRecordsScreenServices s;
    s.listRecords = [this] {
      ++reads;
      if (listFailure) return base::Future<std::vector<base::Json>>::failed(listFailure);
      return base::Future<std::vector<base::Json>>::ready(records);
    };
    s.promoteRecord = [this](std::int64_t id) {
      promoted.push_back(id);
      // A failure wins over a pending completer, and without either the promotion succeeds at
      // once.
      if (promoteFailure) return base::Future<std::int64_t>::failed(promoteFailure);
      if (pending) return pending->future();
      // The new id is derived from the record's, so record 2 gives 502 and the route "/boms/502"
      // shows which result was used.
      return base::Future<std::int64_t>::ready(500 + id);
    };
    s.allowEdit = [this](BuildContext&) { return allowed; };
    // The override goes in before the route opens, so the first read is already answered by the
    // fake.
    BomRecordsScreenServices::setForTesting(std::move(s));
    open("/bom-records");
  }
  bool has(const std::string& key) { return t.exists(byKey(ValueKey(key))); }
};

TEST(BomRecordsScreen, CardsShowTypeVersionAndTheNextStep) {
  RecordsHarness h;
  // The second record has an empty name and version, and the last three have types with no next
  // step, which is why they are expected to show the done marker.
  h.records = {importedRecord(1, "Frame", "engineering", "3"), importedRecord(2, "", "manufacturing", ""),
               importedRecord(3, "Frame QC", "quality"), importedRecord(4, "Crane", "assembly"),
               importedRecord(5, "Old", "legacy")};
  h.show();
  EXPECT_TRUE(h.shows("Imported BOMs"));
  for (const char* text : {"Frame", "BOM", "Make this the shop BOM", "Make this a build BOM", "legacy"})
    EXPECT_TRUE(h.shows(text)) << text;
  EXPECT_TRUE(h.t.exists(textContaining(" · Rev 3")));
  for (const char* key : {"bom-record-3-done", "bom-record-4-done", "bom-record-5-done"})
    EXPECT_TRUE(h.has(key)) << key;
  EXPECT_FALSE(h.has("bom-record-3-promote"));
  h.tapKey("bom-records-import");
  EXPECT_EQ(h.stack().back(), "/bom-upload");
}

TEST(BomRecordsScreen, PromotingToTheShopReadsAgainAndToABuildOpensTheDesigner) {
  RecordsHarness h;
  h.records = {importedRecord(1, "Frame", "engineering"), importedRecord(2, "Frame (shop)", "manufacturing")};
  h.show();
  h.pending.emplace();
  h.tapKey("bom-record-1-promote");
  EXPECT_TRUE(h.shows("Working…"));
  EXPECT_FALSE(h.enabled("bom-record-1-promote"));
  EXPECT_TRUE(h.enabled("bom-record-2-promote")) << "other records stay enabled";
  h.pending->complete(9);
  // Dropping the completer lets the next promotion, of record 2, finish at once.
  h.pending.reset();
  h.settle();
  EXPECT_EQ(h.t.snackBarText(), "Shop BOM is ready.");
  // One read came from opening the screen and one from the finished shop promotion.
  EXPECT_EQ(h.reads, 2);
  EXPECT_FALSE(h.shows("Working…"));

  h.waitOutSnackBar();
  h.tapKey("bom-record-2-promote");
  EXPECT_EQ(h.stack().back(), "/boms/502");
  EXPECT_EQ(h.reads, 2) << "a build BOM leaves the list as it was";
}

TEST(BomRecordsScreen, RefusalsLeaveTheRecordAsItWas) {
  RecordsHarness h;
  h.records = {importedRecord(1, "Frame", "engineering")};
  h.show();
  h.allowed = false;
  h.tapKey("bom-record-1-promote");
  // The permission is asked before the service is called, so a refused user causes no promotion at
  // all.
  EXPECT_TRUE(h.promoted.empty());
  h.allowed = true;
  h.promoteFailure = std::make_exception_ptr(std::logic_error("Add parts before promoting this BOM."));
  h.tapKey("bom-record-1-promote");
  EXPECT_TRUE(h.t.snackBarText().find("Add parts before promoting this BOM.") != std::string::npos);
  EXPECT_TRUE(h.shows("Make this the shop BOM"));
  // Neither the refused permission nor the failed promotion reads the list again.
  EXPECT_EQ(h.reads, 1);
}

TEST(BomRecordsScreen, AFailedReadShowsRetryAndNoRecordsTheImportButton) {
  RecordsHarness h;
  h.listFailure = std::make_exception_ptr(std::runtime_error("offline"));
  h.show();
  EXPECT_TRUE(h.has("bom-records-load-error"));
  EXPECT_TRUE(h.t.exists(textContaining("offline")));
  // With the failure gone and no records set, the retry succeeds with an empty list and leads to
  // the empty view.
  h.listFailure = nullptr;
  h.tapKey("bom-records-retry");
  EXPECT_TRUE(h.shows("No imported BOMs yet."));
  h.tapKey("bom-records-import-first");
  EXPECT_EQ(h.stack().back(), "/bom-upload");
}

}  // namespace
}  // namespace app
