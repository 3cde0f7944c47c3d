/*
 * Routes each call the app makes on its channels to the page whose tree is running, found through
 * HtmlSession::current() at the moment of the call. File selector calls are handed on whole,
 * together with their reply; a launch becomes an openUrl on that page; the rest are answered with
 * an error. Replies are posted to the run loop, so a caller gets its answer after send has
 * returned.
 */
#include "web/page_links.h"

#include "base/run_loop.h"
#include "engine/channels/method_channel.h"
#include "engine/channels/method_codec.h"
#include "engine/render_html/html_session.h"
#include "plugins/url_launcher/url_launcher.h"
#include "web/page_pickers.h"

namespace web {

namespace {

constexpr const char* kFileSelectorChannel = "baltrune/file_selector";

class PageEndpoint final : public ui::MessageEndpoint {
 public:
  PageEndpoint() { device::setGeolocation(&geolocation_); }
  ~PageEndpoint() { device::setGeolocation(nullptr); }

  void send(const std::string& channel, std::string message, Reply reply) override {
    // The page is taken now, while its tree is at work; the answer comes on a later turn.
    ui::html::HtmlSession* page = ui::html::HtmlSession::current();
    if (channel == kFileSelectorChannel && page) {
      answerFileSelector(*page, message, std::move(reply));
      return;
    }
    // Starts as a refusal, so another channel, another method or a url that is not a string falls
    // through to an error.
    std::string answer = refuse("no page for " + channel);
    if (channel == plugins::kUrlLauncherChannel) {
      auto call = ui::codec::decodeCall(message);
      const bool launch = call && call->method == "launch" && call->arguments.is_object() &&
                          call->arguments.value("url", base::Json()).is_string();
      if (launch && page && page->openUrl(call->arguments["url"].get<std::string>()))
        answer = ui::codec::encodeSuccess(true);
      else if (launch)
        answer = refuse("the page cannot open this address");
    }
    base::postTask([reply = std::move(reply), answer = std::move(answer)] { reply(answer); });
  }
  void setHandler(const std::string&, Handler) override {}

 private:
  PageGeolocation geolocation_;
  static std::string refuse(const std::string& why) {
    return ui::codec::encodeError({.code = "unavailable", .message = why});
  }
};

}  // namespace

std::shared_ptr<ui::MessageEndpoint> installPageChannels() {
  auto endpoint = std::make_shared<PageEndpoint>();
  // The app is given a bare pointer, so the caller must hold the returned shared_ptr for as long
  // as calls can arrive.
  ui::setAppEndpoint(endpoint.get());
  return endpoint;
}

}  // namespace web
