// The activity card headless, fed by a reader the test controls: the bar while loading, the
// header and its count, the rows newest first, collapsing, reloads on another client only, and a
// load started for an earlier client that finishes last.
#include "app/widgets/client_activity_timeline_card.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/l10n/app_localizations.h"
#include "app/services/identity/auth_service.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/core/builders.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"

namespace app {
namespace {

using namespace ui;
using base::DateTime;

Finder key(const std::string& k) {
  return find::byKey(ValueKey(k));
}

// Loads the test completes by hand, one per call, with the client each was asked for.
struct Reads {
  struct Read {
    std::int64_t clientId;
    std::shared_ptr<base::Completer<std::vector<ActivityItem>>> done;
  };
  // In the order the loads started: calls[1] belongs to the second load, whichever finishes first.
  std::vector<Read> calls;
  ClientActivityReader reader() {
    // The reader captures this object, so the tests declare it before the tester: locals are
    // destroyed in reverse order, and the card goes first.
    return [this](std::int64_t clientId) {
      // Shared, so the test can complete the future long after the card began to wait for it.
      auto done = std::make_shared<base::Completer<std::vector<ActivityItem>>>();
      calls.push_back({clientId, done});
      return done->future();
    };
  }
};

class ActivityCardTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The rows show local time, so the zone is fixed for the suite. Chicago is six hours behind
    // UTC on the dates used here, all before the clocks change on March 8, 2026: 20:07 UTC reads
    // 2:07 PM.
    setenv("TZ", "America/Chicago", 1);
    // Makes the C library take up the new TZ value.
    tzset();
  }
  // The organization lives in a singleton, so it is cleared for the next test.
  void TearDown() override { AuthService::instance().setOrganizationContext(std::nullopt); }

  // Mounts the card for the client `shown` names; a new value rebuilds it in place, with that
  // client (the second member only forces a rebuild with the same one).
  using Shown = std::shared_ptr<ValueNotifier<std::pair<std::int64_t, int>>>;
  Shown show(WidgetTester& t, std::int64_t clientId, ClientActivityReader reader,
             Locale locale = {"en", "US"}) {
    auto shown = std::make_shared<ValueNotifier<std::pair<std::int64_t, int>>>(
        std::pair<std::int64_t, int>{clientId, 0});
    t.pumpWidget(App({
        .theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
        .locale = locale,
        .localizationsDelegates = AppLocalizations::delegates(),
        .home = Scaffold({.body = ValueListenableBuilder<std::pair<std::int64_t, int>>(
                              {.valueListenable = shown,
                               .builder =
                                   [reader](BuildContext&, const std::pair<std::int64_t, int>& v,
                                            const Widget&) {
                                     // The same type and key at the same place keep the card's
                                     // state across rebuilds; it gets didUpdateWidget, not a new
                                     // initState. The reload tests depend on that.
                                     return SingleChildScrollView(
                                         {.child = make<ClientActivityTimelineCard>(
                                              v.first, ValueKey("card"), reader)});
                                   }})}),
    }));
    t.pump();
    return shown;
  }
  static void rebuild(WidgetTester& t, const Shown& shown, std::int64_t clientId) {
    // The counter makes each value a new one. ValueNotifier does not tell its listeners about an
    // equal value, so {7, 0} has to become {7, 1} for a rebuild with the same client.
    shown->setValue({clientId, shown->value().second + 1});
    t.pump();
  }

  // The texts of the row at `place`: title, subtitle when there is one, time.
  static std::vector<std::string> row(WidgetTester& t, std::size_t place) {
    std::vector<std::string> texts;
    // The texts come in tree order. A row without a subtitle has no Text for it and gives two
    // entries, while a missing time is still a Text, an empty one.
    for (Element* e : t.findAll(
             find::descendant(key("activity-item-" + std::to_string(place)), find::byKind("Text"))))
      texts.push_back(static_cast<RenderElement*>(e)->propsAs<RawTextProps>()->text);
    return texts;
  }
  static std::string count(WidgetTester& t) {
    return t.props<RawTextProps>(key("activity-count")).text;
  }
};

// Deliberately out of order, with the item that has no time in the middle. Sorted, they are the
// quote of March 5, the call of March 4, the message of March 2 and the review request.
std::vector<ActivityItem> sample() {
  return {
      {.at = DateTime::utc(2026, 3, 2, 15, 4),
       .kind = ActivityKind::smsIn,
       .body = "Running late?"},
      {.at = std::nullopt, .kind = ActivityKind::review},
      {.at = DateTime::utc(2026, 3, 5, 20, 7),
       .kind = ActivityKind::quote,
       .status = "accepted",
       .body = "Q-7 · $1235"},
      {.at = DateTime::utc(2026, 3, 4, 17, 0),
       .kind = ActivityKind::call,
       .status = "inbound",
       .minutes = 3,
       .body = "555-0142"},
  };
}

