// The portal's document row headless, its downloads and previews stubbed: which buttons each use
// shows, one run at a time per row, the sentence a run gives, and a run that raises.
#include "app/widgets/portal_document_actions.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "engine/testing/widget_tester.h"
#include "engine/widgets/material.h"

namespace app {
namespace {

using namespace ui;

Finder byKey(const char* key) {
  return find::byKey(ValueKey(key));
}

struct Call {
  std::string what;
  std::string token;
  std::int64_t id;
  PortalDocumentType type;
};

// Every run waits for its completer, so a test decides when the dialog or viewer returns.
class PortalDocumentActionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Builds a stub action that notes its arguments and returns the future of a new completer. The
    // run stays busy until the test completes that entry, and pending_.back() is the latest run.
    auto record = [this](std::string what) {
      return [this, what](std::string token, std::int64_t id, PortalDocumentType type) {
        calls_.push_back({what, token, id, type});
        // Held by unique_ptr, so a completer keeps its address when the vector grows.
        pending_.push_back(std::make_unique<base::Completer<std::optional<std::string>>>());
        return pending_.back()->future();
      };
    };
    PortalDocumentActionServices::setForTesting(
        PortalDocumentActionServices{.download = record("download"), .print = record("print")});
  }
  // The stubs capture this fixture, so the override must be cleared before the fixture is
  // destroyed.
  void TearDown() override { PortalDocumentActionServices::setForTesting(std::nullopt); }

  void show(WidgetTester& t, PortalDocumentActionsProps props) {
    t.pumpWidget(App({.home = Scaffold({.body = PortalDocumentActions(std::move(props))})}));
  }
  static bool enabled(WidgetTester& t, const char* key) {
    return t.props<ButtonProps>(byKey(key)).enabled;
  }

  std::vector<Call> calls_;
  std::vector<std::unique_ptr<base::Completer<std::optional<std::string>>>> pending_;
};

