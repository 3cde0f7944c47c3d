// A page session driven by the script's messages: events reach the tree's handlers and each
// frame sends only the subtrees that changed.
#include "engine/render_html/html_session.h"

#include <gtest/gtest.h>

#include "base/clock.h"
#include "base/json.h"
#include "base/run_loop.h"
#include "engine/widgets/material.h"

namespace ui::html {
namespace {

struct Sent {
  std::vector<base::Json> messages;
  // The patches' nodes, in the order they came.
  std::vector<base::Json> nodes() const {
    std::vector<base::Json> out;
    for (const auto& m : messages)
      for (const auto& n : m["nodes"]) out.push_back(n);
    return out;
  }
  std::string allHtml() const {
    std::string s;
    for (const auto& n : nodes()) s += n["h"].get<std::string>();
    return s;
  }
};

// A session whose frames run when the test drains the loop.
struct Page {
  explicit Page(Widget root, Viewport v = {}) : session(std::move(root), v) {
    session.setOnSend([this](std::string json) { sent.messages.push_back(base::Json::parse(json)); });
  }
  void send(const base::Json& m) {
    session.handleMessage(m.dump());
    settle();
  }
  void settle() {
    for (int i = 0; i < 20 && base::drainPendingTasks(); ++i) {
    }
  }
  base::FakeClock clock;
  HtmlSession session;
  Sent sent;
};

class Counter : public StatefulWidget {
 public:
  std::shared_ptr<StateBase> createState() const override;
};

class CounterState : public State<Counter> {
 public:
  Widget build(BuildContext&) override {
    return Column({.children = {
                       Text("Fixed heading"),
                       Text("Count " + std::to_string(count_)),
                       ElevatedButton({.onPressed = [this] { setState([&] { ++count_; }); },
                                       .child = Text("Add")}),
                   }});
  }
  int count_ = 0;
};

std::shared_ptr<StateBase> Counter::createState() const {
  return std::make_shared<CounterState>();
}

// The data-n of the first node whose HTML holds needle.
std::uint64_t nodeWith(const std::string& html, const std::string& before, const std::string& needle) {
  auto at = html.find(needle);
  EXPECT_NE(at, std::string::npos) << needle;
  auto open = html.rfind("<" + before, at);
  auto n = html.find("data-n=\"", open);
  return std::stoull(html.substr(n + 8));
}

TEST(HtmlSession, ATapReachesTheButtonAndOnlyTheChangedTextIsSent) {
  Page page(make<Counter>());
  std::string body = page.session.bodyHtml();
  ASSERT_NE(body.find("Count 0"), std::string::npos);
  auto button = nodeWith(body, "button", "Add");
  page.send({{"t", "click"}, {"n", button}});
  ASSERT_EQ(page.sent.messages.size(), 1u);
  std::string html = page.sent.allHtml();
  EXPECT_NE(html.find("Count 1"), std::string::npos);
  EXPECT_EQ(html.find("Fixed heading"), std::string::npos) << html;
}

}  // namespace
}  // namespace ui::html
