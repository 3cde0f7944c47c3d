#include "app/auth/photos/google_photos_connect_screen.h"

#include <optional>
#include <string>

#include "app/auth/photos/connect_screen_parts.h"
#include "app/config/app_config.h"
#include "app/services/photos/google_photos_service.h"
#include "app/services/photos/job_attachment_service.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/core/task.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/material.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"
#include "plugins/url_launcher/url_launcher.h"

namespace app {

using namespace ui;

namespace {

const IconData kPhotoLibraryIcon{0xe413}, kPhotosSignInIcon{0xea77};

struct PhotosStep {
  const char* title;
  const char* help;
};
const PhotosStep kPhotosSteps[] = {
    {"Finish OAuth branding",
     "You are already on Google Auth Platform → Branding. App name: Baltrune. Then Audience "
     "(External unless everyone is on your Workspace) and Contact Information."},
    {"Enable the two Photos APIs",
     "APIs & Services → Library. Enable “Photos Library API” (upload albums) and “Google Photos "
     "Picker API” (user picks existing photos). Search “google drive api” is a different product "
     "— search “photos library” here."},
    {"Add Photos scopes under Data Access",
     "photoslibrary.appendonly, photoslibrary.readonly.appcreateddata, and "
     "photospicker.mediaitems.readonly. Google no longer allows apps to sync or browse a user’s "
     "entire Photos library."},
    {"Add yourself as a Test user (Testing mode)",
     "OAuth consent screen → Audience. While the app is in Testing, only listed Test users can "
     "grant Photos access. Add the same Google account you use on this phone, save, then retry "
     "Connect."},
    {"Create OAuth clients (shared with Drive)",
     "Web, Android (package + SHA-1), and iOS. Paste IDs into AppConfig and rebuild. Then tap "
     "Connect below. If you already connected Drive, remove Baltrune under Google Account → "
     "Security → Third-party access, then Connect Photos."},
};

class GooglePhotosConnectScreenState : public State<GooglePhotosConnectScreen> {
 public:
  void initState() override { (void)restore(); }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    auto& photos = GooglePhotosService::instance();
    const bool connected = photos.isConnected();
    const bool configured = AppConfig::isGoogleOAuthConfigured();

    std::string status;
    TextStyle statusStyle = theme.bodyMedium();
    statusStyle.fontWeight = 600;
    if (connected) {
      status = "Status: Connected";
      if (photos.accountEmail() && !photos.accountEmail()->empty())
        status += " as " + *photos.accountEmail();
      statusStyle.color = kConnectDarkGreen;
    } else {
      status = configured ? "Status: Not connected" : "Status: Setup required";
      statusStyle.color = theme.secondaryText();
    }
    TextStyle note = theme.bodyMedium();
    note.color = theme.secondaryText();

    std::vector<Widget> column = {
        Row({.spacing = 12,
             .children = {Icon(kPhotoLibraryIcon, {.size = 32, .color = theme.primary()}),
                          Expanded({.child = Text("Google Photos sync",
                                                  {.style = theme.titleMedium()})})}}),
        Text("Personal library — like Apple Photos. The group still shares jobs through Baltrune; "
             "use Google Drive if you need one shared folder.",
             {.style = note}),
        Text(status, {.key = ValueKey("photos-status"), .style = statusStyle}),
        Text("Enable in Google Cloud (same Baltrune project)", {.style = theme.titleSmall()}),
    };
    int n = 0;
    for (const auto& step : kPhotosSteps)
      column.push_back(ConnectSetupStep(context, ++n, step.title, step.help));
    column.push_back(Row(
        {.spacing = 12,
         .children = {
             FilledButton({.key = ValueKey("photos-connect"),
                           .onPressed = busy_ || !configured ? std::function<void()>()
                                                             : [this] { (void)connect(); },
                           .child = Row({.mainAxisSize = MainAxisSize::min,
                                         .spacing = 8,
                                         .children = {Icon(kPhotosSignInIcon, {.size = 18}),
                                                      Text(busy_        ? "Connecting…"
                                                           : configured ? "Connect Google Photos"
                                                                        : "Setup required")}})}),
             OutlinedButton(
                 {.key = ValueKey("photos-disconnect"),
                  .onPressed = busy_ ? std::function<void()>() : [this] { (void)disconnect(); },
                  .child = Text("Disconnect")}),
         }}));
    column.push_back(Align(
        {.alignment = Alignments::centerLeft,
         .child = TextButton({.key = ValueKey("photos-console"),
                              .onPressed = [this] { (void)openConsole(); },
                              .child = Row({.mainAxisSize = MainAxisSize::min,
                                            .spacing = 6,
                                            .children = {Icon(Icons::open_in_new, {.size = 16}),
                                                         Text("Open Photos Library API in Cloud "
                                                              "Console")}})})}));
    if (message_) {
      TextStyle style = theme.bodyMedium();
      style.color = message_->error ? kConnectRed : kConnectGreen;
      column.push_back(Text(message_->text, {.key = ValueKey("photos-message"), .style = style}));
    }
    return Scaffold({
        .appBar = AppBar({
            .leading = ConnectBackButton(context),
            .title = Text("Google Photos"),
        }),
        .body = SingleChildScrollView(
            {.padding = EdgeInsets::all(24),
             .child = Center(
                 ConstrainedBox({.constraints = BoxConstraints{.maxWidth = 640},
                                 .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                  .spacing = 14,
                                                  .children = std::move(column)})}))}),
        .backgroundColor = theme.primaryBackground(),
    });
  }

 private:
  Task<> restore() {
    (void)co_await GooglePhotosService::instance().restoreSession();
    setState([] {});
  }

  Task<> connect() {
    auto& photos = GooglePhotosService::instance();
    if (!AppConfig::isGoogleOAuthConfigured()) {
      setState([&] { message_ = ScreenMessage{photos.configurationBlocker().value_or(""), true}; });
      co_return;
    }
    setState([this] {
      busy_ = true;
      message_.reset();
    });
    const bool ok = co_await photos.authenticate();
    if (ok)
      co_await JobAttachmentService::instance().setPreferredProvider(
          PhotoStorageProviderType::googlePhotos);
    setState([&] {
      busy_ = false;
      message_ = ok ? ScreenMessage{"Connected. New job photos will land in Google Photos albums "
                                    "named Baltrune - Client - Job. Use “Choose from Google "
                                    "Photos” on a job to import existing shots.",
                                    false}
                    : ScreenMessage{photos.lastError().value_or(
                                        "Sign-in was cancelled or Photos scopes were denied."),
                                    true};
    });
  }

  Task<> disconnect() {
    co_await GooglePhotosService::instance().signOut();
    setState([this] {
      message_ = ScreenMessage{"Signed out of Google Photos on this device.", false};
    });
  }

  Task<> openConsole() {
    try {
      co_await plugins::launchUrl(GooglePhotosConnectScreen::kCloudConsoleUrl);
    } catch (const std::exception& e) {
      setState([&] { message_ = ScreenMessage{e.what(), true}; });
    }
  }

  bool busy_ = false;
  std::optional<ScreenMessage> message_;
};

}  // namespace

std::shared_ptr<StateBase> GooglePhotosConnectScreen::createState() const {
  return std::make_shared<GooglePhotosConnectScreenState>();
}

}  // namespace app
