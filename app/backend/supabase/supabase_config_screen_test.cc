/*
 * Drives the configuration screen through a widget tester with an in-memory store and a probe
 * whose answer each test releases by hand. The settings service and the client are process-wide,
 * so the fixture sets them up before each test and clears them afterwards. A test fills the
 * fields, taps save, calls `answer()` to let the waiting save go on, and then checks the screen,
 * the store and the client.
 */
#include "app/backend/supabase/supabase_config_screen.h"

#include <gtest/gtest.h>

#include "app/backend/supabase/supa_loom.h"
#include "app/backend/supabase/supabase_config_service.h"
#include "app/config/app_config.h"
#include "app/l10n/app_localizations.h"
#include "base/run_loop.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/input.h"
#include "engine/widgets/material.h"

namespace app {
namespace {

using namespace ui;

// Each test gets a new fixture, and with it an empty store, an empty probe list and an unanswered
// probe.
class SupabaseConfigScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The store has to be in place before the load, which reads from it. As it is empty, the load
    // also puts the default endpoint back after a test that changed it.
    SupabaseConfigService::instance().setStorage(store_);
    base::runUntil(SupabaseConfigService::instance().loadConfig());
  }
  void TearDown() override {
    // Both objects outlive the fixture; without this the next test would start with this one's
    // client and store.
    SupaLoom::dispose();
    SupabaseConfigService::instance().setStorage(nullptr);
  }

  void open(WidgetTester& t) {
    t.pumpWidget(App({.localizationsDelegates = AppLocalizations::delegates(),
                      .home = make<SupabaseConfigScreen>([this](std::string url, std::string key) {
                        // Records address and key as one string parted by a space, then returns a
                        // future that stays pending until `answer()` completes it.
                        probes_.push_back(url + " " + key);
                        return probeAnswer_.future();
                      })}));
    t.pumpAndSettle();
  }
  // The fields are told apart by order: the address is the first editable text on the screen, the
  // key the last.
  const EditableTextProps& urlField(WidgetTester& t) {
    return t.props<EditableTextProps>(find::byKind("EditableText").first());
  }
  const EditableTextProps& keyField(WidgetTester& t) {
    return t.props<EditableTextProps>(find::byKind("EditableText").last());
  }
  void fill(WidgetTester& t, const std::string& url, const std::string& key) {
    t.enterText(find::byKind("EditableText").first(), url);
    t.enterText(find::byKind("EditableText").last(), key);
  }
  // A completer gives one result, so a test can call this once; nullopt stands for an endpoint
  // that passed.
  void answer(std::optional<std::string> problem) { probeAnswer_.complete(std::move(problem)); }

  std::shared_ptr<InMemorySecureStorage> store_ = std::make_shared<InMemorySecureStorage>();
  std::vector<std::string> probes_;
  base::Completer<std::optional<std::string>> probeAnswer_;
};

TEST_F(SupabaseConfigScreenTest, StartsWithTheDefaultAddressAndNoKeyShown) {
  WidgetTester t;
  open(t);
  // Compared with `defaultUrl()` rather than a fixed address, because the environment can change
  // the default.
  EXPECT_EQ(urlField(t).text, SupabaseConfigService::defaultUrl());
  EXPECT_EQ(keyField(t).text, "");
  EXPECT_TRUE(keyField(t).obscureText);
  t.tap(find::icon(Icons::visibility.codePoint));
  EXPECT_FALSE(keyField(t).obscureText);
}

TEST_F(SupabaseConfigScreenTest, TheWarningAndTheConfiguredSupportAddress) {
  WidgetTester t;
  open(t);
  EXPECT_TRUE(t.exists(find::text("Not fully tested yet. Keep using the hosted Baltrune cloud "
                                  "unless you are ready to run your own stack.")));
  EXPECT_TRUE(t.exists(find::textContaining("(" + AppConfig::supportEmail() + ")")));
}

