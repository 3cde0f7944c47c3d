// The home tabs of the signed-in app: which ones the user sees, their icons and pages, which of
// them fit the phone bar, and the tab shell that switches between them in place.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/widget.h"
#include "engine/widgets/text.h"

namespace app {

struct TabEntry {
  std::string key;
  ui::IconData icon;        // outlined: shown while the tab is not current
  ui::IconData activeIcon;  // filled: shown while it is
};

class PrimaryNav {
 public:
  // The signed-in user's tabs in canonical order, each once.
  static std::vector<std::string> visibleKeys();
  // One entry per key that has one, in the order of keys.
  static std::vector<TabEntry> entriesFor(const std::vector<std::string>& keys);
  static std::optional<TabEntry> entry(std::string_view key);
  // A fresh page of the tab; "Today" and unknown keys get the home page.
  static ui::Widget pageForTab(std::string_view key);

  // The phone bar holds at most four tabs; the rest go to the More sheet.
  static constexpr std::size_t kPhoneSlots = 4;
  static std::vector<std::string> phonePrimaryKeys(const std::vector<std::string>& keys);
  static std::vector<std::string> phoneMoreKeys(const std::vector<std::string>& keys);
  static bool isInMore(std::string_view key, const std::vector<std::string>& keys);

  // The dispatch board: the Jobs tab on its dispatch view for users who have the Jobs tab, else
  // the full-page board.
  static std::string dispatchPath();
};

// Wraps a tab's page in the company-network gate; bypass keeps the page reachable on any network.
ui::Widget wrapInNetworkGate(ui::Widget child, bool bypass, ui::Key key = {});

// The tab shell: the screen of "/" and of each home-tab route.
class NavBarPage : public ui::StatefulWidget {
 public:
  // initialPage: the tab to open (none: the user's default tab). page: shown in place of that
  // tab's own page until the user picks a tab or an auth change moves the shell.
  explicit NavBarPage(std::optional<std::string> initialPage = std::nullopt,
                      ui::Widget page = nullptr, ui::Key key = {})
      : StatefulWidget(std::move(key)),
        initialPage(std::move(initialPage)),
        page(std::move(page)) {}
  std::shared_ptr<ui::StateBase> createState() const override;

  std::optional<std::string> initialPage;
  ui::Widget page;
};

}  // namespace app
