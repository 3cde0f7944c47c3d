/*
 * Turns browser actions into JSON requests that block the caller but keep the main loop turning.
 * The constructor spawns chromedriver, polls it until it answers, then opens a session whose id is
 * part of the paths used afterwards; the destructor takes this down in the opposite order.
 * Requests to the session go through call, which unwraps the reply's "value" and throws on
 * failure. Waiting for the page is polling: waitFor repeats run, and element and clickFound build
 * on waitFor. Other callbacks on the loop can therefore run in the middle of these methods.
 */
#include "web/testing/web_driver.h"

#include <glib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "base/async.h"
#include "base/run_loop.h"

namespace web::testing {

namespace {

// Binds to port 0 on loopback, so the kernel picks an unused port, then reads the number back.
// Dropping the last reference closes the socket, which leaves the port for chromedriver to bind.
int freePort() {
  GSocket* socket = g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM,
                                 G_SOCKET_PROTOCOL_TCP, nullptr);
  GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
  GSocketAddress* any = g_inet_socket_address_new(loopback, 0);
  g_socket_bind(socket, any, TRUE, nullptr);
  GSocketAddress* bound = g_socket_get_local_address(socket, nullptr);
  const int port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
  g_object_unref(bound);
  g_object_unref(any);
  g_object_unref(loopback);
  g_object_unref(socket);
  return port;
}

// Gives an absolute path when the program is on PATH, otherwise the fallback unchecked; a wrong
// fallback only shows when the program is started. g_free accepts the null of a failed search.
std::string findProgram(const char* name, const char* fallback) {
  gchar* path = g_find_program_in_path(name);
  std::string out = path ? path : fallback;
  g_free(path);
  return out;
}

// Waits on the loop, so servers on it answer meanwhile.
void pause(std::chrono::milliseconds d) {
  base::runUntil(base::delay(d));
}

}  // namespace

WebDriver::WebDriver() {
  // The port has to be known before the spawn, since it goes both into the address used by call
  // and onto chromedriver's command line.
  const int port = freePort();
  driverUrl_ = "http://127.0.0.1:" + std::to_string(port);
  const std::string driver = findProgram("chromedriver", "/usr/bin/chromedriver");
  const std::string portArg = "--port=" + std::to_string(port);
  // argv borrows the characters of driver and portArg, so both must be named strings that outlive
  // the spawn. No search-path flag is passed, which is why findProgram resolves the path first.
  gchar* argv[] = {const_cast<gchar*>(driver.c_str()), const_cast<gchar*>(portArg.c_str()),
                   const_cast<gchar*>("--silent"), nullptr};
  GPid pid = 0;
  GError* error = nullptr;
  // Without DO_NOT_REAP_CHILD GLib would reap the child itself, and the destructor's waitpid could
  // not wait for its exit.
  if (!g_spawn_async(nullptr, argv, nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid,
                     &error)) {
    std::string text = error->message;
    g_error_free(error);
    throw std::runtime_error("chromedriver: " + text);
  }
  driverPid_ = pid;
  // Connections are refused until chromedriver listens, so exceptions count as "not yet". 200
  // rounds with 25 ms pauses give about 5 seconds plus the time of the requests. Running out is
  // not reported here: the session request below then throws.
  for (int i = 0; i < 200; ++i) {
    try {
      http::Response r = base::runUntil(http_.get(driverUrl_ + "/status"));
      if (r.ok()) break;
    } catch (const std::exception&) {
    }
    pause(std::chrono::milliseconds(25));
  }
  // GLib replaces the six X with random characters and creates the folder, so concurrent test
  // programs don't share a profile.
  gchar* dir = g_dir_make_tmp("baltrune-chromium-XXXXXX", nullptr);
  if (!dir) throw std::runtime_error("no folder for the browser's profile");
  profile_ = dir;
  g_free(dir);
  base::Json args = {"--headless",          "--disable-gpu",
                     "--disable-quic",      "--no-first-run",
                     "--disable-background-networking",
                     "--disable-component-update",
                     "--disable-sync",      "--user-data-dir=" + profile_,
                     "--window-size=1280,900"};
  // Chromium's sandbox cannot start as root.
  if (geteuid() == 0) args.push_back("--no-sandbox");
  // alwaysMatch makes these capabilities mandatory: chromedriver refuses the session rather than
  // start a different browser.
  base::Json caps = {
      {"capabilities",
       {{"alwaysMatch",
         {{"browserName", "chrome"},
          {"goog:chromeOptions",
           {{"binary", findProgram("chromium", "/usr/bin/chromium")}, {"args", args}}}}}}}};
  base::Json answer = call(http::Method::kPost, "/session", caps);
  // From here on session_ is set, and cdp and the other methods can build their paths; the file
  // chooser command below depends on that.
  session_ = answer.value("sessionId", "");
  if (session_.empty()) throw std::runtime_error("chromedriver gave no session: " + answer.dump());
  // A headless browser's own chooser would answer a page's file input at once with nothing;
  // tests hand the inputs their files instead.
  cdp("Page.setInterceptFileChooserDialog", {{"enabled", true}});
}

