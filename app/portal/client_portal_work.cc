// The Work tab: the visit-prep question, priced add-on requests to answer, jobs by stage with
// their progress and photos, and the customer's sign-off of finished work.
#include <limits>
#include <utility>

#include "app/portal/client_portal_state.h"
#include "app/services/portal/client_portal_service.h"
#include "app/services/portal/portal_addon_service.h"
#include "app/wexloom_ui/widgets/wx_button.h"
#include "app/widgets/estimate_signature_dialog.h"
#include "app/widgets/portal_document_actions.h"
#include "app/widgets/signature_pad.h"
#include "engine/core/binding.h"
#include "engine/widgets/badge.h"
#include "engine/widgets/material.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/sheets.h"
#include "engine/widgets/zoom_pan.h"
#include "platform/intl/intl.h"

namespace app {

using namespace ui;

namespace {

// Side of a square thumbnail. The image, its fallback box and the height of the strip all use it,
// and the strip's item extent is derived from it, so a change here resizes them together.
constexpr double kThumb = 96;
const IconData kImageNotSupported{0xf116};
const IconData kTaskAlt{0xe2e6};

// Section title with an optional smaller line under it. Without `line` the column holds the title
// alone, so no empty row or extra spacing is left behind.
Widget heading(const WexloomTheme& theme, const std::string& title,
               std::optional<std::string> line = std::nullopt) {
  std::vector<Widget> children = {Text(title, {.style = theme.titleMedium()})};
  if (line)
    children.push_back(
        Text(*line, {.style = theme.bodySmall().merge({.color = theme.secondaryText()})}));
  return Padding({.padding = EdgeInsets::fromLTRB(0, 12, 0, 4),
                  .child = Column({.crossAxisAlignment = CrossAxisAlignment::start,
                                   .spacing = 2,
                                   .children = std::move(children)})});
}

// Shared frame for the cards on this tab. The column stretches its rows to the card's width, so a
// row with an Expanded child can push its last item to the right edge. The key goes on the Card
// itself, and `rows` is consumed by the move.
Widget cardOf(std::vector<Widget> rows, Key key = {}) {
  return Card({.key = std::move(key),
               .child = Padding({.padding = EdgeInsets::all(16),
                                 .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                  .spacing = 8,
                                                  .children = std::move(rows)})})});
}

}  // namespace

// Puts the prep card first, then the add-on sections, then the three job groups. The first two are
// built right away because they are short; job cards are handed to tabPage as builders that run
// later.
Widget ClientPortalState::_buildWorkTab(const WexloomTheme& theme) {
  std::vector<Widget> children;
  for (auto& w : _buildPrepSection(theme)) children.push_back(std::move(w));
  for (auto& w : _buildAddonSection(theme)) children.push_back(std::move(w));
  // The empty message depends on the state and not on `children`, and all five sources must be
  // empty. An add-on request that was answered long ago still counts as content, so a customer
  // with one old request and no jobs sees that request instead of this message.
  if (_jobsInProgress.empty() && _jobsAwaitingSignOff.empty() && _signedOffJobs.empty() &&
      _addonRequests.empty() && !_prepRequest)
    return tabPage("work", {Text("No work scheduled yet.", {.style = theme.bodyMedium()})}, true);
  // From here on the tab is a list of row builders. The finished prep and add-on widgets are
  // wrapped first, so they stay above the job groups appended below.
  std::vector<PortalRow> rows = fixedRows(std::move(children));
  // Job cards are built as they scroll into view; each reads its group of the state when built.
  auto group = [&](std::vector<PortalJob> ClientPortalState::*jobs, int kind) {
    // The builder captures a pointer to the member and an index, not a reference to the job. It
    // may run after `_load` has replaced the vector, when a reference to an element would dangle.
    for (std::size_t i = 0; i < (this->*jobs).size(); ++i)
      rows.push_back([this, jobs, kind, i](BuildContext& c) -> Widget {
        const auto& list = this->*jobs;
        // Guards against a list that shrank after the rows were laid out. If three jobs were
        // waiting and one is signed off, a builder still holding i = 2 finds a size of 2 and gives
        // an empty box instead of reading past the end.
        if (i >= list.size()) return SizedBoxShrink();
        // Looked up again from the row's own context, because the `theme` reference of the outer
        // call is not captured and this code runs after that call has returned.
        const auto& theme = WexloomTheme::of(c);
        // kind 0 is a job in progress, 1 a job awaiting sign-off and 2 a signed one. Kinds 0 and 1
        // share a card that differs in the sign-off button; kind 2 has its own card with the
        // signature.
        return kind == 2 ? signedOffCard(theme, list[i]) : _buildJobCard(theme, list[i], kind == 1);
      });
  };
  // A heading is added together with its group, so an empty group leaves no heading behind. The
  // order of these three blocks is the order on the page.
  if (!_jobsInProgress.empty()) {
    rows.push_back(fixedRow(heading(theme, "In Progress", "Where your work stands right now.")));
    group(&ClientPortalState::_jobsInProgress, 0);
  }
  if (!_jobsAwaitingSignOff.empty()) {
    rows.push_back(fixedRow(heading(theme, "Ready for Sign-off",
                                    "Sign off when work is complete to your satisfaction.")));
    group(&ClientPortalState::_jobsAwaitingSignOff, 1);
  }
  if (!_signedOffJobs.empty()) {
    rows.push_back(fixedRow(heading(theme, "Signed Off")));
    group(&ClientPortalState::_signedOffJobs, 2);
  }
  return tabPage("work", std::move(rows));
}

