/*
 * Asks for authenticator codes in two dialogs, one that completes a sign-in and one that enrols a
 * new authenticator, and lets a session through only when its second factor is settled.
 * requireSecondFactor passes a session that owes nothing; otherwise it has MfaService pick the
 * factor, shows the code dialog and signs out unless the answer is true. The enrolment dialog gets
 * a new factor from the service, offers it as link, QR code and key, and confirms it with a first
 * code. Both dialogs answer by popping true or false, and their coroutines report progress through
 * flags that switch the buttons off.
 */
#include "app/auth/mfa_dialogs.h"

#include <memory>
#include <string>

#include "app/auth/auth_message.h"
#include "app/auth/mfa_service.h"
#include "app/services/identity/auth_service.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom/launch_url.h"
#include "engine/core/clipboard.h"
#include "engine/core/task.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/input.h"
#include "engine/widgets/material.h"
#include "engine/widgets/qr_code.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"

namespace app {
namespace {

using namespace ui;
using namespace std::chrono_literals;

bool contains(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

// The formatters admit digits only, six at most, so callers need to handle only a code that is too
// short. Without a submit callback the Enter key starts nothing; the enrolment dialog uses the
// field that way.
Widget codeField(const std::shared_ptr<TextEditingController>& controller, const char* label,
                 std::function<void()> submit = {}) {
  TextFieldProps p{.controller = controller,
                   .decoration = {.labelText = label},
                   .autofocus = true,
                   .inputFormatters = {formatters::digitsOnly(), formatters::lengthLimit(6)}};
  if (submit) p.onSubmitted = [submit = std::move(submit)](const std::string&) { submit(); };
  return TextField(std::move(p));
}

// Gives a null widget when there is no error; callers put the result into their children list
// either way.
Widget errorLine(BuildContext& context, const std::optional<std::string>& error) {
  if (!error) return nullptr;
  return Text(*error, {.style = TextStyle{.color = Theme::of(context).colorScheme.error}});
}

// Takes no factor, because MfaService already holds the pending one. It must be prepared before
// this dialog opens: without it verifySignInCode throws, and the user sees only the invalid-code
// message.
class VerifyDialog : public StatefulWidget {
 public:
  VerifyDialog() : StatefulWidget(ui::Key()) {}
  std::shared_ptr<StateBase> createState() const override;
};

class VerifyDialogState : public State<VerifyDialog> {
 public:
  Widget build(BuildContext& context) override {
    return AlertDialog({
        .title = Text("Authenticator code"),
        .content = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                           .mainAxisSize = MainAxisSize::min,
                           .spacing = 12,
                           .children = {Text("Enter the 6-digit code from your authenticator app."),
                                        codeField(code_, "Code", [this] { (void)verify(); }),
                                        errorLine(context, error_)}}),
        .actions = {TextButton({.key = ValueKey("mfa-cancel"),
                                .onPressed = verifying_ ? std::function<void()>()
                                                        : [this] { cancel(); },
                                .child = Text("Cancel")}),
                    FilledButton({.key = ValueKey("mfa-verify"),
                                  .onPressed = verifying_ ? std::function<void()>()
                                                          : [this] { (void)verify(); },
                                  .child = Text(verifying_ ? "Verifying…" : "Verify")})},
    });
  }

 private:
  // Only forgets the chosen factor and answers false. The sign-out follows in
  // signOutUnlessVerified, which waits for that answer.
  void cancel() {
    MfaService::instance().clearPendingChallenge();
    Navigator::pop(context(), false);
  }

  Task<> verify() {
    // The buttons are off during a check, but Enter in the field still arrives here; this stops a
    // second request from running beside the first.
    if (verifying_) co_return;
    const std::string code = trimText(code_->text());
    // A short code such as "12345" is turned back here, without a request and without switching
    // the buttons off.
    if (code.size() < 6) {
      setState([&] { error_ = "Enter the 6-digit code from your app."; });
      co_return;
    }
    setState([&] {
      verifying_ = true;
      error_.reset();
    });
    try {
      // Any failure, a lost connection included, ends in the same message. The service keeps the
      // pending factor when verification fails, so another try needs no new preparation and gets a
      // fresh challenge.
      co_await MfaService::instance().verifySignInCode(code);
    } catch (...) {
      setState([&] {
        verifying_ = false;
        error_ = "Invalid code. Try again.";
      });
      co_return;
    }
    // verifying_ stays true on success, so the buttons remain off while the dialog closes.
    Navigator::pop(context(), true);
  }

  std::shared_ptr<TextEditingController> code_ = TextEditingController::create();
  bool verifying_ = false;
  std::optional<std::string> error_;
};

std::shared_ptr<StateBase> VerifyDialog::createState() const {
  return std::make_shared<VerifyDialogState>();
}

class EnrollDialog : public StatefulWidget {
 public:
  EnrollDialog() : StatefulWidget(ui::Key()) {}
  std::shared_ptr<StateBase> createState() const override;
};

// starting_ begins as true, so the first build shows the progress circle rather than an empty
// setup form. factorId_, link_ and secret_ belong to one enrolment and are replaced together.
class EnrollDialogState : public State<EnrollDialog> {
 public:
  void initState() override { (void)startEnroll(); }

