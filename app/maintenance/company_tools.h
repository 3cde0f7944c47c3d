// Company tools: the place and label texts of a tool row, the search over a list of tools, the
// place and holder pickers, and the flow that adds a tool by scan, label photo or typing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/supabase/database/tables/all_tables.h"
#include "base/future.h"
#include "base/json.h"
#include "engine/core/widget.h"

namespace app {

// The name of the tool's current place, none when it has none.
std::optional<std::string> toolLocationName(const base::Json& row);
// Brand and model joined by " · ", else the barcode, else empty.
std::string toolDetail(const base::Json& row);
// The lower-cased texts a search looks in: name, brand, model, barcode, serial, holder, place.
std::string toolHaystack(const base::Json& row);

// The search of one loaded list: each tool's text is made once, so a keystroke only scans.
class CompanyToolSearch {
 public:
  CompanyToolSearch() = default;
  explicit CompanyToolSearch(const std::vector<base::Json>& tools);
  // The indexes of the tools that hold the query (trimmed, any case), in list order.
  std::vector<std::size_t> matches(const std::string& query) const;

 private:
  std::vector<std::string> haystacks_;
};

// The active places; an organization without any gets the default ones first. Empty on any
// failure.
base::Future<std::vector<StorageLocationsRow>> companyToolLocations();
// A typed new place is created and wins over the chosen one. Creation errors reach the caller.
base::Future<std::optional<std::int64_t>> resolveToolPlace(std::optional<std::int64_t> locationId,
                                                           std::string newName);

// Someone to check a tool out to: a team member, or a typed name without a user id.
struct ToolHolderChoice {
  std::string name;
  std::optional<std::string> userId;
};
base::Future<std::optional<ToolHolderChoice>> pickToolHolder(ui::BuildContext& context);
// The chosen or newly made place; none when cancelled. Creation errors reach the caller.
base::Future<std::optional<std::int64_t>> pickToolPlace(ui::BuildContext& context,
                                                        std::string title);

// Asks how, then captures; true only when a tool was registered.
base::Future<bool> addCompanyTool(ui::BuildContext& context);
// mode: "barcode", "photo" or "manual".
base::Future<bool> captureCompanyTool(ui::BuildContext& context, std::string mode);

// Keys: "tool-add-manual", "tool-add-photo", "tool-add-barcode"; in the confirmation
// "tool-name", "tool-brand", "tool-model", "tool-serial", "tool-barcode", "tool-location",
// "tool-new-place", "tool-confirm"; "tool-owned-close"; holder "holder-who", "holder-typed",
// "holder-confirm"; place "place-choice", "place-new", "place-save"; "picker-cancel".

}  // namespace app
