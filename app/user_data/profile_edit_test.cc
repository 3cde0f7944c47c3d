// The my-account screen headless with its saves and uploads recorded: what it fills in from the
// signed-in user, the letter in place of a picture, the refused blank name, the error box, and the
// picture's upload with its notices.
#include "app/user_data/profile_edit.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/services/identity/auth_service.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/input.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"

namespace app {
namespace {

using namespace ui;

// Signs users in through the real AuthService and replaces the three actions with recording ones,
// so each test sees both what was sent and what was drawn.
class ProfileEditTest : public ::testing::Test {
 protected:
  // The current user sits in an instance shared by the whole process and would otherwise carry
  // over into the next test.
  void TearDown() override { AuthService::instance().setCurrentUser(std::nullopt); }

  // Must run before open(), as the screen fills its fields when its state starts. The metadata
  // carries the name, and the separate phone is the account's own.
  void signIn(base::Json metadata, std::string email = "ann@example.com", std::string phone = "") {
    supabase::User user;
    user.id = "u-1";
    user.email = std::move(email);
    user.phone = std::move(phone);
    user.userMetadata = std::move(metadata);
    AuthService::instance().setCurrentUser(user);
  }

  ProfileEditActions actions() {
    return {.pickImage = [this]() -> base::Future<std::optional<PickedImage>> {
              co_return picked_;
            },
            .save = [this](std::string name, std::string phone) -> base::Future<void> {
              // Recorded before the throw, so refused attempts count as well: the save test
              // expects two entries after one failure and one success.
              saves_.emplace_back(name, phone);
              if (saveError_) throw std::runtime_error(*saveError_);
              co_return;
            },
            .setAvatar = [this](PickedImage image) -> base::Future<std::optional<std::string>> {
              // Likewise noted before the throw. The exception leaves through the coroutine's
              // future, which is where the screen awaits it.
              uploads_.push_back(image.fileName);
              if (uploadError_) throw std::runtime_error(*uploadError_);
              // Any address will do, since the chosen picture takes precedence over the stored one
              // after a successful upload.
              co_return "http://127.0.0.1:9/storage/v1/object/public/org-assets/a.png";
            }};
  }

  void open(WidgetTester& t) {
    t.pumpWidget(App({.home = make<ProfileEditWidget>(actions())}));
    t.pumpAndSettle();
  }
  static std::string field(WidgetTester& t, const char* key) {
    return t.props<EditableTextProps>(
                find::descendant(find::byKey(ValueKey(key)), find::byKind("EditableText")))
        .text;
  }
  // Works only while the initial is drawn, that is, with neither a spinner nor a picture in its
  // place.
  static std::string initial(WidgetTester& t) {
    return t.props<RawTextProps>(
                find::descendant(find::byKey(ValueKey("avatar-initial")), find::byKind("Text")))
        .text;
  }
  // Joins the texts found under snack bars. With no bar on screen the result is empty, which is
  // how a test shows that no notice was given.
  static std::string snackText(WidgetTester& t) {
    std::string text;
    for (Element* e : t.findAll(find::descendant(find::byKind("SnackBar"), find::byKind("Text"))))
      text += static_cast<RenderElement*>(e)->propsAs<RawTextProps>()->text;
    return text;
  }
  static void typeInto(WidgetTester& t, const char* key, const std::string& text) {
    t.enterText(find::descendant(find::byKey(ValueKey(key)), find::byKind("EditableText")), text);
  }

