#include "app/widgets/job_field_placeholders.h"

#include "app/widgets/not_available_screen.h"
#include "app/widgets/placeholder_section.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"

namespace app {

using namespace ui;

namespace {

base::Future<std::optional<bool>> sayNotAvailable(BuildContext& context, const char* component) {
  base::unawaited(ScaffoldMessenger::of(context).showSnackBar(
      SnackBar({.content = Text(screenTitle(component) + kSheetNotAvailableYet)})));
  co_return std::nullopt;
}

}  // namespace

Widget JobPhotoSection(JobPhotoSectionProps p) {
  return PlaceholderSection(std::move(p.key), "JobPhotoSection");
}

Widget JobAssignedResourcesCard(JobAssignedResourcesCardProps p) {
  return PlaceholderSection(std::move(p.key), "JobAssignedResourcesCard");
}

Widget JobSpecialToolsCard(JobSpecialToolsCardProps p) {
  return PlaceholderSection(std::move(p.key), "JobSpecialToolsCard");
}

Widget JobTowCheckCard(JobTowCheckCardProps p) {
  return PlaceholderSection(std::move(p.key), "JobTowCheckCard");
}

Widget JobMaterialsList(JobMaterialsListProps p) {
  return PlaceholderSection(std::move(p.key), "JobMaterialsList");
}

base::Future<std::optional<bool>> JobLoadoutSheet::show(BuildContext& context, std::string) {
  return sayNotAvailable(context, "JobLoadoutSheet");
}

}  // namespace app
