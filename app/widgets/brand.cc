/*
 * Builds the frame that pages share: bars, back arrows, empty and failed states, the logo and
 * dialog bodies. The functions return widgets and keep no state of their own; those that depend on
 * theme, router, screen size or language wrap their work in a builder or take a context, so the
 * values are looked up where the widget sits in the tree. Both bar leadings and the back arrow go
 * through one private button, and the logo and the page leading share one badge. Builders hold
 * copies of their arguments, since they run after the function has returned.
 */
#include "app/widgets/brand.h"

#include <algorithm>

#include "app/l10n/app_localizations.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/core/builders.h"
#include "engine/core/media_query.h"
#include "engine/core/theme.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/input.h"
#include "engine/widgets/layout_builder.h"
#include "engine/widgets/material.h"
#include "engine/widgets/scroll.h"

namespace app {

using namespace ui;

namespace {

// A tree without a router counts as having nothing to pop, so widgets can be shown outside a
// routed app.
bool routerCanPop(BuildContext& c) {
  auto* router = Router::maybeOf(c);
  return router && router->canPop();
}

// Finds the router while building and keeps the pointer for the tap, so the router has to outlive
// the button. Without a router the button is still drawn, but a tap does nothing.
Widget backButton(BuildContext& c, std::string fallback = "/") {
  const auto& theme = WexloomTheme::of(c);
  Router* router = Router::maybeOf(c);
  return IconButton({.key = ValueKey("app-bar-back"),
                     .onPressed =
                         [router, fallback] {
                           if (!router) return;
                           // Asked again at the tap, because the history may have changed since
                           // the button was built. A page opened directly has nothing below it and
                           // goes to the fallback instead.
                           if (router->canPop())
                             router->safePop();
                           else
                             router->go(fallback);
                         },
                     .tooltip = "Back",
                     .child = Icon(Icons::arrow_back, {.color = theme.primaryText()})});
}

}  // namespace

Widget BaltruneAppBar(BaltruneAppBarProps p) {
  return Builder({.key = p.key, .builder = [p](BuildContext& c) {
                    const auto& theme = WexloomTheme::of(c);
                    Widget leading = p.leading;
                    // A leading given by the caller wins. Otherwise the arrow appears only when
                    // there is a page to pop; the bar never puts in the badge by itself, so a page
                    // that wants it passes baltruneAppBarLeading().
                    if (!leading && routerCanPop(c)) leading = backButton(c);
                    TextStyle title = TextStyleHelper::override(
                        theme.headlineSmall(), {.color = theme.primaryText(),
                                                .font = appFont(WexloomTheme::kHeadingFamily, 700),
                                                .letterSpacing = 0});
                    // The leading has been settled above, so the bar is told not to work one out
                    // itself.
                    return AppBar(
                        {.leading = leading,
                         .automaticallyImplyLeading = false,
                         // A long name ends in an ellipsis rather than wrapping out of the bar.
                         .title = Text(p.title, {.style = title,
                                                 .maxLines = 1,
                                                 .overflow = TextOverflow::ellipsis}),
                         .actions = p.actions,
                         .bottom = p.bottom,
                         .backgroundColor = p.backgroundColor.value_or(theme.primaryBackground()),
                         .foregroundColor = theme.primaryText(),
                         .elevation = 0,
                         .centerTitle = false});
                  }});
}

// A `canPop` of true shows the arrow even when the router has nothing to pop; a tap then goes to
// "/". With false the badge shows even on a page that could pop.
Widget baltruneAppBarLeading(BuildContext& context, std::optional<bool> canPop) {
  if (canPop.value_or(routerCanPop(context))) return backButton(context);
  return Padding(
      {.padding = EdgeInsets::fromLTRB(12, 0, 0, 0), .child = Center(BaltruneMarkBadge(28))});
}

Widget baltruneAppBarBack(BuildContext& context, std::string fallback) {
  return backButton(context, std::move(fallback));
}

// The heading and error form one centred text split by a line break. The column takes only the
// height of its content, which lets Center place the text and button in the middle.
Widget BaltruneLoadFailure(const std::string& heading, const std::string& error,
                           std::function<void()> onRetry, const std::string& retryKey) {
  return Center(Padding({
      .padding = EdgeInsets::all(24),
      .child = Column({
          .mainAxisSize = MainAxisSize::min,
          .spacing = 12,
          .children = {Text(heading + "\n" + error, {.textAlign = TextAlign::center}),
                       FilledButton({.key = ValueKey(retryKey),
                                     .onPressed = std::move(onRetry),
                                     .child = Text("Retry")})},
      }),
  }));
}

// With `maxWidth` 900, a space of 1200 gives a child 900 wide and a space of 600 gives one 600
// wide. The height is the largest the parent allows, so this belongs where the height is bounded,
// not directly inside a vertical scroll view.
Widget BaltruneMaxWidth(double maxWidth, Widget child) {
  return LayoutBuilder({.builder = [maxWidth, child](BuildContext&, const BoxConstraints& c) {
    return Align({.alignment = Alignments::topCenter,
                  .child = SizedBox({
                      .width = std::min(c.maxWidth, maxWidth),
                      .height = c.maxHeight,
                      .child = child,
                  })});
  }});
}

// Shows the icon and title in every case; the message and the button join only when their parts
// are there. Each part pushes its own gap first, so a missing part leaves no empty space behind.
Widget BaltruneEmptyState(BaltruneEmptyStateProps p) {
  return Builder(
      {.key = p.key, .builder = [p](BuildContext& c) {
         const auto& theme = WexloomTheme::of(c);
         std::vector<Widget> column{
             Icon(p.icon, {.size = 48, .color = theme.secondaryText()}),
             SizedBox({.height = 12}),
             Text(p.title, {.style = theme.bodyLarge(), .textAlign = TextAlign::center}),
         };
         // An empty message is treated like a missing one.
         if (p.message && !p.message->empty()) {
           column.push_back(SizedBox({.height = 6}));
           column.push_back(
               Text(*p.message, {.style = TextStyleHelper::override(
                                     theme.bodySmall(), {.color = theme.secondaryText(),
                                                         .fontFamily = WexloomTheme::kBodyFamily}),
                                 .textAlign = TextAlign::center}));
         }
         // Needs both the label and the callback: a label alone would give a button with nothing
         // to do, and a callback alone a button with no text.
         if (p.actionLabel && p.onAction) {
           column.push_back(SizedBox({.height = 16}));
           column.push_back(FilledButton(
               {.onPressed = p.onAction,
                .child = Row({.mainAxisSize = MainAxisSize::min,
                              .children = {Icon(Icons::add, {.size = 18}), SizedBox({.width = 8}),
                                           Text(*p.actionLabel)}})}));
         }
         // The inner column takes its smallest height, so the card wraps its content instead of
         // filling the page.
         return Center(Card({.borderRadius = BorderRadius::circular(12),
                             .margin = EdgeInsets::all(24),
                             .child = Padding({.padding = EdgeInsets::all(24),
                                               .child = Column({.mainAxisSize = MainAxisSize::min,
                                                                .children = column})})}));
       }});
}

namespace {

// The mark asset, or the product's initial when the asset cannot be loaded.
Widget markImage(const std::string& asset, double size) {
  // The asset also tells which tile the mark lies on, so the fallback letter can contrast with it:
  // white for the on-dark asset, dark ink for the other.
  bool onDark = asset == kMarkOnDarkAsset;
  // The fallback box has the same size as the image, so the layout does not shift when the asset
  // fails to load. The letter's font is 0.45 of that size.
  return ImageAsset(
      asset, {.width = size,
              .height = size,
              .fit = BoxFit::contain,
              .errorBuilder = [onDark, size](BuildContext&) {
                return SizedBox(
                    {.width = size,
                     .height = size,
                     .child = Center(Text(std::string(1, kProductName[0]),
                                          {.key = ValueKey("mark-initial"),
                                           .style = TextStyle{.color = onDark ? Color(0xffffffff)
                                                                              : Color(0xff0f172a),
                                                              .fontSize = 0.45 * size,
                                                              .fontWeight = 800}}))});
              }});
}

}  // namespace

// All measures scale with `size`. The padding of 0.12 on each side and the mark of 0.76 add up to
// the full width: at 28 that is 3.36 + 21.28 + 3.36. Change one and the other has to follow, or
// the mark no longer fits the tile.
Widget BaltruneMarkBadge(double size) {
  return Builder({.builder = [size](BuildContext& c) {
    // The tile is the reverse of the theme, and so is the asset: a dark theme gets a light tile
    // with the plain mark, a light theme a dark tile with the on-dark mark. The thin border is
    // drawn only in the dark theme.
    bool dark = Theme::of(c).brightness == Brightness::dark;
    return Container(
        {.key = ValueKey("mark-badge"),
         .alignment = Alignment{0, 0},
         .padding = EdgeInsets::all(0.12 * size),
         .decoration =
             BoxDecoration{
                 .color = dark ? Color(0xfff8fafc) : Color(0xff0f172a),
                 .border = dark ? std::optional(Border::all({Color(0x33ffffff), 1})) : std::nullopt,
                 .borderRadius = BorderRadius::circular(0.22 * size),
                 .boxShadow = {BoxShadow{.color = dark ? Color(0x47000000) : Color(0x1f000000),
                                         .offset = {0, 1},
                                         .blurRadius = dark ? 6.0 : 4.0}}},
         .width = size,
         .height = size,
         .clipBehavior = Clip::antiAlias,
         .child = markImage(dark ? kMarkAsset : kMarkOnDarkAsset, 0.76 * size)});
  }});
}

Widget BaltruneLogo(double size, BaltruneLogoOptions o) {
  // A given name style replaces the default as a whole, so `ink` has no effect with it. The
  // default ink is a fixed dark colour that does not follow the theme; a logo on a dark background
  // needs its own ink or style.
  TextStyle name = o.nameStyle.value_or(TextStyle{.color = o.ink,
                                                  .fontSize = 20,
                                                  .fontWeight = 800,
                                                  .fontFamily = WexloomTheme::kHeadingFamily,
                                                  .letterSpacing = 0.5});
  std::vector<Widget> lines{Text("BALTRUNE", {.style = name})};
  if (o.showTagline)
    lines.push_back(
        Text(kProductTagline, {.style = TextStyle{.color = Color(0xff4b986c),
                                                  .fontSize = 11,
                                                  .fontWeight = 600,
                                                  .fontFamily = WexloomTheme::kBodyFamily,
                                                  .height = 1.1}}));
  // The gap grows with the badge, 11.2 for a size of 40, while the default text sizes stay fixed.
  // The row is only as wide as its content, so a parent can centre or align the logo.
  return Row({.mainAxisSize = MainAxisSize::min,
              .children = {BaltruneMarkBadge(size), SizedBox({.width = 0.28 * size}),
                           Column({.crossAxisAlignment = CrossAxisAlignment::start,
                                   .mainAxisSize = MainAxisSize::min,
                                   .children = lines})}});
}

Widget BetaLabel() {
  return Builder({.builder = [](BuildContext& c) {
    // Null where no localizations are set up above this widget; the label then falls back to the
    // English text.
    auto* table = Localizations::of<AppLocalizations>(c);
    std::string text = table ? table->betaLabel() : "BETA";
    return Container({.key = ValueKey("beta-label"),
                      .padding = EdgeInsets::symmetric(6, 2),
                      .decoration = BoxDecoration{.color = Color(0xfffff3e0),
                                                  .border = Border::all({Color(0xfffb8c00), 0.8}),
                                                  .borderRadius = BorderRadius::circular(4)},
                      .child = Text(text, {.style = TextStyle{.color = Color(0xffe65100),
                                                              .fontSize = 10,
                                                              .fontWeight = 800,
                                                              .letterSpacing = 0.5,
                                                              .height = 1.1}})});
  }});
}

// Without the beta flag the title is a plain text, free to wrap. With it the title is held to one
// line and is Flexible, so a long title gives up width and is cut short before the label is pushed
// out.
Widget BetaLabeledTitle(std::string title, std::optional<TextStyle> style, bool beta) {
  if (!beta) return Text(title, {.style = style});
  return Row({.mainAxisSize = MainAxisSize::min,
              .children = {Flexible({.child = Text(title, {.style = style,
                                                           .maxLines = 1,
                                                           .overflow = TextOverflow::ellipsis})}),
                           SizedBox({.width = 8}), BetaLabel()}});
}

// Lays out a dialog body at a fixed width and caps its height at a share of the screen: a screen
// 1000 high with the default factor of 0.62 allows 620. Shorter content stays short, since only a
// maximum is set, and taller content scrolls.
Widget ScrollableDialogContent(ScrollableDialogContentProps p) {
  return Builder({.builder = [p](BuildContext& c) {
    // Read inside the builder, so that the cap can follow a change of the screen size.
    double maxHeight = MediaQuery::sizeOf(c).height * p.maxHeightFactor;
    return ConstrainedBox(
        {.key = ValueKey("dialog-content"),
         .constraints =
             BoxConstraints{.minWidth = p.width, .maxWidth = p.width, .maxHeight = maxHeight},
         .child = SingleChildScrollView(
             {.controller = p.controller,
              .child =
                  Padding({.padding = EdgeInsets::fromLTRB(0, 12, 0, 0), .child = p.child})})});
  }});
}

}  // namespace app
