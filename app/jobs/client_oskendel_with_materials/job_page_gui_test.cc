// The job page's four tabs (Job, Materials, Notes, Messages) of a scheduled job with a client and
// notes, the end of the Job tab, and the Materials tab with three lines and the load-out sheet open
// above it, drawn by the GTK renderer under the test X server in light and dark, saved as PNG files
// (BALTRUNE_SHOTS_DIR, else build/dev/shots) for a developer to look at. The page reads a scratch
// local database; every hook that would reach the backend is stubbed or cannot be reached.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/sqlite/sqlite_manager.h"
#include "app/backend/sqlite/test_support.h"
#include "app/jobs/client_oskendel_with_materials/client_oskendel_with_materials_widget.h"
#include "app/jobs/client_oskendel_with_materials/pictured_job.h"
#include "app/l10n/app_localizations.h"
#include "app/services/identity/auth_service.h"
#include "app/services/materials/job_materials_service.h"
#include "app/services/tasks/job_task_service.h"
#include "app/services/timer/active_job_timer_service.h"
#include "app/wexloom_ui/theme/app_fonts.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/job_forms_section.h"
#include "app/widgets/job_loadout_sheet.h"
#include "app/widgets/job_materials_list.h"
#include "app/widgets/job_tasks_editor.h"
#include "base/testing/build_paths.h"
#include "engine/render_gtk/testing/capture.h"
#include "engine/router/router.h"
#include "engine/router/router_view.h"
#include "engine/testing/finders.h"
#include "engine/widgets/app.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/scroll.h"
#include "platform/prefs/preferences.h"

namespace app {
namespace {

using namespace ui;

std::string out(const std::string& file) {
  return ui::testing::shotPath(base::testing::buildPath(SHOTS_DIR), file);
}

// What a tap on the keyed control does: the nearest gesture above the key, else one below it.
void tap(Element& root, const std::string& key) {
  // Ancestors are added in reverse so the innermost comes first, and descendants follow. A
  // tappable ancestor therefore wins over a detector below the key.
  auto above =
      findAll(root, find::ancestor(find::byKey(ValueKey(key)), find::byKind("GestureDetector")));
  auto below =
      findAll(root, find::descendant(find::byKey(ValueKey(key)), find::byKind("GestureDetector")));
  std::vector<Element*> candidates(above.rbegin(), above.rend());
  candidates.insert(candidates.end(), below.begin(), below.end());
  for (Element* e : candidates) {
    // The cast and the props type hold because both lists were filtered by the kind
    // GestureDetector. Changing the filter means changing this line with it.
    const auto& gestures =
        static_cast<RenderElement*>(e)->propsAs<GestureDetectorPrimitiveProps>()->gestures;
    // A detector may be there for other gestures and have no tap handler. Calling its empty
    // function would throw, so the search moves on to the next candidate.
    if (!gestures.onTap) continue;
    gestures.onTap();
    return;
  }
  // Button elements keep their gestures in ButtonProps and so do not turn up among the detectors.
  // They are tried last, and below the key alone.
  auto buttons =
      findAll(root, find::descendant(find::byKey(ValueKey(key)), find::byKind("Button")));
  for (Element* e : buttons) {
    const auto& gestures = static_cast<RenderElement*>(e)->propsAs<ButtonProps>()->gestures;
    if (!gestures.onTap) continue;
    gestures.onTap();
    return;
  }
  // This records a failure without stopping the test, so the picture is still saved and shows what
  // was on the page instead of the control.
  ADD_FAILURE() << "nothing to tap at " << key;
}

// Just the database and the organization are set. A test whose service needs a client or
// preferences adds them to its own copy, as the materials test does.
SyncContext localContext() {
  SyncContext c;
  c.db = SQLiteManager::database();
  c.organizationId = "org-1";
  return c;
}

// Nothing written, resolved or fetched leaves the process.
JobPageServices offline() {
  // Each future is already finished, so the page gets its answer without waiting. The ids resolve
  // to nothing, which makes JOB007 a job without a backend row, and the user counts as signed in
  // but offline.
  return {
      .updateJobStatus = [](std::string, std::string) { return base::readyFuture(); },
      .updateScheduledDate = [](std::string, base::DateTime,
                                std::optional<std::string>) { return base::readyFuture(); },
      .setInvoiced = [](bool, std::string) { return base::readyFuture(); },
      .supabaseJobId =
          [](std::string) {
            return base::Future<std::optional<std::int64_t>>::ready(std::nullopt);
          },
      .supabaseClientId =
          [](std::string) {
            return base::Future<std::optional<std::int64_t>>::ready(std::nullopt);
          },
      .hydrateNotes = [](std::string) { return base::Future<HydratedNotes>::ready({}); },
      .isSignedIn = [] { return true; },
      .isOnline = [] { return false; },
      .applyNextOpening = [](std::string, NextOpening) { return base::readyFuture(); },
  };
}

// Every call builds a new router and app, so a tab, scroll position or sheet left from one picture
// cannot show up in the next.
Widget jobPage(Brightness b) {
  auto router = std::make_shared<Router>(RouterConfig{
      .routes = {{ClientOskendelWithMaterialsWidget::kRouteName,
                  ClientOskendelWithMaterialsWidget::kRoutePath,
                  [](BuildContext&, const RouterState& s) {
                    auto it = s.queryParameters.find("jobID");
                    return makeClientOskendelWithMaterialsWidget(
                        {.jobID = it == s.queryParameters.end()
                                      ? std::nullopt
                                      : std::optional<std::string>(it->second),
                         .services = offline()});
                  }}},
      .initialLocation =
          std::string(ClientOskendelWithMaterialsWidget::kRoutePath) + "?jobID=JOB007"});
  // Both themes are handed over and themeMode picks one, which takes the choice away from the
  // desktop's own setting. The builder's copy of router keeps it alive after this function
  // returns.
  return App(
      {.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
       .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
       .themeMode = b == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
       .localizationsDelegates = AppLocalizations::delegates(),
       .navigatorBuilder = [router](BuildContext&) { return RouterView({.router = router}); }});
}

// The pictured job on a scratch local database, the owner's organization, and the cards that would
// reach the backend reading the device only.
class JobPageGuiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registerAppFonts(appFontsDir(base::testing::sourceDir()));
    // A fatal failure in SetUp keeps the test body from running, so nothing is drawn without a
    // display.
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";
    testing::insertPicturedJob(local_.db());
    AuthService::instance().setOrganizationContext(
        OrganizationContext{.organizationId = "org-1", .role = "owner"});
    // The timer service is a singleton; preferences held in memory keep a timer saved on the
    // developer's machine out of the pictures.
    ActiveJobTimerService::instance().resetForTesting(
        std::make_shared<prefs::InMemoryPreferences>());
    // The checklist card reads the device only.
    auto& tasks = JobTasksEditorServices::overrides();
    tasks.hydrateTasksFromCloud = [](std::string) { return base::Future<int>::ready(0); };
    tasks.listForJob = [](std::string id) {
      return JobTaskService::listForJob(localContext(), id);
    };
    tasks.primaryTrade = [] { return base::Future<std::string>::ready("general"); };
    // One form offered on every job, not started: the job has not reached the backend.
    auto& forms = JobFormsServices::overrides();
    forms.templatesForJob = [](std::optional<std::string>) {
      return base::Future<std::vector<JobFormTemplate>>::ready(
          {{.id = "t1",
            .name = "Gutter inspection",
            .fields = {{.key = "downspouts", .label = "Downspouts clear"},
                       {.key = "photos", .label = "Photos taken"}}}});
    };
    forms.supabaseJobId = [](std::string) {
      return base::Future<std::optional<std::int64_t>>::ready(std::nullopt);
    };
  }
  // These overrides and singletons outlive the fixture, so each is put back here, where it also
  // happens when a test stops early.
  void TearDown() override {
    JobFormsServices::overrides() = {};
    JobTasksEditorServices::overrides() = {};
    ActiveJobTimerService::instance().resetForTesting(nullptr);
    AuthService::instance().setOrganizationContext(std::nullopt);
  }

