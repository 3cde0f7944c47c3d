// The login page headless, without a backend: layout by window height, the self-hosted endpoint
// link, and the checks that stop a sign-in before anything is sent.
#include "app/auth/login_page.h"

#include <gtest/gtest.h>

#include "app/auth/login_page_test_support.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/backend/supabase/supabase_config_service.h"
#include "app/widgets/brand.h"
#include "base/run_loop.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/input.h"

namespace app {
namespace {

using namespace ui;

// The configuration service is a singleton that outlives each test, so every test gives it an
// empty in-memory store and takes it away afterwards. No client is initialised here.
class LoginPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    config().setStorage(store_);
    base::runUntil(config().loadConfig());
  }
  void TearDown() override {
    SupaLoom::dispose();
    config().setStorage(nullptr);
  }
  static SupabaseConfigService& config() { return SupabaseConfigService::instance(); }

  std::shared_ptr<InMemorySecureStorage> store_ = std::make_shared<InMemorySecureStorage>();
  testing::LoginPageHarness page_;
};

// The cases sit on both sides of each limit: 519 has no band and 520 has 120; 559 still has 120,
// and 560 has 180 with the tagline. In the last case 800 less the 280 inset leaves 520, a height
// that has a band without a keyboard, so the open keyboard alone must make the page compact.
TEST_F(LoginPageTest, TheLogoBandFollowsTheHeightAndTheKeyboard) {
  struct Case {
    double height;
    bool keyboard;
    std::optional<double> band;  // none: compact, no band
    bool tagline;
  };
  const Case cases[] = {
      {500, false, std::nullopt, false}, {519, false, std::nullopt, false},
      {520, false, 120.0, false},        {540, false, 120.0, false},
      {559, false, 120.0, false},        {560, false, 180.0, true},
      {600, false, 180.0, true},         {800, true, std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::describe(c.height, c.keyboard));
    WidgetTester t({.size = {1280, c.height}});
    // Set before the page opens, so that its first layout already has the keyboard.
    if (c.keyboard) t.setViewInsets(EdgeInsets{.bottom = 280});
    page_.open(t);
    const auto band = find::byKey(ValueKey("logo-band"));
    // An assertion, because the next check reads the band's properties and needs the widget to be
    // there.
    ASSERT_EQ(t.exists(band), c.band.has_value());
    if (c.band) EXPECT_EQ(t.props<SizedBoxProps>(band).height, c.band);
    EXPECT_EQ(t.exists(find::text(kProductTagline)), c.tagline);
    // The card is there in every case, on the Log In tab.
    EXPECT_TRUE(t.exists(find::text("Welcome Back")));
  }
}

// The first block is the counter-check: with nothing saved the link is absent. The page is then
// opened anew after saving, so the test does not cover a page already on screen when the endpoint
// changes.
TEST_F(LoginPageTest, ASelfHostedEndpointIsNamedAndLeadsToItsScreen) {
  {
    WidgetTester t;
    page_.open(t);
    EXPECT_FALSE(t.exists(find::text("Using your own server — change")));
  }
  base::runUntil(config().saveConfig("https://backend.example.com", "key"));
  WidgetTester t;
  page_.open(t);
  t.tap(find::text("Using your own server — change"));
  t.pumpAndSettle();
  EXPECT_EQ(page_.router->location(), "/supabase-config");
  EXPECT_TRUE(t.exists(find::text("Self-hosted backend screen")));
}

// Spaces alone count as a bad address, while spaces around a good one are accepted: that case gets
// as far as the missing password. "12345" is one character short of the minimum and is tried on
// the Create Account tab only.
TEST_F(LoginPageTest, BadInputIsRefusedBeforeAnythingIsSent) {
  // No backend client exists here, so anything sent would fail the test with an error.
  struct Case {
    int tab;
    std::string email, password, message;
  };
  const Case cases[] = {
      {kLogInTab, "ann.example.com", "secret", "Please enter a valid email address."},
      {kLogInTab, "   ", "secret", "Please enter a valid email address."},
      {kLogInTab, " ann@example.com ", "", "Password is required."},
      {kCreateAccountTab, "ann", "secret1", "Please enter a valid email address."},
      {kCreateAccountTab, "ann@example.com", "", "Password is required."},
      {kCreateAccountTab, "ann@example.com", "12345", "Use at least 6 characters for your password."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message + " " + c.email);
    WidgetTester t;
    page_.open(t);
    if (c.tab == kCreateAccountTab) {
      t.tap(find::text("Create Account").first());
      t.pumpAndSettle();
    }
    // On both tabs the first editable field is the e-mail and the second the password; a field
    // added before them would break these indexes.
    t.enterText(find::byKind("EditableText").at(0), c.email);
    t.enterText(find::byKind("EditableText").at(1), c.password);
    t.tap(find::byKey(ValueKey(c.tab == kLogInTab ? "sign-in" : "get-started")));
    EXPECT_TRUE(t.exists(find::text(c.message)));
    EXPECT_TRUE(t.takeErrors().empty());
  }
}

TEST_F(LoginPageTest, ThePasswordEyeShowsTheTextAndIsLeftOutOfTabTraversal) {
  WidgetTester t;
  page_.open(t);
  const auto password = find::byKind("EditableText").at(1);
  EXPECT_TRUE(t.props<EditableTextProps>(password).obscureText);
  // The icon shows the present state, not the action: visibility_off while the text is hidden,
  // visibility once it is shown.
  t.tap(find::icon(Icons::visibility_off.codePoint));
  EXPECT_FALSE(t.props<EditableTextProps>(password).obscureText);
  EXPECT_TRUE(t.exists(find::icon(Icons::visibility.codePoint)));

  // E-mail, Tab: the password field, not the eye.
  t.showKeyboard(find::byKind("EditableText").at(0));
  t.sendKey(LogicalKey::tab);
  EXPECT_TRUE(t.props<EditableTextProps>(password).focused);
  // Enter in the e-mail field moves on too.
  t.showKeyboard(find::byKind("EditableText").at(0));
  // Focus was put back on the e-mail field first; otherwise the focus left by Tab would satisfy
  // the next check even if Enter did nothing.
  t.sendKey(LogicalKey::enter);
  EXPECT_TRUE(t.props<EditableTextProps>(password).focused);
}

}  // namespace
}  // namespace app
