// The notes card headless on the real local database, signed in to the local backend as an
// organization's owner: a save lands in the local row, is read back and pushed; with the network
// gone the editor still closes and the row waits unsynced for a queued push; a job without a
// local row keeps the editor and says so.
#include "app/widgets/job_notes_card.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/auth/multi_session_manager.h"
#include "app/backend/sqlite/test_support.h"
#include "app/backend/supabase/secure_storage.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/backend/supabase/supabase_config_service.h"
#include "app/custom_code/actions/testing/proxied_app_backend_test.h"
#include "app/l10n/app_localizations.h"
#include "app/services/foundation/app_logger.h"
#include "app/services/identity/auth_service.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "platform/prefs/preferences.h"
#include "platform/supabase/testing/backend_env.h"

namespace app {
namespace {

using namespace ui;
using supabase::testing::wait;
using Notes = std::pair<std::optional<std::string>, std::optional<std::string>>;

// Fixture for the save tests. SetUp empties the local job tables and adds one client, show() puts
// a card on screen, and typeAndSave() fills both fields and presses save. The tests then compare
// the local row, the backend row, the host's callback and the recorded sync requests.
class JobNotesCardBackendTest : public testing::ProxiedAppBackendTest {
 protected:
  JobNotesCardBackendTest()
      : ProxiedAppBackendTest({.tag = "jobnotes", .organization = "Notes Co"}) {}

  void SetUp() override {
    ProxiedAppBackendTest::SetUp();
    // A base set-up that skipped or failed may leave no database or organization to work with, so
    // nothing below may run then.
    if (IsSkipped() || HasFatalFailure()) return;

    // Each get() waits for its delete, so the tables are empty before the client is inserted and
    // no job left from an earlier test can answer a lookup.
    for (const char* table : {"local_jobs", "local_job_tasks", "local_job_parts", "local_clients"})
      db().rawDelete(std::string("DELETE FROM ") + table).get();
    db().insert("local_clients",
                {{"client_id", "C-1"}, {"first_name", "Ann"}, {"last_name", "Lee"}, {"synced", 0}})
        .get();
    // The background pass is not what these tests look at: they see that it was asked for.
    JobNotesCardServices::overrides().requestSync = [this](bool force, bool pushOnly) {
      syncRequests_.push_back({force, pushOnly});
    };
  }

  // The overrides are process-wide and the requestSync lambda holds this fixture's pointer, so
  // they are cleared before the fixture goes away; a later card would otherwise call into a dead
  // object.
  void TearDown() override {
    JobNotesCardServices::overrides() = {};
    ProxiedAppBackendTest::TearDown();
  }

  sqlite::Database& db() { return db_.db(); }

  // The job starts with synced = 1, a fixed update time and no notes. A test can therefore tell a
  // save apart by a changed flag, a later time or filled note columns.
  void storeJob(const std::string& jobId) {
    db().insert("local_jobs", {{"job_id", jobId},
                               {"client_id", "C-1"},
                               {"title", "Boiler"},
                               {"status", "pending"},
                               {"organization_id", org_},
                               {"created_at", 1'767'000'000'000LL},
                               {"updated_at", 1'767'000'000'000LL},
                               {"synced", 1}})
        .get();
  }
  sqlite::Row localJob(const std::string& jobId) {
    auto rows =
        db().rawQuery("SELECT * FROM local_jobs WHERE job_id = ? OR job_Id = ?", {jobId, jobId})
            .get();
    // No match gives an empty Row instead of a failure, which lets the missing-job test assert
    // that no row was created.
    return rows.empty() ? sqlite::Row() : rows.front();
  }
  // Reads the notes straight from the backend table, bypassing the app's services; a job that was
  // not pushed comes back as a null Json.
  base::Json backendJob(const std::string& jobId) {
    auto rows =
        sql("select access_notes, dispatcher_notes from public.jobs where organization_id = $1 and "
            "job_id = $2",
            {org_, jobId});
    return rows.empty() ? base::Json() : rows[0];
  }

  // The card for a job that has no notes yet: it opens in its editor and asks the backend once.
  void show(WidgetTester& t, const std::string& jobId) {
    t.pumpWidget(App({
        .theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
        .localizationsDelegates = AppLocalizations::delegates(),
        .home = Scaffold({.body = jobNotesCard({.key = ValueKey("job-notes-" + jobId),
                                                .jobId = jobId,
                                                .onSaved =
                                                    [this](auto a, auto d) {
                                                      saved_.push_back({a, d});
                                                    }})}),
    }));
    // The save button exists only while the editor is open, so its key serves both here and in
    // editing() as the sign of the editor.
    t.pumpUntil([&] { return t.exists(find::byKey(ValueKey("job-notes-save"))); }, "the editor");
  }
  // The typed text has spaces and a newline around it on purpose: "  Gate 4411 " must be stored as
  // "Gate 4411" and "Call first\n" as "Call first".
  void typeAndSave(WidgetTester& t) {
    t.enterText(find::byKey(ValueKey("job-notes-access-field")), "  Gate 4411 ");
    t.enterText(find::byKey(ValueKey("job-notes-dispatcher-field")), "Call first\n");
    t.tap(find::byKey(ValueKey("job-notes-save")));
  }
  static bool editing(WidgetTester& t) { return t.exists(find::byKey(ValueKey("job-notes-save"))); }
  static std::string snackText(WidgetTester& t) {
    std::string text;
    // Joins the text of every Text inside a snack bar; an empty result means that no message is
    // showing.
    for (Element* e : t.findAll(find::descendant(find::byKind("SnackBar"), find::byKind("Text"))))
      text += static_cast<RenderElement*>(e)->propsAs<RawTextProps>()->text;
    return text;
  }