  // As a member it is constructed before SetUp runs, so the database is there for the inserted job
  // and for the hooks that go through localContext.
  testing::ManagedDatabase local_;
};

// Five pictures in two themes make ten files, for example job-page-gtk-Job-end-dark.png for the
// last one.
TEST_F(JobPageGuiTest, EachTabAndTheEndOfTheJobTabInLightAndDark) {
  // Each tab as it opens, and the Job tab scrolled down to the invoicing buttons at its end.
  struct Picture {
    std::string name, tab;
    // Null leaves the tab where it opens; otherwise it is the key of the widget to bring into
    // view.
    const char* scrollTo = nullptr;
  } pictures[] = {{"Job", "Job"},
                  {"Materials", "Materials"},
                  {"Notes", "Notes"},
                  {"Messages", "Messages"},
                  {"Job-end", "Job", "job-create-invoice"}};
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    for (const Picture& p : pictures) {
      const std::string name =
          "job-page-gtk-" + p.name + (b == Brightness::dark ? "-dark" : "-light") + ".png";
      SCOPED_TRACE(name);
      bool loaded = false;
      auto shot = ui::testing::capture(jobPage(b), out(name), {1100, 900}, [&](Element& root) {
        // Looked up before the tap, while the page is still on the tab it opened with, because
        // another tab need not show the client.
        loaded = !findAll(root, find::text("Ann Zeller: Zeller Roofing")).empty();
        tap(root, "job-tab-" + p.tab);
        if (!p.scrollTo) return;
        // The tap only starts the change of tab. These frames let the Job tab build before its end
        // is searched for.
        ui::testing::spinFrames(25);
        auto target = findAll(root, find::byKey(ValueKey(p.scrollTo)));
        // A failed ASSERT leaves this lambda and not the test, so front() is not reached on an
        // empty list and the loop goes on with the next picture.
        ASSERT_FALSE(target.empty()) << p.scrollTo;
        EXPECT_TRUE(Scrollable::ensureVisible(*target.front())) << "the tab did not scroll";
      });
      EXPECT_TRUE(loaded) << "the page did not show the job's client";
      EXPECT_GT(shot.width, 0);
      EXPECT_GT(shot.colours, 8u) << "the picture looks blank or flat";
    }
  }
}

