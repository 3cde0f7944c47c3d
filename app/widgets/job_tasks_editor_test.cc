// The checklist editor headless, live over a local database and in draft mode: what each level of
// rights may do, the note sheet a reading step asks for, reordering, drafts handed back, and the
// step photo flow up to the missing photo storage.
#include "app/widgets/job_tasks_editor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/sqlite/schema_migrations.h"
#include "app/backend/sqlite/sqlite_manager.h"
#include "app/backend/sqlite/test_support.h"
#include "app/services/identity/auth_service.h"
#include "app/services/photos/photo_provider_instances.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/core/binding.h"
#include "engine/core/builders.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggles.h"

namespace app {
namespace {

using namespace ui;
using namespace std::chrono_literals;

// Matched letter for letter against the screen, so a change of wording in the editor has to be
// made here too. It is expected wherever canEdit is true.
constexpr const char* kEditHelp =
    "Break the job into steps — tap a chip or add a custom step. Drag to reorder. Add notes (like "
    "mileage) on each step.";
// Expected for someone who may tick and note steps but not change the list, which is canEdit false
// with readOnly false.
constexpr const char* kViewHelp =
    "Check off steps as you go. Add notes (like mileage) on each step. Reschedule, cancel, and "
    "task list changes need Jobs Edit (planner / office / admin).";

// Runs the editor over the real JobTaskService and a scratch SQLite file, while the cloud, the
// image picker and the upload are fakes. The counters and uploads_ record what the editor asked of
// those fakes, so a test can tell a call that was made from one that was not.
class JobTasksEditorTest : public ::testing::Test {
 protected:
  // The order matters: the asset is copied first so it stays unchanged, the migrations then bring
  // the copy to the current schema, and the step table is emptied last so counts start at zero.
  // Each get() waits for its step before the next begins.
  void SetUp() override {
    const std::string file = dir_.file("client_list.db");
    std::filesystem::copy_file(baseDatabaseAssetPath(), file);
    db_ = sqlite::Database::open(file);
    applySqliteSchemaMigrations(*db_).get();
    db_->rawDelete("DELETE FROM local_job_tasks").get();
    auto& s = JobTasksEditorServices::overrides();
    // Counts calls because a full load asks for the cloud's steps and a quiet reload does not.
    // Tests compare hydrations_ before and after an action to see which of the two took place.
    s.hydrateTasksFromCloud = [this](std::string) {
      ++hydrations_;
      return base::Future<int>::ready(0);
    };
    // This and the other step calls run the real service on the scratch database, so what the
    // tests read back with step() was written by the same code the app uses.
    s.listForJob = [this](std::string id) { return JobTaskService::listForJob(ctx(), id); };
    s.addTask = [this](std::string id, std::string title) {
      return JobTaskService::addTask(ctx(), id, title);
    };
    s.setDone = [this](std::string id, bool d) { return JobTaskService::setDone(ctx(), id, d); };
    s.updateNotes = [this](std::string id, std::optional<std::string> n) {
      return JobTaskService::updateNotes(ctx(), id, n);
    };
    s.remove = [this](std::string id) { return JobTaskService::remove(ctx(), id); };
    s.reorderTasks = [this](std::string id, std::vector<std::string> ids) {
      return JobTaskService::reorderTasks(ctx(), id, ids);
    };
    s.primaryTrade = [] { return base::Future<std::string>::ready("general"); };
    s.stepsForPick = [](std::string, std::string) {
      return base::Future<std::vector<std::string>>::ready({"Inspect", "Repair"});
    };
    // Reads photoRights_ when called, so a test can change the rights between two editors without
    // setting the override again.
    s.canEditJobPhotos = [this] { return photoRights_; };
    // While backendJobId_ is empty the job counts as not yet in the cloud, which is the starting
    // state of each test.
    s.supabaseJobId = [this](std::string) {
      return base::Future<std::optional<std::int64_t>>::ready(backendJobId_);
    };
    s.photoFolderInfo = [](std::optional<std::string> title, std::string id) {
      return base::Future<JobPhotoFolderInfo>::ready(
          JobPhotoFolderInfo{.clientFolderName = "Acme",
                             .jobCode = id,
                             .folderTitle = title.value_or(""),
                             .folderDate = base::DateTime::utc(2026, 12, 1)});
    };
    s.currentUserId = [] { return std::optional<std::string>("user-1"); };
    s.pickImage = [this](bool) {
      ++picks_;
      return base::Future<std::optional<JobStepImage>>::ready(
          JobStepImage{.bytes = "png", .fileName = "belt.png"});
    };
    // The upload is recorded and then answered with no address, which the editor treats as a
    // failed upload.
    s.uploadJobPhoto = [this](JobStepPhotoUpload u) {
      uploads_.push_back(u);
      return base::Future<std::optional<std::string>>::ready(std::nullopt);
    };
  }
  // The fakes hold a pointer to this fixture, so they have to go before it is destroyed.
  void TearDown() override { JobTasksEditorServices::overrides() = {}; }

