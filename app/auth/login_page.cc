/*
 * Shows the sign-in page with its create-account and log-in tabs and takes the user on to the
 * first page after it. Password, sign-up, provider, biometric, browser-return and recovery flows
 * get their session in different ways, but all finish through completeAuth, which settles unsynced
 * edits and picks the route. The busy_ flag keeps the button-started sign-ins from overlapping.
 * Browser returns and recovery reach the page through a static hook and an auth listener, so
 * dispose has to detach both. Fields, focus nodes and the tab controller live in LoginPageModel,
 * which must exist before the page listens to it.
 */
#include "app/auth/login_page.h"

#include <algorithm>
#include <map>
#include <optional>

#include "app/auth/auth_actions.h"
#include "app/auth/auth_message.h"
#include "app/auth/biometric/biometric_auth_service.h"
#include "app/auth/mfa_dialogs.h"
#include "app/auth/multi_session_manager.h"
#include "app/auth/oauth/apple_auth_service.h"
#include "app/auth/oauth/google_auth_service.h"
#include "app/auth/oauth/oauth_browser_launch.h"
#include "app/auth/profile_switcher.h"
#include "app/auth/unsynced_changes_dialog.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/backend/supabase/supabase_config_service.h"
#include "app/config/app_config.h"
#include "app/l10n/app_localizations.h"
#include "app/navigation/post_login_destination.h"
#include "app/services/identity/auth_service.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom_ui/widgets/page_animations.h"
#include "app/widgets/brand.h"
#include "engine/core/media_query.h"
#include "engine/core/task.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/input.h"
#include "engine/widgets/material.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"
#include "platform/supabase/errors.h"
#include "platform/supabase/supabase_client.h"

namespace app {
namespace {

using namespace ui;
using namespace std::chrono_literals;

// Screens out typing slips before a request is made: "ann" is refused, "ann@example" passes.
// Whether the address exists is left to the server.
bool looksLikeEmail(const std::string& s) {
  return !s.empty() && s.find('@') != std::string::npos;
}

// The field pairs of the two tabs share their look.
struct FieldSet {
  std::shared_ptr<TextEditingController> email, password;
  std::shared_ptr<FocusNode> emailFocus, passwordFocus;
  bool visible = false;
};

// Each effect carries its own timing, so a later start is made with the delay alone: fade(300ms)
// begins at 300 ms and is fully opaque at 700 ms.
AnimationEffect fade(base::Duration delay) {
  return {.kind = AnimationEffect::Kind::fade,
          .delay = delay,
          .duration = 400ms,
          .curve = Curves::easeInOut,
          .begin = 0,
          .end = 1};
}
// With from = 80 the widget starts 80 units off its place on the y axis and ends at zero offset,
// in step with a fade of the same delay.
AnimationEffect rise(base::Duration delay, double from) {
  return {.kind = AnimationEffect::Kind::move,
          .delay = delay,
          .duration = 400ms,
          .curve = Curves::easeInOut,
          .beginOffset = {0, from},
          .endOffset = {0, 0}};
}

// Outlives the page on purpose: a session waiting for its second factor must be ended even when
// the page goes away while the sign-in runs.
base::Future<AuthSignInResult> signInForPage(std::string email, std::string password,
                                             std::weak_ptr<const void> page) {
  // The texts are taken by value and the page only as a weak pointer, so the coroutine owns what
  // it needs and does not keep the page alive while it waits.
  AuthSignInResult result = co_await authSignIn(std::move(email), std::move(password));
  // expired() turns true once the page state, which holds the only strong reference, is destroyed.
  // While the page is still there the session stays open, because handlePasswordSignIn asks for
  // the second factor next.
  if (result.requiresMfa && page.expired()) co_await AuthService::instance().signOut();
  co_return result;
}

// The set-new-password dialog's answer: the password, once both fields agree.
class NewPasswordDialog : public StatefulWidget {
 public:
  NewPasswordDialog() : StatefulWidget(ui::Key()) {}
  std::shared_ptr<StateBase> createState() const override;
};

// The text controllers belong to the state and not to build, so the rebuild that shows an error
// keeps what was typed. The answer leaves through Navigator::pop and reaches handleSetNewPassword
// as the value of showDialog.
class NewPasswordDialogState : public State<NewPasswordDialog> {
 public:
  void initState() override {
    first_ = TextEditingController::create();
    second_ = TextEditingController::create();
  }
  Widget build(BuildContext& context) override {
    const auto& strings = AppLocalizations::of(context);
    std::vector<Widget> fields = {
        TextField({.controller = first_,
                   .decoration = {.labelText = strings.password()},
                   .obscureText = true,
                   .autofillHints = {"newPassword"}}),
        TextField({.controller = second_,
                   .decoration = {.labelText = strings.confirmPassword()},
                   .obscureText = true,
                   .onSubmitted = [this](const std::string&) { submit(); },
                   .autofillHints = {"newPassword"}}),
    };
    if (error_) {
      fields.push_back(Text(*error_, {.style = TextStyle{.color = Theme::of(context).colorScheme.error}}));
    }
    return AlertDialog({
        .title = Text(strings.setNewPassword()),
        .content = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                           .mainAxisSize = MainAxisSize::min,
                           .spacing = 12,
                           .children = std::move(fields)}),
        .actions = {FilledButton({.onPressed = [this] { submit(); },
                                  .child = Text(strings.resetPassword())})},
    });
  }

