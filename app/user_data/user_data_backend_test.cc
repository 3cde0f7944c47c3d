// The my-account and security screens against the local backend: names and phones written into
// the user's metadata, the picture stored at its path with its type, an authenticator enrolled
// through the set-up dialog with codes from a test-side generator, and the biometric switch on a
// machine without a fingerprint reader.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/auth/biometric/biometric_auth_service.h"
#include "app/auth/multi_session_manager.h"
#include "app/backend/sqlite/test_support.h"
#include "app/backend/supabase/secure_storage.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/backend/supabase/supabase_config_service.h"
#include "app/services/identity/auth_service.h"
#include "app/services/identity/profile_service.h"
#include "app/services/testing/app_backend_test.h"
#include "app/user_data/profile_edit.h"
#include "app/user_data/security_settings_screen.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/input.h"
#include "engine/widgets/text.h"
#include "engine/widgets/toggles.h"
#include "platform/prefs/preferences.h"
#include "platform/supabase/testing/backend_env.h"

namespace app {
namespace {

using namespace ui;
using supabase::testing::wait;

// Runs the profile and security screens against a live local backend, with each test signing in a
// user of its own. Actions go through the widgets, while results are read back with SQL or a
// storage download, so a screen that merely claims success would not pass. signIn has to come
// before open and storedMetadata, since both work on the auth service's current user. Replies take
// real time, so tests pump until an expected text appears instead of only settling.
class UserDataBackendTest : public testing::AppBackendTest {
 protected:
  // The base class is told not to sign anyone in, because the tests need users with particular
  // metadata.
  UserDataBackendTest() : AppBackendTest({.signedIn = false}) {}

  // A new user with that metadata and an organization, signed in on the app.
  std::string signIn(const std::string& tag, base::Json metadata = base::Json::object()) {
    // The address must differ on each call even for the same tag: the profile test signs in with
    // "profile" three times.
    const std::string email = supabase::testing::uniqueEmail(tag);
    // Sign-up and metadata go through a separate client, so the app's own client takes no part in
    // preparing the account.
    auto other = supabase::SupabaseClient::create(env_.url, env_.anonKey, {});
    EXPECT_TRUE(wait(other->auth().signUp(email, kPassword)).session);
    if (!metadata.empty()) wait(other->auth().updateUser({.data = metadata}));
    other->dispose();
    supabase::testing::organizationOwnedBy(env_, email, "Account " + tag, true);
    // The app signs in last, so the user it loads already has the metadata and the organization.
    AppBackendTest::signIn(email);
    return email;
  }

  // Reads the row itself and not the app's copy of the user. Someone must be signed in, and at(0)
  // throws if the row is missing.
  base::Json storedMetadata() {
    return base::Json::parse(sql("select raw_user_meta_data::text as m from auth.users where id = "
                                 "$1::uuid",
                                 {AuthService::instance().currentUser()->id})
                                 .at(0)
                                 .at("m")
                                 .get<std::string>());
  }

  template <typename Screen>
  void open(WidgetTester& t, Screen screen) {
    t.pumpWidget(App({.home = std::move(screen)}));
    t.pumpAndSettle();
  }
  // The key sits on a widget around the editable text, so the lookup goes down from the key to the
  // EditableText that holds the string.
  static std::string field(WidgetTester& t, const char* key) {
    return t.props<EditableTextProps>(
                find::descendant(find::byKey(ValueKey(key)), find::byKind("EditableText")))
        .text;
  }
  static Finder input(const char* key) {
    return find::descendant(find::byKey(ValueKey(key)), find::byKind("EditableText"));
  }

