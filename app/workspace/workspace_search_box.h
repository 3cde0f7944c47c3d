// The one search box of the workspace, and the three places it shows: the palette over any page,
// the search screen and the new-tab screen with its start cards.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/services/workspace/workspace_search.h"
#include "base/clock.h"
#include "engine/core/focus.h"
#include "engine/core/text_input.h"
#include "engine/core/widget.h"

namespace app {

inline constexpr auto kSearchDebounce = std::chrono::milliseconds(180);

struct WorkspaceSearchProps {
  ui::Key key;
  // Runs before a hit's page opens (the palette closes itself).
  std::function<void()> onOpen;
  // Shown instead of the hint while the text is shorter than 2 characters.
  ui::Widget placeholder;
  // Where the full results come from; none: the workspace search.
  std::function<base::Future<std::vector<SearchHit>>(const std::string&)> search;
};

class WorkspaceSearch : public ui::StatefulWidget {
 public:
  explicit WorkspaceSearch(WorkspaceSearchProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  WorkspaceSearchProps props;
  std::shared_ptr<ui::StateBase> createState() const override;
};

class WorkspaceSearchState : public ui::State<WorkspaceSearch> {
 public:
  void initState() override;
  void dispose() override;
  ui::Widget build(ui::BuildContext& context) override;

  const std::vector<SearchHit>& results() const { return results_; }
  int selected() const { return selected_; }
  bool loading() const { return loading_; }

 private:
  void onChanged(const std::string& text);
  base::Future<void> run(std::string text);
  ui::KeyEventResult onKey(const ui::KeyEvent& event);
  void open(const SearchHit& hit);
  ui::Widget body(ui::BuildContext& context, const std::string& text);

  std::shared_ptr<ui::TextEditingController> controller_;
  std::shared_ptr<ui::FocusNode> focusNode_;
  base::Timer debounce_;
  int runs_ = 0;
  std::vector<SearchHit> results_;
  bool loading_ = false;
  int selected_ = 0;
};

// The palette, over the given context's root navigator; a click beside it closes it.
base::Future<void> showSearchPalette(ui::BuildContext& context);

class SearchScreen : public ui::StatelessWidget {
 public:
  ui::Widget build(ui::BuildContext& context) const override;
};

class NewTabScreen : public ui::StatelessWidget {
 public:
  ui::Widget build(ui::BuildContext& context) const override;
};

}  // namespace app