TEST_F(PortalDocumentActionsTest, EachUseShowsItsButtons) {
  struct Case {
    const char* name;
    PortalDocumentActionsProps props;
    std::vector<const char*> shown, absent;
  } cases[] = {
      {"unpaid invoice",
       {.documentType = PortalDocumentType::invoice, .documentId = 7},
       {"Download", "Print"},
       {"Receipt"}},
      {"paid invoice",
       {.documentType = PortalDocumentType::receipt,
        .documentId = 7,
        .showReceipt = true,
        .receiptInvoiceId = 7},
       {"Download", "Print", "Receipt"},
       {}},
      {"receipt asked for without its invoice",
       {.documentType = PortalDocumentType::receipt, .documentId = 7, .showReceipt = true},
       {"Download", "Print"},
       {"Receipt"}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh tester for each case, so no widget state carries over from the one before.
    WidgetTester t;
    show(t, c.props);
    for (const char* text : c.shown) EXPECT_TRUE(t.exists(find::text(text))) << text;
    for (const char* text : c.absent) EXPECT_FALSE(t.exists(find::text(text))) << text;
  }
  // The quote card's compact row: icon buttons named by their tooltips.
  WidgetTester t;
  // Compact buttons carry no text, so they are found by key and told apart by tooltip.
  show(t, {.documentType = PortalDocumentType::estimate, .documentId = 3, .compact = true});
  EXPECT_EQ(t.props<ButtonProps>(byKey("portal-document-download")).tooltip, "Download PDF");
  EXPECT_EQ(t.props<ButtonProps>(byKey("portal-document-print")).tooltip, "Print PDF");
  EXPECT_FALSE(t.exists(find::text("Download")));
}

TEST_F(PortalDocumentActionsTest, APaidInvoicesButtonsAllFetchItsReceipt) {
  WidgetTester t;
  show(t, {.accessToken = "tok",
           .documentType = PortalDocumentType::receipt,
           .documentId = 42,
           .showReceipt = true,
           .receiptInvoiceId = 42});
  // Each run is completed and settled before the next tap; otherwise the row would still be busy
  // and the tap would be dropped.
  for (const char* key :
       {"portal-document-download", "portal-document-print", "portal-document-receipt"}) {
    t.tap(byKey(key));
    t.pump();
    pending_.back()->complete(std::nullopt);
    t.pumpAndSettle();
  }
  ASSERT_EQ(calls_.size(), 3u);
  // The receipt button goes through the download action, hence the second "download".
  const char* expected[] = {"download", "print", "download"};
  for (std::size_t i = 0; i < calls_.size(); ++i) {
    EXPECT_EQ(calls_[i].what, expected[i]);
    EXPECT_EQ(calls_[i].token, "tok");
    EXPECT_EQ(calls_[i].id, 42);
    EXPECT_EQ(calls_[i].type, PortalDocumentType::receipt);
  }
}

TEST_F(PortalDocumentActionsTest, WhileBusyTheRowTakesNoSecondTap) {
  for (bool compact : {false, true}) {
    SCOPED_TRACE(compact ? "compact" : "labelled");
    // Only the call log is emptied between the two layouts. The completers stay, which does no
    // harm because just the last one is used.
    calls_.clear();
    WidgetTester t;
    show(t, {.documentType = PortalDocumentType::invoice, .documentId = 5, .compact = compact});
    t.tap(byKey("portal-document-print"));
    // No pump lies between the two taps, so the button still has its handler from the last build.
    // It is the busy_ check in start that stops this one.
    t.tap(byKey("portal-document-print"));  // the same frame: already busy
    t.pump();
    EXPECT_EQ(calls_.size(), 1u);
    EXPECT_FALSE(enabled(t, "portal-document-print"));
    EXPECT_FALSE(enabled(t, "portal-document-download"));
    if (compact) {
      EXPECT_TRUE(t.exists(find::byKind("Progress")));
    }
    // By now the row has been rebuilt with null handlers, so this tap on the other button must not
    // add a call either.
    t.tap(byKey("portal-document-download"));
    t.pump();
    EXPECT_EQ(calls_.size(), 1u);

    // Completing with nullopt means there is nothing to tell the user: the row is freed and the
    // snack bar text stays empty.
    pending_.back()->complete(std::nullopt);
    t.pump();
    EXPECT_TRUE(enabled(t, "portal-document-print"));
    EXPECT_TRUE(enabled(t, "portal-document-download"));
    EXPECT_FALSE(t.exists(find::byKind("Progress")));
    EXPECT_EQ(t.snackBarText(), "");
  }
}

TEST_F(PortalDocumentActionsTest, ASentenceIsShownAndARaisedErrorIsPassedOn) {
  WidgetTester t;
  show(t, {.documentType = PortalDocumentType::invoice, .documentId = 5});
  t.tap(byKey("portal-document-download"));
  t.pump();
  // A returned sentence is an ordinary result, not an error, so it is shown and the row is usable
  // again.
  pending_.back()->complete(std::string("Save cancelled."));
  t.pump();
  EXPECT_EQ(t.snackBarText(), "Save cancelled.");
  EXPECT_TRUE(enabled(t, "portal-document-download"));
  t.pump(std::chrono::seconds(10));  // the message has gone
  t.pumpAndSettle();
  // Asserted so that the empty snack bar checked at the end can only concern the second run, not a
  // leftover of the first.
  ASSERT_EQ(t.snackBarText(), "");

  std::vector<std::string> passedOn;
  // Collects what run passes to reportUnhandledError. The handler refers to a local vector, so it
  // is removed again below before that vector goes out of scope.
  base::setUnhandledErrorHandler(
      [&](std::exception_ptr e) { passedOn.push_back(base::describeError(e)); });
  t.tap(byKey("portal-document-print"));
  t.pump();
  pending_.back()->completeError(
      std::make_exception_ptr(std::runtime_error("Could not open PDF preview: none")));
  t.pump();
  base::setUnhandledErrorHandler(nullptr);
  // The error arrives exactly once, the button is freed, and no message is shown in the row's own
  // snack bar.
  EXPECT_EQ(passedOn.size(), 1u);
  EXPECT_TRUE(enabled(t, "portal-document-print"));
  EXPECT_EQ(t.snackBarText(), "");
}

}  // namespace
}  // namespace app
