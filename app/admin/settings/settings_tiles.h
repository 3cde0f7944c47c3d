// The settings hub's catalog: account, appearance, personal settings, the organization's
// sections by role, photo storage, data, help and sign-out.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/services/identity/app_area.h"
#include "app/services/photos/org_photo_storage_service.h"
#include "base/json.h"
#include "engine/core/widget.h"
#include "engine/core/theme.h"

namespace app {

class AppLocalizations;

// A titled group shown when the user can see any of its areas; RoleVisible children are kept by
// their own area.
class RoleSection : public ui::StatelessWidget {
 public:
  RoleSection(std::string title, std::vector<AppArea> areas, std::vector<ui::Widget> children)
      : title(std::move(title)), areas(std::move(areas)), children(std::move(children)) {}
  ui::Widget build(ui::BuildContext& context) const override;

  std::string title;
  std::vector<AppArea> areas;
  std::vector<ui::Widget> children;
};

struct SettingsAccountHeader {
  std::string title;
  std::string subtitle;  // empty: no subtitle shown
  bool operator==(const SettingsAccountHeader&) const = default;
};

class SettingsTilesBuilder {
 public:
  static std::vector<ui::Widget> build(ui::BuildContext& context);

  static SettingsAccountHeader accountHeader(const base::Json& metadata, const std::string& email,
                                             const AppLocalizations& strings);
  struct GoogleSubtitles {
    std::string drive;
    std::string photos;
    bool operator==(const GoogleSubtitles&) const = default;
  };
  static GoogleSubtitles googleSubtitles(bool oauthConfigured,
                                         const std::optional<OrgPhotoStorageSettings>& settings,
                                         const AppLocalizations& strings);

  // The app root applies a chosen theme; without one the choice is only saved.
  static void setThemeModeSink(std::function<void(ui::ThemeMode)> sink);
  static void applyThemeMode(ui::ThemeMode mode);

  // Theme and language choice tiles, also shown in place by the search.
  static ui::Widget themeTile();
  static ui::Widget languageTile();
};

}  // namespace app