// Gives one card, or an empty list when there is no prep request, which lets the caller append the
// result without a check. Past the first line `_prepRequest` may be dereferenced freely.
std::vector<Widget> ClientPortalState::_buildPrepSection(const WexloomTheme& theme) {
  if (!_prepRequest) return {};
  std::vector<Widget> rows = {
      Row({.spacing = 8,
           .children = {Icon(kTaskAlt, {.color = theme.primary()}),
                        Text("Before we arrive", {.style = theme.titleMedium()})}}),
      Text("Please make sure " + _prepRequest->ask() + ".",
           {.key = ValueKey("portal-prep-ask"), .style = theme.bodyMedium()})};
  // The visit line needs a date; a title alone does not produce it. The time is converted to local
  // before formatting, so day and hour both follow the device's zone, and a request without a
  // title reads "Your visit".
  if (_prepRequest->scheduledDate) {
    const base::DateTime local = _prepRequest->scheduledDate->toLocal();
    rows.push_back(Text(_prepRequest->title.value_or("Your visit") + " \u00b7 " +
                            intl::formatDate("yMMMEd", local) + " " + intl::formatDate("jm", local),
                        {.style = theme.bodySmall().merge({.color = theme.secondaryText()})}));
  }
  // Both buttons get an empty handler while an answer is being saved, so a second press, or a
  // press on the other button, cannot send a second answer before the first one returns.
  rows.push_back(Row({.spacing = 8,
                      .children = {FilledButton({.key = ValueKey("portal-prep-yes"),
                                                 .onPressed = _prepSaving ? std::function<void()>()
                                                                          : [this] { _respondToPrep(true); },
                                                 .child = Text("All set")}),
                                   OutlinedButton({.key = ValueKey("portal-prep-no"),
                                                   .onPressed = _prepSaving ? std::function<void()>()
                                                                            : [this] { _respondToPrep(false); },
                                                   .child = Text("Not yet")})}}));
  rows.push_back(Text(
      "Can't get to it? Say so below and we will send you a price to take care of it for you.",
      {.style = theme.bodySmall().merge({.color = theme.secondaryText()})}));
  return {cardOf(std::move(rows), ValueKey("portal-prep-card"))};
}