TEST_F(SupabaseConfigScreenTest, InvalidFieldsStopBeforeTheProbe) {
  struct Case {
    const char* url;
    const char* key;
    std::optional<std::string> urlError, keyError;
  };
  // The first case fails both fields at once. The second has a valid key but plain http to an
  // address outside the private ranges.
  const Case cases[] = {
      {"", " ", "URL is required", "Anon key is required"},
      {"http://203.0.113.5", "k", "Use https:// (http:// is only for localhost or a private LAN).",
       std::nullopt},
  };
  for (const auto& c : cases) {
    WidgetTester t;
    open(t);
    fill(t, c.url, c.key);
    t.tap(find::text("Save & Connect"));
    EXPECT_EQ(urlField(t).decoration.errorText, c.urlError) << c.url;
    EXPECT_EQ(keyField(t).decoration.errorText, c.keyError) << c.url;
  }
  EXPECT_TRUE(probes_.empty());
}

TEST_F(SupabaseConfigScreenTest, ARefusedKeyCanBeCheckedAgainWithoutSaving) {
  WidgetTester t;
  open(t);
  fill(t, " https://db.example.com/ ", " key ");
  t.tap(find::text("Save & Connect"));
  t.tap(find::text("Saving..."));  // ignored while saving
  // The blanks are gone but the final slash is still there: the screen trims white space only, and
  // the service drops the slash when it saves. The single entry also proves that the second tap
  // started no second probe.
  ASSERT_EQ(probes_, std::vector<std::string>{"https://db.example.com/ key"});
  const std::string refused =
      "db.example.com answered, but refused that anon key. Check you copied the whole key.";
  answer(refused);
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("That server did not answer")));
  t.tap(find::text("Go back and check"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text(refused)));
  EXPECT_TRUE(t.exists(find::text("Save & Connect")));
  // Going back must leave no trace: nothing in the store, and the default endpoint still in force.
  EXPECT_TRUE(store_->entries().empty());
  EXPECT_FALSE(SupabaseConfigService::instance().isCustomConfig());
}

TEST_F(SupabaseConfigScreenTest, SaveAnywayStoresTheEndpointAndReconnects) {
  {
    // The scope ends the first screen before another is opened, since the fields are filled only
    // when a screen's state is created.
    WidgetTester t;
    open(t);
    fill(t, "http://10.0.0.9:8000", "their-key");
    t.tap(find::text("Save & Connect"));
    answer(
        "Could not reach 10.0.0.9. Check the address, and that this device can reach that "
        "network.");
    t.pumpAndSettle();
    t.tap(find::text("Save anyway"));
    t.pumpAndSettle();
    EXPECT_TRUE(t.exists(find::text("Configuration saved. Reconnected to Supabase.")));
    EXPECT_EQ(SupabaseConfigService::instance().url(), "http://10.0.0.9:8000");
    EXPECT_EQ(SupaLoom::client()->url(), "http://10.0.0.9:8000");
    EXPECT_EQ(SupaLoom::client()->anonKey(), "their-key");
    EXPECT_FALSE(store_->entries().empty());
  }

  // Reopened with a custom endpoint in force, the key is shown to edit.
  WidgetTester again;
  open(again);
  EXPECT_EQ(keyField(again).text, "their-key");

  again.tap(find::text("Reset to Cloud Default"));
  again.pumpAndSettle();
  EXPECT_EQ(urlField(again).text, SupabaseConfigService::defaultUrl());
  EXPECT_EQ(keyField(again).text, "");
  EXPECT_TRUE(again.exists(find::text("Reset to default cloud instance.")));
  // Reset removes the stored entries instead of overwriting them with the default.
  EXPECT_TRUE(store_->entries().empty());
  EXPECT_EQ(SupaLoom::client()->url(), SupabaseConfigService::defaultUrl());
}

TEST_F(SupabaseConfigScreenTest, AStorageFailureIsShownAndTheUserCanRetry) {
  WidgetTester t;
  open(t);
  fill(t, "https://db.example.com", "key");
  // Set only after the screen is open, so the load in `SetUp()` is not affected.
  store_->failWith = "keyring locked";
  t.tap(find::text("Save & Connect"));
  // The probe passes, so no dialog comes up and the save goes straight to the failing store.
  answer(std::nullopt);
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Failed to save: keyring locked")));
  // The normal label is back, which shows that `saving_` was cleared after the failure.
  EXPECT_TRUE(t.exists(find::text("Save & Connect")));
}

}  // namespace
}  // namespace app
