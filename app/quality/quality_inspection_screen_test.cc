// The quality inspection screen headless on the app's router, its reads and writes answered by
// the test: the title and list of one build or all, the pending menu, corrections refused when
// blank, results refused to a role without inventory rights, and the six newest photos.
#include "app/quality/quality_inspection_screen.h"

#include <gtest/gtest.h>

#include "app/wexloom/nav/router_test_support.h"
#include "app/wexloom/role_gate.h"

namespace app {
namespace {

using namespace ui;
using namespace ui::find;

// A row without bo carries no build_order_id key at all, while an absent status is written as JSON
// null; both forms are what the screen has to cope with.
base::Json inspection(std::int64_t id, std::optional<std::string> status,
                      std::optional<std::int64_t> bo = std::nullopt) {
  base::Json row{{"id", id},
                 {"inspection_type", "final"},
                 {"status", status ? base::Json(*status) : base::Json(nullptr)},
                 {"quantity_inspected", 1},
                 {"notes", nullptr},
                 {"parts", nullptr}};
  // Leaving the key out lets listInspections fall back to 0 for the row, so a filter for build 42
  // drops it.
  if (bo) row["build_order_id"] = *bo;
  return row;
}

// What the fake services answer and what they were asked. The closures made by services() hold a
// pointer to this object and read its fields when called, so it must outlive the installed
// services, and a field changed later takes effect at the next call.
struct Fakes {
  std::vector<base::Json> rows;
  std::vector<std::optional<std::int64_t>> reads;
  std::vector<std::tuple<std::string, std::optional<std::string>, std::optional<std::int64_t>>> created;
  std::vector<std::pair<std::int64_t, std::string>> results;
  std::vector<std::pair<std::int64_t, std::string>> corrections;
  std::vector<base::Json> photos;
  bool editRights = true;
  bool photoRights = true;
  int picks = 0;
  // A value stands for a stored photo; an empty optional makes the upload count as failed.
  std::optional<std::string> uploaded = "https://drive/x.jpg";