  SyncContext ctx() const {
    SyncContext c;
    c.db = db_;
    c.organizationId = "org-1";
    return c;
  }
  // Writes through the service and not through the editor, so an editor already on screen does not
  // learn of the new step until it reloads.
  std::string addStep(const std::string& title) {
    return JobTaskService::addTask(ctx(), "J-1", title).get().taskId;
  }
  // Gives an empty row when the id is not stored, so a missing step shows up as a failed
  // comparison and not as a read past the end.
  sqlite::Row step(const std::string& taskId) {
    auto rows = db_->rawQuery("SELECT * FROM local_job_tasks WHERE task_id = ?", {taskId}).get();
    return rows.empty() ? sqlite::Row() : rows.front();
  }

  // Settling after the first pump lets the editor finish its loading, so the steps and chips are
  // on screen when this returns.
  void show(WidgetTester& t, JobTasksEditorProps p) {
    t.pumpWidget(App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
                      .home = Scaffold({.body = SingleChildScrollView(
                                            {.padding = EdgeInsets::all(16),
                                             .child = jobTasksEditor(std::move(p))})})}));
    t.pumpAndSettle();
  }
  // Joins the text of whatever snack bars are up, so an exact comparison also fails when two
  // messages show at once. With no snack bar the result is empty.
  static std::string snackText(WidgetTester& t) {
    std::string text;
    for (Element* e : t.findAll(find::descendant(find::byKind("SnackBar"), find::byKind("Text"))))
      text += static_cast<RenderElement*>(e)->propsAs<RawTextProps>()->text;
    return text;
  }

  testing::ScratchDir dir_;
  std::shared_ptr<sqlite::Database> db_;
  int hydrations_ = 0, picks_ = 0;
  bool photoRights_ = true;
  std::optional<std::int64_t> backendJobId_;
  std::vector<JobStepPhotoUpload> uploads_;
};

