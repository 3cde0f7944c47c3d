// A sign-in screen written only with the engine's public API, tested end to end headless.
#include <gtest/gtest.h>

#include "base/async.h"
#include "engine/core/focus_widgets.h"
#include "engine/core/media_query.h"
#include "engine/core/task.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/material.h"
#include "engine/widgets/scroll.h"

namespace sample {

using namespace ui;

// What the page calls to sign in: resolves to an error text, or none on success.
using SignIn = std::function<base::Future<std::optional<std::string>>(std::string email,
                                                                      std::string password)>;

// Carries the sign-in callback from whoever builds the page to its state, which reaches it through
// widget(). The button and Enter in the password field both end in that callback, and its answer
// comes back as a snack bar.
class SignInPage : public StatefulWidget {
 public:
  explicit SignInPage(SignIn signIn) : signIn(std::move(signIn)) {}
  SignIn signIn;
  std::shared_ptr<StateBase> createState() const override;
};

// Holds what must outlive a rebuild: the controllers, the focus nodes and the two flags that
// build() reads. The flags change inside setState, so the page is built again with them.
class SignInPageState : public State<SignInPage> {
 public:
  // Runs once per state, so typed text and focus survive later builds. The debug labels are how
  // the tests tell which field has the focus.
  void initState() override {
    email_ = TextEditingController::create();
    password_ = TextEditingController::create();
    emailFocus_ = FocusNode::create({.debugLabel = "email"});
    passwordFocus_ = FocusNode::create({.debugLabel = "password"});
  }

  Widget build(BuildContext& context) override {
    const auto& theme = Theme::of(context);
    const auto& media = MediaQuery::of(context);
    // Either condition is enough: a height of 519 is compact and 520 is not, while a window 900
    // high is compact once a keyboard covers 320 of it.
    bool compact = media.size.height < 520 || media.viewInsets.bottom > 0;
    // When compact, the logo's entry in the column is null instead of left out, so the text fields
    // keep their places in the list and with them their elements. While busy, the button gets an
    // empty function, which disables it.
    return Scaffold({
        .body = GestureDetector({
            .onTap = [this] { FocusScope::of(this->context())->unfocus(); },
            .child = SingleChildScrollView({
                .padding = EdgeInsets::all(24),
                .child = Center(ConstrainedBox({
                    .constraints = {.maxWidth = 570},
                    .child = Column({
                        .crossAxisAlignment = CrossAxisAlignment::stretch,
                        .spacing = 16,
                        .children = {
                            compact ? nullptr : SizedBox({.height = 120, .child = Center(Text("Baltrune"))}),
                            Text("Welcome Back", {.style = theme.textTheme.headlineMedium}),
                            TextField({.controller = email_,
                                       .focusNode = emailFocus_,
                                       .decoration = {.labelText = "Email"},
                                       .textInputAction = TextInputAction::next,
                                       .autofillHints = {"email"}}),
                            TextField({.controller = password_,
                                       .focusNode = passwordFocus_,
                                       .decoration = {.labelText = "Password",
                                                      .suffixIcon = IconButton({
                                                          .onPressed = [this] { setState([&] { visible_ = !visible_; }); },
                                                          .focusNode = FocusNode::create({.skipTraversal = true}),
                                                          .child = Icon(visible_ ? Icons::visibility : Icons::visibility_off),
                                                      })},
                                       .obscureText = !visible_,
                                       .onSubmitted = [this](const std::string&) { submit(); }}),
                            FilledButton({.onPressed = busy_ ? std::function<void()>() : [this] { submit(); },
                                          .child = Text(busy_ ? "Please wait…" : "Sign in", {.shrinkToFit = true})}),
                        },
                    }),
                })),
            }),
        }),
    });
  }

 private:
  // Lets callbacks that return nothing start the coroutine. The task is dropped here, so signIn()
  // has to report its outcome itself, through show().
  void submit() { (void)signIn(); }

