/*
 * Lets a person link Google Drive as the photo store, for the whole organization if they manage it
 * and for their own device otherwise. The screen first runs bootstrap behind a spinner, then
 * content draws the page from the services' current settings plus a little local state. The
 * buttons start coroutines that set busy_, call the Drive and organization services, and finish
 * through say, which clears busy_ and shows the outcome. Connecting comes first, because sharing,
 * link viewing and opening the folder all work on the root folder id it saved.
 */
#include "app/auth/photos/google_drive_connect_screen.h"

#include <optional>
#include <string>
#include <vector>

#include "app/auth/photos/connect_screen_parts.h"
#include "app/backend/supabase/supabase_config_screen.h"
#include "app/config/app_config.h"
#include "app/services/identity/auth_service.h"
#include "app/services/identity/role_access_service.h"
#include "app/services/photos/google_drive_service.h"
#include "app/services/photos/job_attachment_service.h"
#include "app/services/photos/org_photo_storage_service.h"
#include "app/utils/text_format.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "base/debug_log.h"
#include "engine/core/task.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/material.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"
#include "engine/widgets/toggles.h"
#include "plugins/url_launcher/url_launcher.h"

namespace app {

using namespace ui;

namespace {

const IconData kCloudUploadIcon{0xe2c3}, kSignInIcon{0xea77}, kGroupAddIcon{0xe7f0};
constexpr Color kPaleGreen{0xffe8f5e9}, kAmber{0xfffff8e1}, kAmberBorder{0xffffb300};

struct DriveStep {
  const char* title;
  const char* help;
};
// The order matters, because content numbers the steps by their position here.
const DriveStep kDriveSteps[] = {
    {"Google Cloud (once per app build)",
     "In Google Cloud Console, enable the Drive API. Create OAuth clients (Web, Android with "
     "package + SHA-1, iOS). Paste the Web / iOS client IDs into AppConfig, set GIDClientID in "
     "Info.plist, then rebuild."},
    {"Admin connects Drive",
     "Sign in with the Google account that should own the shared file system. Baltrune creates "
     "a Baltrune folder and saves it on your organization."},
    {"Share with the group",
     "Share that folder with teammate Google emails (writer to add photos). Turn on link viewing "
     "so people can see photos in the app without signing into Google."},
    {"Control add / organize / view",
     "Open Settings → Permission groups. Set Job photos to None, View, or Edit (add). Turn on "
     "“Organize job photos” for groups that may rename or delete files."},
};

// The separator goes in only once something has been written, so {"a", "b"} with ", " gives "a,
// b", and an empty list gives an empty string.
std::string joined(const std::vector<std::string>& items, const std::string& sep) {
  std::string out;
  for (const auto& item : items) out += (out.empty() ? "" : sep) + item;
  return out;
}

class GoogleDriveConnectScreenState : public State<GoogleDriveConnectScreen> {
 public:
  // The task is started and not awaited, so the first build happens while it is still loading and
  // shows the spinner.
  void initState() override { (void)bootstrap(); }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    Widget body;
    // Until bootstrap ends, content is not called, so no button can be tapped before the settings
    // have had their chance to load.
    if (bootstrapping_) {
      body = Center(CircularProgressIndicator({.key = ValueKey("drive-bootstrapping")}));
    } else {
      body = SingleChildScrollView(
          {.padding = EdgeInsets::all(24),
           .child = Center(
               ConstrainedBox({.constraints = BoxConstraints{.maxWidth = 640},
                               .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                .spacing = 14,
                                                .children = content(context)})}))});
    }
    return Scaffold({
        .appBar = AppBar({.leading = ConnectBackButton(context),
                          .title = BetaLabeledTitle("Google Drive Photos", std::nullopt, true)}),
        .body = std::move(body),
        .backgroundColor = theme.primaryBackground(),
    });
  }

 private:
  static GoogleDriveService& drive() { return GoogleDriveService::instance(); }
  // Settings are asked for again at each use and not cached in this state, so the rebuild after an
  // action shows what the service holds by then.
  static std::optional<OrgPhotoStorageSettings> settings() {
    return OrgPhotoStorageService::instance().settings();
  }
  // Settings that have not been loaded count as not connected. A true result therefore also tells
  // the caller that settings() has a value to dereference.
  static bool orgConnected() {
    const auto s = settings();
    return s && s->isGoogleDriveConnected();
  }
  static bool isAdmin() { return AuthService::instance().canManageOrganization(); }
  static bool configured() { return AppConfig::isGoogleOAuthConfigured(); }
  // A missing setting and an id of nothing but blanks both come back as nullopt, so callers have a
  // single test for "no folder yet".
  static std::optional<std::string> rootFolderId() {
    const auto s = settings();
    if (!s || trimmedText(s->googleDriveRootFolderId).empty()) return std::nullopt;
    return s->googleDriveRootFolderId;
  }

  std::vector<Widget> content(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    TextStyle note = theme.bodyMedium();
    note.color = theme.secondaryText();
    // These are two separate facts: the first comes from the organization's saved settings, the
    // second from the Google session on this device. A member can see a connected organization
    // while signed out of Google here.
    const bool connectedOrg = orgConnected();
    const bool signedIn = drive().isConnected();
    const bool admin = isAdmin();

    std::string chip;
    if (connectedOrg) {
      // The email is copied because settings() returns a temporary that is gone after this
      // statement; a reference into it would dangle.
      const auto email = settings()->googleDriveAccountEmail;
      chip = "Org folder: " + (email && !email->empty() ? *email : std::string("connected"));
    } else if (signedIn) {
      const auto& email = drive().accountEmail();
      chip = "Signed in as " + (email && !email->empty() ? *email : std::string("Google"));
    } else {
      // The organization's folder wins over a personal sign-in, and only without both does the
      // chip speak of set-up. An organization connected without a stored email reads "Org folder:
      // connected".
      chip = configured() ? "Not connected" : "Setup required";
    }
    const bool green = connectedOrg || signedIn;
    TextStyle chipStyle = theme.labelMedium();
    chipStyle.color = green ? kConnectDarkGreen : theme.secondaryText();

    std::vector<Widget> out = {
        Row({.spacing = 12,
             .children = {Icon(kCloudUploadIcon, {.size = 32, .color = theme.primary()}),
                          Expanded({.child = BetaLabeledTitle("Shared photo file system",
                                                              theme.titleMedium(), true)})}}),
        Text("Store job photos in Google Drive as Baltrune/{Client}/{Job}. Anyone in your group "
             "can view, add, or organize them based on the access you set in Permission groups.",
             {.style = note}),
        UntestedBetaBanner(),
        Align({.alignment = Alignments::centerLeft,
               .child = Container(
                   {.padding = EdgeInsets::symmetric(12, 6),
                    .decoration = BoxDecoration{.color = green ? kPaleGreen : Color(0xffeeeeee),
                                                .borderRadius = BorderRadius::circular(16)},
                    .child = Text(chip, {.key = ValueKey("drive-chip"), .style = chipStyle})})}),
    };
    // The card shows the service's own reason when it gives one, and a general sentence otherwise.
    // The steps below are still listed, since the first of them explains how to configure the
    // build.
    if (!configured()) {
      TextStyle amber = theme.bodyMedium();
      amber.color = Color(0xff5d4037);
      out.push_back(Container(
          {.key = ValueKey("drive-setup-card"),
           .padding = EdgeInsets::all(12),
           .decoration = BoxDecoration{.color = kAmber,
                                       .border = Border::all(BorderSide{.color = kAmberBorder}),
                                       .borderRadius = BorderRadius::circular(8)},
           .child = Text(drive().configurationBlocker().value_or(
                             "Google OAuth is not configured in this build."),
                         {.style = amber})}));
    }
    out.push_back(Text("How to connect", {.style = theme.titleSmall()}));
    int n = 0;
    // The counter is raised before it is passed, so the four steps are numbered 1 to 4.
    for (const auto& step : kDriveSteps)
      out.push_back(ConnectSetupStep(context, ++n, step.title, step.help));

    // An empty function disables a button. Both buttons are off while an action runs, but Connect
    // also needs a configured build, whereas Disconnect stays available without one.
    out.push_back(
        Row({.spacing = 12,
             .children = {
                 FilledButton(
                     {.key = ValueKey("drive-connect"),
                      .onPressed = busy_ || !configured() ? std::function<void()>()
                                                          : [this] { (void)connect(); },
                      .child = Row({.mainAxisSize = MainAxisSize::min,
                                    .spacing = 8,
                                    .children = {Icon(kSignInIcon, {.size = 18}),
                                                 Text(busy_          ? "Working…"
                                                      : connectedOrg ? "Reconnect Google Drive"
                                                                     : "Connect Google Drive")}})}),
                 OutlinedButton(
                     {.key = ValueKey("drive-disconnect"),
                      .onPressed = busy_ ? std::function<void()>() : [this] { (void)disconnect(); },
                      .child = Text("Disconnect")}),
             }}));

    // connectedOrg has to be part of this condition, because the switch below dereferences
    // settings() without a test of its own.
    if (admin && connectedOrg) {
      out.push_back(
          Row({.children = {
                   Expanded({.child = Column(
                                 {.crossAxisAlignment = CrossAxisAlignment::start,
                                  .mainAxisSize = MainAxisSize::min,
                                  .children = {Text("Allow in-app viewing via link",
                                                    {.style = theme.titleSmall()}),
                                               Text("Anyone in your group who can view job photos "
                                                    "can open them in Baltrune. Turn off if photos "
                                                    "must stay inside Google accounts you shared.",
                                                    {.style = note})}})}),
                   Switch({.key = ValueKey("drive-link-sharing"),
                           .value = settings()->googleDriveLinkSharing,
                           .onChanged = busy_ ? std::function<void(bool)>()
                                              : [this](bool v) { (void)toggleLinkSharing(v); }}),
               }}));
      // The label counts the emails already loaded: three give "Share folder with 3 teammate(s)".
      // With none loaded it names no number, and shareWithTeam asks for the list when tapped.
      out.push_back(FilledButton(
          {.key = ValueKey("drive-share"),
           .onPressed = busy_ ? std::function<void()>() : [this] { (void)shareWithTeam(); },
           .child =
               Row({.mainAxisSize = MainAxisSize::min,
                    .spacing = 8,
                    .children = {Icon(kGroupAddIcon, {.size = 18}),
                                 Text(teamEmails_.empty() ? "Share folder with team"
                                                          : "Share folder with " +
                                                                std::to_string(teamEmails_.size()) +
                                                                " teammate(s)")}})}));
      out.push_back(Align(
          {.alignment = Alignments::centerLeft,
           .child =
               TextButton({.key = ValueKey("drive-open-folder"),
                           .onPressed = [this] { (void)openFolder(); },
                           .child = Row({.mainAxisSize = MainAxisSize::min,
                                         .spacing = 6,
                                         .children = {Icon(Icons::open_in_new, {.size = 16}),
                                                      Text("Open Baltrune folder in Drive")}})})}));
      if (!teamEmails_.empty())
        out.push_back(Text("Will share with: " + joined(teamEmails_, ", "),
                           {.key = ValueKey("drive-share-list"), .style = theme.bodySmall()}));
    }
    // Members get an explanation in place of the admin controls. Its wording follows their right
    // to edit job photos, so a person who may only view is sent to an admin and not told to sign
    // in.
    if (!admin) {
      TextStyle card = theme.bodyMedium();
      card.color = kConnectDarkGreen;
      out.push_back(Container(
          {.key = ValueKey("drive-member-card"),
           .padding = EdgeInsets::all(12),
           .decoration =
               BoxDecoration{.color = kPaleGreen, .borderRadius = BorderRadius::circular(8)},
           .child = Text(RoleAccessService::instance().canEdit(AppArea::jobPhotos)
                             ? "Sign in with the Google account your admin shared the Baltrune "
                               "folder with. Then add photos from a job. Viewing uses the shared "
                               "file list — you do not need Drive open to see photos your group "
                               "already uploaded."
                             : "Your permission group can view job photos but cannot add them. "
                               "Ask an admin to grant Edit on Job photos, or Organize job photos.",
                         {.style = card})}));
    }
    if (message_) {
      TextStyle style = theme.bodyMedium();
      style.color = message_->error ? kConnectRed : kConnectGreen;
      out.push_back(Text(message_->text, {.key = ValueKey("drive-message"), .style = style}));
    }
    return out;
  }

  // Each action ends here, whether it worked or not. The flag and the message change in one
  // setState, so the buttons come back in the same rebuild that shows the result. The text is
  // moved inside a callback that captures it by reference, which relies on setState running the
  // callback before it returns.
  void say(std::string text, bool error) {
    setState([&] {
      busy_ = false;
      message_ = ScreenMessage{std::move(text), error};
    });
  }

  // Every step logs and keeps its default when it fails, so the screen always opens.
  Task<> bootstrap() {
    std::vector<std::string> emails;
    // One try covers all the calls, so a throw skips those after it. The team list is fetched
    // last, which means that a failure at any of them leaves it empty.
    try {
      (void)co_await OrgPhotoStorageService::instance().load();
      co_await JobAttachmentService::instance().loadPreferredProvider();
      // A build without Google OAuth set-up has no session to restore, so the call is left out.
      // The team's emails are loaded for admins alone, as the sharing controls are drawn only for
      // them.
      if (configured()) (void)co_await drive().restoreSession();
      if (isAdmin()) emails = co_await OrgPhotoStorageService::instance().teamEmails();
    } catch (const std::exception& e) {
      base::debugConsole(std::string("GoogleDriveConnectScreen._bootstrap: ") + e.what());
    }
    // This stands outside the try, so the spinner goes away after a caught failure too. The emails
    // were gathered in a local and reach the state together with the flag.
    setState([&] {
      teamEmails_ = std::move(emails);
      bootstrapping_ = false;
    });
  }

  Task<> connect() {
    // The button is already disabled in this case; the check keeps the method correct for other
    // callers and puts the reason on the page.
    if (!configured()) {
      say(drive().configurationBlocker().value_or("Setup required."), true);
      co_return;
    }
    setState([this] {
      busy_ = true;
      message_.reset();
    });
    // The role is read once, before the first wait, so the steps taken and the closing message
    // agree even if the role changes meanwhile.
    const bool admin = isAdmin();
    try {
      // A false answer covers both a cancelled and a failed sign-in, while exceptions go to the
      // catch below. Members are finished after this step; the folder and the organization's
      // settings are left to admins.
      if (!co_await drive().authenticate()) {
        say("Sign-in was cancelled or failed. Please try again.", true);
        co_return;
      }
      if (admin) {
        const auto root = co_await drive().ensureRootFolder();
        // Without a folder the method returns before saving, so the organization is not recorded
        // as connected to a folder that does not exist.
        if (!root) {
          say("Signed in, but the Baltrune folder could not be created. Check Drive API access "
              "and try again.",
              true);
          co_return;
        }
        // The Google account's email is preferred, then the email of the signed-in app user. If
        // both are missing, an empty string is saved, which the chip shows as "connected".
        std::string email = drive().accountEmail().value_or("");
        if (email.empty()) {
          const auto& user = AuthService::instance().currentUser();
          if (user) email = user->email;
        }
        // Reconnecting keeps the choice already stored, so an admin who turned link viewing off
        // does not get it back on. Only when no settings are held does it start as on.
        const auto held = settings();
        const bool linkSharing = held ? held->googleDriveLinkSharing : true;
        co_await OrgPhotoStorageService::instance().saveGoogleDriveConnection(email, linkSharing,
                                                                              *root);
        // The settings are read again after the save, and missing ones count as sharing on, like
        // the default above. With sharing off, no call is made to Drive here.
        const auto saved = settings();
        if (!saved || saved->googleDriveLinkSharing)
          co_await drive().setRootLinkSharing(true, *root);
        // Drive becomes the preferred store last, once the folder exists and the connection has
        // been saved. A throw in an earlier step leaves the preference alone.
        co_await JobAttachmentService::instance().setPreferredProvider(
            PhotoStorageProviderType::googleDrive);
      }
      say(admin ? "Connected. Job photos will be stored under Baltrune/{Client}/{Job} and "
                  "referenced for everyone in your group."
                : "Google account connected. You can add photos on jobs you can edit.",
          false);
    } catch (const std::exception& e) {
      say(std::string("Could not connect to Google Drive: ") + e.what(), true);
    }
  }

  Task<> disconnect() {
    setState([this] { busy_ = true; });
    const bool admin = isAdmin();
    try {
      // An admin clears the connection for the whole organization, a member only signs out on this
      // device. Clearing runs first, so if it throws, the sign-out is skipped and the Google
      // session stays.
      if (admin) co_await OrgPhotoStorageService::instance().clearGoogleDriveConnection();
      co_await drive().signOut();
      say(admin ? "Disconnected. Existing photo links in jobs still work until you delete them."
                : "Signed out of Google Drive on this device.",
          false);
    } catch (const std::exception& e) {
      say(std::string("Could not disconnect: ") + e.what(), true);
    }
  }

  Task<> shareWithTeam() {
    const auto root = rootFolderId();
    if (!root) {
      say("Connect Google Drive first so there is a folder to share.", true);
      co_return;
    }
    // Sign-in is asked for only if this device has no Drive session, since the second operand is
    // not evaluated otherwise. An organization can be connected while this admin's device is
    // signed out.
    if (!drive().isConnected() && !co_await drive().authenticate()) {
      say("Sign in with the admin Google account to share the folder.", true);
      co_return;
    }
    setState([this] { busy_ = true; });
    try {
      // The list from bootstrap is used when it has entries; an empty one is fetched again, so
      // emails added since the screen opened can still be found.
      auto emails = teamEmails_.empty() ? co_await OrgPhotoStorageService::instance().teamEmails()
                                        : teamEmails_;
      const int shared = co_await drive().shareRootWithEmails(emails, *root);
      // This is set without setState because both branches below call say, whose rebuild also
      // picks up the new count and list.
      teamEmails_ = emails;
      if (emails.empty())
        say("No teammate emails found. Add emails on Team, then share again.", true);
      else
        say("Shared the Baltrune folder with " + std::to_string(shared) + " of " +
                std::to_string(emails.size()) +
                " teammate(s). They can add and organize photos if their permission group "
                "allows it.",
            false);
    } catch (const std::exception& e) {
      say(std::string("Could not share folder: ") + e.what(), true);
    }
  }

  Task<> toggleLinkSharing(bool value) {
    setState([this] { busy_ = true; });
    try {
      // The organization's setting is saved first, and a throw here leaves the folder's sharing in
      // Drive untouched. The switch has no copy of its own and is redrawn from the saved setting.
      // Changing Drive itself takes both a folder id and a session on this device.
      co_await OrgPhotoStorageService::instance().setLinkSharing(value);
      const auto root = rootFolderId();
      if (root && drive().isConnected()) co_await drive().setRootLinkSharing(value, *root);
      say(value ? "Teammates can view photos in the app via a shared link."
                : "Link viewing is off. Teammates need Drive access to open photos.",
          false);
    } catch (const std::exception& e) {
      say(std::string("Could not update link sharing: ") + e.what(), true);
    }
  }

  // Success shows no message, since the folder opens outside this page. Without a folder id the
  // method ends quietly, and a failed launch is reported through say.
  Task<> openFolder() {
    const auto root = rootFolderId();
    if (!root) co_return;
    try {
      co_await plugins::launchUrl(GoogleDriveService::folderUrl(*root));
    } catch (const std::exception& e) {
      say(e.what(), true);
    }
  }

  bool bootstrapping_ = true;
  // Connect, disconnect, share and the link switch use this one flag, so while one of them has it
  // set the controls for all four are disabled. A new action that sets it must end in say on every
  // path, or the controls stay off.
  bool busy_ = false;
  std::optional<ScreenMessage> message_;
  // Empty means not loaded, not an admin, or no teammates with an email; the screen treats these
  // alike.
  std::vector<std::string> teamEmails_;
};

}  // namespace

// The state class is private to this file, so it is handed out as its base type.
std::shared_ptr<StateBase> GoogleDriveConnectScreen::createState() const {
  return std::make_shared<GoogleDriveConnectScreenState>();
}

}  // namespace app
