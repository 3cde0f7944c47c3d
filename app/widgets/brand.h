// The app's frame and mark: app bar with its back rule, empty-state card, logo and badge, the
// beta tag and the body of scrollable dialogs.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/controllers.h"
#include "engine/core/widget.h"
#include "engine/widgets/text.h"

namespace app {

inline constexpr const char* kMarkAsset = "assets/branding/baltrune-logo-mark.png";
inline constexpr const char* kMarkOnDarkAsset = "assets/branding/baltrune-logo-mark-on-dark.png";
inline constexpr const char* kProductName = "Baltrune";
inline constexpr const char* kProductTagline = "Run the shop, not the paperwork";

struct BaltruneAppBarProps {
  ui::Key key;
  std::string title;
  std::vector<ui::Widget> actions;
  ui::Widget leading;
  std::optional<ui::Color> backgroundColor;
  ui::Widget bottom;  // a chip or tab row under the title
};
ui::Widget BaltruneAppBar(BaltruneAppBarProps p);
inline constexpr double kBaltruneAppBarHeight = 56;

// The back button when the page can pop, else the 28-wide mark badge; `canPop` overrides.
ui::Widget baltruneAppBarLeading(ui::BuildContext& context, std::optional<bool> canPop = {});
// A back arrow that pops the page, or goes to `fallback` when there is nothing to pop.
ui::Widget baltruneAppBarBack(ui::BuildContext& context, std::string fallback);

struct BaltruneEmptyStateProps {
  ui::Key key;
  ui::IconData icon;
  std::string title;
  std::optional<std::string> message;
  std::optional<std::string> actionLabel;
  std::function<void()> onAction;
};
ui::Widget BaltruneEmptyState(BaltruneEmptyStateProps p);

// A read that failed: its heading and error, centred, and a "Retry" button keyed `retryKey`.
ui::Widget BaltruneLoadFailure(const std::string& heading, const std::string& error,
                               std::function<void()> onRetry, const std::string& retryKey);

// The child at most `maxWidth` wide, centred at the top, as tall as the space it gets.
ui::Widget BaltruneMaxWidth(double maxWidth, ui::Widget child);

struct BaltruneLogoOptions {
  ui::Color ink{0xff0f172a};
  std::optional<ui::TextStyle> nameStyle;
  bool showTagline = false;
};
ui::Widget BaltruneLogo(double size, BaltruneLogoOptions o = {});
// A dark tile on light views and a light tile on dark ones, keyed "mark-badge".
ui::Widget BaltruneMarkBadge(double size);
ui::Widget BetaLabel();
ui::Widget BetaLabeledTitle(std::string title, std::optional<ui::TextStyle> style, bool beta);

struct ScrollableDialogContentProps {
  ui::Widget child;
  double width = 420;
  double maxHeightFactor = 0.62;
  std::shared_ptr<ui::ScrollController> controller;
};
ui::Widget ScrollableDialogContent(ScrollableDialogContentProps p);

}  // namespace app