  // Owned by the state: never resumed after dispose, so no keep-alive and no mounted() checks.
  Task<> signIn() {
    // The check comes before the busy one, so a bad address gets its message even during a
    // sign-in. It asks for an '@' and nothing more: "ann.example.com" is refused, "@" alone would
    // pass. The password is not checked.
    std::string email = email_->text();
    if (email.find('@') == std::string::npos) {
      show("Please enter a valid email address.");
      co_return;
    }
    // The disabled button is not enough, since Enter in the password field calls submit() whether
    // or not the button is enabled.
    if (busy_) co_return;
    // Set before the wait below, so a second submit during it finds the flag and makes no second
    // call.
    setState([&] { busy_ = true; });
    auto error = co_await widget().signIn(email, password_->text());
    // Cleared on failure and success alike, so the button can be pressed again either way.
    setState([&] { busy_ = false; });
    show(error ? *error : "Signed in");
  }

  void show(const std::string& text) {
    (void)ScaffoldMessenger::of(context()).showSnackBar(
        SnackBar({.content = Text(text), .backgroundColor = Colors::red}));
  }

  std::shared_ptr<TextEditingController> email_, password_;
  std::shared_ptr<FocusNode> emailFocus_, passwordFocus_;
  bool busy_ = false;
  bool visible_ = false;
};

// Defined down here because make_shared needs the complete SignInPageState, which is declared
// after the page.
std::shared_ptr<StateBase> SignInPage::createState() const {
  return std::make_shared<SignInPageState>();
}

// Plays the backend: calls records what the page sent, and pending keeps the answer open until the
// test completes it. That lets a test look at the page while a sign-in is under way. There is one
// completer per test, so each test can give one answer.
class SignInScreen : public ::testing::Test {
 protected:
  struct Call {
    std::string email, password;
  };
  std::vector<Call> calls;
  base::Completer<std::optional<std::string>> pending;

  Widget app() {
    return App({.home = make<SignInPage>([this](std::string e, std::string p) {
                  calls.push_back({e, p});
                  return pending.future();
                })});
  }
};

TEST_F(SignInScreen, SignsInWithEnterWhileTheButtonStaysBusy) {
  WidgetTester t;
  t.pumpWidget(app());
  t.enterText(find::byKind("EditableText").first(), "ann@example.com");
  t.sendKey(LogicalKey::enter);  // to the password field
  t.enterText(find::byKind("EditableText").last(), "secret");
  t.sendKey(LogicalKey::enter);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].email, "ann@example.com");
  EXPECT_EQ(calls[0].password, "secret");
  EXPECT_TRUE(t.exists(find::text("Please wait…")));
  // The last button is the sign-in one, which comes after the eye in the column.
  EXPECT_FALSE(t.props<ButtonProps>(find::byKind("Button").last()).enabled);
  t.sendKey(LogicalKey::enter);  // ignored while busy
  EXPECT_EQ(calls.size(), 1u);

  // Completing the answer only makes the coroutine ready to go on. The pump runs waiting tasks
  // before it draws, so a single frame shows both the message and the button's usual label.
  pending.complete(std::optional<std::string>("Invalid login credentials"));
  t.pump();
  EXPECT_TRUE(t.exists(find::text("Invalid login credentials")));
  EXPECT_TRUE(t.exists(find::text("Sign in")));
  // Moves the fake clock, not real time, far enough for the snack bar to go away.
  t.pump(std::chrono::seconds(4));
  EXPECT_FALSE(t.exists(find::byKind("SnackBar")));
  EXPECT_TRUE(t.takeErrors().empty());
}

TEST_F(SignInScreen, LeavingThePageWhileSigningInDropsTheAnswer) {
  WidgetTester t;
  t.pumpWidget(app());
  t.enterText(find::byKind("EditableText").first(), "ann@example.com");
  // The password is still empty, which does not stop the call.
  t.tap(find::text("Sign in"));
  ASSERT_EQ(calls.size(), 1u);
  // Replacing the home disposes the page's state while its coroutine waits. The answer completed
  // next finds nothing to resume, so no setState or snack bar follows.
  t.pumpWidget(App({.home = Text("Elsewhere")}));
  pending.complete(std::optional<std::string>("Invalid login credentials"));
  t.pump();
  EXPECT_TRUE(t.exists(find::text("Elsewhere")));
  EXPECT_FALSE(t.exists(find::byKind("SnackBar")));
}

