// The financing settings against the local backend: an admin's save through a card keeps the
// other providers' entries, and a member's save is refused by the backend, shown on the card,
// which stays open with what was typed.
#include "app/finance/financing_config_screen.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/services/testing/owner_backend_test.h"
#include "app/wexloom/nav/router_test_support.h"
#include "engine/widgets/text.h"

namespace app {
namespace {

using namespace ui;
using namespace ui::find;

// Runs the real screen on the app's router against the real backend, and reads the stored
// configuration with SQL to see what a save changed.
class FinancingScreenBackendTest : public testing::OwnerBackendTest {
 protected:
  FinancingScreenBackendTest()
      : OwnerBackendTest({.tag = "financing-screen", .organization = "Lend Co"}) {}

  void SetUp() override {
    OwnerBackendTest::SetUp();
    // A skip or fatal failure in the base SetUp only returns from that function, so it has to be
    // checked here before the organization id and the database are used.
    if (IsSkipped() || HasFatalFailure()) return;
    // Affirm is stored before the app starts, which gives the tests one connected card and an
    // entry that other saves must leave alone.
    sql("insert into app_private.financing_configs (organization_id, config) values ($1::uuid, "
        "'{\"affirm\": {\"api_key\": \"old\", \"merchant_id\": \"A1\", \"enabled\": true}}')",
        {org_});
    h_ = std::make_unique<testing::RouterHarness>("/estimates");
    h_->settle();
  }
  void TearDown() override {
    // The app is taken down first, while the backend fixture it talks to still exists.
    h_.reset();
    OwnerBackendTest::TearDown();
  }
  void openScreen() {
    (void)h_->router->push("/financing-config");
    // Affirm is the one provider seeded as configured, so its chip shows that a check has been
    // answered. A provider that is not set up has no such sign to wait for.
    h_->t.pumpUntil([&] { return h_->t.exists(byKey(ValueKey("financing-affirm-connected"))); },
                    "the cards' checks");
    h_->settle();
  }
  // Goes through the card as a user would: open, type, connect. It waits for any message, so it
  // serves both a successful save and a refused one.
  void saveThrough(const std::string& provider, const std::string& key,
                   const std::string& merchant) {
    h_->tapKey("financing-" + provider + "-header");
    h_->type(byKey(ValueKey("financing-" + provider + "-api-key")), key);
    h_->type(byKey(ValueKey("financing-" + provider + "-merchant-id")), merchant);
    h_->tapKey("financing-" + provider + "-save");
    h_->t.pumpUntil([&] { return !h_->t.snackBarText().empty(); }, "the save's outcome");
  }
  // Returns one provider's stored object as text. A provider without an entry comes back as an
  // empty string, which the refusal test relies on.
  std::string entry(const std::string& provider) {
    return value("select (config->$2)::text from app_private.financing_configs where "
                 "organization_id = $1::uuid",
                 {org_, provider});
  }

  std::unique_ptr<testing::RouterHarness> h_;
};

TEST_F(FinancingScreenBackendTest, AnAdminsSaveKeepsTheOtherProviders) {
  // Taken before the save, so the final comparison shows that the Affirm entry came through
  // unchanged.
  const std::string affirm = entry("affirm");
  openScreen();
  EXPECT_FALSE(h_->t.exists(byKey(ValueKey("financing-wisetack-connected"))));
  // Both values are typed with spaces around them, and the stored entry below shows both trimmed.
  saveThrough("wisetack", " wk_live ", " M-7 ");
  EXPECT_EQ(h_->t.snackBarText(), "Wisetack connected.");
  EXPECT_TRUE(h_->t.exists(byKey(ValueKey("financing-wisetack-connected"))));
  EXPECT_EQ(entry("wisetack"),
            R"({"api_key": "wk_live", "enabled": true, "merchant_id": "M-7"})");
  EXPECT_EQ(entry("affirm"), affirm);
}

TEST_F(FinancingScreenBackendTest, AMembersRefusalIsShownAndTheFormKeepsItsFields) {
  // The member signs in before the screen opens. Since openScreen waits for the Affirm chip, this
  // also shows that a member can see which providers are connected, although saving is refused.
  signInMember("financing-member");
  openScreen();
  saveThrough("klarna", "kl_key", "K-1");
  EXPECT_NE(h_->t.snackBarText().find("Only owners and admins can change financing settings."),
            std::string::npos)
      << h_->t.snackBarText();
  EXPECT_FALSE(h_->t.exists(byKey(ValueKey("financing-klarna-connected"))));
  EXPECT_EQ(h_->field("financing-klarna-api-key"), "kl_key");
  EXPECT_EQ(h_->field("financing-klarna-merchant-id"), "K-1");
  EXPECT_EQ(entry("klarna"), "");
}

}  // namespace
}  // namespace app
