// The job photo panel and the photo stores' connect screens drawn by the GTK renderer under the
// test X server, in the light and dark themes: the panel with three strips, its pick and action
// sheets and the viewer, and each connect screen, saved as PNG files for a developer to look at.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

#include "app/auth/photos/google_drive_connect_screen.h"
#include "app/auth/photos/google_photos_connect_screen.h"
#include "app/auth/photos/immich_connect_screen.h"
#include "app/auth/photos/onedrive_connect_screen.h"
#include "app/backend/supabase/secure_storage.h"
#include "app/l10n/app_localizations.h"
#include "app/services/photos/immich_service.h"
#include "app/services/photos/onedrive_service.h"
#include "app/services/photos/org_photo_storage_service.h"
#include "app/services/photos/photo_provider_instances.h"
#include "app/services/testing/organization_backend_test.h"
#include "app/wexloom_ui/theme/app_fonts.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/job_photo_section.h"
#include "base/testing/build_paths.h"
#include "engine/render_gtk/testing/capture.h"
#include "engine/testing/finders.h"
#include "engine/widgets/app.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"
#include "platform/images/testing/test_pictures.h"
#include "platform/prefs/preferences.h"

namespace app {
namespace {

using namespace ui;

std::string out(const std::string& file) {
  return ui::testing::shotPath(base::testing::buildPath(SHOTS_DIR), file);
}

// What a tap on the keyed control does: the first tap handler above or below the key.
void tap(Element& root, const std::string& key) {
  // Tries the kinds in this order and, within a kind, the keyed element itself, then what encloses
  // it, then what it contains. The first one with a tap handler ends the search, so one call fires
  // one handler.
  for (const char* kind : {"GestureDetector", "ListTile", "Button"}) {
    auto above = findAll(root, find::ancestor(find::byKey(ValueKey(key)), find::byKind(kind)));
    auto below = findAll(root, find::descendant(find::byKey(ValueKey(key)), find::byKind(kind)));
    std::vector<Element*> candidates = findAll(root, find::byKey(ValueKey(key)));
    // Added in reverse so that, with elements listed from the root down, the nearest enclosing
    // control is tried first.
    candidates.insert(candidates.end(), above.rbegin(), above.rend());
    candidates.insert(candidates.end(), below.begin(), below.end());
    for (Element* e : candidates) {
      auto* r = dynamic_cast<RenderElement*>(e);
      if (!r) continue;
      // The three property types are unrelated but each carries gestures; g stays null when the
      // element has none of them, and the search moves on.
      const GestureCallbacks* g = nullptr;
      if (auto* p = r->propsAs<GestureDetectorPrimitiveProps>()) g = &p->gestures;
      if (auto* p = r->propsAs<ListTilePrimitiveProps>()) g = &p->gestures;
      if (auto* p = r->propsAs<ButtonProps>()) g = &p->gestures;
      if (g && g->onTap) {
        // The handler is called directly, without hit testing, so the control need not be inside
        // the visible area. The return must follow at once: the handler may rebuild the tree that
        // the candidate pointers refer to.
        g->onTap();
        return;
      }
    }
  }
  // Records a failure without stopping the test, so the remaining pictures are still drawn.
  ADD_FAILURE() << "nothing to tap at " << key;
}

// Every network picture is the same blue photo.
class BluePictures : public ImageLoader {
 public:
  using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;
  // Pictures already in memory keep their own bytes. Any other source gets the photo in a future
  // that is ready at once, so the made-up addresses in the rows are never fetched.
  base::Future<Bytes> load(const ImageSource& s) override {
    if (s.kind == ImageSource::Kind::memory) return base::Future<Bytes>::ready(s.bytes);
    // Encoded on the first call and reused; each call then copies it into a buffer of its own.
    static const std::string jpeg = images::testing::encodedPicture(120, 90, "jpeg");
    return base::Future<Bytes>::ready(
        std::make_shared<const std::vector<std::uint8_t>>(jpeg.begin(), jpeg.end()));
  }
};

// A store that is signed in and renews nothing.
class QuietStore : public PhotoStorageProvider {
 public:
  explicit QuietStore(PhotoStorageProviderType type) : type_(type) {}
  PhotoStorageProviderType type() const override { return type_; }
  bool isAuthenticated() const override { return true; }
  // Completes with no result; the pictures taken here open sheets and the viewer but upload
  // nothing.
  base::Future<std::optional<std::string>> uploadJobPhoto(PhotoUpload) override {
    co_return std::nullopt;
  }