  // Empty by default, which stands for closing the chooser without a choice.
  std::optional<PickedImage> picked_;
  std::vector<std::pair<std::string, std::string>> saves_;
  std::vector<std::string> uploads_;
  std::optional<std::string> saveError_, uploadError_;
};

TEST_F(ProfileEditTest, TheScreenFillsInFromTheSignedInUser) {
  struct Case {
    const char* name;
    base::Json metadata;
    std::string email, accountPhone;
    std::string displayName, phone, initial, shownEmail;
  };
  // The first name is in lower case to show that the initial is upper-cased. The third case has no
  // name, so its initial comes from the e-mail and its phone from the account. The last has
  // neither, giving "?" and a dash.
  const Case cases[] = {
      {"full name", {{"full_name", "ann lee"}, {"phone_number", "701-555-0100"}}, "ann@example.com",
       "", "ann lee", "701-555-0100", "A", "ann@example.com"},
      {"only a name", {{"name", "Bo"}}, "bo@example.com", "", "Bo", "", "B", "bo@example.com"},
      {"the account's phone", base::Json::object(), "zed@example.com", "+15550001234", "",
       "+15550001234", "Z", "zed@example.com"},
      {"no name and no e-mail", base::Json::object(), "", "", "", "", "?", "—"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    signIn(c.metadata, c.email, c.accountPhone);
    // A new tester for each case starts a new state, which then reads the user signed in just
    // above.
    WidgetTester t;
    open(t);
    EXPECT_EQ(field(t, "display-name"), c.displayName);
    EXPECT_EQ(field(t, "phone"), c.phone);
    EXPECT_EQ(initial(t), c.initial);
    EXPECT_TRUE(t.exists(find::descendant(find::byKey(ValueKey("email-box")),
                                          find::text(c.shownEmail))));
  }
}

TEST_F(ProfileEditTest, ABlankDisplayNameIsRefusedAndNothingIsSent) {
  signIn({{"full_name", "Ann"}});
  WidgetTester t;
  open(t);
  // Blanks instead of an empty text, to show that the check comes after trimming.
  typeInto(t, "display-name", "   ");
  t.tap(find::byKey(ValueKey("save-profile")));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Display name cannot be empty.")));
  EXPECT_TRUE(saves_.empty());
}

TEST_F(ProfileEditTest, SavingSendsTheTrimmedNameAndShowsFailuresInTheErrorBox) {
  signIn({{"name", "Bo"}}, "bo@example.com", "+1 999");
  WidgetTester t;
  open(t);
  saveError_ = "JWT expired";
  typeInto(t, "display-name", "  Bo Berg ");
  t.tap(find::byKey(ValueKey("save-profile")));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("JWT expired")));
  // The field keeps its surrounding blanks: only the copy that is sent gets trimmed, and a failed
  // save doesn't refill the form.
  EXPECT_EQ(field(t, "display-name"), "  Bo Berg ");
  // The button has to work again after a failure, or the second attempt below couldn't be made.
  EXPECT_TRUE(t.props<ButtonProps>(find::byKey(ValueKey("save-profile"))).enabled);

  saveError_.reset();
  t.tap(find::byKey(ValueKey("save-profile")));
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(find::text("JWT expired")));
  EXPECT_EQ(snackText(t), "Profile updated.");
  ASSERT_EQ(saves_.size(), 2u);
  // The phone wasn't typed; it is the account's number, filled in on opening and sent back
  // unchanged.
  EXPECT_EQ(saves_.back(), (std::pair<std::string, std::string>{"Bo Berg", "+1 999"}));
}

// The three parts run in order on one fixture: picked_ is empty for the first and set for the
// others, and uploads_ grows across them. Each part opens its own tester, so no notice is left
// over from the part before.
TEST_F(ProfileEditTest, ThePictureUploadsWithItsNoticesAndAFailureDropsThePreview) {
  signIn({{"full_name", "Ann"}});
  {
    SCOPED_TRACE("nothing chosen");
    WidgetTester t;
    open(t);
    t.tap(find::byKey(ValueKey("avatar-picker")));
    t.pumpAndSettle();
    EXPECT_EQ(snackText(t), "");
    EXPECT_TRUE(uploads_.empty());
  }
  // The bytes needn't be a real image, as the checks ask only for the preview's key and the
  // notices.
  picked_ = PickedImage{"not decoded here", "me.png"};
  {
    SCOPED_TRACE("the upload fails");
    uploadError_ = "Bucket not found";
    WidgetTester t;
    open(t);
    t.tap(find::byKey(ValueKey("avatar-picker")));
    t.pumpAndSettle();
    EXPECT_EQ(snackText(t), "Upload failed: Bucket not found");
    EXPECT_FALSE(t.exists(find::byKey(ValueKey("avatar-picked"))));
    // This user has no stored picture, so dropping the preview brings back the initial.
    EXPECT_EQ(initial(t), "A");
    EXPECT_TRUE(t.exists(find::byKey(ValueKey("camera-badge"))));
  }
  {
    SCOPED_TRACE("the upload succeeds");
    uploadError_.reset();
    WidgetTester t;
    open(t);
    t.tap(find::byKey(ValueKey("avatar-picker")));
    t.pumpAndSettle();
    EXPECT_EQ(snackText(t), "Profile picture updated.");
    EXPECT_TRUE(t.exists(find::byKey(ValueKey("avatar-picked"))));
  }
  // One entry for the failed upload and one for the successful one; the part with nothing chosen
  // added none.
  EXPECT_EQ(uploads_, (std::vector<std::string>{"me.png", "me.png"}));
}

// There is an address here, so the initial can only come from the image's error fallback, not from
// the case without a picture.
TEST_F(ProfileEditTest, APictureAddressThatCannotBeLoadedShowsTheInitial) {
  signIn({{"full_name", "Cy"}, {"avatar_url", "http://127.0.0.1:9/none.png"}});
  WidgetTester t;
  open(t);
  EXPECT_EQ(initial(t), "C");
}

}  // namespace
}  // namespace app
