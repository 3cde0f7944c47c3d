// Debian's Chromium, headless, driven through chromedriver's WebDriver HTTP API: one browser per
// test program, its pages reused. Calls wait on the main loop, so a server on the same loop
// answers meanwhile.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "base/json.h"
#include "platform/http/http_client.h"

namespace web::testing {

class WebDriver {
 public:
  // Starts chromedriver and a browser with a new empty profile; throws std::runtime_error when
  // either cannot start.
  WebDriver();
  ~WebDriver();
  WebDriver(const WebDriver&) = delete;
  WebDriver& operator=(const WebDriver&) = delete;

  // The page's viewport, in CSS pixels.
  void resize(int width, int height);
  void go(const std::string& url);
  // The page's prefers-color-scheme, as the browser's system setting would give it.
  void setDark(bool dark);
  // The browser's position for pages of origin, allowed without asking.
  void setPosition(const std::string& origin, double latitude, double longitude, double accuracy);
  std::string currentUrl();
  // Runs a function body in the page with `arguments`; its return value.
  base::Json run(const std::string& script, base::Json args = base::Json::array());
  // Waits until the script returns a truthy value; its value. Throws with `what` at the limit.
  base::Json waitFor(const std::string& script, const std::string& what,
                     base::Json args = base::Json::array(),
                     std::chrono::milliseconds limit = std::chrono::seconds(15));
  // The first element the CSS selector finds (a WebDriver element reference), waiting for it.
  base::Json element(const std::string& css);
  void click(const base::Json& element);
  // Clicks what the script finds, finding it again when the page replaced it in between.
  void clickFound(const std::string& script, const std::string& what,
                  base::Json args = base::Json::array());
  void type(const base::Json& element, const std::string& text);
  // Hands a file input the file at path, as if the person picked it (the browser's own chooser
  // never opens).
  void chooseFile(const base::Json& input, const std::string& path);
  // Keys pressed for each character of text, into whatever has the focus (the page may replace
  // the focused field's element while it is typed into).
  void typeKeys(const std::string& text);
  // A stroke of the pointer over the element: points relative to its centre, pressed between.
  void drag(const base::Json& element, const std::vector<std::pair<int, int>>& points);
  // The page as PNG into path.
  void screenshot(const std::string& path);

 private:
  base::Json call(http::Method method, const std::string& path,
                  const base::Json& body = nullptr);
  base::Json cdp(const std::string& command, const base::Json& params);
  http::HttpClient http_;
  std::string driverUrl_;
  std::string session_;
  std::string profile_;
  int driverPid_ = 0;
};

}  // namespace web::testing
