// The multi-picker headless with its backend read played by the test: the count and the use
// button before and after the list arrives, filtering, ticking the filtered rows at once, the
// difference between using nobody and cancelling, no organization, and a failed read retried.
#include "app/clients/client_multi_picker.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/l10n/app_localizations.h"
#include "app/services/identity/auth_service.h"
#include "base/async.h"
#include "engine/core/builders.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggles.h"

namespace app::multi_picker_test {
namespace {

using namespace ui;
using Ids = std::vector<std::int64_t>;

Finder key(const std::string& k) {
  return find::byKey(ValueKey(k));
}

// The columns are Json so that a test can pass nullptr for one that is not set; last_name is null
// for every client made here.
ClientsRow client(std::int64_t id, base::Json company, base::Json first, base::Json email,
                  base::Json city) {
  return ClientsRow(base::Json{{"id", id},
                               {"client_id", "cli_" + std::to_string(id)},
                               {"company_name", company},
                               {"first_name", first},
                               {"last_name", nullptr},
                               {"email", email},
                               {"city", city}});
}

// The client read is held open by a completer, so a test can look at the sheet before the rows
// arrive and decide when, and whether, they do.
class ClientMultiPickerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AuthService::instance().setOrganizationContext(
        OrganizationContext{.organizationId = "org-1", .role = "owner"});
    ClientMultiPickerServices::overrides().loadClients = [this](std::string org) {
      loadedFor_.push_back(org);
      // Each read gets a new completer, so after a retry load_ stands for the second read and not
      // the one already finished.
      load_ = std::make_shared<base::Completer<std::vector<ClientsRow>>>();
      return load_->future();
    };
  }
  void TearDown() override {
    // The override captures this fixture and is process-wide, so it has to go before the fixture
    // does; the organization would likewise carry over into the next test.
    ClientMultiPickerServices::overrides() = {};
    AuthService::instance().setOrganizationContext(std::nullopt);
  }

  // The sheet needs a context below App, so the page has a button whose press opens the picker
  // from there.
  void open(WidgetTester& t, Ids initial) {
    t.pumpWidget(App({.localizationsDelegates = AppLocalizations::delegates(),
                      .home = Scaffold({.body = Builder({.builder = [this, initial](
                                                                        BuildContext& c) {
                        BuildContext* ctx = &c;
                        return TextButton({.key = ValueKey("open"),
                                           .onPressed =
                                               [this, ctx, initial] {
                                                 // The future finishes only once the sheet closes, so
                                                 // the press cannot wait for it.
                                                 base::unawaited(pick(*ctx, initial));
                                               },
                                           .child = Text("Open")});
                      }})})}));
    t.tap(key("open"));
    t.pumpAndSettle();
  }
  base::Future<void> pick(BuildContext& c, Ids initial) {
    result_ = co_await showClientMultiPicker(c, initial);
    // Tells a picker closed without a result from one still open, as result_ is nullopt in both
    // cases.
    closed_ = true;
  }
  // Needs a read under way: load_ is null until the picker has asked for clients, which it does
  // not do without an organization.
  void arrive(WidgetTester& t, std::vector<ClientsRow> rows) {
    load_->complete(std::move(rows));
    t.pumpAndSettle();
  }
  // The rows cover the fallbacks: 4 has a blank e-mail, 5 and 8 have only a first name, and 7 has
  // nothing but its id. The picker shows them in this order, as it does not sort.
  static std::vector<ClientsRow> book() {
    return {client(3, "Acme Plumbing", "Al", "al@acme.test", "Mesa"),
            client(4, "Birch Dental", nullptr, "  ", "Tempe"),
            client(5, nullptr, "Cara", "cara@mail.test", "Mesa"),
            client(7, nullptr, nullptr, nullptr, nullptr),
            client(8, nullptr, "Dov", "dov@acme.test", "Phoenix")};
  }
  static std::string text(WidgetTester& t, const char* k) {
    return t.props<RawTextProps>(find::descendant(key(k), find::byKind("Text"))).text;
  }
  static bool ticked(WidgetTester& t, std::int64_t id) {
    return t.props<ToggleProps>(key("multi-picker-check-" + std::to_string(id)))
        .value.value_or(false);
  }
  // The ids of the rows shown, top to bottom.
  static Ids shown(WidgetTester& t) {
    Ids ids;
    // Looks only for the ids in book(), in that order; a client added there has to be added here
    // too.
    for (std::int64_t id : {3, 4, 5, 7, 8})
      if (t.exists(key("multi-picker-row-" + std::to_string(id)))) ids.push_back(id);
    return ids;
  }

