/*
 * Shows the latest review requests as a scrolling list, with a spinner, a failure view with retry,
 * or a hint when there are none. One coroutine, _load, does the reading: the first display, the
 * refresh button, pull-to-refresh and retry all go through it. It publishes its outcome through
 * three fields, and build picks the body from them alone. Each row's text comes from subtitleOf
 * and its icon from the request's status.
 */
#include "app/marketing/review_requests_list_widget.h"

#include <optional>
#include <string>
#include <vector>

#include "app/services/marketing/review_request_service.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "engine/core/task.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"
#include "platform/intl/intl.h"

namespace app {
namespace {

using namespace ui;

const IconData kStarBorder{0xe83a};
const Color kPendingOrange(0xffff9800);

constexpr const char* kEmpty =
    "No review requests yet. Enable auto-send in Marketing settings or tap Send Review Request "
    "on a completed job.";

// Joins the parts that apply with a middle dot. In a UTC time zone, a pending request without a
// channel, created on January 5, 2025 at 16:00 and due the next day at 9:00, reads "pending · Jan
// 5, 2025 4:00 PM · sends Jan 6 9:00 AM".
std::string subtitleOf(const ReviewRequestRow& r) {
  std::vector<std::string> parts = {r.status};
  if (r.channel) parts.push_back("via " + *r.channel);
  parts.push_back(intl::formatDate("MMM d, y h:mm a", r.createdAt.toLocal()));
  // The planned time matters while the request still waits; once it has another status, the time
  // is left out even if the row still has one.
  if (r.status == "pending" && r.sendAfter)
    parts.push_back("sends " + intl::formatDate("MMM d h:mm a", r.sendAfter->toLocal()));
  if (r.errorMessage) parts.push_back(*r.errorMessage);
  std::string out;
  // The separator goes before each part but the first, so a lone part gets none. The status is
  // always there, so the line has at least two parts with the creation time.
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? " · " : "") + parts[i];
  return out;
}

class ReviewRequestsListState : public State<ReviewRequestsListWidget> {
 public:
  void initState() override { (void)_load(); }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    Widget body;
    // The order of the tests matters: rows_ is also empty during the first load and after a failed
    // one, so testing it earlier would show the "no requests" hint in those cases.
    if (loading_) {
      body = Center(CircularProgressIndicator({.key = ValueKey("review-requests-loading")}));
    } else if (error_) {
      body = BaltruneLoadFailure("Could not load review requests", *error_,
                                 [this] { (void)_load(); }, "review-requests-retry");
    } else if (rows_.empty()) {
      TextStyle muted = theme.bodyMedium();
      muted.color = theme.secondaryText();
      body = Center(Padding({.padding = EdgeInsets::all(24),
                             .child = Text(kEmpty, {.key = ValueKey("review-requests-empty"),
                                                    .style = muted,
                                                    .textAlign = TextAlign::center})}));
    } else {
      // The callback awaits _load, so the future it hands to the indicator completes when the read
      // is over.
      body = RefreshIndicator(
          {.onRefresh = [this]() -> base::Future<void> { co_await _load(); },
           .child = ListViewBuilder(
               {.key = ValueKey("review-requests-list"),
                .itemCount = static_cast<int>(rows_.size()),
                .itemBuilder = [this](BuildContext& c, int i) { return tile(WexloomTheme::of(c), i); },
                .separatorBuilder = [](BuildContext&, int) { return Divider({.height = 1}); },
                .itemExtent = 76})});
    }
    return Scaffold(
        {.appBar = BaltruneAppBar(
             {.title = "Review requests",
              .actions = {IconButton({.key = ValueKey("review-requests-refresh"),
                                      .onPressed = [this] { (void)_load(); },
                                      .tooltip = "Refresh",
                                      .child = Icon(Icons::refresh)})},
              .leading = baltruneAppBarLeading(context)}),
         .body = body});
  }

 private:
  // The index must be below rows_.size(); the list's itemCount ensures that.
  Widget tile(const WexloomTheme& theme, int i) {
    const ReviewRequestRow& r = rows_[i];
    // Every status other than "failed" and "pending" gets the star, so a new status needs its own
    // branch here if it should look different.
    Widget icon = r.status == "failed"    ? Icon(Icons::error_outline, {.color = theme.error()})
                  : r.status == "pending" ? Icon(Icons::schedule, {.color = kPendingOrange})
                                          : Icon(kStarBorder, {.color = theme.primary()});
    return ListTile({.key = ValueKey("review-request-" + std::to_string(i)),
                     .leading = icon,
                     .title = Text(r.clientName.value_or("Client #" + std::to_string(r.clientId))),
                     .subtitle = Text(subtitleOf(r), {.maxLines = 3, .overflow = TextOverflow::ellipsis}),
                     .isThreeLine = true});
  }

  // Does not throw when the read fails: the failure becomes text in error_, which lets callers
  // drop the task.
  Task<> _load() {
    setState([&] {
      loading_ = true;
      error_.reset();
    });
    // The result is gathered in locals and moved into the fields in one step. After a failure rows
    // is still empty, so earlier rows are dropped and the error takes their place.
    std::vector<ReviewRequestRow> rows;
    std::optional<std::string> error;
    try {
      rows = co_await ReviewRequestService::instance().listRecent();
    } catch (...) {
      error = base::describeError(std::current_exception());
    }
    // The page may have been closed while the read was under way; its state must not be updated
    // then.
    if (!mounted()) co_return;
    setState([&] {
      rows_ = std::move(rows);
      error_ = std::move(error);
      loading_ = false;
    });
  }

  std::vector<ReviewRequestRow> rows_;
  // Starts true so that the first build shows the spinner rather than the empty hint.
  bool loading_ = true;
  std::optional<std::string> error_;
};

}  // namespace

ReviewRequestsListWidget::ReviewRequestsListWidget(Key key) : StatefulWidget(std::move(key)) {}

std::shared_ptr<StateBase> ReviewRequestsListWidget::createState() const {
  return std::make_shared<ReviewRequestsListState>();
}

}  // namespace app
