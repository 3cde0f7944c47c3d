/*
 * Records what is done to a web view and answers its statements from the test's script, either at
 * once or, while holdAnswers is set, when answerPending() is called.
 */
#include "engine/testing/fake_web_views.h"

namespace ui::testing {

base::Future<std::string> FakeWebView::answerNow(const std::string& statement) {
  try {
    // A script that throws becomes a failed future, so the caller sees a page error and not an
    // exception.
    return base::Future<std::string>::ready(answer ? answer(statement) : std::string());
  } catch (...) {
    return base::Future<std::string>::failed(std::current_exception());
  }
}

base::Future<std::string> FakeWebView::runJavaScript(std::string statement) {
  statements.push_back(statement);
  if (!holdAnswers) return answerNow(statement);
  held_.push_back({std::move(statement), {}});
  return held_.back().done.future();
}

void FakeWebView::answerPending() {
  // The list is taken out first, so a statement held while these are being answered waits for the
  // next call and cannot disturb the loop.
  auto held = std::move(held_);
  held_.clear();
  for (auto& h : held) {
    auto f = answerNow(h.statement);
    if (auto e = f.error())
      h.done.completeError(e);
    else
      h.done.complete(f.get());
  }
}

void FakeWebView::pointer(const PointerEvent& event, Offset local) {
  pointers.push_back({event.type, local});
}

std::shared_ptr<PlatformWebView> FakeWebViews::create(const std::string& html,
                                                      const std::string& baseUrl) {
  auto view = std::make_shared<FakeWebView>(html, baseUrl);
  view->answer = answer;
  made.push_back(view);
  return view;
}

}  // namespace ui::testing
