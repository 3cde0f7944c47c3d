/*
 * Builds the widgets that the photo connect screens have in common, as free functions that keep no
 * state. A screen passes in its current message, busy flag and text controllers and calls again on
 * each rebuild. ConnectScreenFrame puts ConnectBackButton in its app bar, and TestUploadFields
 * ends with a ConnectButton. Several widgets carry fixed keys, so a page should hold one of each
 * for a lookup by key to stay unambiguous.
 */
#include "app/auth/photos/connect_screen_parts.h"

#include "app/backend/supabase/supabase_config_screen.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/wexloom_ui/widgets/wx_button.h"
#include "app/widgets/brand.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/material.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"

namespace app {

using namespace ui;

// The number is drawn as given, so the caller does the counting. The badge is a 24 by 24 box with
// a corner radius of 12, half its side, which turns the square into a circle. Expanded gives the
// text the rest of the row, so long help wraps instead of running off the edge.
Widget ConnectSetupStep(BuildContext& context, int number, const std::string& title,
                        const std::string& help) {
  const auto& theme = WexloomTheme::of(context);
  TextStyle helpStyle = theme.bodySmall();
  helpStyle.color = theme.secondaryText();
  TextStyle digit = theme.labelMedium();
  digit.color = Colors::white;
  return Row(
      {.crossAxisAlignment = CrossAxisAlignment::start,
       .spacing = 12,
       .children = {
           Container({.alignment = Alignments::center,
                      .decoration = BoxDecoration{.color = kConnectGreen,
                                                  .borderRadius = BorderRadius::circular(12)},
                      .width = 24.0,
                      .height = 24.0,
                      .child = Text(std::to_string(number), {.style = digit})}),
           Expanded({.child = Column({.crossAxisAlignment = CrossAxisAlignment::start,
                                      .mainAxisSize = MainAxisSize::min,
                                      .spacing = 2,
                                      .children = {Text(title, {.style = theme.titleSmall()}),
                                                   Text(help, {.style = helpStyle})}})}),
       }});
}

// The choice between router and Navigator is made at the tap, so the same button serves pages
// opened either way.
Widget ConnectBackButton(BuildContext& context) {
  return IconButton({.key = ValueKey("connect-back"),
                     .onPressed =
                         [&context] {
                           if (auto* router = Router::maybeOf(context))
                             router->safePop();
                           else
                             Navigator::pop(context);
                         },
                     .child = Icon(Icons::arrow_back)});
}

Widget ConnectScreenFrame(BuildContext& context, const std::string& title,
                          const std::string& heading, const std::string& explanation,
                          std::vector<Widget> children) {
  const auto& theme = WexloomTheme::of(context);
  TextStyle note = theme.bodyMedium();
  note.color = theme.secondaryText();
  // Three fixed entries come first and the caller's widgets follow in their given order, so two
  // children make a column of five. The vector was passed by value, which is why its widgets can
  // be moved out.
  std::vector<Widget> column = {BetaLabeledTitle(heading, theme.titleMedium(), true),
                                UntestedBetaBanner(), Text(explanation, {.style = note})};
  for (auto& child : children) column.push_back(std::move(child));
  return Scaffold({
      .appBar = AppBar({
          .leading = ConnectBackButton(context),
          .title = BetaLabeledTitle(title, std::nullopt, true),
      }),
      .body =
          SingleChildScrollView({.padding = EdgeInsets::all(24),
                                 .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                  .spacing = 16,
                                                  .children = std::move(column)})}),
      .backgroundColor = theme.primaryBackground(),
  });
}

Widget ConnectMessageLine(BuildContext& context, const std::optional<ScreenMessage>& message) {
  // The empty box has no key, so finding "connect-message" means that a message is really being
  // shown.
  if (!message) return SizedBoxShrink();
  const auto& theme = WexloomTheme::of(context);
  TextStyle style = theme.bodyMedium();
  style.color = message->error ? theme.error() : kConnectGreen;
  return Text(message->text, {.key = ValueKey("connect-message"), .style = style});
}

// The controllers are shared with the screen that owns them, so typed text outlives the rebuilds
// that recreate these fields. The callback is moved out of the by-value props, while the strings
// are copied.
std::vector<Widget> TestUploadFields(TestUploadFieldsProps p) {
  return {
      Divider(),
      Text(p.heading, {.key = ValueKey("test-upload-heading")}),
      TextField({.key = ValueKey("test-upload-job-id"),
                 .controller = p.jobId,
                 .decoration = {.labelText = "Job ID"}}),
      TextField({.key = ValueKey("test-upload-job-name"),
                 .controller = p.jobName,
                 .decoration = {.labelText = p.nameLabel}}),
      ConnectButton("test-upload", p.buttonText, p.uploading, "Uploading...", true,
                    std::move(p.onUpload)),
  };
}

Widget ConnectButton(const std::string& key, const std::string& text, bool busy,
                     const std::string& busyText, bool filled,
                     std::function<base::Future<void>()> onPressed) {
  WxButtonOptions options{.height = 44.0};
  // A filled button changes nothing but the height and keeps the default colours. The other kind
  // is transparent, with border and text in the same green.
  if (!filled) {
    options.color = Colors::transparent;
    options.borderSide = BorderSide{.color = Color(0xff4b986c), .width = 1};
    options.textStyle = TextStyle{.color = Color(0xff4b986c)};
  }
  // An empty action is what disables the button. With busy true and busyText "Uploading...", it
  // shows that text and a tap starts no second upload.
  return WxButton({.key = ValueKey(key),
                   .text = busy ? busyText : text,
                   .onPressed = busy ? AsyncAction() : AsyncAction(std::move(onPressed)),
                   .options = options});
}

}  // namespace app
