// The home screen's quick actions: the fixed catalogue of every shortcut the app offers, and the
// user's choice of them and their order, kept per device in the shared preferences.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/future.h"
#include "engine/widgets/text.h"

namespace app {

struct QuickActionDef {
  std::string id;     // stable; what the preferences hold
  std::string label;  // shown as is, in English
  ui::IconData icon;
  std::optional<std::string> route;  // pushed when the action runs
  std::optional<std::string> area;   // the name of the AppArea that decides who sees it
  bool runsInApp = false;            // carried out by the home screen by its id
};

class QuickActionRegistry {
 public:
  // Every action, in the order the add picker lists them.
  static const std::vector<QuickActionDef>& all();
  // The ids a new device starts with and a reset restores, in order.
  static const std::vector<std::string>& defaultIds();
  // The entry with exactly this id (case matters).
  static const QuickActionDef* byId(std::string_view id);
};

class QuickActionService {
 public:
  static constexpr const char* kPrefKey = "home_quick_action_ids";

  static QuickActionService& instance();

  // The chosen ids. After the first read they come from memory until clearCache(); a missing,
  // empty or unreadable value gives the defaults without writing them.
  base::Future<std::vector<std::string>> getIds();
  // The chosen actions in order; ids the catalogue does not know are skipped (and stay stored).
  base::Future<std::vector<QuickActionDef>> getActions();
  // Takes effect in memory at once; the writes reach the store in the order they were made, even
  // when nobody waits for them. A failing store fails the returned future.
  base::Future<void> saveIds(std::vector<std::string> ids);
  base::Future<void> resetToDefaults();
  // The next getIds reads the store again (to see another window's choice).
  void clearCache();

 private:
  base::Future<void> writeAfter(base::Future<void> previous, std::string value);

  std::optional<std::vector<std::string>> cache_;
  base::Future<void> lastWrite_ = base::readyFuture();
};

}  // namespace app
