// The frame of the tab shell: the sidebar beside the page on wide windows, the phone bar with its
// More sheet under it on narrow ones.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/widgets/app_sidebar.h"
#include "app/widgets/primary_nav.h"
#include "engine/core/widget.h"

namespace app {

inline constexpr double kPhoneBarHeight = 64;

class AppShell : public ui::StatefulWidget {
 public:
  // child: the page, already wrapped. entries: the visible tabs in order.
  AppShell(ui::Widget child, std::string currentTab, std::vector<TabEntry> entries,
           TabSelected onTabSelected, ui::Key key = {})
      : StatefulWidget(std::move(key)),
        child(std::move(child)),
        currentTab(std::move(currentTab)),
        entries(std::move(entries)),
        onTabSelected(std::move(onTabSelected)) {}
  std::shared_ptr<ui::StateBase> createState() const override;

  ui::Widget child;
  std::string currentTab;
  std::vector<TabEntry> entries;
  TabSelected onTabSelected;
};

}  // namespace app