TEST_F(JobTasksEditorTest, EachLevelOfRightsShowsWhatItMayDo) {
  // The first three flags are what goes into the editor, and the rest is what should be seen.
  // Structure covers chips, the custom field, dragging and removing; complete covers ticking and
  // notes.
  const struct {
    const char* level;
    bool readOnly, canEdit, photos;
    bool structure, complete, photoButtons;
    const char* help;
    const char* empty;
  } cases[] = {
      {"edit", false, true, true, true, true, true, kEditHelp,
       "No tasks yet — tap a chip or add a custom step."},
      {"edit, no photo rights", false, true, false, true, true, false, kEditHelp,
       "No tasks yet — tap a chip or add a custom step."},
      {"view", false, false, true, false, true, true, kViewHelp, "No tasks on this job yet."},
      {"none", true, false, true, false, false, false, "Task checklist for this job.",
       "No tasks on this job yet."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    // Set before the editor is built, so that its first build already sees the rights of this
    // case.
    photoRights_ = c.photos;
    // Steps left by the previous case would hide the empty message.
    db_->rawDelete("DELETE FROM local_job_tasks").get();
    {
      // The inner block ends this tester before steps are added, so the second one starts from a
      // fresh load and not from the empty list.
      WidgetTester t;
      show(t, {.jobId = "J-1", .readOnly = c.readOnly, .canEdit = c.canEdit});
      EXPECT_TRUE(t.exists(find::text(c.empty)));
      EXPECT_FALSE(t.exists(find::text("0")));  // no count without steps
    }
    addStep("Inspect");
    addStep("Record odometer");
    WidgetTester t;
    show(t, {.jobId = "J-1", .readOnly = c.readOnly, .canEdit = c.canEdit});
    EXPECT_TRUE(t.exists(find::text("Task list")));
    EXPECT_TRUE(t.exists(find::text("2")));
    EXPECT_TRUE(t.exists(find::text(c.help)));
    EXPECT_EQ(t.exists(find::byKey(ValueKey("chip:Inspect"))), c.structure);
    EXPECT_EQ(t.exists(find::byKey(ValueKey("custom-task-field"))), c.structure);
    EXPECT_EQ(t.exists(find::byKey(ValueKey("add-task"))), c.structure);
    // Handles and remove buttons come one per step, so the two steps give two with rights to the
    // structure and none without.
    EXPECT_EQ(t.count(find::byKey(ValueKey("drag-handle"))), c.structure ? 2u : 0u);
    EXPECT_EQ(t.count(find::byKey(ValueKey("task-remove"))), c.structure ? 2u : 0u);
    EXPECT_EQ(t.count(find::byKey(ValueKey("task-note"))), c.complete ? 2u : 0u);
    EXPECT_EQ(t.count(find::byKey(ValueKey("task-photo"))), c.photoButtons ? 2u : 0u);
    // The hint belongs to the reading step, "Record odometer", and appears while that step has no
    // note and the user may write one.
    EXPECT_EQ(t.exists(find::text("Tap note to enter mileage / details")), c.complete);
    for (Element* box :
         t.findAll(find::descendant(find::byKey(ValueKey("task-check")), find::byKind("Toggle"))))
      EXPECT_EQ(static_cast<RenderElement*>(box)->propsAs<ToggleProps>()->enabled, c.complete);
  }
}

TEST_F(JobTasksEditorTest, TickingAReadingStepAsksForItsNoteFirst) {
  const std::string odo = addStep("Record odometer");
  WidgetTester t;
  show(t, {.jobId = "J-1"});
  // Taken after the first load, so later comparisons count just the reloads caused by the test's
  // own actions.
  const int loads = hydrations_;
  auto tick = [&] {
    t.tap(find::byKey(ValueKey("task-check")));
    t.pumpAndSettle();
  };
  tick();
  EXPECT_TRUE(t.exists(find::text("Add a note for this step (shown on the invoice if included).")));
  EXPECT_EQ(
      t.props<EditableTextProps>(find::byKey(ValueKey("task-note-field"))).decoration.hintText,
      "e.g. 48,210 mi");
  // Cancelling the sheet drops the tick as well: the row stays open and no reload follows.
  t.tap(find::text("Cancel"));
  t.pumpAndSettle();
  EXPECT_EQ(step(odo)["is_done"], sqlite::Value(0));
  EXPECT_EQ(hydrations_, loads);

  tick();
  // The spaces around the number are there to be trimmed: " 48,210 " has to be stored as "48,210".
  t.enterText(find::byKey(ValueKey("task-note-field")), " 48,210 ");
  t.tap(find::text("Save note"));
  t.pumpAndSettle();
  EXPECT_EQ(step(odo)["is_done"], sqlite::Value(1));
  EXPECT_EQ(step(odo)["notes"], sqlite::Value("48,210"));
  EXPECT_TRUE(t.exists(find::text("48,210")));
  EXPECT_GT(hydrations_, loads) << "a live change ends with a full reload";

  // Unticking asks nothing; emptying the note brings the reading hint back.
  tick();
  // With a note already stored, and with the tick being taken away, no sheet may open.
  EXPECT_FALSE(t.exists(find::text("Save note")));
  EXPECT_EQ(step(odo)["is_done"], sqlite::Value(0));
  t.tap(find::byKey(ValueKey("task-note")));
  t.pumpAndSettle();
  // A note of blanks is stored as null and not as an empty text, which is what makes the hint show
  // again.
  t.enterText(find::byKey(ValueKey("task-note-field")), "  ");
  t.tap(find::text("Save note"));
  t.pumpAndSettle();
  EXPECT_TRUE(step(odo)["notes"].isNull());
  EXPECT_TRUE(t.exists(find::text("Tap note to enter mileage / details")));
}

TEST_F(JobTasksEditorTest, MovingTheLastStepToTheTopStoresTheNewOrder) {
  const std::string a = addStep("Inspect"), b = addStep("Repair"), c = addStep("Test");
  WidgetTester t;
  show(t, {.jobId = "J-1"});
  auto handle = [&](int i) { return find::byKey(ValueKey("drag-handle")).at(i); };
  // Presses the centre of handle i, moves in six equal parts and lets go at the full distance. A
  // drag by -400 thus moves about 67 pixels at a time, so the list sees a path and not a single
  // jump.
  auto drag = [&](int i, double by) {
    // The rectangle is read before the press, because the row may shift while it is being dragged
    // and the path must start from where the handle was.
    auto r = *laidOutRect(t.findOne(handle(i)));
    Offset from{r.left + r.width / 2, r.top + r.height / 2};
    t.sendPointer(handle(i), {.type = PointerEventType::down, .position = from});
    for (int k = 1; k <= 6; ++k)
      t.sendPointer(handle(i),
                    {.type = PointerEventType::move, .position = {from.dx, from.dy + by * k / 6}});
    t.sendPointer(handle(i), {.type = PointerEventType::up, .position = {from.dx, from.dy + by}});
    t.pumpAndSettle();
  };
  // A drop on its own place changes nothing.
  drag(2, 5);
  // sort_order counts from zero, so the third step holds 2.
  EXPECT_EQ(step(c)["sort_order"], sqlite::Value(2));
  EXPECT_EQ(step(c)["synced"], sqlite::Value(0));
  // Marks the rows as synced by hand, so the zeros expected after the second drag can come from
  // the reorder alone.
  db_->rawUpdate("UPDATE local_job_tasks SET synced = 1").get();
  // 400 pixels up is far beyond the top of a three-row list, so the step lands in the first place.
  drag(2, -400);
  EXPECT_EQ(step(c)["sort_order"], sqlite::Value(0));
  EXPECT_EQ(step(a)["sort_order"], sqlite::Value(1));
  EXPECT_EQ(step(b)["sort_order"], sqlite::Value(2));
  // Each of the three rows got a new position (2 to 0, 0 to 1, 1 to 2), so each one has to go up
  // to the cloud again.
  for (const auto& id : {a, b, c}) EXPECT_EQ(step(id)["synced"], sqlite::Value(0));
  auto shown =
      t.findAll(find::descendant(find::byKey(ValueKey("task-list")), find::byKind("Text")));
  std::vector<std::string> titles;
  for (Element* e : shown) {
    const std::string text = static_cast<RenderElement*>(e)->propsAs<RawTextProps>()->text;
    // The list may hold other texts beside the titles, so the three known titles are picked out in
    // screen order.
    if (text == "Inspect" || text == "Repair" || text == "Test") titles.push_back(text);
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"Test", "Inspect", "Repair"}));
}

