/*
 * Turns a job row from the local database into display values and draws them as one row of the
 * search list. The JobRowValues::of() overloads share a template that reads the columns both query
 * types have; JobRow() then lays those values out without touching the database row again. The
 * drawing happens in a Builder, so theme and language are looked up each time the row is built.
 * What the row does when pressed comes from the callbacks and the start button in its props.
 */
#include "app/jobs/jobs/job_row.h"

#include "app/l10n/app_localizations.h"
#include "app/utils/job_display.h"
#include "app/utils/local_datetime.h"
#include "app/wexloom/wexloom_util.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/core/builders.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/ink_well.h"
#include "engine/widgets/text.h"

namespace app {

using namespace ui;

namespace {

const IconData kJobRowDirectionsIcon{0xe52e};

// Works for any row type with these accessors, a data map and readDouble(). It leaves invoiced at
// its default of false, so a caller whose row knows the invoice state must set it afterwards.
template <typename Row>
JobRowValues jobRowValuesOf(const Row& row) {
  JobRowValues v;
  v.jobId = row.jobId();
  v.clientId = row.clientId();
  v.title = row.title();
  v.scheduledDate = row.scheduledDate();
  // Read once as an optional and used twice: as the fallback for an empty title and as the client
  // line.
  const std::optional<std::string> displayName = textFormOf(row.data["display_name"]);
  v.listTitle = jobListTitle(displayName, v.scheduledDate, v.title);
  v.clientLabel = jobClientLabel(displayName);
  v.hoursLabel = jobEstimatedHoursLabel(row.readDouble("estimated_hours"));
  return v;
}

}  // namespace

JobRowValues JobRowValues::of(const GetJobsRow& row) {
  JobRowValues v = jobRowValuesOf(row);
  v.invoiced = row.isInvoiced();
  return v;
}

// Sets no invoice state, so rows made from this query never show the invoiced badge.
JobRowValues JobRowValues::of(const GetJobsCopyRow& row) {
  return jobRowValuesOf(row);
}

// The lambda keeps its own copy of p because the builder runs after this call has returned and may
// run again. For the same reason the body copies startButton and the callbacks and does not move
// them out. The key is moved to the Builder before that copy is made, so p.key must not be used
// inside.
Widget JobRow(JobRowProps p) {
  return Builder(
      {.key = std::move(p.key), .builder = [p](BuildContext& context) -> Widget {
         const auto& theme = WexloomTheme::of(context);
         auto& l10n = AppLocalizations::of(context);
         const JobRowValues& v = p.values;
         // The title is the flexible part of this line: when space is short it is cut with an
         // ellipsis, while the badge, date and hours keep their width.
         std::vector<Widget> firstLine = {
             Flexible({.child = Text(v.listTitle, {.key = ValueKey("job-row-title"),
                                                   .style = theme.titleMedium(),
                                                   .maxLines = 1,
                                                   .overflow = TextOverflow::ellipsis})})};
         if (p.showInvoicedBadge && v.invoiced) {
           firstLine.push_back(Text(l10n.invoiced(), {.key = ValueKey("job-row-invoiced"),
                                                      .style = theme.bodySmall().merge(
                                                          {.color = theme.secondaryText()})}));
         }
         firstLine.push_back(Text(":"));
         // A job at 9:30 in the morning on 14 December reads "12/14 9:30 AM".
         firstLine.push_back(
             Text(dateTimeFormat("M/d h:mm a", dateTimeFromSqliteEpoch(v.scheduledDate)),
                  {.style = theme.bodyMedium()}));
         // An empty label is left out altogether, since an empty Text would still take up the
         // row's spacing of 6.
         if (!v.hoursLabel.empty()) {
           firstLine.push_back(Text(v.hoursLabel, {.style = theme.bodySmall()}));
         }
         Widget secondLine = Row(
             {.spacing = 4,
              .children = {
                  IconButton({.key = ValueKey("job-row-chevron"),
                              .onPressed = [] {},
                              .child = Icon(Icons::chevron_right)}),
                  Expanded({.child = Text(v.clientLabel, {.style = theme.bodyMedium(),
                                                          .maxLines = 1,
                                                          .overflow = TextOverflow::ellipsis})}),
                  IconButton({.key = ValueKey("job-row-directions"),
                              .onPressed = p.onDirections,
                              .child = Icon(kJobRowDirectionsIcon)}),
              }});
         Widget body = Row(
             {.spacing = 12,
              .children = {
                  p.startButton,
                  Expanded({.child = Column(
                                {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                 .mainAxisSize = MainAxisSize::min,
                                 .children = {Row({.spacing = 6, .children = std::move(firstLine)}),
                                              std::move(secondLine)}})}),
              }});
         // Shared by the box and the InkWell, so that the tap effect follows the rounded corners.
         const BorderRadius radius = BorderRadius::circular(12);
         return Container({
             .key = ValueKey(p.outlined ? "job-row-outlined" : "job-row-plain"),
             .decoration =
                 BoxDecoration{.color = theme.secondaryBackground(),
                               .border = p.outlined ? std::optional<Border>(Border::all(
                                                          {.color = theme.primary(), .width = 2}))
                                                    : std::nullopt,
                               .borderRadius = radius},
             .child = InkWell({.key = ValueKey("job-row-tap"),
                               .onTap = p.onTap,
                               .borderRadius = radius,
                               .child = Padding({.padding = EdgeInsets::all(8), .child = body})}),
         });
       }});
}

}  // namespace app
