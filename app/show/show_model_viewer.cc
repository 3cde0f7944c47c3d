/*
 * Builds an HTML page from the viewer's inputs, shows it in a web view, and decides at each change
 * whether to load again or only move the camera. A load reads the template, builds the page and
 * stores it under a key made from its content; build() gives the web view that key, and the view
 * hands its controller back through onCreated. Camera moves run as JavaScript through that
 * controller. Loads can overlap, so each one compares its own number with generation_ before it
 * touches the state.
 */
#include "app/show/show_model_viewer.h"

#include <glib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

#include "app/show/show_viewer_page.h"
#include "app/utils/failure_text.h"
#include "base/debug_log.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/text.h"

namespace app {
namespace {

using namespace ui;

constexpr const char* kTemplateFile = "viewer.html";

// assets/show under $BALTRUNE_ASSET_DIR when set, else under the working folder.
std::filesystem::path showAssetFolder() {
  const char* root = std::getenv("BALTRUNE_ASSET_DIR");
  return std::filesystem::path(root && *root ? root : ".") / "assets" / "show";
}
const Color kPanel = Color::fromARGB(255, 0x15, 0x18, 0x1d);

// An empty function here means the template comes from disk.
std::function<base::Future<std::string>()>& testReader() {
  static std::function<base::Future<std::string>()> reader;
  return reader;
}

// Kept after the first good read of a path; a failed read is tried again next time.
struct CachedTemplate {
  std::string path, text;
};
std::optional<CachedTemplate>& cachedTemplate() {
  static std::optional<CachedTemplate> cached;
  return cached;
}

// The page text is part of the key and holds the starting view, so the same model opened on
// another view gets another key, while equal inputs give an equal one.
std::int64_t pageKeyOf(const ShowModelViewer::Props& p, const std::string& page) {
  const std::string keyed =
      p.glbUrl.value_or("") + "|" + std::to_string(p.views.size()) + "|" + page;
  return static_cast<std::int64_t>(std::hash<std::string>{}(keyed));
}

Widget panel(Widget child) {
  return Container({.color = kPanel, .child = Center(std::move(child))});
}

}  // namespace

base::Future<std::string> ShowViewerAssets::readTemplate() {
  if (testReader()) return testReader()();
  const std::string path = (showAssetFolder() / kTemplateFile).string();
  // The path is compared because BALTRUNE_ASSET_DIR is looked up on every call; a changed folder
  // is read afresh.
  if (cachedTemplate() && cachedTemplate()->path == path)
    return base::Future<std::string>::ready(cachedTemplate()->text);
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  if (in) text << in.rdbuf();
  if (!in || in.bad()) {
    return base::Future<std::string>::failed(
        std::make_exception_ptr(std::runtime_error("Could not read " + path)));
  }
  cachedTemplate() = CachedTemplate{path, text.str()};
  return base::Future<std::string>::ready(cachedTemplate()->text);
}

std::string ShowViewerAssets::baseUrl() {
  std::error_code ec;
  // Normalising takes out the "." that the default root leaves in the path.
  std::filesystem::path folder = std::filesystem::absolute(showAssetFolder(), ec).lexically_normal();
  // A '#', '%' or '?' in the install path would otherwise end or garble the address.
  gchar* uri = g_filename_to_uri(folder.c_str(), nullptr, nullptr);
  if (!uri) return "file://" + folder.string() + "/";
  std::string out(uri);
  g_free(uri);
  // Without the last slash, relative links in the page would resolve against the parent folder.
  if (out.empty() || out.back() != '/') out += '/';
  return out;
}

void ShowViewerAssets::setReaderForTesting(std::function<base::Future<std::string>()> reader) {
  testReader() = std::move(reader);
}

std::shared_ptr<StateBase> ShowModelViewer::createState() const {
  return std::make_shared<ShowModelViewerState>();
}

void ShowModelViewerState::initState() { loadHtml(); }

void ShowModelViewerState::didUpdateWidget(const ShowModelViewer& old) {
  const auto& was = old.props;
  const auto& now = widget().props;
  // When one of these changes along with the active view, only the reload runs: the new page
  // already starts on that view.
  if (was.glbUrl == now.glbUrl && was.kind == now.kind && showSameViews(was.views, now.views)) {
    if (was.activeViewId != now.activeViewId) applyView(now.activeViewId.value_or(""));
    return;
  }
  loadHtml();
}

Task<> ShowModelViewerState::loadHtml() {
  const std::uint64_t mine = ++generation_;
  try {
    const std::string templateText = co_await ShowViewerAssets::readTemplate();
    if (mine != generation_) co_return;
    // The inputs of now, not of when the read began: the page starts on the current view.
    const auto& p = widget().props;
    // This throws when the template has no config marker, and the catch below turns that into the
    // error panel.
    std::string page = buildShowViewerHtml(p.kind, p.glbUrl, templateText, p.activeViewId, p.views);
    const std::int64_t key = pageKeyOf(p, page);
    setState([&] {
      // The same page again keeps its view, and so the view's controller.
      if (key != pageKey_) controller_.reset();
      page_ = std::move(page);
      pageKey_ = key;
      error_.reset();
    });
  } catch (...) {
    // The failure of an overtaken load is dropped as well, so it cannot cover a newer page.
    if (mine != generation_) co_return;
    const std::string text = base::describeError(std::current_exception());
    setState([&] { error_ = text; });
  }
}

Task<> ShowModelViewerState::applyView(std::string viewId) {
  // The copy keeps the controller alive over the wait, even if a reload resets controller_
  // meanwhile.
  auto controller = controller_;
  if (!controller) co_return;
  try {
    (void)co_await controller->runJavaScript(showApplyViewStatement(viewId));
  } catch (...) {
    // A failed move ends here, so callers may leave the returned task unawaited.
    base::debugConsole("ShowModelViewer.applyView: " + failureText(std::current_exception()));
  }
}

Widget ShowModelViewerState::build(BuildContext&) {
  // The error is looked at first because page_ may still hold an earlier page after a failed
  // reload.
  if (error_) {
    return panel(Padding({.padding = EdgeInsets::all(16),
                          .child = Text("3D viewer failed to load.\n" + *error_,
                                        {.key = ValueKey("show-viewer-error"),
                                         .style = TextStyle{.color = Colors::white.withAlpha(0xdd)},
                                         .textAlign = TextAlign::center})}));
  }
  if (!page_) {
    return panel(CircularProgressIndicator({.key = ValueKey("show-viewer-loading")}));
  }
  const std::int64_t key = pageKey_;
  auto self = selfAs<ShowModelViewerState>();
  // Held weakly, so the callback kept by the web view does not keep a removed state alive.
  std::weak_ptr<ShowModelViewerState> weak = self;
  return WebView({.key = ValueKey(key),
                  .html = *page_,
                  .baseUrl = ShowViewerAssets::baseUrl(),
                  .onCreated = [weak, key](std::shared_ptr<WebViewController> c) {
                    auto s = weak.lock();
                    // A view of a page already replaced keeps no hold on the camera.
                    if (s && s->pageKey_ == key) s->controller_ = std::move(c);
                  }});
}

}  // namespace app
