// The device side of biometric unlock, with a stand-in for the platform's biometric check.
#include "app/auth/biometric/biometric_auth_service.h"

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/supabase/supa_loom.h"
#include "base/run_loop.h"
#include "platform/prefs/preferences.h"

namespace app {
namespace {

using base::runUntil;

// Each answer is a value or, when `fail` is set, that error.
struct FakeBiometrics : device::Biometrics {
  // The defaults describe a device where each step succeeds, so a test changes only what it is
  // about.
  bool supported = true;
  bool enrolled = true;
  bool passes = true;
  std::function<void()> fail;  // throws; run by the step named in failAt
  // One of supported, enrolled or prompt, the names the three overrides pass to answer.
  std::string failAt;
  std::optional<device::BiometricPromptOptions> lastOptions;
  std::string lastReason;

  base::Future<bool> answer(const std::string& step, bool value) {
    if (failAt == step) fail();
    co_return value;
  }
  base::Future<bool> isDeviceSupported() override { return answer("supported", supported); }
  base::Future<bool> canCheckBiometrics() override { return answer("enrolled", enrolled); }
  base::Future<bool> authenticate(const std::string& reason,
                                  const device::BiometricPromptOptions& options) override {
    lastReason = reason;
    lastOptions = options;
    return answer("prompt", passes);
  }
};

// The service is one object for the whole process, so each test gets fresh fakes, and TearDown
// sets them back to null, which makes the service build its defaults on next use. The last error
// is not reset here; canCheckBiometrics and authenticate clear it when they start.
class BiometricAuthServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    biometrics_ = std::make_shared<FakeBiometrics>();
    storage_ = std::make_shared<InMemorySecureStorage>();
    prefs_ = std::make_shared<prefs::InMemoryPreferences>();
    prefs::Preferences::setInstanceForTesting(prefs_);
    service().setBiometrics(biometrics_);
    service().setStorage(storage_);
  }
  void TearDown() override {
    service().setBiometrics(nullptr);
    service().setStorage(nullptr);
    prefs::Preferences::setInstanceForTesting(nullptr);
  }
  static BiometricAuthService& service() { return BiometricAuthService::instance(); }

  // The failure stays armed until the next call replaces it, even after a test has seen it once.
  void failWith(const std::string& step, std::function<void()> thrower) {
    biometrics_->failAt = step;
    biometrics_->fail = std::move(thrower);
  }

  std::shared_ptr<FakeBiometrics> biometrics_;
  std::shared_ptr<InMemorySecureStorage> storage_;
  std::shared_ptr<prefs::InMemoryPreferences> prefs_;
};

// Returns the thrower instead of throwing, with code and message captured by value so that it can
// run after this call has ended.
auto platformError(std::string code, std::string message = "") {
  return [code, message] { throw device::BiometricError(code, message); };
}

// Each row ends at a different point: success, the support answer, the enrolment answer, a
// platform error while asking for enrolment, and an ordinary exception while asking for support.
// The last two reach different handlers: the platform error is translated by its code, the other
// keeps its text behind a prefix.
TEST_F(BiometricAuthServiceTest, CapabilityCheckExplainsEveryRefusal) {
  struct Case {
    const char* name;
    bool supported, enrolled;
    std::string failAt;
    std::function<void()> fail;
    bool answer;
    std::optional<std::string> error;
  };
  const std::vector<Case> cases = {
      {"ready", true, true, "", nullptr, true, std::nullopt},
      {"no reader", false, true, "", nullptr, false,
       "This device does not support biometric unlock."},
      {"nothing enrolled", true, false, "", nullptr, false,
       "No fingerprint or face unlock is enrolled in system settings."},
      {"platform refusal", true, true, "enrolled", platformError("NotEnrolled"), false,
       "Add a fingerprint or face in system settings, then try again."},
      {"no service", true, true, "supported",
       [] { throw std::runtime_error("fprintd: not running"); }, false,
       "Biometrics unavailable: fprintd: not running"},
  };
  for (const Case& c : cases) {
    biometrics_->supported = c.supported;
    biometrics_->enrolled = c.enrolled;
    // Set for every row, also those without a failure, so an earlier row's error does not carry
    // over.
    failWith(c.failAt, c.fail);
    EXPECT_EQ(runUntil(service().canCheckBiometrics()), c.answer) << c.name;
    EXPECT_EQ(service().lastError(), c.error) << c.name;
  }
}

TEST_F(BiometricAuthServiceTest, PromptPassesOrSaysWhyNot) {
  // A prompt that answers false without throwing has no error to translate, so the service
  // supplies its own sentence.
  biometrics_->passes = false;
  EXPECT_FALSE(runUntil(service().authenticate("Unlock Baltrune")));
  EXPECT_EQ(service().lastError(), "Authentication was cancelled or did not succeed.");

  // A later success forgets the earlier reason.
  biometrics_->passes = true;
  EXPECT_TRUE(runUntil(service().authenticate("Enable biometric unlock for Baltrune")));
  EXPECT_EQ(service().lastError(), std::nullopt);
  EXPECT_EQ(biometrics_->lastReason, "Enable biometric unlock for Baltrune");
  ASSERT_TRUE(biometrics_->lastOptions);
  EXPECT_TRUE(biometrics_->lastOptions->useErrorDialogs);
  EXPECT_TRUE(biometrics_->lastOptions->stickyAuth);
  EXPECT_TRUE(biometrics_->lastOptions->sensitiveTransaction);
  EXPECT_FALSE(biometrics_->lastOptions->biometricOnly);

  // Not a BiometricError, so the sentence comes from the general handler: a fixed prefix and the
  // exception's own text.
  failWith("prompt", [] { throw std::runtime_error("bus gone"); });
  EXPECT_FALSE(runUntil(service().authenticate("Unlock Baltrune")));
  EXPECT_EQ(service().lastError(), "Biometric authentication failed: bus gone");
}