TEST_F(ActivityCardTest, LoadsBehindABarThenListsTheItemsNewestFirst) {
  Reads reads;  // outlives the card
  WidgetTester t;
  show(t, 7, reads.reader());
  ASSERT_EQ(reads.calls.size(), 1u);
  EXPECT_EQ(reads.calls[0].clientId, 7);
  EXPECT_TRUE(t.exists(key("activity-loading")));
  // The title is part of the card, which is not built while the bar shows.
  EXPECT_FALSE(t.exists(find::text("Activity")));

  reads.calls[0].done->complete(sample());
  t.pump();
  EXPECT_FALSE(t.exists(key("activity-loading")));
  EXPECT_TRUE(t.exists(find::text("Activity")));
  EXPECT_EQ(count(t), "4 recent events");
  EXPECT_EQ(row(t, 0),
            (std::vector<std::string>{"Quote Accepted", "Q-7 · $1235", "Mar 5 2:07 PM"}));
  // The direction is in the title and the duration goes ahead of the body; 17:00 UTC is 11:00 AM
  // in Chicago.
  EXPECT_EQ(row(t, 1),
            (std::vector<std::string>{"Call (in)", "3 min · 555-0142", "Mar 4 11:00 AM"}));
  EXPECT_EQ(row(t, 2), (std::vector<std::string>{"SMS in", "Running late?", "Mar 2 9:04 AM"}));
  // Without a time: last, with no time shown.
  EXPECT_EQ(row(t, 3), (std::vector<std::string>{"Review request", "sent", ""}));
  // Four items take places 0 to 3.
  EXPECT_FALSE(t.exists(key("activity-item-4")));
  // The icons move with their items: the quote's is now in the first row and the incoming
  // message's in the third.
  EXPECT_TRUE(t.exists(find::descendant(key("activity-item-0"), find::icon(0xf1b6))));
  EXPECT_TRUE(t.exists(find::descendant(key("activity-item-2"), find::icon(0xe0cb))));

  // A long subtitle stops after two lines.
  const auto& subtitle =
      *static_cast<RenderElement*>(
           t.findAll(find::descendant(key("activity-item-0"), find::text("Q-7 · $1235")))[0])
           ->propsAs<RawTextProps>();
  EXPECT_EQ(subtitle.maxLines, 2);
  EXPECT_EQ(subtitle.overflow, TextOverflow::ellipsis);
}

TEST_F(ActivityCardTest, TheHeaderAndTheButtonCollapseAndExpandKeepingTheCount) {
  Reads reads;  // outlives the card
  WidgetTester t;
  show(t, 7, reads.reader());
  reads.calls[0].done->complete(sample());
  t.pump();
  ASSERT_TRUE(t.exists(key("activity-item-0")));
  // The icon shows what a tap will do: expand_less while the list is open, expand_more once it is
  // folded.
  EXPECT_TRUE(t.exists(find::descendant(key("activity-toggle"), find::icon(0xe5ce))));

  t.tap(key("activity-toggle"));
  EXPECT_FALSE(t.exists(key("activity-item-0")));
  // The count comes from the items, which folding leaves in place.
  EXPECT_EQ(count(t), "4 recent events");
  EXPECT_TRUE(t.exists(find::descendant(key("activity-toggle"), find::icon(0xe5cf))));

  // The title and the count line have no tap handler of their own, so these taps reach the header
  // around them: the first unfolds the list, the second folds it again.
  t.tap(find::text("Activity"));
  EXPECT_TRUE(t.exists(key("activity-item-3")));
  t.tap(key("activity-count"));
  EXPECT_FALSE(t.exists(key("activity-item-0")));
  EXPECT_EQ(reads.calls.size(), 1u) << "toggling reads nothing";
}

TEST_F(ActivityCardTest, AnotherClientReloadsAndTheSameClientDoesNot) {
  Reads reads;  // outlives the card
  WidgetTester t;
  auto shown = show(t, 7, reads.reader());
  reads.calls[0].done->complete(sample());
  t.pump();
  // didUpdateWidget runs here too, but finds the same client id and starts nothing.
  rebuild(t, shown, 7);
  EXPECT_EQ(reads.calls.size(), 1u);
  EXPECT_EQ(count(t), "4 recent events");

  rebuild(t, shown, 8);
  ASSERT_EQ(reads.calls.size(), 2u);
  EXPECT_EQ(reads.calls[1].clientId, 8);
  // The bar is back at once, in place of the rows of client 7.
  EXPECT_TRUE(t.exists(key("activity-loading")));
  reads.calls[1].done->complete({{.kind = ActivityKind::smsOut, .body = "Hi"}});
  t.pump();
  EXPECT_EQ(count(t), "1 recent event");
  // The item has no time, so its row ends with an empty text.
  EXPECT_EQ(row(t, 0), (std::vector<std::string>{"SMS out", "Hi", ""}));
}