  // Cancel stays available while the setup is starting and is off only during verification; Enable
  // needs both to be over.
  Widget build(BuildContext& context) override {
    return AlertDialog({
        .title = Text("Set up authenticator"),
        .content = starting_ ? Center(CircularProgressIndicator()) : setupContent(context),
        .actions = {TextButton({.key = ValueKey("enroll-cancel"),
                                .onPressed = verifying_ ? std::function<void()>()
                                                        : [this] { Navigator::pop(this->context(), false); },
                                .child = Text("Cancel")}),
                    FilledButton({.key = ValueKey("enroll-enable"),
                                  .onPressed = starting_ || verifying_ ? std::function<void()>()
                                                                       : [this] { (void)verify(); },
                                  .child = Text(verifying_ ? "Verifying…" : "Enable")})},
    });
  }

 private:
  // What is offered depends on what the server returned. A link brings the open button and the QR
  // code; no link brings a disabled open button and Retry. The manual key is shown whenever there
  // is one, with or without a link.
  Widget setupContent(BuildContext& context) {
    const bool hasLink = link_.has_value();
    std::vector<Widget> children = {
        Text("Open Google Authenticator, Microsoft Authenticator, or another TOTP app, then enter "
             "the 6-digit code below."),
        OutlinedButton({
            .key = ValueKey("open-authenticator"),
            .onPressed = hasLink && !opening_ ? [this] { (void)openAuthenticatorApp(false); }
                                              : std::function<void()>(),
            .child = Row({.mainAxisSize = MainAxisSize::min,
                          .spacing = 8,
                          .children = {opening_ ? SizedBox({.width = 16,
                                                            .height = 16,
                                                            .child = CircularProgressIndicator()})
                                                : Icon(Icons::open_in_new, {.size = 18}),
                                       Text(hasLink ? "Open authenticator app"
                                                    : "Open authenticator app (unavailable)")}}),
        }),
    };
    // startEnroll clears link_ before it asks, so a failed start always ends up in this branch and
    // can be retried.
    if (!hasLink) {
      children.push_back(OutlinedButton({
          .key = ValueKey("retry-setup"),
          .onPressed = verifying_ ? std::function<void()>() : [this] { (void)startEnroll(); },
          .child = Row({.mainAxisSize = MainAxisSize::min,
                        .spacing = 8,
                        .children = {Icon(Icons::refresh, {.size = 18}), Text("Retry setup")}}),
      }));
    } else {
      children.push_back(Center(Container({
          .padding = EdgeInsets::all(8),
          .color = Colors::white,
          .child = QrCodeView(*link_, {.size = 180,
                                       .foregroundColor = Colors::black,
                                       .backgroundColor = Colors::white}),
      })));
      children.push_back(Center(Text("Or scan this QR code")));
    }
    if (!secret_.empty()) {
      children.push_back(SelectableText("Manual key: " + secret_));
      children.push_back(OutlinedButton({
          .key = ValueKey("copy-key"),
          .onPressed = [this] { (void)copyKey(); },
          .child = Row({.mainAxisSize = MainAxisSize::min,
                        .spacing = 8,
                        .children = {Icon(Icons::content_copy, {.size = 18}), Text("Copy key")}}),
      }));
    }
    children.push_back(codeField(code_, "6-digit code"));
    children.push_back(errorLine(context, error_));
    return SizedBox({.width = 320,
                     .child = SingleChildScrollView(
                         {.child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                           .mainAxisSize = MainAxisSize::min,
                                           .spacing = 12,
                                           .children = std::move(children)})})});
  }

  // Runs when the dialog opens and again on Retry. The old factor, link and key are dropped before
  // the request, so a code can't be checked against an earlier attempt.
  Task<> startEnroll() {
    setState([&] {
      starting_ = true;
      error_.reset();
      factorId_.reset();
      link_.reset();
      secret_.clear();
    });
    std::optional<supabase::MfaEnrollResponse> enrolled;
    try {
      enrolled = co_await MfaService::instance().enrollTotp();
    } catch (...) {
      const std::string text = base::describeError(std::current_exception());
      setState([&] {
        // The cases are told apart by the error's text alone. If the wording thrown by MfaService
        // or the server changes, the general message at the end is shown instead.
        if (contains(text, "already exists") || contains(text, "mfa_factor_name_conflict"))
          error_ = "A previous setup attempt was stuck. Tap Retry to clear it and open your "
                   "authenticator app.";
        else if (contains(text, "already enabled"))
          error_ = "Authenticator is already enabled on this account.";
        else
          error_ = "Could not start setup. Tap Retry.";
        starting_ = false;
      });
      co_return;
    }
    setState([&] {
      if (enrolled) {
        factorId_ = enrolled->id;
        // An empty address is not stored, so a set link_ always has text for the QR code and the
        // launcher.
        if (!enrolled->uri.empty()) link_ = enrolled->uri;
        secret_ = enrolled->secret;
      }
      starting_ = false;
      // The key alone is enough to set up an app by hand, so only the lack of both counts as a
      // failure.
      if (!link_ && secret_.empty()) error_ = "Could not start authenticator setup. Tap Retry.";
    });
    if (link_) {
      // Opens the authenticator app without a tap. True keeps a failure silent, since the QR code
      // and any key are on screen as other ways. Retry may have cleared link_ by the time the
      // timer fires, which openAuthenticatorApp checks.
      startTimer(300ms, [this] { (void)openAuthenticatorApp(true); });
    }
  }

  Task<> openAuthenticatorApp(bool automatic) {
    // An address needs a scheme ended by a colon, as in "otpauth:". Text without one is not
    // launched, and no message appears.
    if (!link_ || link_->find(':') == std::string::npos) co_return;
    setState([&] { opening_ = true; });
    try {
      co_await launchURL(*link_);
    } catch (...) {
      if (!automatic)
        showAuthMessage(context(), "Could not open authenticator app: " +
                                   base::describeError(std::current_exception()));
    }
    // Reached after success and failure alike, because the handler above does not return;
    // otherwise the button would keep its progress circle.
    setState([&] { opening_ = false; });
  }

  Task<> copyKey() {
    if (secret_.empty()) co_return;
    co_await Clipboard::setText(secret_);
    showAuthMessage(context(), "Manual key copied.");
  }

  Task<> verify() {
    // Enable is active again after a failed start, when there is no factor to verify; such a tap
    // ends here.
    if (!factorId_) co_return;
    setState([&] {
      verifying_ = true;
      error_.reset();
    });
    try {
      // The length is not checked here, unlike in the sign-in dialog: whatever was typed is
      // trimmed and left to the server to judge.
      co_await MfaService::instance().verifyEnrollment(*factorId_, trimText(code_->text()));
    } catch (...) {
      // The factor, link and key are kept, so the next code is tried against the same enrolment
      // and the user need not scan again.
      setState([&] {
        verifying_ = false;
        error_ = "Could not verify code. Try again.";
      });
      co_return;
    }
    Navigator::pop(context(), true);
  }

  std::shared_ptr<TextEditingController> code_ = TextEditingController::create();
  std::optional<std::string> factorId_, link_, error_;
  std::string secret_;
  bool starting_ = true, verifying_ = false, opening_ = false;
};

