/*
 * Stands in for the job page's house plan card with a placeholder that names it.
 */
#include "app/widgets/job_page_placeholders.h"

#include "app/widgets/placeholder_section.h"

namespace app {

using namespace ui;

Widget JobHousePlanCard(std::string, Key key) {
  return PlaceholderSection(std::move(key), "JobHousePlanCard");
}

}  // namespace app
