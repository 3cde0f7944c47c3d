// A conversation of 5,000 messages: the conversation screen's first frame, the messages handed over
// ready so that only the building counts, against the same bodies as plain text in a reversed lazy
// list.
#include <benchmark/benchmark.h>
#include <glib.h>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/communications/org_conversation_screen.h"
#include "app/l10n/app_localizations.h"
#include "bench/bench_ratio.h"
#include "bench/pump_until_shown.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"

namespace {

using namespace ui;
using bench::pumpUntilShown;

constexpr int kMessages = 5'000;

// Built on the first call and shared by both benchmarks, oldest first: m0 is at the front and
// m4999, the newest, at the back.
const std::vector<app::OrgMessage>& messages() {
  static const std::vector<app::OrgMessage> all = [] {
    std::vector<app::OrgMessage> out;
    out.reserve(kMessages);
    const auto start = base::DateTime::fromMicrosecondsSinceEpoch(1'760'000'000'000'000);
    for (int i = 0; i < kMessages; ++i) {
      app::OrgMessage m;
      m.id = "m" + std::to_string(i);
      m.conversationId = "c1";
      m.organizationId = "o1";
      // Message 4, for example, comes from u2, says the crew leaves at 11 and is dated four
      // minutes after the first.
      m.authorUserId = i % 3 == 0 ? "u1" : "u2";
      m.body = "Message " + std::to_string(i) + ": the van is loaded and the crew leaves at " +
               std::to_string(7 + i % 5) + " sharp";
      m.createdAt = start.add(std::chrono::minutes(i));
      out.push_back(std::move(m));
    }
    return out;
  }();
  return all;
}

void BM_BareReversedList(benchmark::State& state) {
  WidgetTester t;
  for (auto _ : state) {
    state.PauseTiming();
    // Swapping in an empty box drops the previous tree, so the timed pump builds the list from
    // nothing instead of updating it.
    t.pumpWidget(SizedBox({}));
    t.pumpAndSettle();
    state.ResumeTiming();
    // Shared ownership, because the item builder lives on in the widget tree after this
    // iteration's locals are gone.
    auto bodies = std::make_shared<std::vector<std::string>>();
    bodies->reserve(kMessages);
    for (const auto& m : messages()) bodies->push_back(m.body);
    const int n = static_cast<int>(bodies->size());
    t.pumpWidget(App({.home = ListViewBuilder({
                          .reverse = true,
                          .itemCount = n,
                          .itemBuilder =
                              [bodies, n](BuildContext&, int i) {
                                // A reversed list puts item 0 at the bottom, so the index is
                                // flipped: item 0 shows body 4999, the newest, and item 4999 shows
                                // body 0.
                                return Text((*bodies)[static_cast<std::size_t>(n - 1 - i)],
                                            {.key = ValueKey("bare-" + std::to_string(i))});
                              },
                          .itemExtent = 72,
                      })}));
    pumpUntilShown(t, find::byKey(ValueKey("bare-0")));
  }
}
BENCHMARK(BM_BareReversedList)->Unit(benchmark::kMillisecond);

void BM_ConversationFirstFrame(benchmark::State& state) {
  std::deque<std::vector<app::OrgMessage>> ready;
  auto& services = app::OrgConversationServices::overrides();
  // A coroutine, as the real read is, so that the screen takes the messages instead of copying.
  services.listMessages = [&](std::string) -> base::Future<std::vector<app::OrgMessage>> {
    // Each load uses up one prepared copy. front on an empty deque is undefined, so the screen may
    // ask no more than once for each copy pushed below.
    auto rows = std::move(ready.front());
    ready.pop_front();
    co_return rows;
  };
  services.authorNames =
      [](std::vector<std::string>) -> base::Future<std::map<std::string, std::string>> {
    co_return std::map<std::string, std::string>{{"u1", "Ana"}, {"u2", "Bo"}};
  };
  services.markRead = [](std::string) -> base::Future<void> { co_return; };
  services.watchConversation = [](const std::string&, std::function<void(const app::OrgMessage&)>,
                                  std::function<void()>) {
    // The callbacks are dropped and an empty channel is returned, so no live message arrives
    // through it during the run.
    return app::OrgMessagingService::Channel();
  };
  const Finder newest = find::byKey(ValueKey("org-message-" + messages().back().id));
  WidgetTester t;
  for (auto _ : state) {
    state.PauseTiming();
    // The copy is made while the clock stands still; the screen then receives it by move.
    ready.push_back(messages());
    t.pumpWidget(SizedBox({}));
    t.pumpAndSettle();
    state.ResumeTiming();
    t.pumpWidget(App({.home = make<app::OrgConversationScreen>("c1", std::string("Crew"))}));
    pumpUntilShown(t, newest);
  }
  // The last iteration's screen is still up here. If the oldest message, m0, has a row although
  // the view rests on the newest, the list was not lazy and the time would cover far more than a
  // first frame.
  if (t.exists(find::byKey(ValueKey("org-message-" + messages().front().id))))
    state.SkipWithError("the thread built rows out of view");
  // listMessages refers to the local deque, so the overrides must be cleared before this function
  // returns.
  services = {};
}
BENCHMARK(BM_ConversationFirstFrame)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Rounds of both back to back: load on a shared machine comes and goes between them.
  return bench::runAndReport(
      {},
      {bench::forInformation("BM_ConversationFirstFrame", "BM_BareReversedList",
                             "bubbles with their times and the text field against bare bodies")},
      7);
}