// Text for a request that has nothing left to answer. With a price, "approved" reads "Approved", a
// dash and the amount; without one it reads "Approved." A status not listed here is shown to the
// customer as it is stored, so a new status needs its own sentence.
std::string ClientPortalState::_addonStatusLabel(const PortalAddonRequest& request) const {
  // Without a price an approved request still reads as approved, only without the amount.
  auto priced = [&](const char* words) {
    return request.price ? std::string(words) + " \u2014 " + portalMoney(*request.price) + "."
                         : std::string(words) + ".";
  };
  if (request.status == "new") return "We are working out what this would cost.";
  if (request.status == "approved") return priced("Approved");
  if (request.status == "invoiced") return priced("Done and invoiced");
  return request.status;
}

// Sorts the requests into two piles in one pass, keeping their order: those that need an answer
// get buttons, the rest get a status line. The waiting pile is placed first whatever the order of
// the requests.
std::vector<Widget> ClientPortalState::_buildAddonSection(const WexloomTheme& theme) {
  std::vector<Widget> waiting, asked;
  for (const auto& request : _addonRequests) {
    const std::string id = std::to_string(request.id);
    if (request.needsAnswer()) {
      // The price is dereferenced without a check, so this branch relies on needsAnswer() being
      // true only for a request that has a price. Keep that condition if needsAnswer() changes.
      std::string price = portalMoney(*request.price);
      // The note and the job title are joined to the price with a middle dot, giving a line such
      // as price, note, "on" job title. A missing part drops out along with its dot.
      if (request.priceNote && !request.priceNote->empty()) price += " \u00b7 " + *request.priceNote;
      if (request.jobTitle) price += " \u00b7 on " + *request.jobTitle;
      // An unset `_respondingAddonId` equals no id, so nothing is busy at rest. While request 5 is
      // being answered its two buttons are disabled and those of the other requests stay active.
      const bool busy = _respondingAddonId == request.id;
      // The handlers below copy the whole request, since the element of `_addonRequests` may be
      // gone by the time a button is pressed.
      waiting.push_back(cardOf(
          {Text(request.requestText, {.style = theme.bodyLarge()}),
           Text(price, {.style = theme.bodyMedium().merge({.color = theme.primary()})}),
           Row({.spacing = 8,
                .children = {FilledButton({.key = ValueKey("portal-addon-yes-" + id),
                                           .onPressed = busy ? std::function<void()>()
                                                             : [this, request] { _respondToAddon(request, true); },
                                           .child = Text("Yes, go ahead")}),
                             OutlinedButton({.key = ValueKey("portal-addon-no-" + id),
                                             .onPressed = busy ? std::function<void()>()
                                                               : [this, request] { _respondToAddon(request, false); },
                                             .child = Text("No thanks")})}})},
          ValueKey("portal-addon-" + id)));
    } else {
      std::vector<Widget> row = {
          Expanded({.child = Column({.crossAxisAlignment = CrossAxisAlignment::start,
                                     .spacing = 4,
                                     .children = {Text(request.requestText, {.style = theme.bodyLarge()}),
                                                  Text(_addonStatusLabel(request),
                                                       {.style = theme.bodySmall()})}})})};
      if (request.isApproved()) row.push_back(Icon(Icons::check_circle, {.color = theme.success()}));
      asked.push_back(cardOf({Row({.children = std::move(row)})}, ValueKey("portal-addon-" + id)));
    }
  }
  std::vector<Widget> out;
  // Each pile brings its own heading and closing gap, so an empty pile adds nothing and the result
  // is empty when there are no requests at all.
  if (!waiting.empty()) {
    out.push_back(heading(theme, "Waiting on you", "We can add this to your visit once you say yes."));
    for (auto& w : waiting) out.push_back(std::move(w));
    out.push_back(SizedBox({.height = 12}));
  }
  if (!asked.empty()) {
    out.push_back(heading(theme, "What you asked for"));
    for (auto& w : asked) out.push_back(std::move(w));
    out.push_back(SizedBox({.height = 12}));
  }
  return out;
}