// The amounts are chosen to test the card's total: 12 × 1.85 = 22.20, 2 × 8.49 = 16.98 and 1.5 ×
// 6.25 = 9.375 add up to 48.555, shown as $48.56. Changing a line means changing the text the test
// looks for.
void insertLines(sqlite::Database& db) {
  struct Line {
    const char *id, *number, *description;
    double quantity, price;
  } lines[] = {{"g1", "GH-5", "Hidden gutter hanger", 12, 1.85},
               {"g2", "SL-10", "Gutter sealant, 10 oz", 2, 8.49},
               {"g3", "DS-3", "Downspout elbow 3\"", 1.5, 6.25}};
  // One counter serves as part id and creation time. A braced list is evaluated from left to
  // right, so the increment comes before the later use and the lines get 1 and 1, 2 and 2, 3 and
  // 3.
  int created = 0;
  for (const Line& l : lines)
    db.rawInsert(
          "INSERT INTO local_job_parts (job_part_id, local_job_id, part_id, part_number, "
          "description, quantity, price_at_time, created_at, synced) "
          "VALUES (?, 'JOB007', ?, ?, ?, ?, ?, ?, 1)",
          {l.id, ++created, l.number, l.description, l.quantity, l.price, created})
        .get();
}

std::vector<StorageLocationsRow> shopPlaces() {
  return {StorageLocationsRow({{"id", 3}, {"name", "Warehouse"}, {"location_type", "warehouse"}}),
          StorageLocationsRow({{"id", 4}, {"name", "Service Truck"}, {"location_type", "truck"}}),
          StorageLocationsRow({{"id", 5}, {"name", "Cart"}, {"location_type", "other"}})};
}

TEST_F(JobPageGuiTest, TheMaterialsTabWithLinesAndTheOpenLoadOutSheetInLightAndDark) {
  insertLines(local_.db());
  // The device's material store, with a backend nobody answers at.
  auto client = supabase::SupabaseClient::create("http://127.0.0.1:9", "anon");
  // The context is made anew for each request, with empty preferences in memory, so nothing
  // carries over from one call to the next through them.
  JobMaterialsService materials([client] {
    SyncContext c = localContext();
    c.client = client;
    c.prefs = std::make_shared<prefs::InMemoryPreferences>();
    return base::Future<SyncContext>::ready(c);
  });
  // The override holds a plain pointer to a local, and the load-out hook below captures the same
  // local by reference. Both have to be cleared before this test ends.
  JobMaterialsListServices::overrides().materials = &materials;
  auto& loadout = JobLoadoutServices::overrides();
  loadout.ensureDefaultLocations = [] { return base::Future<int>::ready(3); };
  loadout.listLocations = [] {
    return base::Future<std::vector<StorageLocationsRow>>::ready(shopPlaces());
  };
  loadout.materialsForJob = [&materials](std::string id) {
    return materials.getMaterialsForJob(id);
  };

  for (Brightness b : {Brightness::light, Brightness::dark}) {
    // The card comes first and the sheet second, in each theme, which makes four files. Each
    // capture opens a new page, so the sheet has to be opened again from the Materials tab.
    for (bool sheet : {false, true}) {
      const std::string name = std::string("job-materials-gtk-") + (sheet ? "loadout" : "card") +
                               (b == Brightness::dark ? "-dark" : "-light") + ".png";
      SCOPED_TRACE(name);
      bool listed = false, loaded = false;
      auto shot = ui::testing::capture(jobPage(b), out(name), {1100, 900}, [&](Element& root) {
        tap(root, "job-tab-Materials");
        ui::testing::spinFrames(40);
        listed = !findAll(root, find::text("Materials total: $48.56")).empty();
        if (!sheet) return;
        // The sheet is opened from the tab's own button, so this tap needs the frames above to
        // have built the card.
        tap(root, "job-load-to-truck");
        ui::testing::spinFrames(40);
        loaded = !findAll(root, find::text("Transfer selected")).empty();
      });
      EXPECT_TRUE(listed) << "the card did not show the job's lines";
      // loaded stays false for the card pictures, where the callback returns before the sheet is
      // opened, so it is checked for the sheet alone.
      if (sheet) EXPECT_TRUE(loaded) << "the sheet did not load";
      EXPECT_GT(shot.width, 0);
      EXPECT_GT(shot.colours, 8u) << "the picture looks blank or flat";
    }
  }

  // The fixture's TearDown does not reset these two, and they still refer to the local material
  // service, so they are cleared here.
  JobLoadoutServices::overrides() = {};
  JobMaterialsListServices::overrides() = {};
  client->dispose();
}

}  // namespace
}  // namespace app
