#include "web/html_pages.h"

#include <memory>

#include "engine/render_html/html_session.h"
#include "platform/http/http_client.h"
#include "web/public_pages.h"

namespace web {

namespace {

class HtmlPage : public PageSession {
 public:
  HtmlPage(ui::Widget root, ui::html::Viewport viewport) : session_(std::move(root), viewport) {}
  std::string headHtml() const override { return session_.headHtml(); }
  // What is pending (a frame asked for and not run yet) goes into this answer.
  std::string bodyHtml() override { return session_.bodyHtml(); }
  void handleMessage(std::string_view json) override { session_.handleMessage(json); }
  void setOnSend(std::function<void(std::string)> send) override {
    session_.setOnSend(std::move(send));
  }
  std::size_t approximateBytes() const override { return session_.approximateBytes(); }
  bool loading() const override { return session_.loading(); }
  void setOnLoaded(std::function<void()> onLoaded) override { session_.setOnLoaded(std::move(onLoaded)); }

 private:
  ui::html::HtmlSession session_;
};

}  // namespace

SessionFactory publicPageSessions() {
  // The backend client is shared by every page: a request counts as a load of the page whose
  // tree is at work as it is sent (its coroutines carry the page across their awaits).
  http::HttpClient::setRequestObserver([]() -> http::HttpClient::RequestWatch {
    auto* page = ui::html::HtmlSession::current();
    return {.over = page ? page->beginLoad() : std::function<void()>()};
  });
  return [](const PageRequest& request) -> std::unique_ptr<PageSession> {
    if (!isPublicPagePath(request.path)) return nullptr;
    ui::html::Viewport viewport;
    viewport.dark = request.prefersDark;
    if (request.viewportWidth > 0) viewport.width = request.viewportWidth;
    return std::make_unique<HtmlPage>(publicPageRoot(locationOf(request)), viewport);
  };
}

}  // namespace web
