/*
 * Takes an Immich server address and API key, tries them against the server and, on request, keeps
 * them and makes Immich the preferred photo store. Both buttons run one check and differ only in
 * whether a good result is kept. The text controllers hold what is typed across rebuilds, while
 * the busy flags and the single message change through setState, so the screen is redrawn from
 * them. What has been saved lives in ImmichConfigService, which build asks again each time.
 */
#include "app/auth/photos/immich_connect_screen.h"

#include "app/auth/photos/connect_screen_parts.h"
#include "app/services/photos/immich_service.h"
#include "app/services/photos/job_attachment_service.h"
#include "app/utils/job_photo_path.h"
#include "app/utils/text_format.h"
#include "engine/core/task.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/form.h"
#include "engine/widgets/text.h"

namespace app {

using namespace ui;

namespace {

// A value that trims to nothing, such as two spaces, yields the message; anything else yields
// nullopt, which means valid. The returned function keeps the pointer and not a copy of the text,
// so the message must outlive the form field, as a string literal does.
std::function<std::optional<std::string>(const std::string&)> required(const char* message) {
  return [message](const std::string& v) -> std::optional<std::string> {
    if (trimmedText(v).empty()) return std::string(message);
    return std::nullopt;
  };
}

class ImmichConnectScreenState : public State<ImmichConnectScreen> {
 public:
  // The fields start empty and loadConfig fills them later; initState does not wait for it.
  void initState() override {
    server_ = TextEditingController::create("");
    key_ = TextEditingController::create("");
    jobId_ = TextEditingController::create("");
    jobName_ = TextEditingController::create("");
    (void)loadConfig();
  }
  void dispose() override {
    server_.reset();
    key_.reset();
    jobId_.reset();
    jobName_.reset();
  }

  Widget build(BuildContext& context) override {
    std::vector<Widget> children = {
        Form(
            {.key = form_,
             .child = Column(
                 {.crossAxisAlignment = CrossAxisAlignment::stretch,
                  .spacing = 12,
                  .children =
                      {
                          TextFormField({.key = ValueKey("immich-server"),
                                         .controller = server_,
                                         .decoration = {.labelText = "Immich Server URL",
                                                        .hintText = "https://photos.example.com"},
                                         .validator = required("URL required")}),
                          TextFormField({.key = ValueKey("immich-key"),
                                         .controller = key_,
                                         .decoration = {.labelText = "API Key",
                                                        .helperText = "Immich → Account Settings → "
                                                                      "API Keys → New API Key"},
                                         .obscureText = true,
                                         .validator = required("API key required")}),
                      }})}),
        ConnectButton("immich-test", "Test connection", testing_, "Testing...", false,
                      [this] { return testConnection(false).future(); }),
        ConnectButton("immich-save", "Save & Connect", connecting_, "Connecting...", true,
                      [this] { return testConnection(true).future(); }),
    };
    // This section needs a saved configuration, not just a good test: after "Test connection"
    // alone it stays hidden, and after "Save & Connect" the last setState in testConnection brings
    // it up.
    if (ImmichConfigService::instance().isConfigured()) {
      for (auto& w : TestUploadFields({.heading = "Upload a test photo into a job album",
                     .nameLabel = "Job Name",
                     .buttonText = "Upload Test Photo",
                     .jobId = jobId_,
                     .jobName = jobName_,
                     .uploading = uploading_,
                     .onUpload = [this] { return uploadPhoto().future(); }}))
        children.push_back(std::move(w));
    }
    children.push_back(ConnectMessageLine(context, message_));
    return ConnectScreenFrame(
        context, "Immich Photos", "Self-Hosted Immich",
        "Personal Immich library — same idea as Google Photos. Each job gets an album named "
        "Baltrune - Client - Job. Use Google Drive if the whole team needs one shared folder.",
        std::move(children));
  }

 private:
  // Each field is filled only when its value is present. The empty setState changes nothing
  // itself; it makes build run again, because isConfigured may answer differently after the load.
  Task<> loadConfig() {
    auto& config = ImmichConfigService::instance();
    co_await config.loadConfig();
    if (config.serverUrl()) server_->setText(*config.serverUrl());
    if (config.apiKey()) key_->setText(*config.apiKey());
    setState([] {});
  }

  Task<> testConnection(bool save) {
    // Ending here, before a busy flag is raised, leaves no button stuck in its busy state when the
    // form is not mounted or a field is blank.
    if (!form_.currentState() || !form_.currentState()->validate()) co_return;
    setState([&] {
      (save ? connecting_ : testing_) = true;
      message_.reset();
    });
    // Both texts are read once, before the first wait, so the pair that is saved is the pair that
    // was tested, even if the user edits the fields meanwhile.
    const std::string address = trimmedText(server_->text());
    const std::string key = trimmedText(key_->text());
    auto& immich = ImmichService::instance();
    const auto result = co_await immich.testConnection(address, key);
    if (result.ok && save) {
      // The address and key are written before the preference, so job photos are not directed to
      // Immich while its configuration is still unsaved.
      co_await ImmichConfigService::instance().saveConfig(address, key);
      co_await JobAttachmentService::instance().setPreferredProvider(
          PhotoStorageProviderType::immich);
    }
    // A good save with an empty server message starts with "Connected." and goes on with the album
    // names. A failure shows the result's own message, then the service's last error, then
    // nothing.
    std::string text;
    if (result.ok && save)
      text = (result.message.empty() ? "Connected." : result.message) +
             " New job photos go into Immich albums named " + std::string(JobPhotoPath::kRoot) +
             " - Client - Job.";
    else if (result.ok)
      text = result.message.empty() ? "Immich server responded." : result.message;
    else
      text = !result.message.empty() ? result.message : immich.lastError().value_or("");
    setState([&] {
      connecting_ = testing_ = false;
      message_ = ScreenMessage{text, !result.ok};
    });
  }

  // Bad job fields are reported without opening the chooser. A cancelled chooser returns before
  // any setState, so an earlier message stays on the screen.
  Task<> uploadPhoto() {
    const auto job = parseTestUploadJob(jobId_->text(), jobName_->text());
    if (!job) {
      setState([this] { message_ = ScreenMessage{"Enter a valid Job ID and Job Name.", true}; });
      co_return;
    }
    auto file = co_await chooseTestUploadFile();
    if (!file) co_return;
    setState([this] {
      uploading_ = true;
      message_.reset();
    });
    auto result =
        co_await uploadTestPhoto(*job, std::move(*file), PhotoStorageProviderType::immich,
                                 std::nullopt, "Photo uploaded to the Immich album for this job.");
    setState([&] {
      uploading_ = false;
      message_ = std::move(result);
    });
  }

  GlobalKey<FormState> form_;
  std::shared_ptr<TextEditingController> server_, key_, jobId_, jobName_;
  bool connecting_ = false, testing_ = false, uploading_ = false;
  // Unset when there is nothing to say; the boolean inside it marks the text as an error.
  std::optional<ScreenMessage> message_;
};

}  // namespace

std::shared_ptr<StateBase> ImmichConnectScreen::createState() const {
  return std::make_shared<ImmichConnectScreenState>();
}

}  // namespace app