std::shared_ptr<StateBase> EnrollDialog::createState() const {
  return std::make_shared<EnrollDialogState>();
}

}  // namespace

base::Future<std::optional<bool>> MfaVerifyDialog::show(BuildContext& context) {
  return showDialog<bool>(context, {.builder = [](BuildContext&) { return make<VerifyDialog>(); },
                                    .barrierDismissible = false});
}

// Closing this dialog early leaves the new factor unverified on the account. The next enrollTotp
// removes such leftovers before it enrols again.
base::Future<std::optional<bool>> MfaEnrollDialog::show(BuildContext& context) {
  return showDialog<bool>(context, {.builder = [](BuildContext&) { return make<EnrollDialog>(); }});
}

namespace {

// A small coroutine of its own, so that requireSecondFactor can return a future without being a
// coroutine itself.
base::Future<bool> signedOut() {
  co_await AuthService::instance().signOut();
  co_return false;
}

}  // namespace

// The future is taken by value and no context is needed, so the wait can outlast the view that
// opened the dialog. Only an answer of true keeps the session; false, no answer and an exception
// all lead to the sign-out.
base::Future<bool> signOutUnlessVerified(base::Future<std::optional<bool>> dialog) {
  std::optional<bool> verified;
  try {
    // If the dialog's future fails, verified stays empty and is treated like a refusal.
    verified = co_await dialog;
  } catch (...) {
  }
  if (verified.value_or(false)) co_return true;
  co_await AuthService::instance().signOut();
  co_return false;
}

// Not a coroutine on purpose of order: everything up to showDialog runs within the caller's call,
// and context is not kept for use after a wait.
base::Future<bool> requireSecondFactor(BuildContext& context) {
  if (!AuthService::sessionAwaitsSecondFactor()) {
    // Nothing is owed, so the caller gets a future that is already complete.
    base::Completer<bool> done;
    done.complete(true);
    return done.future();
  }
  // Chosen from the session itself, so the dialog opens while the view is certainly there.
  if (!MfaService::instance().prepareChallengeFromSession()) return signedOut();
  return signOutUnlessVerified(MfaVerifyDialog::show(context));
}

}  // namespace app