TEST_F(ActivityCardTest, ALoadForAnEarlierClientThatFinishesLastIsDropped) {
  Reads reads;  // outlives the card
  WidgetTester t;
  auto shown = show(t, 7, reads.reader());
  // The load for client 7 is still open here, so two loads run at once.
  rebuild(t, shown, 8);
  ASSERT_EQ(reads.calls.size(), 2u);
  // The second load finishes first and is the latest one, so its item is shown.
  reads.calls[1].done->complete({{.kind = ActivityKind::smsOut, .body = "For client 8"}});
  t.pump();
  EXPECT_EQ(count(t), "1 recent event");

  // The first load carries generation 1 while the counter stands at 2, so its four items are
  // thrown away.
  reads.calls[0].done->complete(sample());
  t.pump();
  EXPECT_EQ(count(t), "1 recent event");
  EXPECT_EQ(row(t, 0), (std::vector<std::string>{"SMS out", "For client 8", ""}));

  // Also while the later load still runs: the earlier one's items never show.
  rebuild(t, shown, 9);
  // Client 9 is replaced before its load ends: calls[2] is now outdated and calls[3], for client
  // 10, is the one that counts.
  rebuild(t, shown, 10);
  ASSERT_EQ(reads.calls.size(), 4u);
  reads.calls[2].done->complete(sample());
  t.pump();
  // The dropped load must not end the bar either, since the load for client 10 is still running.
  EXPECT_TRUE(t.exists(key("activity-loading")));
  reads.calls[3].done->complete({});
  t.pump();
  EXPECT_EQ(count(t), "No activity yet");
}

TEST_F(ActivityCardTest, AFailedReadAndNoOrganizationShowNoActivityWithoutAMessage) {
  {
    Reads reads;
    WidgetTester t;
    show(t, 7, reads.reader());
    // The error comes out of the card's co_await and is caught there, which leaves an empty list.
    reads.calls[0].done->completeError(std::make_exception_ptr(std::runtime_error("offline")));
    t.pump();
    EXPECT_EQ(count(t), "No activity yet");
    EXPECT_FALSE(t.exists(find::textContaining("offline")));
    EXPECT_FALSE(t.exists(key("activity-item-0")));
  }
  {
    // The backend reader itself, with no organization chosen: nothing is asked of any server.
    AuthService::instance().setOrganizationContext(std::nullopt);
    WidgetTester t;
    // An empty reader makes the card use readClientActivity, which returns an empty list before
    // its first query when there is no organization.
    show(t, 7, {}, {"es", ""});
    t.pump();
    EXPECT_FALSE(t.exists(key("activity-loading")));
    EXPECT_TRUE(t.exists(find::text("Actividad")));
    EXPECT_EQ(count(t), "Aún no hay actividad");
  }
}

TEST_F(ActivityCardTest, SpanishRows) {
  Reads reads;  // outlives the card
  WidgetTester t;
  show(t, 7, reads.reader(), {"es", ""});
  // Of the body's two pieces only "biweekly" is a frequency and gets translated; "Lawn care"
  // passes through as it is. The call has an empty direction, no duration and no body.
  reads.calls[0].done->complete(
      {{.at = DateTime::utc(2026, 3, 5, 20, 7),
        .kind = ActivityKind::agreement,
        .status = "active",
        .body = "Lawn care · biweekly"},
       {.at = DateTime::utc(2026, 3, 1, 20, 7), .kind = ActivityKind::call, .status = ""}});
  t.pump();
  EXPECT_EQ(count(t), "2 eventos recientes");
  // Spanish puts the day before the month, and the space inside "p. m." is a no-break one, so an
  // ordinary space would not match.
  EXPECT_EQ(row(t, 0), (std::vector<std::string>{"Acuerdo Activo", "Lawn care · Cada dos semanas",
                                                 "5 mar 2:07 p.\u00a0m."}));
  // Without a direction the title is the bare word, and without details there is no subtitle, so
  // the row has only two texts.
  EXPECT_EQ(row(t, 1), (std::vector<std::string>{"Llamar", "1 mar 2:07 p.\u00a0m."}));
}

}  // namespace
}  // namespace app
