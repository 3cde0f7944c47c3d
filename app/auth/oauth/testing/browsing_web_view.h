// The web-view window plugin for tests, with the HTTP client as its browser.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "base/async.h"
#include "engine/channels/message_hub.h"
#include "engine/channels/method_channel.h"
#include "platform/http/http_client.h"
#include "plugins/webview_window/webview_window.h"

namespace app::testing {


// The web-view window plugin, with the HTTP client as its browser: it reports every address the
// page goes to, as the window does, until one leaves the web. With `pagesMayStay` a page that
// answers without sending the browser on is where the person stays (until closeByPerson).
class BrowsingWebView {
 public:
  explicit BrowsingWebView(ui::MessageHub& hub)
      : channel_(plugins::kWebViewWindowChannel, &hub.platform()) {
    channel_.setMethodCallHandler([this](const ui::MethodCall& call) {
      if (call.method == "open") {
        if (refuse) throw ui::PlatformException("unavailable", "no web view here");
        opened.push_back(call.arguments["url"]);
        browsing_ = browse(++lastId_, call.arguments["url"]);
        return base::Future<base::Json>::ready({{"windowId", lastId_}});
      }
      closed.push_back(call.arguments["windowId"]);
      report("onClose", {{"windowId", call.arguments["windowId"]}});
      return base::Future<base::Json>::ready(nullptr);
    });
  }

  std::vector<std::string> opened;
  std::vector<std::int64_t> closed;
  std::int64_t lastId() const { return lastId_; }
  bool refuse = false;
  bool pagesMayStay = false;
  // The person closes the last window.
  void closeByPerson() { report("onClose", {{"windowId", lastId_}}); }

 private:
  base::Future<void> browse(std::int64_t id, std::string url) {
    co_await base::delay(std::chrono::milliseconds(0));  // the page starts after open has answered
    for (int hop = 0; hop < 8; ++hop) {
      report("onNavigation", {{"windowId", id}, {"url", url}});
      if (url.rfind("http", 0) != 0) co_return;
      http::Request r;
      r.url = url;
      r.followRedirects = false;
      http::Response res;
      try {
        res = co_await browser_.send(r);
      } catch (const http::CancelledError&) {
        co_return;  // the test is over
      }
      auto location = res.header("Location");
      if (!location) {
        if (pagesMayStay) co_return;
        ADD_FAILURE() << url << " answered " << res.status << ": " << res.text();
        co_return;
      }
      url = *location;
    }
    ADD_FAILURE() << "too many redirects";
  }
  void report(const std::string& method, base::Json args) {
    auto f = channel_.invokeMethod(method, std::move(args));
    f.onComplete([f] { (void)f.error(); });
  }

  ui::MethodChannel channel_;
  http::HttpClient browser_;
  std::int64_t lastId_ = 0;
  base::Future<void> browsing_;
};

}  // namespace app::testing
