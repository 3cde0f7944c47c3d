// The financing settings headless on the app's router, the cards' checks and saves answered by
// the test: the range lines, a spaces-only key, a save that connects, one that waits while the
// other cards stay usable, a refusal that keeps the form, and a stored key never shown.
#include "app/finance/financing_config_screen.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/wexloom/nav/router_test_support.h"
#include "engine/widgets/text.h"

namespace app {
namespace {

using namespace ui;
using namespace ui::find;

struct Saved {
  std::string provider, apiKey, merchantId;
};

// Stands in for the financing service. The returned functions point back at this object, so fields
// changed after services() is called still take effect, and the object must stay in place while
// the functions are in use.
struct Fakes {
  std::map<std::string, bool> configured;
  std::vector<Saved> saves;
  // When set, a save stays unfinished until the test completes it.
  std::optional<base::Completer<void>> pending;
  std::exception_ptr failure;

  FinancingConfigServices services() {
    return {.isConfigured =
                [this](FinancingProvider p) {
                  // A provider the test did not mention is added to the map as false, so it counts
                  // as not configured.
                  return base::Future<bool>::ready(configured[financingProviderInfo(p).key]);
                },
            .save =
                [this](FinancingProvider p, std::string key, std::string merchant) {
                  // The call is recorded before its outcome is chosen, so refused and waiting
                  // saves are listed too. A failure takes precedence over a pending completer.
                  saves.push_back({financingProviderInfo(p).key, key, merchant});
                  if (failure) return base::Future<void>::failed(failure);
                  if (pending) return pending->future();
                  return base::readyFuture();
                },
            .openSignUpPage = [](FinancingProvider) { return base::readyFuture(); }};
  }
};

// Sets the fakes as the screen's services for the length of one test. The destructor clears them
// before the fakes member is destroyed, so later tests do not reach a dead object.
struct FinancingHarness : testing::RouterHarness {
  Fakes fakes;
  FinancingHarness() : RouterHarness("/estimates") {
    settle();
    // Must come before openScreen, because the screen takes its services when it starts.
    FinancingConfigServices::setForTesting(fakes.services());
  }
  ~FinancingHarness() { FinancingConfigServices::setForTesting(std::nullopt); }
  void openScreen() { open("/financing-config"); }
  bool hasKey(const std::string& key) { return t.exists(byKey(ValueKey(key))); }
  std::string buttonText(const std::string& key) {
    // The key sits on the button, so the label is looked up in the Text widget beneath it.
    return t.props<RawTextProps>(descendant(byKey(ValueKey(key)), byKind("Text"))).text;
  }
  void expand(const std::string& provider) { tapKey("financing-" + provider + "-header"); }
};

TEST(FinancingConfigScreenTest, ThreeCardsInOrderWithTheirRanges) {
  FinancingHarness h;
  h.openScreen();
  EXPECT_TRUE(h.shows("Consumer Financing"));
  struct Case {
    const char *key, *range;
  } cases[] = {{"wisetack", "$500–$25000 range"},
               {"affirm", "$50–$30000 range"},
               {"klarna", "$35–$10000 range"}};
  for (const Case& c : cases) {
    const std::string card = std::string("financing-") + c.key;
    EXPECT_EQ(h.t.props<RawTextProps>(byKey(ValueKey(card + "-range"))).text, c.range);
    // A closed card has no form in the tree, so a missing API key field proves that the card is
    // closed.
    EXPECT_FALSE(h.hasKey(card + "-api-key")) << "cards start closed";
  }
}

TEST(FinancingConfigScreenTest, AConfiguredProviderShowsConnectedAndNeverItsKey) {
  FinancingHarness h;
  // Set before opening, since each card runs its check once, at the start.
  h.fakes.configured["affirm"] = true;
  h.openScreen();
  EXPECT_TRUE(h.hasKey("financing-affirm-connected"));
  EXPECT_FALSE(h.hasKey("financing-wisetack-connected"));
  h.expand("affirm");
  // The provider is configured, yet both fields are empty: the screen is told that a key exists,
  // not what it is.
  EXPECT_EQ(h.field("financing-affirm-api-key"), "");
  EXPECT_EQ(h.field("financing-affirm-merchant-id"), "");
  EXPECT_TRUE(h.t.props<EditableTextProps>(
                     descendant(byKey(ValueKey("financing-affirm-api-key")), byKind("EditableText")))
                  .obscureText);
  EXPECT_TRUE(h.shows("Create a Affirm merchant account"));
}

TEST(FinancingConfigScreenTest, ASpacesOnlyKeyWritesNothing) {
  FinancingHarness h;
  h.openScreen();
  h.expand("wisetack");
  // Four spaces trim to an empty key, so the card shows its message and returns without calling
  // save.
  h.type("financing-wisetack-api-key", "    ");
  h.tapKey("financing-wisetack-save");
  EXPECT_EQ(h.t.snackBarText(), "Enter your API key.");
  EXPECT_TRUE(h.fakes.saves.empty());
}

TEST(FinancingConfigScreenTest, ASaveConnectsClosesTheCardAndNamesTheProvider) {
  FinancingHarness h;
  h.openScreen();
  h.expand("klarna");
  h.type("financing-klarna-api-key", "  sk_live_1 ");
  h.tapKey("financing-klarna-save");
  // Asserted, not just expected, because the next lines index the first entry.
  ASSERT_EQ(h.fakes.saves.size(), 1u);
  EXPECT_EQ(h.fakes.saves[0].provider, "klarna");
  EXPECT_EQ(h.fakes.saves[0].apiKey, "sk_live_1");
  EXPECT_EQ(h.fakes.saves[0].merchantId, "") << "an empty merchant id is saved as empty text";
  EXPECT_EQ(h.t.snackBarText(), "Klarna connected.");
  EXPECT_TRUE(h.hasKey("financing-klarna-connected"));
  // The missing field shows that the card closed itself after connecting.
  EXPECT_FALSE(h.hasKey("financing-klarna-api-key"));
}

TEST(FinancingConfigScreenTest, WhileOneCardSavesTheOthersStayUsable) {
  FinancingHarness h;
  // Keeps the Wisetack save open, so the test can look at the other cards while it waits.
  h.fakes.pending.emplace();
  h.openScreen();
  h.expand("wisetack");
  h.type("financing-wisetack-api-key", "key-1");
  h.tapKey("financing-wisetack-save");
  EXPECT_EQ(h.buttonText("financing-wisetack-save"), "Connecting…");
  EXPECT_FALSE(h.enabled("financing-wisetack-save"));
  // Affirm's button keeps its label and stays enabled because the saving flag belongs to one card.
  h.expand("affirm");
  EXPECT_EQ(h.buttonText("financing-affirm-save"), "Connect Affirm");
  EXPECT_TRUE(h.enabled("financing-affirm-save"));
  // Completing the future lets the waiting save resume, and settling gives the card time to redraw
  // as connected.
  h.fakes.pending->complete();
  h.settle();
  EXPECT_TRUE(h.hasKey("financing-wisetack-connected"));
}

TEST(FinancingConfigScreenTest, ARefusalIsShownAndTheFormKeepsItsFields) {
  FinancingHarness h;
  // Makes each save fail with the text a refused user would see.
  h.fakes.failure = std::make_exception_ptr(
      std::runtime_error("Only owners and admins can change financing settings."));
  h.openScreen();
  h.expand("affirm");
  h.type("financing-affirm-api-key", "key-2");
  h.type("financing-affirm-merchant-id", "M-9");
  h.tapKey("financing-affirm-save");
  EXPECT_EQ(h.t.snackBarText(), "Only owners and admins can change financing settings.");
  EXPECT_FALSE(h.hasKey("financing-affirm-connected"));
  EXPECT_EQ(h.field("financing-affirm-api-key"), "key-2");
  EXPECT_EQ(h.field("financing-affirm-merchant-id"), "M-9");
  // The button is enabled again, so the user can retry with the text that was kept.
  EXPECT_TRUE(h.enabled("financing-affirm-save"));
}

}  // namespace
}  // namespace app