  std::shared_ptr<base::Completer<std::vector<ClientsRow>>> load_;
  std::vector<std::string> loadedFor_;
  std::optional<Ids> result_;
  bool closed_ = false;
};

TEST_F(ClientMultiPickerTest, TheGivenIdsCountBeforeTheListArrivesAndAreReturnedAsGiven) {
  WidgetTester t;
  // 9 is not in book(), so it never gets a row.
  open(t, {5, 9});
  EXPECT_TRUE(t.exists(find::text("Choose customers")));
  EXPECT_EQ(text(t, "multi-picker-count"), "2 selected");
  EXPECT_EQ(text(t, "multi-picker-use"), "Use 2");
  EXPECT_EQ(loadedFor_, (std::vector<std::string>{"org-1"}));
  arrive(t, book());  // 9 has been archived meanwhile
  EXPECT_TRUE(ticked(t, 5));
  EXPECT_FALSE(ticked(t, 3));
  t.tap(key("multi-picker-use"));
  t.pumpAndSettle();
  EXPECT_TRUE(closed_);
  // Loading does not prune the ticked ids, so 9 is returned although no row stands for it.
  EXPECT_EQ(result_, (Ids{5, 9}));
}

TEST_F(ClientMultiPickerTest, FiltersByNameEmailOrCityAndNamesTheNameless) {
  WidgetTester t;
  open(t, {});
  arrive(t, book());
  EXPECT_EQ(shown(t), (Ids{3, 4, 5, 7, 8}));
  EXPECT_TRUE(t.exists(find::text("Client #7")));
  EXPECT_TRUE(t.exists(find::text("Birch Dental")));
  EXPECT_TRUE(t.exists(find::text("al@acme.test")));
  // Blank and missing e-mails are marked, and the client can still be ticked.
  EXPECT_EQ(t.count(find::text("No email — will be skipped")), 2u);
  const struct {
    const char* typed;
    Ids shown;
  } cases[] = {
      {"ACME.test", {3, 8}},  // e-mail domain, any case
      {" mesa ", {3, 5}},     // city
      {"dental", {4}},        // company name
      {"client #7", {7}},     // the stand-in name
      {"zzz", {}},
  };
  // The cases share one picker, each replacing the text before it. The last leaves "zzz" in the
  // field, on which the two checks after the loop depend.
  for (const auto& c : cases) {
    t.enterText(key("multi-picker-search"), c.typed);
    t.pumpAndSettle();
    EXPECT_EQ(shown(t), c.shown) << c.typed;
  }
  EXPECT_TRUE(t.exists(find::text("No customers match that.")));
  EXPECT_FALSE(t.exists(key("multi-picker-toggle-all")));
  t.enterText(key("multi-picker-search"), "dental");
  t.pumpAndSettle();
  // Taps the row itself and not its box; both have to toggle the client.
  t.tap(key("multi-picker-row-4"));
  EXPECT_TRUE(ticked(t, 4));
  EXPECT_EQ(text(t, "multi-picker-count"), "1 selected");
}