// The session is deleted first, while chromedriver can still close the browser. Then the driver is
// stopped and reaped, and only after that is the profile folder removed, so that it is not deleted
// under running processes. Nothing may escape a destructor, hence the swallowed exceptions and the
// error_code form of remove_all.
WebDriver::~WebDriver() {
  try {
    if (!session_.empty()) call(http::Method::kDelete, "/session/" + session_);
  } catch (const std::exception&) {
  }
  if (driverPid_ > 0) {
    kill(driverPid_, SIGTERM);
    waitpid(driverPid_, nullptr, 0);
    g_spawn_close_pid(driverPid_);
  }
  std::error_code ec;
  if (!profile_.empty()) std::filesystem::remove_all(profile_, ec);
}

// Sends one command and waits for its reply, at most 60 seconds. A null body sends no body at all,
// while an empty object sends "{}", which WebDriver wants for a POST without parameters. A failing
// status or a reply that isn't JSON throws, with up to 600 bytes of the reply in the message;
// clickFound searches that text.
base::Json WebDriver::call(http::Method method, const std::string& path,
                           const base::Json& body) {
  http::Request request;
  request.method = method;
  request.url = driverUrl_ + path;
  if (!body.is_null()) {
    request.body = body.dump();
    request.contentType = "application/json";
  }
  request.timeLimit = std::chrono::seconds(60);
  http::Response r = base::runUntil(http_.send(std::move(request)));
  // The false turns off parse exceptions: bad JSON gives a discarded value, so it is reported
  // together with the status below.
  base::Json parsed = base::Json::parse(r.body, nullptr, false);
  if (!r.ok() || parsed.is_discarded())
    throw std::runtime_error("WebDriver " + std::string(http::methodName(method)) + " " + path + ": " + std::to_string(r.status) +
                             " " + r.body.substr(0, 600));
  // A missing value becomes an empty object here, because the constructor looks up a key in the
  // result and that throws on null.
  if (path == "/session") return parsed.value("value", base::Json::object());
  return parsed.value("value", base::Json());
}

// Works by measuring: asked for 1280 by 900, a window whose viewport comes out as 1280 by 760 has
// dh = 140 and is set again to a height of 1040.
void WebDriver::resize(int width, int height) {
  // The window's outer size is set; the difference to the viewport is added back.
  call(http::Method::kPost, "/session/" + session_ + "/window/rect", {{"width", width}, {"height", height}});
  base::Json inner = run("return [window.innerWidth, window.innerHeight];");
  const int dw = width - inner[0].get<int>();
  const int dh = height - inner[1].get<int>();
  if (dw != 0 || dh != 0)
    call(http::Method::kPost, "/session/" + session_ + "/window/rect",
         {{"width", width + dw}, {"height", height + dh}});
}

void WebDriver::go(const std::string& url) {
  call(http::Method::kPost, "/session/" + session_ + "/url", {{"url", url}});
}

base::Json WebDriver::cdp(const std::string& command, const base::Json& params) {
  return call(http::Method::kPost, "/session/" + session_ + "/goog/cdp/execute",
              {{"cmd", command}, {"params", params}});
}

void WebDriver::setDark(bool dark) {
  base::Json feature = {{"name", "prefers-color-scheme"}, {"value", dark ? "dark" : "light"}};
  cdp("Emulation.setEmulatedMedia", {{"features", base::Json::array({feature})}});
}

void WebDriver::setPosition(const std::string& origin, double latitude, double longitude,
                            double accuracy) {
  cdp("Browser.grantPermissions",
      {{"origin", origin}, {"permissions", base::Json::array({"geolocation"})}});
  cdp("Emulation.setGeolocationOverride",
      {{"latitude", latitude}, {"longitude", longitude}, {"accuracy", accuracy}});
}

std::string WebDriver::currentUrl() {
  return call(http::Method::kGet, "/session/" + session_ + "/url").get<std::string>();
}

base::Json WebDriver::run(const std::string& script, base::Json args) {
  return call(http::Method::kPost, "/session/" + session_ + "/execute/sync",
              {{"script", script}, {"args", std::move(args)}});
}

// Runs the script at least once, even with a limit of zero, and checks the clock only after a
// falsy result, so a value that arrives late still counts. args is copied into each run because
// the next round needs it again.
base::Json WebDriver::waitFor(const std::string& script, const std::string& what,
                              base::Json args, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (true) {
    base::Json v = run(script, args);
    // Follows JavaScript's truthiness: null (also what undefined arrives as), false, "" and 0 keep
    // waiting. Empty arrays and objects count as found.
    const bool truthy = !(v.is_null() || (v.is_boolean() && !v.get<bool>()) ||
                          (v.is_string() && v.get<std::string>().empty()) ||
                          (v.is_number() && v.get<double>() == 0));
    if (truthy) return v;
    if (std::chrono::steady_clock::now() > until) {
      // What the page showed instead, for the one reading the failure.
      const std::string picture = std::filesystem::temp_directory_path() / "web-driver-failure.png";
      screenshot(picture);
      throw std::runtime_error("the page never showed " + what + " (at " + currentUrl() +
                               "; the page as it was: " + picture + ")");
    }
    pause(std::chrono::milliseconds(50));
  }
}