 private:
  PhotoStorageProviderType type_;
};

// Draws screens with the real GTK renderer over rows in the local backend. Preferences, photo
// stores, secure storage and the image loader are process-wide, so SetUp puts quiet replacements
// in their place for the length of a test.
class PhotoScreensGuiTest : public testing::OrganizationBackendTest {
 protected:
  void SetUp() override {
    OrganizationBackendTest::SetUp();
    if (IsSkipped()) return;
    registerAppFonts(appFontsDir(base::testing::sourceDir()));
    // Without a display gtk_init_check returns false, where gtk_init would end the process, so
    // this shows as an ordinary failure. A fatal failure in SetUp also keeps the test body from
    // running.
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";
    prefs_ = std::make_shared<prefs::InMemoryPreferences>();
    prefs::Preferences::setInstanceForTesting(prefs_);
    // The override receives the address of an element of stores_. The loop must therefore take a
    // reference, not a copy, and the vector must not grow while the overrides are in force.
    for (auto& store : stores_) overridePhotoStorageProvider(store.type(), &store);
    // Both services get empty storage, so their connect screens are drawn with no saved key or
    // session, whatever the machine holds.
    ImmichConfigService::instance().setStorage(std::make_shared<InMemorySecureStorage>());
    ImmichConfigService::instance().resetForTesting();
    OneDriveService::instance().setStorage(std::make_shared<InMemorySecureStorage>());
    OneDriveService::instance().resetForTesting();
    OrgPhotoStorageService::instance().clearCache();
    ImageLoader::install(std::make_shared<BluePictures>());
    jobId_ = idOf(
        "insert into public.jobs (organization_id, job_id, title) values ($1, 'J-3', 'Porch') "
        "returning id",
        {orgId_});
    const char* stages[] = {"general", "before", "after"};
    // With i % 3 picking the stage, the nine rows give three photos each to general, before and
    // after, which fills three strips. Odd numbers get a caption: P1, P3, P5 and P7 have one and
    // the other five do not.
    for (int i = 0; i < 9; ++i)
      sql("insert into public.job_attachments (organization_id, job_id, file_name, file_url, "
          "caption, storage_provider, photo_stage, folder_path) values ($1, $2, $3, "
          "'https://photos.test/' || $3, $4, 'onedrive', $5, 'Baltrune/Smith/J-3_Porch')",
          {orgId_, std::to_string(jobId_), "P" + std::to_string(i) + ".jpg",
           i % 2 ? "Porch step, east side" : "", stages[i % 3]});
  }
  void TearDown() override {
    if (!IsSkipped()) {
      ImageLoader::install(nullptr);
      // The overrides point into stores_, which is destroyed with the fixture, so they have to be
      // removed here.
      for (auto& store : stores_) overridePhotoStorageProvider(store.type(), nullptr);
      prefs::Preferences::setInstanceForTesting(nullptr);
      OrgPhotoStorageService::instance().clearCache();
    }
    OrganizationBackendTest::TearDown();
  }

  // Both themes are supplied and themeMode picks one explicitly, so the desktop's own setting does
  // not decide how a picture looks.
  Widget app(Brightness b, Widget home) {
    return App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
                .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
                .themeMode = b == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
                .localizationsDelegates = AppLocalizations::delegates(),
                .home = std::move(home)});
  }
  // The page background is worked out from b here, apart from the app's theme, so callers must
  // pass the same brightness to app, or a dark panel would stand on a light page.
  Widget panelPage(Brightness b) {
    return Scaffold(
        {.body = SingleChildScrollView({.padding = EdgeInsets::all(20),
                                        .child = make<JobPhotoSection>(JobPhotoSectionProps{
                                            .jobId = jobId_, .title = "Porch"})}),
         .backgroundColor = WexloomTheme::forBrightness(b).primaryBackground()});
  }
  // The rows arrive from the backend after the first frames, so this looks for the "after" strip
  // up to 100 times, with 5 frames between looks, 500 in all. It gives up without a failure, so
  // the caller has to check for the strip itself.
  static void waitForRows(Element& root) {
    for (int i = 0;
         i < 100 && findAll(root, find::byKey(ValueKey("job-photos-strip-after"))).empty(); ++i)
      ui::testing::spinFrames(5);
  }

