// The CAD import page headless against the local backend: templates, the upload button's text,
// long diffs cut at 80 rows, files it cannot read, and a draft that opens its change order.
#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <string>

#include "app/manufacturing/cad_bom_import_screen.h"
#include "engine/channels/message_hub.h"
#include "engine/channels/method_channel.h"
#include "platform/files/private_temp.h"
#include "app/services/assembly_boms/build_order_service.h"
#include "app/services/testing/owner_backend_test.h"
#include "app/wexloom/nav/router_test_support.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/material.h"

namespace app {
namespace {

using supabase::testing::wait;
using namespace ui;

Finder cadKey(const std::string& key) { return find::byKey(ValueKey(key)); }

class CadImportScreenTest : public app::testing::OwnerBackendTest {
 protected:
  CadImportScreenTest() : OwnerBackendTest({.tag = "cad-screen", .organization = "CAD Co"}) {}

  void SetUp() override {
    OwnerBackendTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    bom_ = std::stoll(value(
        "insert into public.assembly_boms (organization_id, name, is_active) values ($1::uuid, "
        "'Skid', true) returning id::text",
        {org_}));
    // 90 lines the export repeats unchanged, and one it changes.
    for (int i = 0; i < 90; ++i)
      wait(BuildOrderService::instance().addLine(bom_, "Same", "S-" + std::to_string(100 + i), 1, {}));
    wait(BuildOrderService::instance().addLine(bom_, "Beam", "BM-1", 2, {}));
  }

  // The file chooser answers with the queued files, written out, or is cancelled when none is
  // left.
  void chooser() {
    setAppEndpoint(&hub_.app());
    chooser_.setMethodCallHandler([this](const MethodCall&) -> base::Future<base::Json> {
      if (files_.empty()) co_return base::Json(nullptr);
      const CadExportFile f = files_.front();
      files_.pop_front();
      const std::string path = dir_ + "/" + f.name;
      std::ofstream(path, std::ios::binary) << f.bytes;
      co_return base::Json::array({path});
    });
  }
  void TearDown() override {
    setAppEndpoint(nullptr);
    OwnerBackendTest::TearDown();
  }
  void open(app::testing::RouterHarness& h) {
    h.go("/cad-import");
    h.t.pumpUntil([&] { return !h.t.exists(cadKey("cad-loading")); }, "the BOMs");
  }
  // Uploads the next file and waits for what it shows.
  void upload(app::testing::RouterHarness& h, const Finder& shown) {
    h.tapKey("cad-upload");
    h.t.pumpUntil([&] { return h.t.exists(shown); }, shown.description);
    h.settle();
  }

  std::int64_t bom_ = 0;
  std::deque<CadExportFile> files_;
  MessageHub hub_;
  MethodChannel chooser_{"baltrune/file_selector", &hub_.platform()};
  std::string dir_ = files::PrivateTempDir::instance().path();
};

TEST_F(CadImportScreenTest, ItReadsDiffsAndDraftsAChangeOrder) {
  std::string csv = "Part Number,Description,Quantity\n";
  for (int i = 0; i < 90; ++i) csv += "S-" + std::to_string(100 + i) + ",Same,1\n";
  csv += "BM-1,Beam,3\n";
  for (int i = 0; i < 4; ++i) csv += "NEW-" + std::to_string(i) + ",Gusset,2\n";
  files_.push_back({"skid.csv", csv});
  files_.push_back({"broken.xml", "<bom><Row><PartNumber>X</Row>"});

  chooser();
  app::testing::RouterHarness h;
  open(h);
  EXPECT_TRUE(h.shows("Fusion 360"));
  EXPECT_TRUE(h.t.props<ChipPrimitiveProps>(cadKey("cad-chip-fusion360")).selected);
  EXPECT_TRUE(h.shows("Upload CAD export"));

  upload(h, find::textContaining("change(s) vs current BOM"));
  EXPECT_TRUE(h.shows("Parsed 95 line(s) from Fusion 360"));
  EXPECT_TRUE(h.shows("5 change(s) vs current BOM"));
  EXPECT_TRUE(h.shows("…and 15 more"));
  EXPECT_TRUE(h.shows("QTY 2.0 → 3.0 · Beam"));
  EXPECT_TRUE(h.shows("ADD · qty 2.0 · Gusset"));
  EXPECT_TRUE(h.shows("Re-upload (skid.csv)"));

  // A file it cannot read says why and keeps nothing.
  upload(h, cadKey("cad-error"));
  EXPECT_TRUE(h.t.exists(find::textContaining("This file is not well-formed XML")));
  EXPECT_FALSE(h.t.exists(find::textContaining("Parsed ")));

  // A cancelled pick empties the result but keeps the last name.
  h.tapKey("cad-upload");
  h.t.pumpUntil([&] { return !h.t.exists(cadKey("cad-error")); }, "the error to go");
  EXPECT_TRUE(h.shows("Re-upload (broken.xml)"));

  // Another template drops the file.
  h.tapKey("cad-chip-solidworks");
  EXPECT_TRUE(h.shows("Upload CAD export"));
  EXPECT_TRUE(h.shows("SolidWorks"));

  files_.push_back({"skid.csv", csv});
  upload(h, cadKey("cad-create"));
  h.tapKey("cad-create");
  h.t.pumpUntil([&] { return h.t.exists(cadKey("cad-title")); }, "the title dialog");
  EXPECT_EQ(h.field("cad-title"), "CAD SW → Skid");
  h.type("cad-title", "  ");
  h.tapKey("cad-dialog-create");
  h.t.pumpUntil([&] { return h.t.exists(find::textContaining(" draft created with 5 change(s)")); },
                "the draft");
  const std::string eco = value(
      "select id::text from public.engineering_change_orders where organization_id = $1::uuid "
      "and title = 'CAD import'",
      {org_});
  ASSERT_FALSE(eco.empty());
  EXPECT_EQ(h.stack().back(), "/engineering-changes/" + eco);
  EXPECT_EQ(value("select count(*)::text from public.engineering_change_lines where eco_id = "
                  "$1::bigint",
                  {eco}),
            "5");
}

}  // namespace
}  // namespace app
