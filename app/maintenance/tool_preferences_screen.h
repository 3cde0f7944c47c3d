// "/tool-preferences": the organization's preferred tool brands per kind of tool, added with a
// priority and a note, and removed.
#pragma once

#include <memory>

#include "engine/core/widget.h"

namespace app {

class ToolPreferencesScreen : public ui::StatefulWidget {
 public:
  explicit ToolPreferencesScreen(ui::Key key = {}) : StatefulWidget(std::move(key)) {}
  std::shared_ptr<ui::StateBase> createState() const override;
};

// Keys: "prefs-loading", "prefs-retry", "prefs-brand", "prefs-category", "prefs-priority",
// "prefs-notes", "prefs-add", "prefs-empty"; per row "pref-<brand>-<category>" and its
// "pref-<brand>-<category>-delete".

}  // namespace app