 private:
  // Called by the button and by submitting the second field. A failed check only sets error_ and
  // leaves the dialog open for another try.
  void submit() {
    const auto& strings = AppLocalizations::of(context());
    // Emptiness is tested first, because two empty fields are equal and would pass the comparison
    // below.
    if (first_->text().empty()) {
      setState([&] { error_ = strings.passwordRequired(); });
      return;
    }
    if (first_->text() != second_->text()) {
      setState([&] { error_ = strings.passwordsDoNotMatch(); });
      return;
    }
    Navigator::pop(context(), first_->text());
  }

  std::shared_ptr<TextEditingController> first_, second_;
  // Unset until a submit is refused. Each later refusal replaces the text, so one message shows at
  // a time.
  std::optional<std::string> error_;
};

std::shared_ptr<StateBase> NewPasswordDialog::createState() const {
  return std::make_shared<NewPasswordDialogState>();
}

// The page whose handler takes browser returns.
const void* returnHookOwner = nullptr;

// The sign-in handlers share one pattern: check the input if there is any, take busy_, obtain a
// session, then hand over to completeAuth. They are started without waiting for a result, so what
// the user learns comes from messages, the button labels and the route change.
class LoginPageState : public State<LoginPageWidget> {
 public:
  void initState() override {
    // Has to come first, since the tab listener below reaches its controller through model_.
    model_ = createModel(context(), [this] { return std::make_shared<LoginPageModel>(*this); });
    (void)checkBiometric();
    if (widget().props.checkServer) (void)checkServer();
    // The tab index changes in the controller and not in this state, so a rebuild has to be asked
    // for here.
    listenTo(model_->tabController, [this] { setState(); });
    animations_["containerOnPageLoadAnimation"] = AnimationInfo{
        .trigger = AnimationTrigger::onPageLoad,
        .effects = [] {
          // The fade and the move run from 0 to 400 ms and the scale from 150 to 550 ms, so the
          // card still grows a little after it has reached its place.
          return std::vector<AnimationEffect>{
              fade(0ms), rise(0ms, 80),
              {.kind = AnimationEffect::Kind::scale,
               .delay = 150ms,
               .duration = 400ms,
               .curve = Curves::easeInOut,
               .begin = 0.8,
               .end = 1}};
        }};
    // One entry for each tab's column, with equal effects. They run from 300 to 700 ms and so
    // start while the card is still scaling and end 150 ms after it.
    for (const char* name : {"columnOnPageLoadAnimation1", "columnOnPageLoadAnimation2"}) {
      animations_[name] = AnimationInfo{
          .trigger = AnimationTrigger::onPageLoad,
          .effects = [] { return std::vector<AnimationEffect>{fade(300ms), rise(300ms, 20)}; }};
    }
    std::vector<AnimationInfo*> all;
    // The pointers stay valid because the nodes of a std::map do not move. An entry added after
    // this loop would be missing from the list given to setupAnimations.
    for (auto& [name, info] : animations_) all.push_back(&info);
    setupAnimations(all, *this);
    // The id is kept for dispose: the callback captures this and must be removed before the page
    // goes away.
    authListener_ = AuthService::instance().addListener([this] { onAuthForRecovery(); });
    // The hook is static, so this page takes it over from an earlier one that may not be disposed
    // yet. It gives back a future, which lets the caller follow the sign-in to its end.
    OauthBrowserLaunch::setSignInReturnHook(
        [this](const std::string& url) { return finishBrowserSignIn(url).future(); });
    // Serves only as an identity to compare in dispose and is never dereferenced.
    returnHookOwner = this;
    // After the first frame: a recovery link followed while the page was closed.
    startTimer(0ms, [this] { onAuthForRecovery(); });
  }