TEST_F(SignInScreen, AnAddressWithoutAnAtSignCallsNoBackend) {
  WidgetTester t;
  t.pumpWidget(app());
  t.enterText(find::byKind("EditableText").first(), "ann.example.com");
  t.tap(find::text("Sign in"));
  // signIn() returns before it sets busy_ or reaches the callback.
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(t.exists(find::text("Please enter a valid email address.")));
}

TEST_F(SignInScreen, TheEyeTogglesThePasswordAndTraversalSkipsIt) {
  WidgetTester t;
  t.pumpWidget(app());
  EXPECT_TRUE(t.props<EditableTextProps>(find::byKind("EditableText").last()).obscureText);
  // This icon shows only while the text is obscured, so finding it also checks that the icon
  // matches the field.
  t.tap(find::icon(Icons::visibility_off.codePoint));
  EXPECT_FALSE(t.props<EditableTextProps>(find::byKind("EditableText").last()).obscureText);
  // Puts the focus in the password field, where the tab keys start from.
  t.showKeyboard(find::byKind("EditableText").last());
  t.sendKey(LogicalKey::tab);  // to the button
  t.sendKey(LogicalKey::tab, /*shift=*/true);
  auto* focused = t.binding().focusManager().primaryFocus();
  ASSERT_NE(focused, nullptr);
  EXPECT_EQ(focused->debugLabel, "password") << "back past the eye, which traversal skips";
}

TEST_F(SignInScreen, TheLogoBandHidesInShortWindowsAndWithTheKeyboardOpen) {
  struct Case {
    Size size;
    double keyboard;
    bool band;
  };
  // The first two rows sit on either side of the height limit, and the third is tall enough, so
  // only the keyboard can hide the band. Each row gets its own tester, with the metrics set before
  // the page is pumped, so the first build already sees them.
  for (Case c :
       {Case{{800, 519}, 0, false}, Case{{800, 520}, 0, true}, Case{{800, 900}, 320, false}}) {
    WidgetTester t({.size = c.size});
    t.setViewInsets({0, 0, 0, c.keyboard});
    t.pumpWidget(app());
    EXPECT_EQ(t.exists(find::text("Baltrune")), c.band) << c.size.height << " " << c.keyboard;
  }
}

TEST_F(SignInScreen, TheEmailFieldKeepsItsTextAndFocusWhenTheWindowCrosses520) {
  WidgetTester t({.size = {800, 600}});
  t.pumpWidget(app());
  t.enterText(find::byKind("EditableText").first(), "ann@example.com");
  // Kept only to compare addresses: a field built anew would be another element, even with the
  // same text in it.
  auto* field = &t.findOne(find::byKind("EditableText").first());
  // Starting from 600, the window goes below the limit and back, so the band is both removed and
  // put back around the focused field.
  for (Size size : {Size{800, 500}, Size{800, 600}}) {
    t.setWindowSize(size);
    t.pump();
    EXPECT_EQ(t.exists(find::text("Baltrune")), size.height >= 520);
    EXPECT_EQ(&t.findOne(find::byKind("EditableText").first()), field) << size.height;
    auto* focused = t.binding().focusManager().primaryFocus();
    ASSERT_NE(focused, nullptr) << size.height;
    EXPECT_EQ(focused->debugLabel, "email");
    EXPECT_EQ(t.props<EditableTextProps>(find::byKind("EditableText").first()).text,
              "ann@example.com");
  }
}

TEST_F(SignInScreen, TappingOutsideTheFieldsTakesTheFocusAway) {
  WidgetTester t;
  t.pumpWidget(app());
  t.showKeyboard(find::byKind("EditableText").first());
  ASSERT_NE(t.binding().focusManager().primaryFocus(), nullptr);
  // The heading takes no taps of its own, so the press reaches the detector around the page's
  // body, which drops the focus.
  t.tap(find::text("Welcome Back"));
  EXPECT_EQ(t.binding().focusManager().primaryFocus(), nullptr);
}

}  // namespace sample
