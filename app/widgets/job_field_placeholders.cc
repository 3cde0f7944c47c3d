/*
 * Draws a named placeholder section under the caller's key, without reading the other props.
 */
#include "app/widgets/job_field_placeholders.h"

#include "app/widgets/placeholder_section.h"

namespace app {

using namespace ui;

Widget JobTowCheckCard(JobTowCheckCardProps p) {
  return PlaceholderSection(std::move(p.key), "JobTowCheckCard");
}

}  // namespace app