// The wait only asks whether a match exists; a second request then fetches the reference that
// click, type and drag take.
base::Json WebDriver::element(const std::string& css) {
  waitFor("return document.querySelector(arguments[0]) !== null;", css, base::Json::array({css}));
  return call(http::Method::kPost, "/session/" + session_ + "/element",
              {{"using", "css selector"}, {"value", css}});
}

void WebDriver::click(const base::Json& element) {
  // An element reference is an object with a single entry whose key is a fixed name from the
  // WebDriver standard; the id is the value, so the key need not be spelled out.
  const std::string id = element.begin().value().get<std::string>();
  call(http::Method::kPost, "/session/" + session_ + "/element/" + id + "/click", base::Json::object());
}

// Retries only when chromedriver's error says "stale element", meaning the page replaced the node
// between finding and clicking. Attempts 0 to 10 make eleven tries at most; a timeout from waitFor
// or another error goes straight to the caller.
void WebDriver::clickFound(const std::string& script, const std::string& what, base::Json args) {
  for (int attempt = 0;; ++attempt) {
    try {
      click(waitFor(script, what, args));
      return;
    } catch (const std::runtime_error& e) {
      if (attempt >= 10 || std::string(e.what()).find("stale element") == std::string::npos) throw;
    }
  }
}

void WebDriver::type(const base::Json& element, const std::string& text) {
  const std::string id = element.begin().value().get<std::string>();
  call(http::Method::kPost, "/session/" + session_ + "/element/" + id + "/value", {{"text", text}});
}

// Sending a path as keys to a file input is WebDriver's way of selecting that file.
void WebDriver::chooseFile(const base::Json& input, const std::string& path) {
  type(input, path);
}

void WebDriver::typeKeys(const std::string& text) {
  base::Json actions = base::Json::array();
  // One key per code point of the UTF-8 text.
  for (std::size_t i = 0; i < text.size();) {
    // The lead byte gives the length of the sequence: for "é" (c3 a9) the first byte is at least
    // 0xc0 but below 0xe0, so n = 2 and both bytes form one key. "aé" thus gives two keys and four
    // actions.
    std::size_t n = 1;
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0xf0) n = 4;
    else if (c >= 0xe0) n = 3;
    else if (c >= 0xc0) n = 2;
    const std::string key = text.substr(i, n);
    actions.push_back({{"type", "keyDown"}, {"value", key}});
    actions.push_back({{"type", "keyUp"}, {"value", key}});
    i += n;
  }
  call(http::Method::kPost, "/session/" + session_ + "/actions",
       {{"actions", base::Json::array({{{"type", "key"}, {"id", "keyboard"}, {"actions", actions}}})}});
}

// Three points become move, down, move, move, up. The button goes down only after the first move,
// which takes no time, so the stroke starts at points[0]; each later move lasts 30 ms.
void WebDriver::drag(const base::Json& element, const std::vector<std::pair<int, int>>& points) {
  base::Json actions = base::Json::array();
  for (std::size_t i = 0; i < points.size(); ++i) {
    actions.push_back({{"type", "pointerMove"},
                       {"duration", i == 0 ? 0 : 30},
                       {"origin", element},
                       {"x", points[i].first},
                       {"y", points[i].second}});
    if (i == 0) actions.push_back({{"type", "pointerDown"}, {"button", 0}});
  }
  actions.push_back({{"type", "pointerUp"}, {"button", 0}});
  call(http::Method::kPost, "/session/" + session_ + "/actions",
       {{"actions",
         base::Json::array({{{"type", "pointer"},
                             {"id", "mouse"},
                             {"parameters", {{"pointerType", "mouse"}}},
                             {"actions", actions}}})}});
  // Releases whatever input is still held and resets the pointer's state, so that the next gesture
  // starts fresh.
  call(http::Method::kDelete, "/session/" + session_ + "/actions");
}

// The PNG arrives as base64 text and is decoded into a buffer GLib allocates, freed here after
// writing. Missing parent folders are created.
void WebDriver::screenshot(const std::string& path) {
  const std::string b64 = call(http::Method::kGet, "/session/" + session_ + "/screenshot").get<std::string>();
  gsize size = 0;
  guchar* bytes = g_base64_decode(b64.c_str(), &size);
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes), std::streamsize(size));
  g_free(bytes);
}

}  // namespace web::testing
