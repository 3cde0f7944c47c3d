// "Outside catalogs": the organization's catalog sources with their schedule and last sync, and
// the sheet that connects or edits one; tests, syncs, the schedule switch and disconnecting.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/show/show_catalog_source_service.h"
#include "base/time.h"
#include "engine/core/widget.h"

namespace app {

// Keys: "sources-add", "sources-retry", "source-card-" + id, "source-enabled-" + id,
// "source-test-" + id, "source-sync-changes-" + id, "source-sync-full-" + id, "source-edit-" + id,
// "source-delete-" + id, "source-delete-confirm".
class ShowCatalogSourcesScreen : public ui::StatefulWidget {
 public:
  // Without a service the app's.
  explicit ShowCatalogSourcesScreen(ShowCatalogSourceService* service = nullptr, ui::Key key = {});
  ShowCatalogSourceService* service;
  std::shared_ptr<ui::StateBase> createState() const override;
};

// The editor sheet; closes with true after a save. Keys: "source-name", "source-provider",
// "source-base-url", "source-read-path", "source-write-url", "source-company", "source-resource",
// "source-auth", "source-api-key", "source-username", "source-password", "source-token",
// "source-full", "source-hour", "source-changes", "source-markup", "source-category",
// "source-auto-publish", "source-auto-buyable", "source-missing", "source-sync-enabled",
// "source-field-names", "source-field-" + field map key, "source-cancel", "source-save".
class ShowSourceEditor : public ui::StatefulWidget {
 public:
  ShowSourceEditor(std::optional<ShowCatalogSource> source, ShowCatalogSourceService* service);
  std::optional<ShowCatalogSource> source;
  ShowCatalogSourceService* service;
  std::shared_ptr<ui::StateBase> createState() const override;
};

// "just now", "5m ago", "7h ago" or "3d ago": the time from `then` to `now`, truncated.
std::string showSyncAge(const base::DateTime& then, const base::DateTime& now);

}  // namespace app