  // Detaches the outside callers before the model and the animations are torn down, so none of
  // them meets a half-dismantled page. If page A is open, page B opens and A is then disposed, the
  // owner is B, and A leaves the hook as it is.
  void dispose() override {
    if (authListener_) AuthService::instance().removeListener(*authListener_);
    // A newer login page may have taken the hook already.
    if (returnHookOwner == this) {
      OauthBrowserLaunch::setSignInReturnHook({});
      returnHookOwner = nullptr;
    }
    model_->dispose();
    disposeAnimations(animations_);
    State::dispose();
  }

  Widget build(BuildContext& context) override {
    const auto& media = MediaQuery::of(context);
    const double height = media.size.height;
    // A bottom inset means that something such as the on-screen keyboard covers part of the
    // window. Compact mode drops the logo band and the profile switcher, so the card keeps that
    // height for its fields.
    const bool compact = media.viewInsets.bottom > 0 || height < kCompactHeight;
    const auto& strings = AppLocalizations::of(context);
    // The card (and the switcher above it): at most 570 wide, that wide where the window allows.
    const double cardWidth = std::min(kCardMaxWidth, std::max(0.0, media.size.width - 32));
    // Filled from top to bottom: own-server button, server line, logo band, profile switcher,
    // card. All but the card depend on a condition.
    std::vector<Widget> column;
    if (SupabaseConfigService::instance().isCustomConfig()) {
      column.push_back(TextButton({
          .key = ValueKey("own-server"),
          .onPressed = [this] { (void)Router::of(this->context()).push("/supabase-config"); },
          .child = Row({.mainAxisSize = MainAxisSize::min,
                        .spacing = 8,
                        .children = {Icon(Icons::dns, {.size = 18}),
                                     Text(strings.connectedToOwnServer())}}),
      }));
    }
    if (widget().props.checkServer) column.push_back(serverLine(context, strings));
    if (!compact) {
      // Above the compact limit there are two looks: a band of 120 with a logo of 44 and no
      // tagline, or from kTallHeight on a band of 180 with a logo of 56 and the tagline.
      const bool tall = height >= kTallHeight;
      column.push_back(SizedBox({
          .key = ValueKey("logo-band"),
          .height = tall ? 180.0 : 120.0,
          .child = Row({.mainAxisAlignment = MainAxisAlignment::center,
                        .children = {BaltruneLogo(
                            tall ? 56 : 44, {.ink = Theme::of(context).colorScheme.onSurface,
                                             .showTagline = tall})}}),
      }));
      if (!MultiSessionManager::instance().profiles().empty())
        column.push_back(Row({.mainAxisAlignment = MainAxisAlignment::center,
                              .children = {SizedBox({.width = cardWidth,
                                                     .child = ProfileSwitcherWidget(
                                                         {.showWhenSingle = false})})}}));
    }
    // The bar and the view share one controller and are matched by position: create account is
    // index 0 and log in is index 1 in both lists. Reordering one list without the other would
    // show the wrong form under a heading.
    Widget tabs = Column({
        .crossAxisAlignment = CrossAxisAlignment::stretch,
        .children = {
            TabBar({.controller = model_->tabController,
                    .tabs = {Tab{.text = strings.createAccount()}, Tab{.text = strings.logIn()}}}),
            Expanded({.child = TabBarView({.controller = model_->tabController,
                                           .children = {createAccountTab(context),
                                                        logInTab(context)}})}),
        }});
    // The card takes the height that the rows above leave over. Its width follows the window less
    // 32: a window of 400 gives 368, one of 1000 stops at 570, and one of 20 gives 0 instead of a
    // negative width.
    column.push_back(Expanded({.child = Row({
                                   .mainAxisAlignment = MainAxisAlignment::center,
                                   .crossAxisAlignment = CrossAxisAlignment::stretch,
                                   .children = {SizedBox({
                                       .width = cardWidth,
                                       .child = animateOnPageLoad(
                                           Card({.key = ValueKey("login-card"), .child = tabs}),
                                           animations_.at("containerOnPageLoadAnimation")),
                                   })},
                               })}));
    return Scaffold({
        .body = GestureDetector({
            .onTap = [this] { unfocusFields(); },
            .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                             .children = std::move(column)}),
        }),
    });
  }

 private:
  // A tap beside the fields ends the typing. Only the node that has the focus is told to give it
  // up.
  void unfocusFields() {
    for (auto* node : {model_->emailCreateFocus.get(), model_->passwordCreateFocus.get(),
                       model_->emailFocus.get(), model_->passwordFocus.get()})
      if (node->hasFocus()) node->unfocus();
  }

  // The lambda holds its own shared reference to next, so the node lives as long as the field can
  // call it. Finishing the e-mail goes straight to that node, whatever else could take the focus
  // in between.
  Widget emailField(const std::shared_ptr<TextEditingController>& controller,
                    const std::shared_ptr<FocusNode>& focus,
                    const std::shared_ptr<FocusNode>& next, const AppLocalizations& strings) {
    return TextField({.controller = controller,
                      .focusNode = focus,
                      .decoration = {.labelText = strings.email()},
                      .textInputAction = TextInputAction::next,
                      .onEditingComplete = [next] { next->requestFocus(); },
                      .autofillHints = {"email"}});
  }

  // The visible argument is a copy for this build only. toggle flips the flag in the model through
  // setState, and the following build passes the new value, which changes the icon and obscureText
  // together.
  Widget passwordField(const std::shared_ptr<TextEditingController>& controller,
                       const std::shared_ptr<FocusNode>& focus,
                       const std::shared_ptr<FocusNode>& eyeFocus, bool visible,
                       std::function<void()> toggle, std::function<void()> submit,
                       const AppLocalizations& strings) {
    return TextField({
        .controller = controller,
        .focusNode = focus,
        .decoration = {.labelText = strings.password(),
                       .suffixIcon = IconButton({.onPressed = std::move(toggle),
                                                 .focusNode = eyeFocus,
                                                 .child = Icon(visible ? Icons::visibility
                                                                       : Icons::visibility_off)})},
        .obscureText = !visible,
        .textInputAction = TextInputAction::done,
        .onSubmitted = [submit = std::move(submit)](const std::string&) { submit(); },
        .autofillHints = {"password"},
    });
  }

  Widget providerButtons(const AppLocalizations&) {
    // Gives out an empty handler while a sign-in runs, so the provider buttons start nothing until
    // the next build after busy_ is cleared.
    auto enabled = [this](std::function<void()> fn) {
      return busy_ ? std::function<void()>() : std::move(fn);
    };
    return Column({
        .crossAxisAlignment = CrossAxisAlignment::stretch,
        .spacing = 12,
        .children = {
            OutlinedButton({.onPressed = enabled([this] { (void)handleProviderSignIn(true); }),
                            .child = Row({.mainAxisAlignment = MainAxisAlignment::center,
                                          .spacing = 8,
                                          .children = {Icon(FontAwesome::google, {.size = 18}),
                                                       Text("Continue with Google")}})}),
            OutlinedButton({.onPressed = enabled([this] { (void)handleProviderSignIn(false); }),
                            .child = Row({.mainAxisAlignment = MainAxisAlignment::center,
                                          .spacing = 8,
                                          .children = {Icon(FontAwesome::apple, {.size = 18}),
                                                       Text("Continue with Apple")}})}),
        }});
  }

  // The animation name must be one of the keys set in initState, since at() throws for an unknown
  // one. The scroll view keeps the end of a form within reach when the card is shorter than its
  // content.
  Widget tabContent(BuildContext& context, const char* animation, std::vector<Widget> children) {
    (void)context;
    return SingleChildScrollView({
        .padding = EdgeInsets::symmetric(24, 20),
        .child = animateOnPageLoad(Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                           .spacing = 16,
                                           .children = std::move(children)}),
                                   animations_.at(animation)),
    });
  }

  Widget createAccountTab(BuildContext& context) {
    const auto& strings = AppLocalizations::of(context);
    const auto& text = Theme::of(context).textTheme;
    auto& m = *model_;
    return tabContent(
        context, "columnOnPageLoadAnimation1",
        {
            Text(strings.createAccount(), {.style = text.headlineMedium}),
            Text(strings.createAccountHint(), {.style = text.bodyMedium}),
            emailField(m.emailCreate, m.emailCreateFocus, m.passwordCreateFocus, strings),
            passwordField(
                m.passwordCreate, m.passwordCreateFocus, eyeCreateFocus_, m.passwordCreateVisibility,
                [this] { setState([&] { model_->passwordCreateVisibility = !model_->passwordCreateVisibility; }); },
                [this] { (void)handleCreateAccount(); }, strings),
            FilledButton({.key = ValueKey("get-started"),
                          .onPressed = busy_ ? std::function<void()>()
                                             : [this] { (void)handleCreateAccount(); },
                          .child = Text(busy_ ? strings.pleaseWait() : strings.getStarted())}),
            Center(Text(strings.orSignUpWith(), {.style = text.bodySmall})),
            providerButtons(strings),
        });
  }

  Widget logInTab(BuildContext& context) {
    const auto& strings = AppLocalizations::of(context);
    const auto& text = Theme::of(context).textTheme;
    auto& m = *model_;
    std::vector<Widget> children = {
        Text(strings.welcomeBack(), {.style = text.headlineMedium}),
        Text(strings.loginHint(), {.style = text.bodyMedium}),
        emailField(m.email, m.emailFocus, m.passwordFocus, strings),
        passwordField(
            m.password, m.passwordFocus, eyeLogInFocus_, m.passwordVisibility,
            [this] { setState([&] { model_->passwordVisibility = !model_->passwordVisibility; }); },
            [this] {
              // handlePasswordSignIn looks at the fields before its own busy_ test, so without
              // this guard a submit during a running sign-in could bring up a field message. The
              // create-account tab needs no such guard, because handleCreateAccount tests busy_
              // first.
              if (!busy_) (void)handlePasswordSignIn();
            },
            strings),
        FilledButton({.key = ValueKey("sign-in"),
                      .onPressed = busy_ ? std::function<void()>()
                                         : [this] { (void)handlePasswordSignIn(); },
                      .child = Text(busy_ ? strings.pleaseWait() : strings.signIn())}),
    };
    // The flag starts as false and is set when checkBiometric has its answers, so the button
    // appears later or not at all. It keeps its handler while busy, and signInWithBiometric then
    // returns at once.
    if (biometricAvailable_) {
      children.push_back(OutlinedButton({
          .key = ValueKey("biometric"),
          .onPressed = [this] { (void)signInWithBiometric(); },
          .child = Row({.mainAxisAlignment = MainAxisAlignment::center,
                        .spacing = 8,
                        .children = {Icon(Icons::fingerprint), Text(strings.signInWithBiometrics())}}),
      }));
    }
    children.push_back(Center(Text(strings.orSignInWith(), {.style = text.bodySmall})));
    children.push_back(providerButtons(strings));
    children.push_back(TextButton({.key = ValueKey("forgot-password"),
                                   .onPressed = busy_ ? std::function<void()>()
                                                      : [this] { (void)handleForgotPassword(); },
                                   .child = Text(strings.forgotPassword())}));
    return tabContent(context, "columnOnPageLoadAnimation2", std::move(children));
  }

  // The build reads the flag for handlers and labels, so changing it without setState would leave
  // the old buttons on screen.
  void setBusy(bool busy) {
    setState([&] { busy_ = busy; });
  }

  // After the checks there are three ways on: ask for the second factor, show the error, or
  // complete the sign-in. requiresMfa is looked at first, so a session that still owes its code
  // never reaches the plain completeAuth branch.
  Task<> handlePasswordSignIn() {
    const auto& strings = AppLocalizations::of(context());
    const std::string email = trimText(model_->email->text());
    // Taken as typed, unlike the e-mail, because spaces at either end can be part of a password.
    const std::string password = model_->password->text();
    if (!looksLikeEmail(email)) {
      showAuthMessage(context(), strings.validEmailRequired());
      co_return;
    }
    if (password.empty()) {
      showAuthMessage(context(), strings.passwordRequired());
      co_return;
    }
    // Nothing suspends between this test and setBusy(true), so the second of two quick presses
    // finds the flag set.
    if (busy_) co_return;
    setBusy(true);
    try {
      const AuthSignInResult result = co_await signInForPage(email, password, alive_);
      if (result.requiresMfa) {
        // Only a true result lets the session be persisted and the page be left. On false no
        // message is shown here and the handler runs on to setBusy(false).
        if (co_await signOutUnlessVerified(MfaVerifyDialog::show(context()))) {
          co_await MultiSessionManager::instance().persistCurrentSession();
          co_await completeAuth();
        }
      } else if (result.errorMessage) {
        showAuthMessage(context(), *result.errorMessage);
      } else {
        co_await completeAuth();
      }
    } catch (...) {
      // The error goes on to whoever holds the task, but the flag has to be cleared first, or the
      // sign-in handlers would keep returning early.
      setBusy(false);
      throw;
    }
    setBusy(false);
  }

  Task<> handleCreateAccount() {
    if (busy_) co_return;
    const auto& strings = AppLocalizations::of(context());
    const std::string email = trimText(model_->emailCreate->text());
    const std::string password = model_->passwordCreate->text();
    // Holds the first rule that fails, so the user gets one message at a time. With a good
    // address, an empty password asks for one, "abcde" with 5 bytes is too short, and "abcdef"
    // with 6 goes on to the server.
    std::optional<std::string> problem;
    if (!looksLikeEmail(email))
      problem = strings.validEmailRequired();
    else if (password.empty())
      problem = strings.passwordRequired();
    else if (password.size() < 6)
      problem = strings.passwordTooShort();
    if (problem) {
      showAuthMessage(context(), *problem);
      co_return;
    }
    setBusy(true);
    try {
      // An empty result means success and leads straight on to completeAuth, without a separate
      // log-in. A text is the reason to show.
      const auto message = co_await authSignUp(email, password);
      if (message)
        showAuthMessage(context(), *message);
      else
        co_await completeAuth();
    } catch (...) {
      setBusy(false);
      throw;
    }
    setBusy(false);
  }

  // The common end of the sign-in paths; callers must have dealt with any second factor before.
  // The route is asked for only after the wait and the workspace question, and navigation comes
  // last because it leaves this page.
  Task<> completeAuth() {
    co_await AuthService::instance().waitUntilPostLoginReady();
    // Another account's unsynced edits go only when the user agrees; else this sign-in is undone.
    if (!co_await settleKeptWorkspace(context())) co_return;
    // Only "/" can be replaced by a destination from the query. If the service names any other
    // route, that one wins and the query is not looked at.
    std::string route = AuthService::instance().postLoginRoute();
    if (route == "/") {
      if (auto next = PostLoginDestination::fromQuery(widget().props.queryParameters))
        route = *next;
    }
    Router::of(context()).go(route);
  }

  Task<> handleForgotPassword() {
    if (busy_) co_return;
    const auto& strings = AppLocalizations::of(context());
    const bool es = strings.isSpanish();
    // Starts with the address from the log-in tab, so a user who has just failed to sign in need
    // not type it again.
    auto field = TextEditingController::create(trimText(model_->email->text()));
    const std::string emailLabel = es ? "Correo electrónico" : "Email";
    const std::string cancel = es ? "Cancelar" : "Cancel";
    const std::string reset = es ? "Restablecer contraseña" : "Reset password";
    // The builder copies what it uses, since it can run again while this coroutine is suspended.
    // The shared controller keeps the typed text from one run to the next.
    const std::optional<std::string> answer = co_await showDialog<std::string>(
        context(), {.builder = [=, title = strings.resetPassword()](BuildContext& dialog) {
          return AlertDialog({
              .title = Text(title),
              .content = TextField({.controller = field,
                                    .decoration = {.labelText = emailLabel},
                                    .autofocus = true,
                                    .onSubmitted =
                                        [&dialog](const std::string& text) {
                                          Navigator::pop(dialog, trimText(text));
                                        },
                                    .autofillHints = {"email"}}),
              .actions = {TextButton({.onPressed = [&dialog] { Navigator::pop(dialog); },
                                      .child = Text(cancel)}),
                          FilledButton({.onPressed =
                                            [&dialog, field] {
                                              Navigator::pop(dialog, trimText(field->text()));
                                            },
                                        .child = Text(reset)})},
          });
        }});
    // Cancel pops without a value and ends here with no message. Submitting an empty field gives
    // "", which is still an answer and so reaches the e-mail message below.
    if (!answer) co_return;
    if (!looksLikeEmail(*answer)) {
      showAuthMessage(context(), strings.validEmailRequired());
      co_return;
    }
    try {
      // The second argument is where the mailed link leads after it is opened. The recovery state
      // that follows is picked up by onAuthForRecovery.
      co_await SupaLoom::client()->auth().resetPasswordForEmail(*answer,
                                                               AppConfig::oauthRedirectTo());
      showAuthMessage(context(), strings.resetEmailSent());
    } catch (const supabase::AuthException& e) {
      // The service's own text is shown because it can name the cause; other errors get a general
      // message. Neither kind leaves this handler.
      showAuthMessage(context(), e.what());
    } catch (...) {
      showAuthMessage(context(), strings.resetEmailFailed());
    }
  }

  // Runs on each auth notification and once from the start timer, so it has to bear being called
  // repeatedly. It goes on only when the page is mounted, a recovery is pending and no dialog is
  // open.
  void onAuthForRecovery() {
    if (!mounted() || recoveryDialogOpen_ || !AuthService::instance().isPasswordRecovery()) return;
    (void)handleSetNewPassword();
  }

  Task<> handleSetNewPassword() {
    if (recoveryDialogOpen_) co_return;
    // Set before the first wait, so an auth notification that arrives while the dialog is up or
    // the password is being changed does not open a second dialog.
    recoveryDialogOpen_ = true;
    // The destructor clears the flag on every way out: no answer, a refused update, a missing
    // second factor, an exception or success. A later recovery can then open the dialog again.
    struct Reset {
      bool& flag;
      ~Reset() { flag = false; }
    } reset{recoveryDialogOpen_};
    // A tap beside the dialog does not close it, so a recovery is not dropped by accident.
    const auto password = co_await showDialog<std::string>(
        context(), {.builder = [](BuildContext&) { return make<NewPasswordDialog>(); },
                    .barrierDismissible = false});
    if (!password) co_return;
    const auto& strings = AppLocalizations::of(context());
    try {
      co_await SupaLoom::client()->auth().updateUser({.password = *password});
      // A reset link makes an "aal1" session: an authenticator account still owes its code.
      if (!co_await requireSecondFactor(context())) co_return;
      // Reached only when the new password was accepted and requireSecondFactor agreed. Both
      // failures return earlier and leave the recovery unfinished.
      co_await AuthService::instance().completePasswordRecovery();
    } catch (const supabase::AuthException& e) {
      showAuthMessage(context(), e.what());
      co_return;
    }
    showAuthMessage(context(), strings.passwordUpdated());
    co_await completeAuth();
  }

  // The running client comes first, because it is the one that sign-ins talk to. Before it exists
  // the configured values are used, and the defaults where none are set.
  static std::pair<std::string, std::string> serverInUse() {
    if (SupaLoom::isInitialized()) {
      auto client = SupaLoom::client();
      return {client->url(), client->anonKey()};
    }
    auto& config = SupabaseConfigService::instance();
    return {config.url().value_or(SupabaseConfigService::defaultUrl()),
            config.anonKey().value_or(SupabaseConfigService::defaultAnonKey())};
  }

  // serverProblem_ is empty while the probe runs as well as when it finds nothing wrong, so no
  // warning shows before there is an answer.
  Task<> checkServer() {
    auto [url, key] = serverInUse();
    auto problem = co_await SupabaseConfigService::probeInstance(url, key);
    setState([&] { serverProblem_ = std::move(problem); });
  }

  // Which server the page signs in to, and where to change it when it does not answer.
  Widget serverLine(BuildContext& context, const AppLocalizations& strings) {
    const auto& theme = Theme::of(context);
    std::vector<Widget> lines{Row({
        .mainAxisAlignment = MainAxisAlignment::center,
        .mainAxisSize = MainAxisSize::min,
        .spacing = 6,
        .children = {Icon(Icons::dns, {.size = 14, .color = theme.colorScheme.onSurface.withOpacity(0.6)}),
                     Text(strings.serverInUse(serverInUse().first),
                          {.key = ValueKey("server-in-use"),
                           .style = TextStyle{.color = theme.colorScheme.onSurface.withOpacity(0.6),
                                              .fontSize = 12}})},
    })};
    // Only the presence of a problem counts here. The page shows its own translated line instead
    // of the probe's text and adds a button to the server settings.
    if (serverProblem_) {
      lines.push_back(Text(strings.serverUnreachable(),
                           {.key = ValueKey("server-unreachable"),
                            .style = TextStyle{.color = theme.colorScheme.error, .fontSize = 13,
                                               .fontWeight = 600},
                            .textAlign = TextAlign::center}));
      lines.push_back(TextButton({
          .key = ValueKey("server-settings"),
          .onPressed = [this] { (void)Router::of(this->context()).push("/supabase-config"); },
          .child = Text(strings.selfHostedSupabase()),
      }));
    }
    return Padding({.padding = EdgeInsets::fromLTRB(0, 8, 0, 0),
                    .child = Column({.mainAxisSize = MainAxisSize::min, .children = std::move(lines)})});
  }

  Task<> checkBiometric() {
    auto& biometric = BiometricAuthService::instance();
    // The second question is asked only when the first is answered with yes, so a user who has not
    // enabled unlocking causes no look at the device's abilities.
    const bool offered =
        co_await biometric.isUnlockEnabled() && co_await biometric.canCheckBiometrics();
    setState([&] { biometricAvailable_ = offered; });
  }

  // The steps build on each other: the biometric check opens the way to the kept session, the
  // restored session may owe a second factor, and only then is it persisted and completed.
  Task<> signInWithBiometric() {
    if (busy_) co_return;
    setBusy(true);
    const auto& strings = AppLocalizations::of(context());
    try {
      auto& biometric = BiometricAuthService::instance();
      // A failed or cancelled check ends without a message. A session that can't be restored gets
      // one, since the user then has to sign in another way.
      if (co_await biometric.authenticate("Unlock Baltrune")) {
        if (!co_await biometric.restoreSession()) {
          showAuthMessage(context(), strings.biometricSessionExpired());
        } else if (co_await requireSecondFactor(context())) {
          co_await MultiSessionManager::instance().persistCurrentSession();
          co_await completeAuth();
        }
      }
    } catch (...) {
      setBusy(false);
      throw;
    }
    setBusy(false);
  }

  Task<> handleProviderSignIn(bool google) {
    if (busy_) co_return;
    setBusy(true);
    const auto& strings = AppLocalizations::of(context());
    try {
      const bool signedIn = google ? co_await GoogleAuthService::instance().signIn()
                                   : co_await AppleAuthService::instance().signIn();
      // False is no error here: the sign-in goes on in the browser. The message says so, busy_ is
      // cleared, and the return arrives later through finishBrowserSignIn.
      if (signedIn) {
        co_await MultiSessionManager::instance().persistCurrentSession();
        co_await completeAuth();
      } else {
        showAuthMessage(context(),
                    google ? "Finish Google sign-in in the browser, then return to Baltrune."
                           : "Finish Apple sign-in in the browser, then return to Baltrune.");
      }
    } catch (const supabase::AuthException& e) {
      showAuthMessage(context(), e.what());
    } catch (...) {
      showAuthMessage(context(), google ? strings.googleSignInFailed() : strings.appleSignInFailed());
    }
    // Both catch blocks above keep the error, so this one call serves success and failure alike.
    // The password handler rethrows and therefore has to clear the flag in its catch block as
    // well.
    setBusy(false);
  }

  // The provider's window came back to the app while this page is shown.
  Task<> finishBrowserSignIn(std::string url) {
    // Turns the returned link into a session for the steps below. Errors are not caught here; they
    // travel in the future that the hook hands back.
    co_await SupaLoom::client()->auth().handleIncomingLink(url);
    // A refusal ends the flow before the session is persisted or the route changes.
    if (!co_await requireSecondFactor(context())) co_return;
    co_await MultiSessionManager::instance().persistCurrentSession();
    co_await completeAuth();
  }

  std::shared_ptr<LoginPageModel> model_;
  // Keyed by the names that build and tabContent look up.
  std::map<std::string, AnimationInfo> animations_;
  // The eye buttons are left out of Tab traversal.
  std::shared_ptr<FocusNode> eyeCreateFocus_ = FocusNode::create({.skipTraversal = true});
  std::shared_ptr<FocusNode> eyeLogInFocus_ = FocusNode::create({.skipTraversal = true});
  // The value is never read; only its lifetime counts. It ends with this state, and the weak
  // pointers made from it then expire.
  std::shared_ptr<const void> alive_ = std::make_shared<int>(0);
  std::optional<base::Listenable::ListenerId> authListener_;
  // Taken by the password, sign-up, provider and biometric handlers, so one of them runs at a
  // time. Browser returns and the recovery dialog do not look at it.
  bool busy_ = false;
  bool biometricAvailable_ = false;
  std::optional<std::string> serverProblem_;
  bool recoveryDialogOpen_ = false;
};

}  // namespace