TEST_F(JobTasksEditorTest, DraftsAreEditedAsCopiesAndHandedBack) {
  std::vector<std::vector<JobTaskDraft>> sent;
  // Kept const and compared at the end, to prove that the editor works on its own copy.
  const std::vector<JobTaskDraft> host = {{.title = "Repair"}};
  WidgetTester t;
  // Passing drafts without a jobId puts the editor in draft mode, where changes go to
  // onDraftsChanged as a whole new list.
  show(t, {.drafts = host,
           .onDraftsChanged = [&](std::vector<JobTaskDraft> d) { sent.push_back(std::move(d)); },
           .chips = std::vector<std::string>{"Inspect", "repair"}});
  EXPECT_EQ(hydrations_, 0);
  // A title already there (in any case) adds nothing and leaves the typed text.
  t.enterText(find::byKey(ValueKey("custom-task-field")), "REPAIR");
  t.tap(find::byKey(ValueKey("add-task")));
  t.pumpAndSettle();
  EXPECT_TRUE(sent.empty());
  EXPECT_EQ(t.props<EditableTextProps>(find::byKey(ValueKey("custom-task-field"))).text, "REPAIR");
  // A chip adds its step and empties the field.
  t.tap(find::byKey(ValueKey("chip:Inspect")));
  t.pumpAndSettle();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent.back().size(), 2u);
  // The new step goes to the end: the host's "Repair" stays first and "Inspect" becomes entry 1.
  EXPECT_EQ(sent.back()[1].title, "Inspect");
  EXPECT_EQ(t.props<EditableTextProps>(find::byKey(ValueKey("custom-task-field"))).text, "");
  // Remove and tick go back too; the host's list is never touched.
  t.tap(find::byKey(ValueKey("task-remove")).first());
  t.pumpAndSettle();
  ASSERT_EQ(sent.size(), 2u);
  ASSERT_EQ(sent.back().size(), 1u);
  // The first row was "Repair", so removing it leaves the step that came from the chip.
  EXPECT_EQ(sent.back()[0].title, "Inspect");
  t.tap(find::byKey(ValueKey("task-check")));
  t.pumpAndSettle();
  EXPECT_TRUE(sent.back()[0].isDone);
  EXPECT_EQ(host.size(), 1u);
  EXPECT_FALSE(host[0].isDone);
  // Draft mode must not write to the step table, even though the working overrides are in place.
  EXPECT_TRUE(db_->rawQuery("SELECT id FROM local_job_tasks").get().empty());
}