TEST_F(ClientMultiPickerTest, SelectAndClearTheFilteredRowsLeaveTheOthersAlone) {
  WidgetTester t;
  // 8 lies outside the "mesa" filter, so it shows whether the button for all visible rows leaves
  // hidden ones alone.
  open(t, {8, 5});
  arrive(t, book());
  t.enterText(key("multi-picker-search"), "mesa");  // 3 and 5; 5 already ticked
  t.pumpAndSettle();
  // One unticked row among the visible is enough for the label to offer selecting.
  EXPECT_EQ(text(t, "multi-picker-toggle-all"), "Select these 2");
  t.tap(key("multi-picker-toggle-all"));
  EXPECT_TRUE(ticked(t, 3));
  // 8 and 5 from the start plus 3; 5 was already ticked and is not counted twice.
  EXPECT_EQ(text(t, "multi-picker-count"), "3 selected");
  EXPECT_EQ(text(t, "multi-picker-toggle-all"), "Clear these 2");
  t.tap(key("multi-picker-toggle-all"));
  EXPECT_FALSE(ticked(t, 3));
  EXPECT_FALSE(ticked(t, 5));
  EXPECT_EQ(text(t, "multi-picker-count"), "1 selected");  // 8, not among the filtered
  // Re-added, 5 goes to the end; the row's box ticks like the row.
  t.tap(key("multi-picker-check-5"));
  t.tap(key("multi-picker-use"));
  t.pumpAndSettle();
  // Clearing left {8}, and ticking 5 again appended it.
  EXPECT_EQ(result_, (Ids{8, 5}));
}

TEST_F(ClientMultiPickerTest, UsingNobodyDiffersFromCancelling) {
  const struct {
    const char* what;
    std::function<void(WidgetTester&)> leave;
    std::optional<Ids> result;
  } cases[] = {
      {"use 0",
       [](WidgetTester& t) {
         // Unticks the only id given, so the picker is used with an empty list.
         t.tap(key("multi-picker-check-3"));
         EXPECT_EQ(text(t, "multi-picker-use"), "Use 0");
         t.tap(key("multi-picker-use"));
       },
       Ids{}},
      {"cancel", [](WidgetTester& t) { t.tap(key("multi-picker-cancel")); }, std::nullopt},
      {"tap outside", [](WidgetTester& t) { t.tapBarrier(); }, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    closed_ = false;
    // A value no case produces, so a picker that closed without writing its result would be
    // noticed.
    result_ = Ids{42};
    // A new tester for each case, so no sheet is left over from the one before.
    WidgetTester t;
    open(t, {3});
    arrive(t, book());
    c.leave(t);
    t.pumpAndSettle();
    EXPECT_TRUE(closed_);
    EXPECT_EQ(result_, c.result);
  }
}

TEST_F(ClientMultiPickerTest, WithoutAnOrganizationNothingIsReadAndTheGivenIdsComeBack) {
  // Must come before the picker opens, since the load looks at the organization when it starts;
  // SetUp had set one.
  AuthService::instance().setOrganizationContext(std::nullopt);
  WidgetTester t;
  open(t, {5, 9});
  EXPECT_TRUE(loadedFor_.empty());
  // The load ends at once without rows, so the empty message shows and not the spinner.
  EXPECT_TRUE(t.exists(find::text("No customers match that.")));
  t.tap(key("multi-picker-use"));
  t.pumpAndSettle();
  EXPECT_EQ(result_, (Ids{5, 9}));
}

TEST_F(ClientMultiPickerTest, AFailedReadShowsTheErrorAndRetries) {
  WidgetTester t;
  open(t, {5});
  // The error is thrown again where _load awaits the read, and the text of its what() is what the
  // sheet displays.
  load_->completeError(std::make_exception_ptr(std::runtime_error("connection refused")));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Could not load the customers.")));
  EXPECT_TRUE(t.exists(find::text("connection refused")));
  EXPECT_FALSE(t.exists(find::byKind("Progress")));
  t.tap(key("multi-picker-retry"));
  // Checked before the second read is completed, while the spinner is still up.
  EXPECT_TRUE(t.exists(find::byKind("Progress")));
  arrive(t, book());
  // One read from opening and one from the retry.
  EXPECT_EQ(loadedFor_.size(), 2u);
  EXPECT_EQ(shown(t), (Ids{3, 4, 5, 7, 8}));
  // The tick given at the start outlives the failed read.
  EXPECT_TRUE(ticked(t, 5));
}

}  // namespace
}  // namespace app::multi_picker_test
