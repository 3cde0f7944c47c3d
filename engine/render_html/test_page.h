// A page session for tests: the messages it sends are kept, the loop is drained after each
// message from the "browser", and nodes are found by their widget's key.
#pragma once

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/run_loop.h"
#include "engine/core/binding.h"
#include "engine/core/element.h"
#include "engine/render_html/html_session.h"

namespace ui::html {

class TestPage {
 public:
  explicit TestPage(Widget root, Viewport v = {}) : session(std::move(root), v) {
    session.setOnSend([this](std::string json) { sent.push_back(base::Json::parse(json)); });
    body = session.bodyHtml();
  }
  // One message from the script, then every frame and task it leads to.
  void send(const base::Json& m) {
    session.handleMessage(m.dump());
    settle();
  }
  void settle() {
    for (int i = 0; i < 50 && base::drainPendingTasks(); ++i) {
    }
  }
  // Runs the loop (requests to a real backend, its frames) until done() or the limit passes.
  bool waitFor(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      base::runUntil(base::nextTurn());
    }
    settle();
    return true;
  }
  // Waits until the page shows text (escaped as the page writes it).
  bool waitForText(const std::string& text) {
    return waitFor([&] { return session.bodyHtml().find(text) != std::string::npos; });
  }

  // The data-n of the primitive at or below the widget with key, the first of kind when one is
  // named (0 when there is none).
  std::uint64_t node(const Key& key, std::string_view kind = {}) {
    std::uint64_t id = 0;
    if (Element* root = session.binding().rootElement())
      visitTree(*root, [&](Element& e) {
        if (id || !e.widget() || !(e.widget()->key() == key)) return;
        visitTree(e, [&](Element& below) {
          if (!id && below.asRender() && (kind.empty() || below.asRender()->kind() == kind)) id = below.id();
        });
      });
    return id;
  }
  // The nodes of every patch since the last call, each {"n": id, "h": html}.
  std::vector<base::Json> takeNodes() {
    std::vector<base::Json> out;
    for (const auto& m : sent)
      for (const auto& n : m["nodes"]) out.push_back(n);
    sent.clear();
    return out;
  }
  std::string takeHtml() {
    std::string s;
    for (const auto& n : takeNodes()) s += n["h"].get<std::string>();
    return s;
  }
  void click(const Key& key) { send({{"t", "click"}, {"n", node(key)}}); }
  void type(const Key& key, const std::string& text) {
    send({{"t", "focus"}, {"n", node(key)}});
    send({{"t", "input"}, {"n", node(key)}, {"v", text}, {"q", ++seq_}});
  }

  HtmlSession session;
  std::vector<base::Json> sent;
  std::string body;

 private:
  int seq_ = 0;
};

// Writes the page as a browser would get it (without a socket) to dir/name.html, for a look at
// a screen in a browser: the fonts are under dir/_/fonts when that folder is linked there.
inline void writeCapture(const std::string& dir, const std::string& name, HtmlSession& session) {
  std::ofstream out(dir + "/" + name + ".html");
  out << "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>" << name << "</title>"
      << session.headHtml() << "</head><body>" << session.bodyHtml() << "</body></html>\n";
}

}  // namespace ui::html
