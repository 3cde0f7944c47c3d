/*
 * Runs one picture through two asynchronous steps and draws whichever stage it has reached.
 * resolve() finds an address when the widget appears or its file changes; build() hands that
 * address to ImageNetwork. Only when that image reports an error does download() ask for the file
 * itself, and the bytes then take the address's place. The steps talk to build() through the
 * state's fields, and generation_ ties each awaited answer to the resolve() that was current when
 * it was requested.
 */
#include "app/widgets/google_drive_network_image.h"

#include <memory>
#include <vector>

#include "app/config/app_config.h"
#include "app/services/photos/google_drive_service.h"
#include "app/services/photos/photo_provider_instances.h"
#include "app/utils/text_format.h"
#include "engine/core/binding.h"
#include "engine/core/task.h"
#include "engine/core/theme.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/progress.h"

namespace app {

using namespace ui;

namespace {

const IconData kBrokenPicture{0xe3ad};

class GoogleDriveNetworkImageState : public State<GoogleDriveNetworkImage> {
 public:
  void initState() override { resolve(); }

  void didUpdateWidget(const GoogleDriveNetworkImage& old) override {
    // A new size, fit or interactive flag alone keeps the loaded picture; build() reads those from
    // the current props.
    if (old.props.fileId != props().fileId || old.props.fileUrl != props().fileUrl) resolve();
  }

  Widget build(BuildContext& context) override {
    const auto& p = props();
    // Bytes win over the address, which is still set but has already failed to load.
    if (bytes_)
      return ImageMemory(bytes_, {.width = p.width,
                                  .height = p.height,
                                  .fit = p.fit,
                                  .errorBuilder = [this](BuildContext& c) { return broken(c); }});
    // This covers only the search for an address. During download() the address stays set, so the
    // spinner comes from the errorBuilder below.
    if (loading_ && displayUrl_.empty()) return spinner();
    if (!failed_ && !displayUrl_.empty()) {
      // The callback may run after this state is gone, so it holds a weak reference and checks
      // mounted() as well.
      std::weak_ptr<GoogleDriveNetworkImageState> weak = selfAs<GoogleDriveNetworkImageState>();
      return ImageNetwork(displayUrl_,
                          {.width = p.width,
                           .height = p.height,
                           .fit = p.fit,
                           .errorBuilder = [this, weak](BuildContext& c) -> Widget {
                             if (!loading_ && !bytes_ && !failed_ && !fallbackAsked_) {
                               // Set before queuing, because the errorBuilder can run on several
                               // rebuilds and must ask for only one download per resolve().
                               fallbackAsked_ = true;
                               // download() calls setState, which has to wait until the build now
                               // running this errorBuilder is over.
                               Binding::instance().addPostFrameCallback([weak] {
                                 if (auto self = weak.lock(); self && self->mounted())
                                   (void)self->download();
                               });
                             }
                             return loading_ ? spinner() : broken(c);
                           },
                           .placeholder = [this](BuildContext&) { return spinner(); }});
    }
    return broken(context);
  }

 private:
  const GoogleDriveNetworkImageProps& props() const { return widget().props; }

  Widget spinner() const {
    return SizedBox(
        {.width = props().width,
         .height = props().height,
         .child = Center(SizedBox({.width = 18,
                                   .height = 18,
                                   .child = CircularProgressIndicator({.strokeWidth = 2})}))});
  }
  Widget broken(BuildContext& context) const {
    return SizedBox(
        {.width = props().width,
         .height = props().height,
         .child = Center(Icon(kBrokenPicture, {.size = props().iconSize,
                                               .color = Theme::of(context).disabledColor}))});
  }

  // Each start gets a new generation, so answers for an earlier file id or address are dropped.
  Task<> resolve() {
    const int generation = ++generation_;
    // Everything from the former file is dropped at once, so its picture can't stay up under a new
    // id.
    setState([this] {
      loading_ = true;
      failed_ = false;
      fallbackAsked_ = false;
      bytes_.reset();
      displayUrl_.clear();
    });
    // Copied before the first co_await, since the widget's props may be replaced while this is
    // suspended.
    const std::string fileId = props().fileId;
    const std::string fileUrl = trimmedText(props().fileUrl);
    auto& drive = photoStorageProviderFor(PhotoStorageProviderType::googleDrive);
    // The result is ignored: with or without a session, Drive is asked for a link and the
    // fallbacks below remain.
    if (!drive.isAuthenticated() && AppConfig::isGoogleOAuthConfigured())
      (void)co_await drive.restoreSession();
    if (generation != generation_) co_return;
    std::optional<std::string> url;
    if (!fileId.empty()) url = co_await drive.resolveDisplayUrl(fileId);
    if (generation != generation_) co_return;
    // With id "a" and no stored address this gives the thumbnail for "a"; with neither, the text
    // stays empty and build() shows the broken icon.
    if (!url || url->empty())
      url = !fileUrl.empty()
                ? fileUrl
                : (fileId.empty() ? std::string() : GoogleDriveService::thumbnailUrl(fileId));
    setState([&] {
      displayUrl_ = *url;
      loading_ = false;
    });
  }

  Task<> download() {
    if (bytes_ || props().fileId.empty() || loading_) co_return;
    // Not raised here: a download belongs to the current resolve(), and only a newer resolve()
    // makes its answer stale.
    const int generation = generation_;
    setState([this] { loading_ = true; });
    auto content = co_await GoogleDriveService::instance().downloadFileBytes(props().fileId,
                                                                             props().interactive);
    if (generation != generation_) co_return;
    setState([&] {
      loading_ = false;
      // An empty file counts as a failure, just like no answer.
      if (content && !content->empty()) {
        bytes_ =
            std::make_shared<const std::vector<std::uint8_t>>(content->begin(), content->end());
        failed_ = false;
      } else {
        failed_ = true;
      }
    });
  }

  int generation_ = 0;
  std::string displayUrl_;
  std::shared_ptr<const std::vector<std::uint8_t>> bytes_;
  bool loading_ = true;
  bool failed_ = false;
  bool fallbackAsked_ = false;
};

}  // namespace

std::shared_ptr<StateBase> GoogleDriveNetworkImage::createState() const {
  return std::make_shared<GoogleDriveNetworkImageState>();
}

}  // namespace app
