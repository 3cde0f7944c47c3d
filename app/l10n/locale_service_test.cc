/*
 * Tests how the language choice is read, changed, stored and announced, using in-memory
 * preferences in place of the user's own. The service fetches the shared preferences instance
 * during initialize and keeps it, so a store has to be installed before that call. Futures are run
 * to their end on the test's thread, after which the store's write log and the listener count show
 * what happened. The last test swaps environment variables to stand for the desktop's language.
 */
#include "app/l10n/locale_service.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

#include "base/run_loop.h"
#include "platform/prefs/preferences.h"

namespace app {
namespace {

constexpr const char* kKey = LocaleService::kPreferenceKey;

class LocaleServiceTest : public ::testing::Test {
 protected:
  // The store is installed but the service is not initialized, so a test can also look at the
  // state before loading.
  void SetUp() override {
    store = std::make_shared<prefs::InMemoryPreferences>();
    prefs::Preferences::setInstanceForTesting(store);
    service.addListener([this] { ++calls; });
  }
  // The instance is shared by the whole process, so it is cleared to keep one test's store out of
  // the next.
  void TearDown() override { prefs::Preferences::setInstanceForTesting(nullptr); }
  // Replaces the store from SetUp with a filled one, then loads from it.
  void start(std::map<std::string, base::Json> stored) {
    store = std::make_shared<prefs::InMemoryPreferences>(std::move(stored));
    prefs::Preferences::setInstanceForTesting(store);
    base::runUntil(service.initialize());
  }
  void choose(std::optional<std::string> code) { base::runUntil(service.setLanguageCode(code)); }

  std::shared_ptr<prefs::InMemoryPreferences> store;
  LocaleService service;
  int calls = 0;
};

TEST_F(LocaleServiceTest, OnlyExactCodesCountAsAStoredChoice) {
  struct Case {
    base::Json stored;
    std::optional<std::string> code;
  };
  // The value true makes getString throw a type error, which initialize treats as no choice.
  for (const auto& c : std::vector<Case>{{"es", "es"},
                                         {"en", "en"},
                                         {"ES", std::nullopt},
                                         {"es_MX", std::nullopt},
                                         {"", std::nullopt},
                                         {"pt", std::nullopt},
                                         {true, std::nullopt}}) {
    // A new service for each case: initialize sets the code only for an accepted value and never
    // clears it, so a reused one would still report "en" when "ES" is read.
    LocaleService fresh;
    store = std::make_shared<prefs::InMemoryPreferences>(
        std::map<std::string, base::Json>{{kKey, c.stored}});
    prefs::Preferences::setInstanceForTesting(store);
    base::runUntil(fresh.initialize());
    SCOPED_TRACE(c.stored.dump());
    EXPECT_EQ(fresh.languageCode(), c.code);
    EXPECT_TRUE(store->writeLog().empty()) << "a stored value is never rewritten at start";
  }
  start({});
  EXPECT_EQ(service.locale(), std::nullopt);
  EXPECT_EQ(calls, 0) << "initialize announces nothing";
}

TEST_F(LocaleServiceTest, AcceptedChangesAreStoredOnceAndAnnounced) {
  start({});
  choose("es");
  // Equal to the current code, so it returns before the write and the announcement.
  choose("es");
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(store->getString(kKey), "es");
  EXPECT_EQ(service.locale(), (ui::Locale{"es", ""}));

  choose("fr");
  choose("ES");
  EXPECT_EQ(calls, 1) << "unsupported codes are ignored";
  EXPECT_EQ(store->writeLog().size(), 1u);

  choose(std::nullopt);
  EXPECT_EQ(calls, 2);
  EXPECT_FALSE(store->containsKey(kKey));
  EXPECT_EQ(service.locale(), std::nullopt);
  EXPECT_EQ(store->writeLog(),
            (std::vector<std::string>{"set __app_locale_code__", "remove __app_locale_code__"}));
}

TEST_F(LocaleServiceTest, BeforeInitializeTheChoiceHoldsButIsNotStored) {
  // The service holds no store yet, so the write is skipped, but listeners are still called.
  choose("en");
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(service.languageCode(), "en");
  EXPECT_TRUE(store->writeLog().empty());
}

TEST_F(LocaleServiceTest, AFailedWriteKeepsTheChoiceAndEndsInTheError) {
  prefs::Preferences::setInstanceForTesting(std::make_shared<prefs::FailingPreferences>());
  base::runUntil(service.initialize());
  // The future is polled instead of passed to runUntil so that its error can be inspected. The
  // code is set before the write and listeners are called after it, so a failed write leaves "es"
  // chosen and nobody told.
  auto pending = service.setLanguageCode("es");
  while (!pending.isReady()) base::drainPendingTasks();
  EXPECT_TRUE(pending.error());
  EXPECT_EQ(service.languageCode(), "es");
  EXPECT_EQ(calls, 0);
}

TEST_F(LocaleServiceTest, WithoutAChoiceTheDesktopLanguageDecides) {
  struct Case {
    const char* language;
    const char* lang;
    ui::Locale expected;
  };
  const char* oldLanguage = std::getenv("LANGUAGE");
  const char* oldLang = std::getenv("LANG");
  // Copied because setenv may invalidate what getenv returned. The old pointers are later only
  // tested for null, to tell an unset variable from an empty one.
  std::string savedLanguage = oldLanguage ? oldLanguage : "", savedLang = oldLang ? oldLang : "";
  // Either of these would take precedence over LANG and hide the cases below.
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  // LANGUAGE is a list tried in order and goes before LANG: in "pt_BR:es" the first is
  // unsupported, so Spanish wins over en_US.
  for (const auto& c : std::vector<Case>{{"", "es_MX.UTF-8", {"es", ""}},
                                         {"pt_BR:es", "en_US.UTF-8", {"es", ""}},
                                         {"", "pt_BR.UTF-8", {"en", ""}},
                                         {"", "C", {"en", ""}}}) {
    setenv("LANGUAGE", c.language, 1);
    setenv("LANG", c.lang, 1);
    SCOPED_TRACE(c.lang);
    EXPECT_EQ(service.resolvedLocale(), c.expected);
  }
  choose("en");
  setenv("LANG", "es_ES.UTF-8", 1);
  EXPECT_EQ(service.resolvedLocale(), (ui::Locale{"en", ""})) << "a choice beats the desktop";
  if (oldLanguage)
    setenv("LANGUAGE", savedLanguage.c_str(), 1);
  else
    unsetenv("LANGUAGE");
  if (oldLang)
    setenv("LANG", savedLang.c_str(), 1);
  else
    unsetenv("LANG");
}

}  // namespace
}  // namespace app