TEST_F(JobTasksEditorTest, ARefreshTickReloadsQuietlyAndAnotherJobFully) {
  addStep("Inspect");
  JobTasksEditorProps props{.jobId = "J-1"};
  std::function<void()> rebuild;
  WidgetTester t;
  t.pumpWidget(
      App({.home = Scaffold(
               {.body = StatefulBuilder({.builder = [&](BuildContext&, auto setState) -> Widget {
                  // Keeps the host's setState outside the build, so the test can make the host
                  // rebuild the editor with changed props, as a parent widget would.
                  rebuild = [setState] { setState([] {}); };
                  return SingleChildScrollView({.child = jobTasksEditor(props)});
                }})})}));
  t.pumpAndSettle();
  // props is captured by reference in the builder, so it has to be replaced before the rebuild
  // that reads it.
  auto host = [&](JobTasksEditorProps p) {
    props = std::move(p);
    rebuild();
    t.pumpAndSettle();
  };
  const int loads = hydrations_;
  addStep("Written by the timer's sync");
  // The same job and the same tick: a plain rebuild must not read the table again, so the new step
  // stays unseen.
  host({.jobId = "J-1"});
  EXPECT_FALSE(t.exists(find::text("Written by the timer's sync")));
  host({.jobId = "J-1", .refreshTick = 1});
  EXPECT_TRUE(t.exists(find::text("Written by the timer's sync")));
  EXPECT_EQ(hydrations_, loads) << "a quiet reload reads the local table only";
  JobTaskService::addTask(ctx(), "J-2", "Other job").get();
  // The tick stays at 1, so the job id is the one thing that changed and the full load must come
  // from it.
  host({.jobId = "J-2", .refreshTick = 1});
  EXPECT_TRUE(t.exists(find::text("Other job")));
  // One check box means the two steps of J-1 have gone from the screen.
  EXPECT_EQ(t.count(find::byKey(ValueKey("task-check"))), 1u);
  EXPECT_EQ(hydrations_, loads + 1);
}

TEST_F(JobTasksEditorTest, TradeChipsFollowTheJobTitleAndDefaultWithoutOne) {
  {
    WidgetTester t;
    // With a title, the chips are the "Inspect" and "Repair" that the fixture's stepsForPick
    // returns, so a default such as "Customer walkthrough" must be absent.
    show(t, {.jobId = "J-1", .jobTitle = "Brake job"});
    EXPECT_TRUE(t.exists(find::byKey(ValueKey("chip:Repair"))));
    EXPECT_FALSE(t.exists(find::byKey(ValueKey("chip:Customer walkthrough"))));
  }
  // No title: the primary trade's chips; a failed lookup keeps the seven defaults.
  JobTasksEditorServices::overrides().primaryTrade = [] {
    // The lookup fails through the future and not by a throw at the call, the way a failed request
    // arrives.
    return base::Future<std::string>::failed(std::make_exception_ptr(std::runtime_error("x")));
  };
  WidgetTester t;
  show(t, {.jobId = "J-1"});
  for (const char* chip :
       {"Inspect", "Diagnose", "Repair", "Replace", "Test", "Cleanup", "Customer walkthrough"})
    EXPECT_TRUE(t.exists(find::byKey(ValueKey(std::string("chip:") + chip)))) << chip;
}

