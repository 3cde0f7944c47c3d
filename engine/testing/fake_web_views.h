// Web views for headless tests: each records the HTML it was made with, the statements run in it
// and the pointer events it got, and answers statements from a script the test sets.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/widgets/web_view.h"

namespace ui::testing {

class FakeWebView : public PlatformWebView {
 public:
  FakeWebView(std::string html, std::string baseUrl)
      : html(std::move(html)), baseUrl(std::move(baseUrl)) {}
  base::Future<std::string> runJavaScript(std::string statement) override;
  void place(std::optional<WebViewPlacement> at) override { placedAt = at; }
  void pointer(const PointerEvent& event, Offset local) override;

  std::string html;
  std::string baseUrl;
  std::vector<std::string> statements;
  struct Pointer {
    PointerEventType type;
    Offset local;
  };
  std::vector<Pointer> pointers;
  std::optional<WebViewPlacement> placedAt;  // the last placement
  // Answers a statement: a value, or throws for a page error. Unset: every statement gives "".
  std::function<std::string(const std::string& statement)> answer;
  // While set, statements wait; answerPending() answers them in order.
  bool holdAnswers = false;
  void answerPending();

 private:
  struct Held {
    std::string statement;
    base::Completer<std::string> done;
  };
  std::vector<Held> held_;
  base::Future<std::string> answerNow(const std::string& statement);
};

class FakeWebViews : public WebViewPlatform {
 public:
  std::shared_ptr<PlatformWebView> create(const std::string& html,
                                          const std::string& baseUrl) override;
  // Every view made, oldest first (views of gone widgets stay listed).
  std::vector<std::shared_ptr<FakeWebView>> made;
  // Given to each new view.
  std::function<std::string(const std::string& statement)> answer;
  std::shared_ptr<FakeWebView> last() const { return made.empty() ? nullptr : made.back(); }
};

// Installs fake web views for the life of a test and puts the default back after it.
class FakeWebViewScope {
 public:
  FakeWebViewScope() : views(std::make_shared<FakeWebViews>()) { WebViewPlatform::install(views); }
  ~FakeWebViewScope() { WebViewPlatform::install(nullptr); }
  FakeWebViewScope(const FakeWebViewScope&) = delete;
  FakeWebViewScope& operator=(const FakeWebViewScope&) = delete;
  std::shared_ptr<FakeWebViews> views;
};

}  // namespace ui::testing