  // Starts from the app's own services and then replaces every member, so a member added to the
  // struct reaches the real service in these tests until it gets a fake here.
  QualityScreenServices services() {
    QualityScreenServices s = QualityScreenServices::app();
    s.listInspections = [this](std::optional<std::int64_t> bo) {
      // Each read is noted with its filter, which lets a test count reloads as well as see which
      // build was asked for.
      reads.push_back(bo);
      std::vector<base::Json> out;
      // No bo lets every row through. With rows for build 42 and for no build, bo=42 answers one
      // row and an empty bo answers two.
      for (const auto& r : rows)
        if (!bo || r.value("build_order_id", std::int64_t{0}) == *bo) out.push_back(r);
      return base::Future<std::vector<base::Json>>::ready(out);
    };
    s.createInspection = [this](std::string type, std::optional<std::string> notes,
                                std::optional<std::int64_t> bo) {
      created.emplace_back(type, notes, bo);
      return base::readyFuture();
    };
    s.recordResult = [this](std::int64_t id, std::string status) {
      results.emplace_back(id, status);
      // The row itself is changed, so the next read shows the new status: failing inspection 1 is
      // what makes its re-pass button appear.
      for (auto& r : rows)
        if (r["id"] == id) r["status"] = status;
      return base::readyFuture();
    };
    s.markCorrectedPassed = [this](std::int64_t id, std::string notes) {
      // Notes of blanks only, such as three spaces, are refused through a failed future before
      // anything is recorded, so the row keeps its status and the message reaches the snack bar.
      if (notes.find_first_not_of(" \t\n") == std::string::npos)
        return base::Future<void>::failed(std::make_exception_ptr(
            std::runtime_error("Add what was corrected before marking this passed.")));
      corrections.emplace_back(id, notes);
      for (auto& r : rows)
        if (r["id"] == id) {
          r["status"] = "passed";
          r["correction_notes"] = notes;
        }
      return base::readyFuture();
    };
    s.folderInfoFor = [](base::Json) {
      return base::Future<JobPhotoFolderInfo>::ready(
          {.clientFolderName = "Quality", .jobCode = "QA-1", .folderTitle = "final",
           .folderDate = base::DateTime::now()});
    };
    s.photos = [this](std::int64_t) { return base::Future<std::vector<base::Json>>::ready(photos); };
    s.loadPreferredProvider = [] { return base::Future<std::string>::ready("google_drive"); };
    s.uploadPhoto = [this](std::string, std::string, std::string, JobPhotoFolderInfo, std::int64_t) {
      return base::Future<std::optional<std::string>>::ready(uploaded);
    };
    s.canAddQaPhotos = [this] { return photoRights; };
    // The refusal is shown by the app's own gate, so the test checks the wording a user would
    // read.
    s.allowEdit = [this](BuildContext& context) {
      if (!editRights) RecordEditGate::showDenied(context, "inspections");
      return editRights;
    };
    // Counting the calls lets a test prove that a refused user never got as far as the picker.
    s.pickImage = [this](bool) {
      ++picks;
      return base::Future<std::optional<images::EncodedImage>>::ready(
          images::EncodedImage{.bytes = "jpeg", .fileName = "a.jpg"});
    };
    s.openUrl = [](std::string) { return base::readyFuture(); };
    return s;
  }
};

// Starts on another page, so a test can fill fakes before the inspection screen first reads. The
// destructor removes the override while fakes still exists; otherwise the next test would find
// closures pointing at a destroyed object.
struct Harness : testing::RouterHarness {
  Fakes fakes;
  Harness() : RouterHarness("/make") { settle(); }
  ~Harness() { QualityScreenServices::setForTesting(std::nullopt); }
  void show(const std::string& location) {
    // Must come before open(), because opening the page starts the first read.
    QualityScreenServices::setForTesting(fakes.services());
    open(location);
  }
  void menu(std::int64_t id, const std::string& entry) {
    tapKey("inspection-menu-" + std::to_string(id));
    t.tap(text(entry));
    settle();
  }
};

TEST(QualityInspectionScreen, OneBuildsInspectionsOrAllAndNewOnesBelongToTheBuild) {
  const struct {
    const char* location;
    const char* title;
    std::optional<std::int64_t> bo;
    std::size_t cards;
  } cases[] = {{"/quality-inspection?bo=42", "Quality · BO #42", 42, 1},
               {"/quality-inspection", "Quality inspection", std::nullopt, 2}};
  // A new harness for each case starts with empty records, which the exact counts of creates and
  // reads below rely on.
  for (const auto& c : cases) {
    Harness h;
    h.fakes.rows = {inspection(1, "pending", 42), inspection(2, "passed")};
    h.show(c.location);
    EXPECT_TRUE(h.shows(c.title)) << c.title;
    // Each card counts 0 or 1, so the sum is 1 + 0 for build 42 and 1 + 1 for the whole
    // organization.
    EXPECT_EQ(h.t.count(byKey(ValueKey("inspection-1"))) + h.t.count(byKey(ValueKey("inspection-2"))),
              c.cards);
    EXPECT_TRUE(h.shows("Inspection #1"));
    h.tapKey("inspections-add");
    // The blanks around the text are deliberate: the service must receive "weld check" without
    // them. The type is left alone, so "receiving" is what the dialog starts with.
    h.t.enterText(byKey(ValueKey("inspection-notes")), "  weld check ");
    h.tapKey("inspection-create");
    ASSERT_EQ(h.fakes.created.size(), 1u);
    EXPECT_EQ(std::get<0>(h.fakes.created[0]), "receiving");
    EXPECT_EQ(std::get<1>(h.fakes.created[0]), "weld check");
    EXPECT_EQ(std::get<2>(h.fakes.created[0]), c.bo);
    // One read on opening and one after the create; a single read would mean the new inspection
    // never shows up.
    EXPECT_EQ(h.fakes.reads.size(), 2u) << "reloaded after the create";
  }

  Harness empty;
  empty.show("/quality-inspection");
  EXPECT_TRUE(empty.shows("No inspections yet."));
  EXPECT_TRUE(empty.shows("Create inspection"));
}

TEST(QualityInspectionScreen, PendingRowsOfferResultsOthersPhotosAndTheirStatus) {
  Harness h;
  // One row for each way a status decides the card's control: none, a capitalized "Pending" that
  // must not match, a conditional one that can be corrected, and a passed one.
  h.fakes.rows = {inspection(1, std::nullopt, 42), inspection(2, "Pending"),
                  inspection(3, "conditional", 42), inspection(4, "passed")};
  h.show("/quality-inspection");
  EXPECT_TRUE(h.t.exists(byKey(ValueKey("inspection-menu-1")))) << "no status is pending";
  EXPECT_FALSE(h.t.exists(byKey(ValueKey("inspection-menu-2")))) << "only exactly pending";
  EXPECT_TRUE(h.t.exists(byKey(ValueKey("inspection-status-2"))));
  EXPECT_TRUE(h.shows("final · conditional · qty 1 · BO #42 · Tap to mark corrected"));
  EXPECT_TRUE(h.t.exists(byKey(ValueKey("inspection-repass-3"))));
  EXPECT_TRUE(h.t.exists(byKey(ValueKey("inspection-photo-4"))));

  h.menu(1, "Fail");
  EXPECT_EQ(h.fakes.results, (std::vector<std::pair<std::int64_t, std::string>>{{1, "failed"}}));
  EXPECT_TRUE(h.t.exists(byKey(ValueKey("inspection-repass-1"))));

  // A blank correction is refused and keeps the row; a real one passes it.
  h.tapKey("inspection-repass-3");
  EXPECT_TRUE(h.shows("Corrected — now passes"));
  h.t.enterText(byKey(ValueKey("correction-notes")), "   ");
  h.tapKey("correction-save");
  EXPECT_EQ(h.t.snackBarText(), "Add what was corrected before marking this passed.");
  EXPECT_TRUE(h.t.exists(byKey(ValueKey("inspection-repass-3"))));
  // The refusal has to be gone before the next save, so that the later check reads the new message
  // and not this one.
  h.waitOutSnackBar();
  h.tapKey("inspection-repass-3");
  h.t.enterText(byKey(ValueKey("correction-notes")), "Replaced hose");
  h.tapKey("correction-save");
  EXPECT_EQ(h.t.snackBarText(), "Inspection passed. The build can move forward.");
  EXPECT_TRUE(h.t.exists(byKey(ValueKey("inspection-status-3"))));
  h.waitOutSnackBar();

  // The row now holds the status and notes written by the fake, so the sheet's facts show that the
  // correction was stored and read back. Being passed, it no longer offers sheet-pass.
  h.tapKey("inspection-3");
  EXPECT_EQ(h.t.props<RawTextProps>(byKey(ValueKey("inspection-sheet-facts"))).text,
            "final · passed · BO #42 · Corrected: Replaced hose");
  EXPECT_FALSE(h.t.exists(byKey(ValueKey("sheet-pass"))));
  EXPECT_TRUE(h.shows("No photos yet."));
}

TEST(QualityInspectionScreen, ARoleWithoutRightsIsRefusedBeforeAnythingIsWritten) {
  Harness h;
  h.fakes.rows = {inspection(1, "pending"), inspection(2, "failed")};
  h.fakes.editRights = false;
  h.show("/quality-inspection");
  h.menu(1, "Pass");
  EXPECT_EQ(h.t.snackBarText(),
            "Editing inspections requires permission from an admin for your group.");
  h.waitOutSnackBar();
  // The right is checked before the dialog opens, so nobody types a correction that would then be
  // refused.
  h.tapKey("inspection-repass-2");
  EXPECT_FALSE(h.shows("What was corrected")) << "no correction dialog";
  EXPECT_TRUE(h.fakes.results.empty());
  h.waitOutSnackBar();

  // Photo rights are tested apart from edit rights: with editing allowed again, adding a photo
  // must still be refused, and before any picker opens.
  h.fakes.editRights = true;
  h.fakes.photoRights = false;
  QualityScreenServices::setForTesting(h.fakes.services());
  h.show("/quality-inspection");
  h.tapKey("inspection-photo-2");
  EXPECT_EQ(h.t.snackBarText(), "Your role cannot add inspection photos. Ask an admin.");
  EXPECT_EQ(h.fakes.picks, 0) << "no picker opens";
}

TEST(QualityInspectionScreen, TheSheetListsTheSixNewestPhotosAndAPhotoGoesToTheStore) {
  Harness h;
  h.fakes.rows = {inspection(5, "pending")};
  // Pushed from 8 down to 1 because the photos service answers newest first. Six of them are
  // photo-8 to photo-3, so photo-2 is the first that must not appear.
  for (int i = 8; i >= 1; --i)
    h.fakes.photos.push_back({{"file_name", "photo-" + std::to_string(i) + ".jpg"},
                              {"folder_path", "Quality/QA-5"},
                              {"file_url", "https://x/" + std::to_string(i)}});
  h.show("/quality-inspection");
  h.tapKey("inspection-5");
  EXPECT_TRUE(h.shows("photo-8.jpg"));
  EXPECT_TRUE(h.shows("photo-3.jpg"));
  EXPECT_FALSE(h.shows("photo-2.jpg"));
  EXPECT_EQ(h.t.count(textContaining("photo-")), 6u);
  EXPECT_TRUE(h.t.exists(byKey(ValueKey("sheet-pass"))));

  h.tapKey("sheet-photo");
  h.tapKey("photo-library");
  EXPECT_EQ(h.fakes.picks, 1);
  // The name in brackets is the key answered by loadPreferredProvider.
  EXPECT_EQ(h.t.snackBarText(), "Photo saved to the synced folder (google_drive).");
  h.waitOutSnackBar();

  // The same photo path again, now from the card's menu and the camera, with a store that answers
  // no URL.
  h.fakes.uploaded.reset();
  QualityScreenServices::setForTesting(h.fakes.services());
  h.show("/quality-inspection");
  h.menu(5, "Add photo");
  h.tapKey("photo-camera");
  EXPECT_EQ(h.t.snackBarText(), "Upload failed. Connect photo storage in Settings.");
}

}  // namespace
}  // namespace app