// Card for a job that is not signed yet: title and phase, description, progress bar, a line of
// facts, photos and, with `showSignOff`, the button. The optional parts are skipped when their
// data is missing, so a bare job still gives a valid card.
Widget ClientPortalState::_buildJobCard(const WexloomTheme& theme, const PortalJob& job,
                                        bool showSignOff) {
  const auto& progress = job.progress;
  // One colour ties the phase label, its 12% tinted background and the progress bar together. At
  // 99 percent it is the primary colour; from 100 it switches to the success colour.
  const Color tone = progress.percent >= 100 ? theme.success() : theme.primary();
  const std::string id = std::to_string(job.id());
  std::vector<Widget> rows = {Row(
      {.spacing = 8,
       .children = {Expanded({.child = Text(job.row.getField<std::string>("title").value_or(""),
                                            {.style = theme.titleMedium()})}),
                    Container({.key = ValueKey("portal-phase-" + id),
                               .padding = EdgeInsets::symmetric(10, 4),
                               .decoration = BoxDecoration{.color = tone.withOpacity(0.12),
                                                           .borderRadius = BorderRadius::circular(12)},
                               .child = Text(progress.phase,
                                             {.style = theme.labelMedium().merge({.color = tone})})})}})};
  const std::string description = job.row.getField<std::string>("description").value_or("");
  if (!description.empty())
    rows.push_back(Text(description, {.style = theme.bodyMedium(),
                                      .maxLines = 3,
                                      .overflow = TextOverflow::ellipsis}));
  // The percentage is turned into a fraction for the bar: 45 becomes 0.45 and 100 becomes 1.0. The
  // value is passed on without clamping, so its range is decided where `progress` is computed.
  rows.push_back(LinearProgressIndicator({.key = ValueKey("portal-progress-" + id),
                                          .value = static_cast<double>(progress.percent) / 100.0,
                                          .color = tone}));
  std::vector<Widget> facts = {Text(std::to_string(progress.percent) + "%", {.style = theme.bodySmall()})};
  // The middle slot is always filled, by the task summary or by a spacer. Either one takes up the
  // free width, which keeps the percentage on the left and the date on the right.
  if (auto summary = progress.taskSummary())
    facts.push_back(Expanded({.child = Text(*summary, {.style = theme.bodySmall(),
                                                       .textAlign = TextAlign::center})}));
  else
    facts.push_back(Spacer());
  if (auto when = job.row.getField<base::DateTime>("scheduled_date"))
    facts.push_back(Text(portalDate(*when), {.style = theme.bodySmall()}));
  rows.push_back(Row({.spacing = 8, .children = std::move(facts)}));
  if (!job.photos.empty()) rows.push_back(_buildPhotoStrip(theme, job, false));
  if (showSignOff) {
    // Compared by job id, so the busy label shows on the card being signed and not on the others
    // in the group.
    const bool signing = _signingJobId == job.id();
    // The empty action blocks a second sign-off while the first is being sent. The action holds a
    // copy of the job, because signing waits for a dialog and a request, during which the list may
    // be replaced.
    rows.push_back(WxButton({.key = ValueKey("portal-signoff-" + id),
                             .text = signing ? std::string("Processing\u2026")
                                             : std::string("Sign Off Completed Work"),
                             .onPressed = signing ? AsyncAction()
                                                  : AsyncAction([this, job]() {
                                                      return _signOffJob(job).future();
                                                    }),
                             .options = {.height = 44, .width = kPortalFullWidth},
                             .icon = Icon(kPortalPen, {.size = 18})}));
  }
  return cardOf(std::move(rows), ValueKey("portal-job-" + id));
}

