/*
 * Signs the user in to a personal OneDrive, makes it the preferred photo store, and offers a
 * check, a sign-out and a test upload. The session belongs to OneDriveService; this state holds
 * just the typed job fields, the busy flags and one message. Each build therefore asks the service
 * whether the sign-out and upload controls should appear. Opening the screen also tries to bring
 * back an earlier session.
 */
#include "app/auth/photos/onedrive_connect_screen.h"

#include "app/auth/photos/connect_screen_parts.h"
#include "app/services/photos/job_attachment_service.h"
#include "app/services/photos/onedrive_service.h"
#include "app/wexloom_ui/widgets/wx_button.h"
#include "engine/core/task.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/text.h"

namespace app {

using namespace ui;

namespace {

// "image/" and what follows the last "." of the name, case kept.
std::string mimeTypeOfName(const std::string& name) {
  // "IMG_0001.HEIC" gives "image/HEIC"; a name with no dot is used whole, so "scan" gives
  // "image/scan".
  const auto dot = name.rfind('.');
  return "image/" + (dot == std::string::npos ? name : name.substr(dot + 1));
}

class OneDriveConnectScreenState : public State<OneDriveConnectScreen> {
 public:
  void initState() override {
    jobId_ = TextEditingController::create("");
    jobName_ = TextEditingController::create("");
    (void)restore();
  }
  void dispose() override {
    jobId_.reset();
    jobName_.reset();
  }

  Widget build(BuildContext& context) override {
    std::vector<Widget> children = {
        ConnectButton("onedrive-connect", "Connect OneDrive", connecting_, "Connecting...", true,
                      [this] { return connect().future(); }),
        ConnectButton("onedrive-test", "Test connection", testing_, "Testing...", false,
                      [this] { return testConnection().future(); }),
    };
    if (service().isAuthenticated()) {
      children.push_back(TextButton({.key = ValueKey("onedrive-sign-out"),
                                     .onPressed = [this] { (void)disconnect(); },
                                     .child = Text("Sign out of OneDrive")}));
      for (auto& w : TestUploadFields({.heading = "Upload a test photo into a job folder",
                     .nameLabel = "Job Name (folder name)",
                     .buttonText = "Select & Upload Photo",
                     .jobId = jobId_,
                     .jobName = jobName_,
                     .uploading = uploading_,
                     .onUpload = [this] { return uploadPhoto().future(); }}))
        children.push_back(std::move(w));
    }
    children.push_back(ConnectMessageLine(context, message_));
    return ConnectScreenFrame(
        context, "OneDrive Photos", "OneDrive Storage",
        "Personal OneDrive folders — same tree as Google Drive: Baltrune/Client/job. This is your "
        "Microsoft account, not a shared team drive.",
        std::move(children));
  }

 private:
  static OneDriveService& service() { return OneDriveService::instance(); }

  // Besides setting the message this rebuilds the screen, so restore and disconnect need no
  // setState of their own for the controls that depend on being signed in.
  void say(std::string text, bool error) {
    setState([&] { message_ = ScreenMessage{std::move(text), error}; });
  }

  // With no session to bring back, this ends without a message. A missing or empty account address
  // falls back to the general text, which avoids a bare "Signed in as .".
  Task<> restore() {
    if (!co_await service().restoreSession()) co_return;
    const auto& email = service().accountEmail();
    say(email && !email->empty() ? "Signed in as " + *email + "." : "OneDrive session restored.",
        false);
  }

  Task<> connect() {
    // The store's own check: the build's client id, or the one a test configured.
    if (auto blocker = service().configurationBlocker()) {
      // Returns before the busy flag is set and before authenticate, so no sign-in page opens when
      // the configuration is incomplete.
      say(*blocker, true);
      co_return;
    }
    setState([this] {
      connecting_ = true;
      message_.reset();
    });
    const bool ok = co_await service().authenticate();
    // The preferred store changes only after a good sign-in; a failed one leaves the earlier
    // choice in place.
    if (ok)
      co_await JobAttachmentService::instance().setPreferredProvider(
          PhotoStorageProviderType::oneDrive);
    setState([&] {
      connecting_ = false;
      message_ = ok ? ScreenMessage{"Connected to OneDrive. Job photos go in Baltrune/Client/job "
                                    "folders.",
                                    false}
                    : ScreenMessage{service().lastError().value_or(
                                        "Failed to connect. Check Microsoft OAuth in AppConfig."),
                                    true};
    });
  }

  // Does not ask for the configuration blocker first: the service's own test reports it as its
  // message.
  Task<> testConnection() {
    setState([this] {
      testing_ = true;
      message_.reset();
    });
    const auto result = co_await service().testConnection();
    setState([&] {
      testing_ = false;
      message_ = ScreenMessage{result.message.value_or(""), !result.ok};
    });
  }

  // Waits for the sign-out to finish before say rebuilds, so that build finds the service signed
  // out and drops the upload section. The preferred photo store is left as it is.
  Task<> disconnect() {
    co_await service().signOut();
    say("Signed out of OneDrive on this device.", false);
  }

  Task<> uploadPhoto() {
    const auto job = parseTestUploadJob(jobId_->text(), jobName_->text());
    if (!job) {
      say("Enter a valid Job ID and Job Name.", true);
      co_return;
    }
    auto file = co_await chooseTestUploadFile();
    // A cancelled chooser ends here, before uploading_ is raised and the old message cleared.
    if (!file) co_return;
    setState([this] {
      uploading_ = true;
      message_.reset();
    });
    // The name must be read before the call below, which moves the file away. C++ does not fix the
    // order in which arguments are evaluated, so working this out inside the call could read a
    // name already moved from.
    const std::string mime = mimeTypeOfName(file->name);
    auto result =
        co_await uploadTestPhoto(*job, std::move(*file), PhotoStorageProviderType::oneDrive, mime,
                                 "Photo uploaded to the OneDrive job folder.");
    setState([&] {
      uploading_ = false;
      message_ = std::move(result);
    });
  }

  std::shared_ptr<TextEditingController> jobId_, jobName_;
  bool connecting_ = false, testing_ = false, uploading_ = false;
  std::optional<ScreenMessage> message_;
};

}  // namespace

std::shared_ptr<StateBase> OneDriveConnectScreen::createState() const {
  return std::make_shared<OneDriveConnectScreenState>();
}

}  // namespace app