  testing::ManagedDatabase db_;
};

TEST_F(UserDataBackendTest, SavingWritesFullNameAndPhoneNumberFromWhateverWasShown) {
  struct Case {
    const char* name;
    base::Json metadata;
    std::string typedName, typedPhone;  // empty: left as shown
    std::string shownName, shownPhone, savedName, savedPhone;
  };
  // In the last case " Di Dunn " is saved trimmed as "Di Dunn". Its phone is typed as a single
  // space because an empty string in this table means leave the field alone; the space is trimmed
  // away and "555" becomes an empty number.
  const Case cases[] = {
      {"a name only in name", {{"name", "Bo Berg"}}, "", "", "Bo Berg", "", "Bo Berg", ""},
      {"the phone under its older key", {{"full_name", "Cy"}, {"phone", "701-555-0100"}}, "", "",
       "Cy", "701-555-0100", "Cy", "701-555-0100"},
      {"a cleared phone", {{"full_name", "Di"}, {"phone_number", "555"}}, " Di Dunn ", " ", "Di",
       "555", "Di Dunn", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    signIn("profile", c.metadata);
    WidgetTester t;
    open(t, make<ProfileEditWidget>());
    EXPECT_EQ(field(t, "display-name"), c.shownName);
    EXPECT_EQ(field(t, "phone"), c.shownPhone);
    if (!c.typedName.empty()) t.enterText(input("display-name"), c.typedName);
    if (!c.typedPhone.empty()) t.enterText(input("phone"), c.typedPhone);
    t.tap(find::byKey(ValueKey("save-profile")));
    t.pumpUntil([&] { return t.exists(find::text("Profile updated.")); }, "the save");
    const base::Json stored = storedMetadata();
    EXPECT_EQ(stored.value("full_name", ""), c.savedName);
    // The fallback "?" tells a missing key from an empty one: the first and last cases expect ""
    // to be really stored, and a key that was never written would read as "?" and fail.
    EXPECT_EQ(stored.value("phone_number", "?"), c.savedPhone);
    // The auth service's user carries the new values, and the screen shows them again.
    EXPECT_EQ(AuthService::instance().currentUser()->userMetadata.value("full_name", ""),
              c.savedName);
    EXPECT_EQ(field(t, "display-name"), c.savedName);
    // Each case brings its own user, so the previous one is signed out and the resulting events
    // are handled before the next sign-in; otherwise a late event could land in the middle of the
    // next case.
    wait(AuthService::instance().signOut());
    wait(AuthService::instance().eventsHandled());
  }
}

TEST_F(UserDataBackendTest, AnEmptyDisplayNameIsRefusedAndNothingIsWritten) {
  signIn("blank", {{"full_name", "Ann"}});
  WidgetTester t;
  open(t, make<ProfileEditWidget>());
  // Spaces only, so the check must look at the trimmed name and not at the length typed.
  t.enterText(input("display-name"), "   ");
  t.tap(find::byKey(ValueKey("save-profile")));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Display name cannot be empty.")));
  EXPECT_EQ(storedMetadata().value("full_name", ""), "Ann");
  // The service refuses a blank name by itself, so callers that bypass the screen meet the same
  // rule.
  EXPECT_THROW(wait(ProfileService::instance().saveProfile(" ", "1")), std::invalid_argument);
}

TEST_F(UserDataBackendTest, ThePictureIsStoredAtTheUsersPathWithItsType) {
  signIn("avatar");
  const std::string userId = AuthService::instance().currentUser()->id;
  // A picture chosen on disk, bigger than the upload size.
  const std::string png = [] {
    GdkPixbuf* p = gdk_pixbuf_new(GDK_COLORSPACE_RGB, false, 8, 900, 600);
    gdk_pixbuf_fill(p, 0x4b986cff);
    gchar* buffer = nullptr;
    gsize size = 0;
    gdk_pixbuf_save_to_buffer(p, &buffer, &size, "png", nullptr, nullptr);
    // The bytes are copied with their explicit size, since PNG data contains zero bytes, and
    // before g_free releases the buffer that GdkPixbuf allocated.
    std::string bytes(buffer, size);
    g_free(buffer);
    g_object_unref(p);
    return bytes;
  }();
  // The same PNG bytes go in under two names. The steps below expect png and then jpg, so the
  // stored type follows the extension of the name, in either letter case, and not the format of
  // the input.
  std::vector<PickedImage> picks = {fitAvatarImage(png, "Portrait.PNG"),
                                    fitAvatarImage(png, "second.jpg")};
  std::size_t next = 0;
  // Hands out the pictures in order, one per tap, and at() throws on a third. picks and next are
  // captured by reference and are declared before the tester, so they outlive the screen that
  // calls this.
  ProfileEditActions actions{.pickImage = [&]() -> base::Future<std::optional<PickedImage>> {
    co_return picks.at(next++);
  }};
  WidgetTester t;
  open(t, make<ProfileEditWidget>(actions));
  auto object = [&](const std::string& extension) {
    return sql(
        "select metadata->>'mimetype' as type, metadata->>'cacheControl' as cache "
        "from storage.objects where bucket_id = 'org-assets' and name = $1",
        {"user-avatars/" + userId + "/avatar." + extension});
  };
  struct Step {
    std::string extension, type;
  };
  // The order must match picks, because the picker pays no attention to which step is running.
  for (const Step& step : {Step{"png", "image/png"}, Step{"jpg", "image/jpeg"}}) {
    SCOPED_TRACE(step.extension);
    t.tap(find::byKey(ValueKey("avatar-picker")));
    t.pumpUntil([&] { return t.exists(find::text("Profile picture updated.")); }, "the upload");
    const auto rows = object(step.extension);
    // Stops the test when the row is missing, as the lines below read the first row.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.at(0).at("type"), step.type);
    EXPECT_EQ(rows.at(0).at("cache"), "max-age=3600");
    const std::string url = storedMetadata().value("avatar_url", "");
    EXPECT_EQ(url, SupaLoom::client()->storage().from("org-assets").getPublicUrl(
                       "user-avatars/" + userId + "/avatar." + step.extension));
    EXPECT_EQ(AuthService::instance().currentUser()->userMetadata.value("avatar_url", ""), url);
    // Both steps wait for the same notice. If the first were still showing, the second wait would
    // end at once and the checks would run before the second upload had finished.
    t.pumpUntil([&] { return !t.exists(find::text("Profile picture updated.")); },
              "the notice to go");
  }
  // The first picture stays where it was.
  EXPECT_EQ(object("png").size(), 1u);
  const std::string stored =
      wait(SupaLoom::client()->storage().from("org-assets").download("user-avatars/" + userId +
                                                                     "/avatar.png"));
  // Byte equality shows that the fitted picture was uploaded unchanged and that the later jpg did
  // not replace it.
  EXPECT_EQ(stored, picks.at(0).bytes);
}

TEST_F(UserDataBackendTest, EnrollingAnAuthenticatorTurnsTheRowToEnabled) {
  signIn("totp");
  WidgetTester t;
  // No actions are passed, so the screen uses the real MFA service, preference and set-up dialog.
  open(t, make<SecuritySettingsScreen>());
  t.pumpUntil([&] { return t.exists(find::text("Not set up")); }, "the screen");
  t.tap(find::byKey(ValueKey("setup-mfa")));
  t.pumpUntil([&] { return t.exists(find::textContaining("Manual key: ")); }, "the set-up");
  const std::string line = t.props<RawTextProps>(find::textContaining("Manual key: ")).text;
  // Cuts off the label, leaving the secret exactly as the dialog shows it to someone typing it in
  // by hand.
  const std::string secret = line.substr(std::string("Manual key: ").size());
  // The code depends on the current time: g_get_real_time counts microseconds, and the division
  // gives the whole seconds the generator takes. It is computed right before it is submitted, as a
  // code is valid only briefly.
  t.enterText(find::byKind("EditableText").last(),
              supabase::testing::totpCode(secret, g_get_real_time() / G_USEC_PER_SEC));
  t.tap(find::byKey(ValueKey("enroll-enable")));
  t.pumpUntil([&] { return t.exists(find::text("Authenticator enabled")); }, "the enabled row");
  EXPECT_FALSE(t.exists(find::byKey(ValueKey("setup-mfa"))));
  EXPECT_TRUE(t.exists(find::text("Codes from your authenticator app are required at sign-in.")));

  // On these machines there is no fingerprint reader: the switch is off, disabled, with the
  // service's reason.
  const auto& reason = BiometricAuthService::instance().lastError();
  // Checked first because the last line dereferences the reason, and an empty reason would make
  // that comparison prove little.
  ASSERT_TRUE(reason && !reason->empty());
  EXPECT_FALSE(t.props<ToggleProps>(find::byKey(ValueKey("biometric-switch"))).enabled);
  EXPECT_FALSE(*t.props<ToggleProps>(find::byKey(ValueKey("biometric-switch"))).value);
  EXPECT_EQ(t.props<RawTextProps>(find::byKey(ValueKey("biometric-line"))).text, *reason);
}

}  // namespace
}  // namespace app