// Card for finished work, read from the completion fields of the job's row. A missing signer name
// becomes "client", and the date is added only when a signing time is stored, so the line reads
// well with either one absent.
Widget ClientPortalState::signedOffCard(const WexloomTheme& theme, const PortalJob& job) {
  std::string by = "Signed by " + job.row.getField<std::string>("completion_signature_name").value_or("client");
  if (auto at = job.row.getField<base::DateTime>("completion_signed_at")) by += " on " + portalDate(*at);
  std::vector<Widget> rows = {Row(
      {.spacing = 8,
       .children = {Expanded({.child = Column({.crossAxisAlignment = CrossAxisAlignment::start,
                                               .spacing = 2,
                                               .children = {Text(job.row.getField<std::string>("title").value_or(""),
                                                                 {.style = theme.titleMedium()}),
                                                            Text(by, {.style = theme.bodySmall()})}})}),
                    Icon(Icons::check_circle, {.color = theme.success()})}})};
  if (!job.photos.empty()) rows.push_back(_buildPhotoStrip(theme, job, true));
  // The stored signature is passed on as a data URL. An empty or missing one leaves the preview
  // out and the rest of the card unchanged.
  const std::string signature = job.row.getField<std::string>("completion_signature_data").value_or("");
  if (!signature.empty()) rows.push_back(SignatureImagePreview({.dataUrl = signature, .height = 64}));
  rows.push_back(PortalDocumentActions({.accessToken = token(),
                                        .documentType = PortalDocumentType::workSummary,
                                        .documentId = job.id()}));
  return cardOf(std::move(rows), ValueKey("portal-job-" + std::to_string(job.id())));
}

Widget ClientPortalState::_buildPhotoStrip(const WexloomTheme& theme, const PortalJob& job, bool inset) {
  std::vector<Widget> thumbs;
  // Copied out of the theme because the error builder runs later, when an image fails, and must
  // not depend on the `theme` reference.
  const Color grey = theme.alternate();
  const Color muted = theme.secondaryText();
  for (std::size_t i = 0; i < job.photos.size(); ++i) {
    // A copy for the tap handler, which can outlive the job this strip was built from.
    const PortalJobPhoto photo = job.photos[i];
    // The last number is the photo's position, not its id. The first photo of job 12 is
    // "portal-photo-12-0", and its fallback box adds "-failed".
    const std::string key = "portal-photo-" + std::to_string(job.id()) + "-" + std::to_string(i);
    Widget image = ImageNetwork(photo.fileUrl, {.width = kThumb,
                                                .height = kThumb,
                                                .fit = BoxFit::cover,
                                                .errorBuilder = [grey, muted, key](BuildContext&) {
                                                  // The fallback has the same size as the image, so a
                                                  // failed photo does not shift its neighbours. It
                                                  // sits inside the same gesture detector and can
                                                  // still be tapped; the dialog then tries to load the
                                                  // photo itself.
                                                  return Container({.key = ValueKey(key + "-failed"),
                                                                    .color = grey,
                                                                    .width = kThumb,
                                                                    .height = kThumb,
                                                                    .child = Center(Icon(kImageNotSupported,
                                                                                         {.color = muted}))});
                                                }});
    thumbs.push_back(GestureDetector({.key = ValueKey(key),
                                      .onTap = [this, photo] { _openPhoto(photo); },
                                      .child = ClipRRect({.borderRadius = BorderRadius::circular(8),
                                                          .child = SizedBox({.width = kThumb,
                                                                             .height = kThumb,
                                                                             .child = image})})}));
  }
  // A horizontal list has no height of its own inside a column, so the box gives it one.
  return SizedBox({.height = kThumb,
                   .child = ListView({.scrollDirection = Axis::horizontal,
                                      .padding = inset ? EdgeInsets::symmetric(0, 16) : EdgeInsets(),
                                      .separatorBuilder = [](BuildContext&, int) {
                                        return SizedBox({.width = 8});
                                      },
                                      .itemExtent = kThumb + 8,
                                      .children = std::move(thumbs)})});
}