  testing::ManagedDatabase db_;
  // The force and pushOnly flags of each background sync the card asked for, in order.
  std::vector<std::pair<bool, bool>> syncRequests_;
  std::vector<Notes> saved_;
};

// Follows one save through the screen, the host callback, the local row and the backend, then
// clears both notes with a second save.
TEST_F(JobNotesCardBackendTest, ASaveIsWrittenReadBackAndPushed) {
  storeJob("JOB001");
  WidgetTester t;
  show(t, "JOB001");
  typeAndSave(t);
  t.pumpUntil([&] { return !editing(t); }, "the save");
  t.pump();

  EXPECT_TRUE(t.exists(find::text("Gate 4411")));
  EXPECT_TRUE(t.exists(find::text("Call first")));
  EXPECT_EQ(saved_, (std::vector<Notes>{{"Gate 4411", "Call first"}}));
  const auto row = localJob("JOB001");
  EXPECT_EQ(row["access_notes"], sqlite::Value("Gate 4411"));
  EXPECT_EQ(row["dispatcher_notes"], sqlite::Value("Call first"));
  // The write clears the sync flag, so a 1 here shows that the push ran and marked the row
  // afterwards.
  EXPECT_EQ(row["synced"], sqlite::Value(1));
  // The job was stored with 1'767'000'000'000, so a greater value proves that the save set a new
  // update time.
  EXPECT_GT(row["updated_at"].asInteger(), 1'767'000'000'000LL);
  const auto pushed = backendJob("JOB001");
  ASSERT_FALSE(pushed.is_null());
  EXPECT_EQ(pushed["access_notes"], "Gate 4411");
  EXPECT_EQ(pushed["dispatcher_notes"], "Call first");
  // The direct push succeeded, so the fallback request for a queued push must not be made.
  EXPECT_TRUE(syncRequests_.empty());

  // Clearing both stores nulls, not empty text.
  t.tap(find::byKey(ValueKey("job-notes-open")));
  // One field gets only spaces and the other nothing; both have to count as no note.
  t.enterText(find::byKey(ValueKey("job-notes-access-field")), "   ");
  t.enterText(find::byKey(ValueKey("job-notes-dispatcher-field")), "");
  t.tap(find::byKey(ValueKey("job-notes-save")));
  t.pumpUntil([&] { return !editing(t); }, "the second save");
  EXPECT_TRUE(t.exists(find::text("Add access codes, entry info, or job notes")));
  EXPECT_TRUE(localJob("JOB001")["access_notes"].isNull());
  EXPECT_TRUE(localJob("JOB001")["dispatcher_notes"].isNull());
}

// With every request refused, a save still counts as done for the user: the editor closes, the
// host is told, and the unsynced row is what carries the notes to a later push.
TEST_F(JobNotesCardBackendTest, OfflineTheEditorClosesAndTheRowWaitsForAQueuedPush) {
  storeJob("JOB002");
  WidgetTester t;
  show(t, "JOB002");
  // Set after show(), so the card comes up with the backend reachable and the save meets a dead
  // network.
  proxy_->policy = [](const testing::ProxyRequest&) { return testing::FaultProxy::Step::kRefuse; };
  typeAndSave(t);
  t.pumpUntil([&] { return !editing(t); }, "the save");
  t.pump();

  // A failed push is not reported as an error, because the notes are already stored locally.
  EXPECT_EQ(snackText(t), "");
  EXPECT_TRUE(t.exists(find::text("Gate 4411")));
  const auto row = localJob("JOB002");
  EXPECT_EQ(row["access_notes"], sqlite::Value("Gate 4411"));
  EXPECT_EQ(row["synced"], sqlite::Value(0));
  // Exactly one request, with force and pushOnly both true.
  EXPECT_EQ(syncRequests_, (std::vector<std::pair<bool, bool>>{{true, true}}));
  EXPECT_EQ(saved_, (std::vector<Notes>{{"Gate 4411", "Call first"}}));
}

// JOB404 is never stored, so the update changes no row. The card must treat that as a failed save
// and leave the user's text where it is.
TEST_F(JobNotesCardBackendTest, AJobWithoutALocalRowKeepsTheEditor) {
  WidgetTester t;
  show(t, "JOB404");
  typeAndSave(t);
  t.pumpUntil([&] { return !snackText(t).empty(); }, "the refusal");

  EXPECT_EQ(snackText(t), "Could not save notes");
  EXPECT_TRUE(editing(t));
  // The button has to be enabled again after the failure, or the user could not retry.
  EXPECT_TRUE(t.props<ButtonProps>(find::byKey(ValueKey("job-notes-save"))).enabled);
  // The field keeps the raw text with its spaces; trimming applies to what is saved, not to what
  // is being edited.
  EXPECT_EQ(t.props<EditableTextProps>(find::byKey(ValueKey("job-notes-access-field"))).text,
            "  Gate 4411 ");
  // The save updates an existing row and must not insert one for an unknown job.
  EXPECT_TRUE(localJob("JOB404").values().empty());
  EXPECT_TRUE(saved_.empty());
  EXPECT_TRUE(syncRequests_.empty());
}

}  // namespace
}  // namespace app