TEST_F(JobTasksEditorTest, AStepPhotoNeedsABackendJobAndThenMeetsTheMissingStorage) {
  addStep("Inspect belt");
  WidgetTester t;
  show(t, {.jobId = "J-1", .jobTitle = "Belt"});
  // Opens the photo sheet of the step, checks the line naming the step and picks a source. The
  // finder needs a single match, so the test keeps to one step.
  auto attach = [&](const char* choice) {
    t.tap(find::byKey(ValueKey("task-photo")));
    t.pumpAndSettle();
    EXPECT_TRUE(t.exists(find::text("Saved with task name “Inspect belt”")));
    t.tap(find::text(choice));
    t.pumpAndSettle();
  };
  attach("Take photo");
  EXPECT_EQ(snackText(t), "Sync this job to the cloud before attaching task photos.");
  // The backend id is asked for before the picker opens, so the user does not choose a picture
  // that cannot be attached.
  EXPECT_EQ(picks_, 0);
  // Gives the first message time to leave, since snackText would otherwise join it to the next
  // one.
  t.pump(5s);
  t.pumpAndSettle();

  backendJobId_ = 42;
  attach("Choose from gallery");
  ASSERT_EQ(uploads_.size(), 1u);
  EXPECT_EQ(uploads_[0].backendJobId, 42);
  EXPECT_EQ(uploads_[0].taskTitle, "Inspect belt");
  EXPECT_EQ(uploads_[0].mimeType, "image/png");
  EXPECT_EQ(uploads_[0].jobId, "J-1");
  EXPECT_EQ(uploads_[0].folderTitle, "Belt");
  EXPECT_EQ(uploads_[0].userId, "user-1");
  EXPECT_EQ(snackText(t), "Upload failed. Check photo storage in Settings.");
  // The button works again after the failed upload, so the user can retry.
  EXPECT_TRUE(t.props<ButtonProps>(find::byKey(ValueKey("task-photo"))).enabled);
}

// The editor's own upload hands the step's photo to the attachment service, which numbers and
// captions it after the step.
TEST_F(JobTasksEditorTest, AStepPhotoGoesToTheCurrentStoreThroughTheAttachmentService) {
  // Stands in for a storage service: it keeps what it was given and answers with an address, which
  // counts as a success.
  struct Store : PhotoStorageProvider {
    PhotoStorageProviderType type() const override { return PhotoStorageProviderType::googleDrive; }
    base::Future<std::optional<std::string>> uploadJobPhoto(PhotoUpload upload) override {
      uploads.push_back(upload);
      co_return std::string("https://store.test/1");
    }
    std::vector<PhotoUpload> uploads;
  } store;
  // The same store is put behind every provider type, so it is reached whichever type the app
  // holds as current.
  for (auto type : kPhotoStorageProviderTypes) overridePhotoStorageProvider(type, &store);
  AuthService::instance().setOrganizationContext(
      OrganizationContext{.organizationId = "org-1", .role = "owner"});
  // Emptying this one member makes the editor use its own upload path, while the other fakes stay
  // in place.
  JobTasksEditorServices::overrides().uploadJobPhoto = {};
  backendJobId_ = 42;
  addStep("Inspect belt");
  WidgetTester t;
  show(t, {.jobId = "J-1", .jobTitle = "Belt"});
  t.tap(find::byKey(ValueKey("task-photo")));
  t.pumpAndSettle();
  t.tap(find::text("Choose from gallery"));
  t.pumpAndSettle();

  // Undone before the first ASSERT, which may leave the test early: store is a local object, and
  // the providers must not keep its address after it is gone.
  for (auto type : kPhotoStorageProviderTypes) overridePhotoStorageProvider(type, nullptr);
  AuthService::instance().setOrganizationContext(std::nullopt);
  ASSERT_EQ(store.uploads.size(), 1u);
  const PhotoUpload& sent = store.uploads[0];
  // Built from the folder title, the step title with its space turned into an underscore, a
  // two-digit number and the extension of "belt.png".
  EXPECT_EQ(sent.fileName, "Belt_Inspect_belt_01.png");
  EXPECT_EQ(sent.caption, "Inspect belt (1)");
  EXPECT_EQ(sent.clientName, "Acme");
  EXPECT_EQ(sent.jobCode, "J-1");
  EXPECT_EQ(sent.jobTitle, "Belt");
  EXPECT_EQ(sent.jobId, 42);
  EXPECT_EQ(sent.mimeType, "image/png");
  EXPECT_EQ(sent.fileBytes, "png");
  EXPECT_EQ(sent.userId, "user-1");
  EXPECT_EQ(sent.organizationId, "org-1");
  // The start date of the job is the folderDate that the fixture's photoFolderInfo supplied.
  EXPECT_EQ(sent.jobStartDate, base::DateTime::utc(2026, 12, 1));
  EXPECT_FALSE(sent.taskId.value_or("").empty());
  EXPECT_EQ(snackText(t), "Photo saved for “Inspect belt”");
}

}  // namespace
}  // namespace app