// Takes the photo by value: a coroutine keeps its parameters in its own frame, and the builder
// holds a further copy for as long as the dialog may rebuild. The dialog's result is not used.
Task<> ClientPortalState::_openPhoto(PortalJobPhoto photo) {
  co_await showDialog<bool>(context(), {.builder = [photo](BuildContext& c) {
    BuildContext* ctx = &c;
    const auto& theme = WexloomTheme::of(c);
    // The viewer has a fixed size, so the dialog does not jump when the image arrives. The image
    // is fitted whole inside it, unlike the thumbnail, which is cropped to fill its square.
    std::vector<Widget> children = {SizedBox(
        {.width = 560,
         .height = 420,
         .child = ZoomPanViewer(
             {.key = ValueKey("portal-photo-viewer"),
              .child = ImageNetwork(photo.fileUrl,
                                    {.fit = BoxFit::contain,
                                     .errorBuilder = [](BuildContext& e) {
                                       return Center(Text("This photo could not be loaded.",
                                                          {.key = ValueKey("portal-photo-failed"),
                                                           .style = WexloomTheme::of(e).bodyMedium()}));
                                     }})})})};
    if (photo.caption && !photo.caption->empty())
      children.push_back(Text(*photo.caption, {.key = ValueKey("portal-photo-caption"),
                                               .style = theme.bodyMedium()}));
    return AlertDialog({.key = ValueKey("portal-photo-dialog"),
                        .content = Column({.mainAxisSize = MainAxisSize::min,
                                           .spacing = 12,
                                           .children = std::move(children)}),
                        .actions = {TextButton({.key = ValueKey("portal-photo-close"),
                                                .onPressed = [ctx] { Navigator::pop(*ctx); },
                                                .child = Text("Close")})}});
  }});
}

// Asks for a signature, sends it, then reloads. The job is taken by value because it is read again
// after both waits, when the card that started this may have been rebuilt.
Task<> ClientPortalState::_signOffJob(PortalJob job) {
  auto signature = co_await showEstimateSignatureDialog(context(), EstimateSignatureMode::completeWork);
  // The dialog was closed without a signature. Nothing has been sent or marked busy yet, so there
  // is nothing to undo.
  if (!signature) co_return;
  // Set after the dialog and not before, so the button reads "Processing…" just while the request
  // is on its way.
  setState([&] { _signingJobId = job.id(); });
  auto error = co_await ClientPortalService::instance().completeJobFromPortal(
      token(), job.id(), signature->signerName, signature->signatureDataUrl);
  // Runs before the error check, so the button comes back on failure as well. The id is cleared
  // only if it is still this job's: if job 9 was started while job 7 was being sent, the end of 7
  // leaves 9 marked as busy.
  setState([&] {
    if (_signingJobId == job.id()) _signingJobId.reset();
  });
  // A value here is the message to show. The lists are left as they were, so the job keeps its
  // button and the customer can try again.
  if (error) {
    notice(*error);
    co_return;
  }
  notice("Work signed off. Thank you!");
  // The card does not move by itself; fresh data puts the job in its new group. The thanks above
  // appear first, without waiting for this load.
  co_await _load();
}

// Sends a yes or no for one request. The request is held by value, since its id is needed after
// the wait to release the buttons.
Task<> ClientPortalState::_respondToAddon(PortalAddonRequest request, bool approved) {
  setState([&] { _respondingAddonId = request.id; });
  auto error = co_await PortalAddonService::instance().respond(token(), request.id, approved);
  // Same rule as for sign-off: a later answer to another request may have taken over the id, and
  // that one must stay busy.
  setState([&] {
    if (_respondingAddonId == request.id) _respondingAddonId.reset();
  });
  if (error) {
    notice(*error);
    co_return;
  }
  co_await _load();
}

// Shared by "All set" and "Not yet". A plain flag is enough here, as there is at most one prep
// request, while jobs and add-ons need an id.
Task<> ClientPortalState::_respondToPrep(bool confirmed) {
  setState([&] { _prepSaving = true; });
  auto error = co_await PortalAddonService::instance().confirmPrep(token(), confirmed);
  // Lowered on success and failure alike, before the error is looked at; otherwise a failed save
  // would leave both buttons disabled.
  setState([&] { _prepSaving = false; });
  if (error) {
    notice(*error);
    co_return;
  }
  // The section is drawn from `_prepRequest`, so the answer shows up on the tab through this
  // reload and not through a local change.
  co_await _load();
}

}  // namespace app