// The length must match the two tabs and two views in build, and kLogInTab must be the log-in
// tab's place in that order. The controller is given a pointer to vsync_, so this model has to
// outlive its use.
void LoginPageModel::initState(BuildContext&) {
  tabController = std::make_shared<TabController>(
      TabController::Options{.length = 2, .initialIndex = kLogInTab, .vsync = &vsync_});
  emailCreate = TextEditingController::create();
  passwordCreate = TextEditingController::create();
  email = TextEditingController::create();
  password = TextEditingController::create();
  emailCreateFocus = FocusNode::create({.debugLabel = "create e-mail"});
  passwordCreateFocus = FocusNode::create({.debugLabel = "create password"});
  emailFocus = FocusNode::create({.debugLabel = "e-mail"});
  passwordFocus = FocusNode::create({.debugLabel = "password"});
}

// Lets go of the controller that points at vsync_ while that member still exists. The text
// controllers and focus nodes are released with the model itself.
void LoginPageModel::dispose() {
  tabController.reset();
}

std::shared_ptr<StateBase> LoginPageWidget::createState() const {
  return std::make_shared<LoginPageState>();
}

// The props end up in the widget, where the state reads checkServer for the server line and
// queryParameters for the page to open after sign-in.
Widget LoginPage(LoginPageProps p) {
  return make<LoginPageWidget>(std::move(p));
}

}  // namespace app