// Several known codes carry the message x to show that the code decides and the message is
// ignored. The last two rows cover unknown codes: one shows its message, the other has none and
// falls back to the code in brackets.
TEST_F(BiometricAuthServiceTest, PlatformErrorSentences) {
  const std::string screenLock =
      "Set a screen lock (PIN/pattern/password) in system settings, then try again.";
  const std::string locked =
      "Biometrics are locked. Unlock the device with your PIN, then try again.";
  struct Case {
    std::string code, message, sentence;
  };
  const std::vector<Case> cases = {
      {"no_fragment_activity", "x",
       "This build cannot show the biometric prompt. Update the app and try again."},
      {"NotAvailable", "x", screenLock},
      {"PasscodeNotSet", "", screenLock},
      {"NotEnrolled", "x", "Add a fingerprint or face in system settings, then try again."},
      {"LockedOut", "x", locked},
      {"PermanentlyLockedOut", "", locked},
      {"net.reactivated.Fprint.Error.AlreadyInUse", "Device already in use",
       "Device already in use"},
      {"Odd", "", "Biometric error (Odd)."},
  };
  for (const Case& c : cases) {
    failWith("prompt", platformError(c.code, c.message));
    EXPECT_FALSE(runUntil(service().authenticate("Unlock Baltrune"))) << c.code;
    EXPECT_EQ(service().lastError(), c.sentence) << c.code;
  }
}

// Walks the token through absent, empty and present while the device preference stays on.
TEST_F(BiometricAuthServiceTest, UnlockNeedsAKeptToken) {
  runUntil(prefs_->setBool(BiometricAuthService::kEnabledPreferenceKey, true));
  EXPECT_TRUE(runUntil(service().isLocalPreferenceEnabled()));
  EXPECT_FALSE(runUntil(service().hasStoredSession()));
  EXPECT_FALSE(runUntil(service().isUnlockEnabled()));

  storage_->entries()[BiometricAuthService::kRefreshTokenKey] = "";
  EXPECT_FALSE(runUntil(service().isUnlockEnabled()));
  // The preference is already on, so the answer comes from the device and no backend client is
  // needed.
  storage_->entries()[BiometricAuthService::kRefreshTokenKey] = "token";
  EXPECT_TRUE(runUntil(service().isUnlockEnabled()));

  // Storage that cannot be read is not the same as no token: the error reaches the caller instead
  // of becoming false.
  storage_->failWith = "locked";
  EXPECT_ANY_THROW(runUntil(service().isUnlockEnabled()));
}

TEST_F(BiometricAuthServiceTest, ClearingForgetsTokenUserAndPreference) {
  // The extra entry shows that removal goes key by key and does not empty the store.
  storage_->entries() = {{BiometricAuthService::kRefreshTokenKey, "t"},
                         {BiometricAuthService::kUserIdKey, "u"},
                         {"other", "kept"}};
  runUntil(prefs_->setBool(BiometricAuthService::kEnabledPreferenceKey, true));
  runUntil(service().clearStoredSession());
  EXPECT_EQ(storage_->entries(), (std::map<std::string, std::string>{{"other", "kept"}}));
  EXPECT_FALSE(prefs_->containsKey(BiometricAuthService::kEnabledPreferenceKey));
  EXPECT_FALSE(runUntil(service().isLocalPreferenceEnabled()));
}

TEST_F(BiometricAuthServiceTest, RestoreWhileOfflineKeepsTheToken) {
  // The client exists but its connection fails, which must not count as the backend refusing the
  // token.
  SupaLoom::reinitialize("anon", "http://127.0.0.1:9");  // nothing listens there
  storage_->entries() = {{BiometricAuthService::kRefreshTokenKey, "t"},
                         {BiometricAuthService::kUserIdKey, "u"}};
  runUntil(prefs_->setBool(BiometricAuthService::kEnabledPreferenceKey, true));
  EXPECT_FALSE(runUntil(service().restoreSession()));
  // Both entries have to survive, or one restore attempt without a network would switch the
  // feature off.
  EXPECT_EQ(storage_->entries(),
            (std::map<std::string, std::string>{{BiometricAuthService::kRefreshTokenKey, "t"},
                                                {BiometricAuthService::kUserIdKey, "u"}}));
  EXPECT_TRUE(runUntil(service().isUnlockEnabled()));
  SupaLoom::dispose();
}

// Expects a machine where fprintd cannot be reached: the default client's exception must end in a
// false answer with a reason, not escape to the caller.
TEST_F(BiometricAuthServiceTest, NoFprintdOnThisMachine) {
  service().setBiometrics(nullptr);  // the real fprintd client
  EXPECT_FALSE(runUntil(service().canCheckBiometrics()));
  ASSERT_TRUE(service().lastError());
  // Only the beginning is compared, as the rest is whatever the client reported.
  EXPECT_EQ(service().lastError()->rfind("Biometrics unavailable: ", 0), 0u)
      << *service().lastError();
}

}  // namespace
}  // namespace app