  std::shared_ptr<prefs::InMemoryPreferences> prefs_;
  std::vector<QuietStore> stores_ = {QuietStore(PhotoStorageProviderType::googleDrive),
                                     QuietStore(PhotoStorageProviderType::googlePhotos),
                                     QuietStore(PhotoStorageProviderType::oneDrive),
                                     QuietStore(PhotoStorageProviderType::immich)};
  std::int64_t jobId_ = 0;
};

TEST_F(PhotoScreensGuiTest, ThePanelItsSheetsAndTheViewerInLightAndDark) {
  // The newest photo, whose tile comes first.
  const std::string first =
      "job-photo-" + sql("select id::text as id from public.job_attachments where job_id = $1 "
                         "order by uploaded_at desc, id desc limit 1",
                         {std::to_string(jobId_)})
                         .at(0)
                         .at("id")
                         .get<std::string>();
  // Each entry pairs a file name part with the taps that lead to that view; the plain panel needs
  // none.
  const std::vector<std::pair<std::string, std::function<void(Element&)>>> pictures = {
      {"panel", [](Element&) {}},
      {"pick-sheet",
       [](Element& root) {
         tap(root, "job-photos-add");
         // The sheet opened by the first tap needs some frames to be built before a control on it
         // can be found by key.
         ui::testing::spinFrames(15);
         tap(root, "job-photos-stage-before");
       }},
      {"action-sheet", [first](Element& root) { tap(root, first); }},
      {"viewer",
       [first](Element& root) {
         tap(root, first);
         ui::testing::spinFrames(15);
         tap(root, "job-photo-action-view");
       }},
  };
  // Two themes by four views make eight files, for example "job-photos-pick-sheet-dark.png". Each
  // is captured from a newly built app, so a sheet left open in one does not show in the next.
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    for (const auto& [picture, open] : pictures) {
      const std::string name =
          "job-photos-" + picture + (b == Brightness::dark ? "-dark" : "-light") + ".png";
      SCOPED_TRACE(name);
      bool strips = false;
      auto shot =
          ui::testing::capture(app(b, panelPage(b)), out(name), {900, 760}, [&](Element& root) {
            waitForRows(root);
            // Noted before the taps, so it speaks of the panel itself and not of what a sheet or
            // the viewer leaves in the tree.
            strips = !findAll(root, find::byKey(ValueKey("job-photos-strip-after"))).empty();
            open(root);
          });
      EXPECT_TRUE(strips) << "the panel did not show its three strips";
      // A coarse check that something was drawn: nine different colours are enough to pass, so
      // layout mistakes have to be seen by eye.
      EXPECT_GT(shot.colours, 8u) << "the picture looks blank or flat";
    }
  }
}

TEST_F(PhotoScreensGuiTest, EachConnectScreenInLightAndDark) {
  struct Screen {
    const char* name;
    // A function rather than a finished widget, because each screen is built twice, once per
    // theme.
    std::function<Widget()> make;
  };
  const std::vector<Screen> screens = {
      {"google-drive", [] { return ui::make<GoogleDriveConnectScreen>(); }},
      {"google-photos", [] { return ui::make<GooglePhotosConnectScreen>(); }},
      {"onedrive", [] { return ui::make<OneDriveConnectScreen>(); }},
      {"immich", [] { return ui::make<ImmichConnectScreen>(); }},
  };
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    for (const auto& s : screens) {
      const std::string name =
          std::string("connect-") + s.name + (b == Brightness::dark ? "-dark" : "-light") + ".png";
      SCOPED_TRACE(name);
      // The 20 frames give work begun on opening, such as the OneDrive restore and the Immich
      // load, time to reach the screen before the picture is taken.
      auto shot = ui::testing::capture(app(b, s.make()), out(name), {900, 900},
                                       [](Element&) { ui::testing::spinFrames(20); });
      EXPECT_GT(shot.colours, 8u) << "the picture looks blank or flat";
    }
  }
}

}  // namespace
}  // namespace app
