/*
 * Shows quote requests as a lead pipeline, either as a board with one column per stage or as a
 * list that can be filtered by stage. The state loads the stages and the requests together, groups
 * the requests by status, and both views draw from that one result. Dragging a card, choosing from
 * a card's sheet or from a row's menu lead to the same few actions, which call the service and
 * then load everything again instead of editing rows in place. Small dialogs collect a deal value,
 * the deal details or the stage names, and answer nothing when cancelled. The grouping holds
 * pointers into the loaded rows, so the two must be replaced together. The functions at the end
 * build the machine summary line and split typed stage names.
 */
#include <limits>

#include "app/portal/quote_requests_list_widget.h"

#include <algorithm>
#include <cmath>

#include "app/portal/quote_page_parts.h"
#include "app/services/documents/document_navigation.h"
#include "app/services/foundation/app_logger.h"
#include "app/services/quotes/quote_portal_service.h"
#include "app/utils/failure_text.h"
#include "app/utils/money.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom/wexloom_layout.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "engine/core/task.h"
#include "engine/router/router.h"
#include "engine/widgets/avatar.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/chip.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/drag.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/form.h"
#include "engine/widgets/ink_well.h"
#include "engine/widgets/menus.h"
#include "engine/widgets/number_field.h"
#include "engine/widgets/pickers.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "platform/intl/intl.h"

namespace app {
namespace {

using namespace ui;
using base::Json;

constexpr const char* kLogTag = "QuoteRequests";
// Used both when there are no requests at all and when the chosen filter matches none.
constexpr const char* kNoRequests = "No quote requests yet.";
// Also sets the width of a card while it is being dragged, which is this less 16.
constexpr double kColumnWidth = 280;
const IconData kViewList{0xe8ef}, kViewColumn{0xe8ec}, kMoreVert{0xe5d4}, kClose{0xe5cd};

// Columns read in place and leniently: a value of another kind reads as missing, and numeric
// columns may come as numbers or decimal text.
std::string text(const QuoteRequestsRow& row, std::string_view key) {
  // Missing, null and non-text columns all come back as an empty string, so callers need a single
  // test for "nothing to show".
  auto v = row.column(key);
  return v && v->isString() ? std::string(v->string()) : std::string();
}
// A JSON number is used as it is, and text goes through Money, so 12.5 and "12.50" give the same
// value. Null, unreadable text and other kinds give nothing, which callers can tell apart from
// zero.
std::optional<double> number(const QuoteRequestsRow& row, std::string_view key) {
  auto v = row.column(key);
  if (!v || v->isNull()) return std::nullopt;
  if (v->isNumber()) return v->number();
  if (v->isString())
    if (auto m = Money::parse(std::string(v->string()))) return m->toDouble();
  return std::nullopt;
}
// Stricter than number(): a JSON integer is accepted, but the text "42" is not. It serves for ids,
// where a rounded or guessed value would point at another record.
std::optional<std::int64_t> integer(const QuoteRequestsRow& row, std::string_view key) {
  auto v = row.column(key);
  if (!v || v->kind() != supabase::JsonView::Kind::kInteger) return std::nullopt;
  return v->integer();
}
std::optional<std::int64_t> idOf(const QuoteRequestsRow& row) {
  return integer(row, "id");
}
// A status that is missing or not text counts as "new", so such a request lands in that column. An
// empty text stays empty and belongs to no default stage.
std::string statusOf(const QuoteRequestsRow& row) {
  auto v = row.column("status");
  return v && v->isString() ? std::string(v->string()) : "new";
}
// Rounds before formatting, so 74.6 becomes "75". Used for deal values and win probabilities,
// which are shown without decimals.
std::string wholeNumber(double value) {
  return Money::fromDouble(value).roundedTo(0).toString(0);
}
// Turns a stored timestamp into a date in the user's time zone. Empty or unreadable input gives an
// empty string, so one bad timestamp cannot stop a whole card or row from being built.
std::string dateOf(const std::string& stored) {
  if (stored.empty()) return "";
  try {
    return intl::formatDate("yMMMd", base::DateTime::parse(stored).toLocal());
  } catch (...) {
    return "";
  }
}

// Known statuses have fixed colours. Everything else, including "lost" and stage names the user
// made up, falls through to the muted text colour.
Color statusColor(const WexloomTheme& theme, const std::string& status) {
  if (status == "new") return Color(0xff1e88e5);
  if (status == "reviewing") return Color(0xfffb8c00);
  if (status == "quoted") return Color(0xff00897b);
  if (status == "won") return Color(0xff43a047);
  if (status == "spam") return theme.error();
  return theme.secondaryText();
}

// The backend keeps a win probability between 0 and 100.
NumberRules probabilityRules() {
  // The check adds the upper bound to the percent kind: 100 passes and 100.5 is refused with the
  // message.
  return {.kind = NumberKind::percent, .check = [](double v) -> std::optional<std::string> {
            if (v > 100) return "Enter a number from 0 to 100.";
            return std::nullopt;
          }};
}

// The deal-details dialog's answer.
struct DealDraft {
  // No value means unassigned. The dropdown needs a string for each entry, so the dialog shows
  // this as "" and turns it back when the choice changes.
  std::optional<std::string> owner;
  std::optional<base::DateTime> closeDate;
  // Kept as typed text, because blank has a meaning of its own: the caller clears the stored
  // probability instead of writing zero.
  std::string probability;
  std::string lostReason;
};

using DatePick = std::function<base::Future<std::optional<base::DateTime>>(
    BuildContext&, base::DateTime, base::DateTime, base::DateTime)>;

// Edits a DealDraft and answers it through the navigator on Save. Cancel pops without a value,
// which _dealDetails takes as "change nothing". The dialog itself never calls the service.
class DealDetailsDialog : public StatefulWidget {
 public:
  DealDetailsDialog(std::vector<QuoteAssignee> assignees, DealDraft initial, DatePick pick)
      : assignees(std::move(assignees)), initial(std::move(initial)), pick(std::move(pick)) {}
  std::vector<QuoteAssignee> assignees;
  DealDraft initial;
  // Replaces the standard date picker when set. _pickDate tests it before use, so an empty
  // function is allowed.
  DatePick pick;
  std::shared_ptr<StateBase> createState() const override;
};

class DealDetailsDialogState : public State<DealDetailsDialog> {
 public:
  void initState() override {
    // Works on a copy, so edits that are cancelled never touch the draft the caller built.
    draft_ = widget().initial;
    probability_ = TextEditingController::create(draft_.probability);
    reason_ = TextEditingController::create(draft_.lostReason);
  }
  Widget build(BuildContext& context) override {
    BuildContext* ctx = &context;
    // The empty id comes first and stands for no owner. It matches value_or("") in the dropdown
    // below, so an unassigned deal shows "Unassigned".
    std::vector<DropdownMenuItem<std::string>> owners{{"", Text("Unassigned")}};
    for (const auto& a : widget().assignees) owners.push_back({a.userId, Text(a.label)});
    std::vector<Widget> closeRow{Expanded(
        {.child =
             Text(draft_.closeDate ? intl::formatDate("yMMMd", *draft_.closeDate) : "Not set")})};
    // The clear button exists only while a date is set. Clearing is a separate action because
    // closing the date picker without a choice leaves the date as it was.
    if (draft_.closeDate)
      closeRow.push_back(
          IconButton({.key = ValueKey("deal-close-clear"),
                      .onPressed = [this] { setState([&] { draft_.closeDate.reset(); }); },
                      .tooltip = "Clear",
                      .child = Icon(kClose)}));
    return AlertDialog(
        {.title = Text("Deal details"),
         .content =
             Form({.key = form_,
                   .child = Column(
                       {.crossAxisAlignment = CrossAxisAlignment::stretch,
                        .mainAxisSize = MainAxisSize::min,
                        .spacing = 8,
                        .children =
                            {DropdownButton<std::string>({.key = ValueKey("deal-owner"),
                                                          .value = draft_.owner.value_or(""),
                                                          .items = std::move(owners),
                                                          .onChanged =
                                                              [this](std::optional<std::string> v) {
                                                                // Both an absent choice and the empty id become "no
                                                                // owner", so the draft has one way to say
                                                                // unassigned.
                                                                setState([&] {
                                                                  draft_.owner = v && !v->empty()
                                                                                     ? v
                                                                                     : std::nullopt;
                                                                });
                                                              },
                                                          .decoration = {.labelText = "Owner"},
                                                          .isExpanded = true}),
                             ListTile({.key = ValueKey("deal-close"),
                                       .title = Text("Expected close"),
                                       .subtitle = Row({.children = std::move(closeRow)}),
                                       .onTap = [this] { _pickDate(); }}),
                             NumberFormField({.key = ValueKey("deal-probability"),
                                              .controller = probability_,
                                              .decoration = {.labelText = "Win probability %"},
                                              .rules = probabilityRules()}),
                             TextField({.key = ValueKey("deal-lost-reason"),
                                        .controller = reason_,
                                        .decoration = {.labelText = "Lost reason"}})}})}),
         .actions = {TextButton({.key = ValueKey("dialog-cancel"),
                                 .onPressed = [ctx] { Navigator::pop(*ctx); },
                                 .child = Text("Cancel")}),
                     FilledButton(
                         {.key = ValueKey("dialog-save"),
                          .onPressed =
                              [this, ctx] {
                                // A failed validation keeps the dialog open, with the field
                                // showing its message.
                                if (auto* form = form_.currentState(); form && !form->validate())
                                  return;
                                // Owner and date are written to the draft as they change, but the
                                // two text fields live in their controllers until this point.
                                // Without these lines the answer would carry the old texts.
                                draft_.probability = probability_->text();
                                draft_.lostReason = reason_->text();
                                Navigator::pop(*ctx, draft_);
                              },
                          .child = Text("Save")})}});
  }

 private:
  // Offers dates from 30 days back to 730 days ahead, counted from the start of today and not from
  // the present moment. A picker closed without a choice leaves the current date alone.
  Task<> _pickDate() {
    const base::DateTime now = base::DateTime::now();
    // Rebuilding the date from year, month and day drops the time of day, so both ends of the
    // range are whole days.
    const base::DateTime today = base::DateTime::local(now.year(), now.month(), now.day());
    const base::DateTime first = today.subtract(std::chrono::hours(24 * 30));
    const base::DateTime last = today.add(std::chrono::hours(24 * 730));
    const base::DateTime start = draft_.closeDate.value_or(today);
    auto picked = widget().pick ? co_await widget().pick(context(), start, first, last)
                                : co_await showDatePicker(
                                      context(),
                                      {.initialDate = start, .firstDate = first, .lastDate = last});
    if (picked) setState([&] { draft_.closeDate = picked; });
  }

  DealDraft draft_;
  std::shared_ptr<TextEditingController> probability_, reason_;
  GlobalKey<FormState> form_;
};

std::shared_ptr<StateBase> DealDetailsDialog::createState() const {
  return std::make_shared<DealDetailsDialogState>();
}

// A one-field dialog (the deal value, the stage list) answering the field's text.
class TextPromptDialog : public StatefulWidget {
 public:
  struct Options {
    // key becomes the widget key of the text field. prefix and helper are decoration only and are
    // not part of the answer.
    std::string title, key, initial, prefix, helper;
    // Applies to the plain text prompt. A number prompt ignores it.
    int lines = 1;
    // A number prompt: what it takes, checked before it closes.
    std::optional<NumberRules> number;
  };
  explicit TextPromptDialog(Options options) : options(std::move(options)) {}
  Options options;
  std::shared_ptr<StateBase> createState() const override;
};

// Builds one of two fields on the same controller: a validated number field inside a form, or a
// plain text field without one. Either way the answer is the raw text, and the caller does the
// parsing.
class TextPromptDialogState : public State<TextPromptDialog> {
 public:
  void initState() override { text_ = TextEditingController::create(widget().options.initial); }
  Widget build(BuildContext& context) override {
    BuildContext* ctx = &context;
    const auto& o = widget().options;
    const InputDecoration decoration{.helperText = o.helper, .prefixText = o.prefix};
    return AlertDialog({.title = Text(o.title),
                        .content = o.number
                                       ? Form({.key = form_,
                                               .child = NumberFormField({.key = ValueKey(o.key),
                                                                         .controller = text_,
                                                                         .decoration = decoration,
                                                                         .rules = *o.number,
                                                                         .autofocus = true})})
                                       : TextField({.key = ValueKey(o.key),
                                                    .controller = text_,
                                                    .decoration = decoration,
                                                    .autofocus = true,
                                                    .maxLines = o.lines}),
                        .actions = {TextButton({.key = ValueKey("dialog-cancel"),
                                                .onPressed = [ctx] { Navigator::pop(*ctx); },
                                                .child = Text("Cancel")}),
                                    FilledButton({.key = ValueKey("dialog-save"),
                                                  .onPressed =
                                                      [this, ctx] {
                                                        // A plain prompt builds no Form, so form_ has no
                                                        // state and the test passes straight through. A
                                                        // number prompt stays open until its rules accept
                                                        // the text.
                                                        if (auto* form = form_.currentState();
                                                            form && !form->validate())
                                                          return;
                                                        // An empty string is a real answer here, different
                                                        // from the missing answer that Cancel gives.
                                                        // _dealValue relies on this to tell "remove the
                                                        // value" from "leave it".
                                                        Navigator::pop(*ctx, text_->text());
                                                      },
                                                  .child = Text("Save")})}});
  }

 private:
  std::shared_ptr<TextEditingController> text_;
  GlobalKey<FormState> form_;
};

std::shared_ptr<StateBase> TextPromptDialog::createState() const {
  return std::make_shared<TextPromptDialogState>();
}

// One card action or list menu entry.
struct LeadAction {
  enum Kind { convert, perMachine, dealValue, dealDetails, openEstimate, move } kind;
  // Read only for move, where it names the target status. The other kinds are written as
  // {LeadAction::convert} and so on, which leaves it empty.
  std::string stage;
  bool operator==(const LeadAction&) const = default;
};

// Everything on screen comes from the last _load(). The actions below change data through the
// service and then load again, so rows are never edited in place.
class QuoteRequestsState : public State<QuoteRequestsListWidget> {
 public:
  void initState() override {
    service_ = widget().props.service ? widget().props.service : &QuotePortalService::instance();
    _load();
  }

  Widget build(BuildContext& context) override {
    BuildContext* ctx = &context;
    Widget body;
    // The order matters: the spinner hides old data during a reload, a failure offers a retry, and
    // the views are built only when there is at least one request.
    if (loading_) {
      body = Center(CircularProgressIndicator());
    } else if (loadError_) {
      body = quoteLoadFailure(*loadError_, "leads-retry", [this] { _load(); });
    } else if (requests_.empty()) {
      body = Center(Text(kNoRequests));
    } else {
      body = board_ ? boardView(context) : listView(context);
    }
    return Scaffold(
        {.appBar = BaltruneAppBar(
             {.title = "Lead pipeline",
              .actions = {IconButton({.key = ValueKey("leads-toggle"),
                                      .onPressed = [this] { setState([&] { board_ = !board_; }); },
                                      .tooltip = board_ ? "List view" : "Board view",
                                      .child = Icon(board_ ? kViewList : kViewColumn)}),
                          TextButton({.key = ValueKey("leads-edit-stages"),
                                      .onPressed = [this] { _editStages(); },
                                      .child = Text("Edit stages")}),
                          IconButton({.key = ValueKey("leads-refresh"),
                                      .onPressed =
                                          loading_ ? std::function<void()>() : [this] { _load(); },
                                      .tooltip = "Refresh",
                                      .child = Icon(Icons::refresh)})},
              .leading = IconButton({.key = ValueKey("leads-back"),
                                     .onPressed = [ctx] { Router::of(*ctx).safePop(); },
                                     .child = Icon(Icons::arrow_back)})}),
         .body = std::move(body)});
  }

 private:
  // ---- Board ----

  // The requests of each status, in list order; made once per load.
  const std::vector<const QuoteRequestsRow*>& inStage(const std::string& stage) const {
    // The function returns a reference, so a stage without requests needs an empty vector that
    // lives on after the call.
    static const std::vector<const QuoteRequestsRow*> none;
    auto it = byStatus_.find(stage);
    return it == byStatus_.end() ? none : it->second;
  }
  // Stores pointers to the elements of requests_, so it has to run again whenever that vector is
  // replaced. Going through requests_ in order keeps each group in list order.
  void groupByStatus() {
    byStatus_.clear();
    for (const QuoteRequestsRow& r : requests_) byStatus_[statusOf(r)].push_back(&r);
  }

  // Draws a column for each stage in stages_ and for nothing else. A request whose status is not
  // among them, such as "spam", has no card on the board and is found in the list under "All".
  Widget boardView(BuildContext& context) {
    std::vector<Widget> columns;
    for (const auto& stage : stages_) columns.push_back(column(context, stage));
    // The drag helper and the scroll view share one controller, so scrolling started by a drag
    // moves this same view.
    return DragEdgeScroll({.controller = sideways_,
                           .axis = Axis::horizontal,
                           .child = SingleChildScrollView(
                               {.scrollDirection = Axis::horizontal,
                                .controller = sideways_,
                                .padding = EdgeInsets::all(12),
                                .child = Row({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                              .spacing = 12,
                                              .children = std::move(columns)})})});
  }

  // Makes a stage's controller on first use and then returns the same one. A new controller at
  // each rebuild would lose the column's scroll position.
  std::shared_ptr<ScrollController> columnScroll(const std::string& stage) {
    auto& c = columnScrolls_[stage];
    if (!c) c = ScrollController::create();
    return c;
  }

  Widget column(BuildContext& context, const std::string& stage) {
    const auto& theme = WexloomTheme::of(context);
    const Color colour = statusColor(theme, stage);
    // The builders below run later than this function, so they share ownership of this list. The
    // rows it points to still belong to requests_.
    auto cards = std::make_shared<std::vector<const QuoteRequestsRow*>>(inStage(stage));
    auto scroll = columnScroll(stage);
    return SizedBox(
        {.width = kColumnWidth,
         .child =
             DragTarget({.key = ValueKey("lead-column-" + stage),
                         .onWillAccept =
                             [stage](const std::any& data) {
                               // The pointer form of any_cast gives null for another type instead
                               // of throwing. The pair type must match exactly what card() puts in
                               // its data, or every drop would be refused.
                               auto* carried =
                                   std::any_cast<std::pair<std::int64_t, std::string>>(&data);
                               // A card dropped on its own column is refused, which spares a
                               // status update and a reload that would change nothing.
                               return carried && carried->second != stage;
                             },
                         .onAccept =
                             [this, stage](const std::any& data) {
                               // This form of the cast throws on another type, so it counts on
                               // onWillAccept having turned such data away.
                               auto carried =
                                   std::any_cast<std::pair<std::int64_t, std::string>>(data);
                               // The card does not move by itself. It appears in the new column
                               // after the update succeeds and the reload regroups the rows.
                               _setStatus(carried.first, stage);
                             },
                         .builder = [this, stage, colour, cards, scroll](BuildContext& c,
                                                                         bool hovering) -> Widget {
                           // Looks the theme up from the builder's own context, and hides the
                           // outer theme of the same name, whose reference the closure does not
                           // capture.
                           const auto& theme = WexloomTheme::of(c);
                           return Container(
                               {.decoration =
                                    BoxDecoration{
                                        .color = hovering ? colour.withOpacity(0.12)
                                                          : theme.secondaryBackground(),
                                        .border = Border::all(
                                            {.color = hovering ? colour : theme.alternate()}),
                                        .borderRadius = BorderRadius::circular(12)},
                                .child = Column(
                                    {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                     .children =
                                         {Padding(
                                              {.padding = EdgeInsets::fromLTRB(12, 12, 12, 8),
                                               .child = Row(
                                                   {.spacing = 8,
                                                    .children =
                                                        {Container(
                                                             {.decoration =
                                                                  BoxDecoration{
                                                                      .color = colour,
                                                                      .shape = BoxShape::circle},
                                                              .width = 10,
                                                              .height = 10}),
                                                         Text(stage + " (" +
                                                                  std::to_string(cards->size()) +
                                                                  ")",
                                                              {.style = theme.titleMedium()})}})}),
                                          Expanded(
                                              {.child = DragEdgeScroll(
                                                   {.controller = scroll,
                                                    .child = ListViewBuilder(
                                                        {.controller = scroll,
                                                         .padding =
                                                             EdgeInsets::fromLTRB(8, 0, 8, 8),
                                                         .itemCount =
                                                             static_cast<int>(cards->size()),
                                                         .itemBuilder =
                                                             [this, cards](BuildContext& b, int i) {
                                                               // A slot is 140 high and 8 of that is the gap below,
                                                               // which leaves 132 for the card. A line added to
                                                               // cardBody has to fit within that.
                                                               return Padding(
                                                                   {.padding = EdgeInsets::fromLTRB(
                                                                        0, 0, 0, 8),
                                                                    .child =
                                                                        card(b, *(*cards)[i])});
                                                             },
                                                         .itemExtent = 140})})})}})});
                         }})});
  }

  // Builds the card's lines from the columns that have a value, so a sparse request gives a short
  // card. The name and the project description are added in any case.
  Widget cardBody(BuildContext& context, const QuoteRequestsRow& r) {
    const auto& theme = WexloomTheme::of(context);
    const TextStyle small = theme.bodySmall().merge({.color = theme.secondaryText()});
    std::vector<Widget> lines{Text(text(r, "requester_name"), {.style = theme.titleSmall()})};
    if (!text(r, "company_name").empty())
      lines.push_back(Text(text(r, "company_name"), {.style = small}));
    if (auto line = quoteMachineLine(r); !line.empty())
      lines.push_back(Text(line, {.style = small}));
    if (auto value = number(r, "deal_value"))
      lines.push_back(Text("$" + wholeNumber(*value), {.style = theme.bodyMedium()}));
    // Probability and close date share a line. With 75 and a close date it reads "75% · Close "
    // and the date, and with one of them missing no separator is left over.
    std::vector<std::string> odds;
    if (auto p = number(r, "probability")) odds.push_back(wholeNumber(*p) + "%");
    // The close date is shown as stored, without the time zone conversion that dateOf does.
    // Shifting a plain calendar date between zones could show the day before.
    if (!text(r, "expected_close_date").empty())
      odds.push_back("Close " + text(r, "expected_close_date"));
    if (!odds.empty()) {
      std::string joined;
      for (const auto& o : odds) joined += (joined.empty() ? "" : " · ") + o;
      lines.push_back(Text(joined, {.style = small}));
    }
    if (!text(r, "lost_reason").empty())
      lines.push_back(
          Text("Lost: " + text(r, "lost_reason"),
               {.style = theme.bodySmall().merge({.color = theme.error()}), .maxLines = 1}));
    lines.push_back(
        Text(text(r, "project_description"), {.style = theme.bodySmall(), .maxLines = 3}));
    if (auto d = dateOf(text(r, "created_at")); !d.empty())
      lines.push_back(Text(d, {.style = small}));
    return Container(
        {.padding = EdgeInsets::all(10),
         .decoration = BoxDecoration{.color = theme.primaryBackground(),
                                     .border = Border::all({.color = theme.alternate()}),
                                     .borderRadius = BorderRadius::circular(8)},
         .child = Column({.crossAxisAlignment = CrossAxisAlignment::start,
                          .mainAxisSize = MainAxisSize::min,
                          .spacing = 2,
                          .children = std::move(lines)})});
  }

  Widget card(BuildContext& context, const QuoteRequestsRow& r) {
    const auto id = idOf(r);
    const std::string key = id ? std::to_string(*id) : "none";
    // The same body is used three times: at rest, faded in place during a drag, and under the
    // finger.
    Widget body = cardBody(context, r);
    // The tap handler starts work that can outlast a reload, so it carries its own copy of the row
    // and not a reference into requests_.
    const QuoteRequestsRow row = r;
    return LongPressDraggable(
        {.key = ValueKey("lead-card-" + key),
         .data = std::make_pair(id.value_or(0), statusOf(r)),
         .feedback = SizedBox(
             {.width = kColumnWidth - 16, .child = Opacity({.opacity = 0.9, .child = body})}),
         .childWhenDragging = Opacity({.opacity = 0.35, .child = body}),
         .onTap = [this, row] { _cardSheet(row); },
         .child = body});
  }

  // ---- List ----

  Widget listView(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    // "All" counts every loaded request, while a stage chip counts its own group. With 10 requests
    // of which one is "spam", the stage chips add up to 9.
    std::vector<Widget> chips{
        Chip({.key = ValueKey("lead-chip-all"),
              .label = Text("All (" + std::to_string(requests_.size()) + ")"),
              .selected = !filter_,
              .onSelected = [this](bool) { setState([&] { filter_.reset(); }); }})};
    for (const auto& stage : stages_) {
      chips.push_back(
          Chip({.key = ValueKey("lead-chip-" + stage),
                .label = Text(stage + " (" + std::to_string(inStage(stage).size()) + ")"),
                .selected = filter_ == stage,
                .onSelected = [this, stage](bool) { setState([&] { filter_ = stage; }); }}));
    }
    // Shared with the row builder, which runs after this function has returned. It holds pointers,
    // so filtering copies no rows.
    auto shown = std::make_shared<std::vector<const QuoteRequestsRow*>>();
    for (const QuoteRequestsRow& r : requests_)
      if (!filter_ || statusOf(r) == *filter_) shown->push_back(&r);
    // Reached with requests loaded but none matching the filter. The chips above stay in place, so
    // the user can choose another one.
    Widget rows =
        shown->empty()
            ? Center(Text(kNoRequests))
            : ListViewBuilder(
                  {.padding = EdgeInsets::fromLTRB(0, 0, 0, scrollBottomInset(context, 24)),
                   .itemCount = static_cast<int>(shown->size()),
                   .itemBuilder = [this, shown](BuildContext& c,
                                                int i) { return listRow(c, *(*shown)[i]); },
                   .separatorBuilder = [](BuildContext&, int) { return Divider(); },
                   .itemExtent = 150});
    (void)theme;
    return Column(
        {.crossAxisAlignment = CrossAxisAlignment::stretch,
         .children = {Padding({.padding = EdgeInsets::all(12),
                               .child = Wrap(
                                   {.spacing = 8, .runSpacing = 8, .children = std::move(chips)})}),
                      Expanded({.child = std::move(rows)})}});
  }

  // Builds one row from the same columns as a card, with contact details and the source added. Its
  // menu offers "Open estimate", while deal details are offered in the card's sheet.
  Widget listRow(BuildContext& context, const QuoteRequestsRow& r) {
    const auto& theme = WexloomTheme::of(context);
    const std::string status = statusOf(r);
    const Color colour = statusColor(theme, status);
    // Takes the first code point and not the first byte, so a stage name that begins with a
    // non-ASCII letter still gives a whole character. An empty status shows "?", which also avoids
    // calling front() on nothing.
    const std::string badge = status.empty() ? "?" : toUpperText(codePoints(status).front());
    const auto id = idOf(r);
    const std::string key = id ? std::to_string(*id) : "none";
    const TextStyle small = theme.bodySmall().merge({.color = theme.secondaryText()});
    std::vector<Widget> lines;
    // Skips empty values, so missing contact details leave no blank lines in the subtitle.
    auto add = [&](const std::string& line) {
      if (!line.empty()) lines.push_back(Text(line, {.style = small}));
    };
    add(text(r, "company_name"));
    const auto sourceColumn = r.column("source");
    // Looks at the column itself because text() cannot tell missing from empty. A missing or
    // non-text source reads as "web", and a stored empty text stays empty.
    const std::string source = sourceColumn && sourceColumn->isString() ? text(r, "source") : "web";
    add(source + " · " + dateOf(text(r, "created_at")));
    add(text(r, "requester_email"));
    add(text(r, "requester_phone"));
    add(quoteMachineLine(r));
    const auto estimateId = integer(r, "estimate_id");
    if (estimateId) add("Estimate #" + std::to_string(*estimateId));
    add(text(r, "project_description"));
    // Copied for the menu callback, which may run an action that reloads and so replaces the rows.
    const QuoteRequestsRow row = r;
    const bool hasEstimate = estimateId.has_value();
    return ListTile(
        {.key = ValueKey("lead-row-" + key),
         .leading = CircleAvatar(
             {.radius = 18,
              .backgroundColor = colour.withOpacity(0.15),
              .foregroundColor = colour,
              .child = Text(badge, {.style = theme.titleSmall().merge({.color = colour})})}),
         .title = Text(text(r, "requester_name")),
         .subtitle = Column({.crossAxisAlignment = CrossAxisAlignment::start,
                             .mainAxisSize = MainAxisSize::min,
                             .children = std::move(lines)}),
         .trailing = PopupMenuButton<LeadAction>(
             {.key = ValueKey("lead-menu-" + key),
              .itemBuilder =
                  [this, hasEstimate](BuildContext&) {
                    // The estimate entry appears only when the row has an estimate_id. A status
                    // entry is offered for every current stage, including the one the request is
                    // already in.
                    std::vector<MenuItem<LeadAction>> items{
                        {{LeadAction::convert}, Text("Convert → client + estimate")},
                        {{LeadAction::perMachine}, Text("Per-machine quote…")},
                        {{LeadAction::dealValue}, Text("Set deal value")}};
                    if (hasEstimate)
                      items.push_back({{LeadAction::openEstimate}, Text("Open estimate")});
                    items.push_back({{LeadAction::move, "-"}, Divider(), false});
                    for (const auto& stage : stages_)
                      items.push_back({{LeadAction::move, stage}, Text("Status: " + stage)});
                    return items;
                  },
              .onSelected = [this, row](const LeadAction& a) { _act(row, a); },
              .tooltip = "Actions",
              .icon = Icon(kMoreVert)}),
         .isThreeLine = true});
  }

  // ---- Actions ----

  void notice(const std::string& text, std::optional<SnackBarAction> action = std::nullopt) {
    // Nothing waits for the notice to close, so the calling action goes on at once. A notice with
    // an action is made persistent. Testing action after the move still works, because a
    // moved-from optional keeps reporting that it holds a value.
    base::unawaited(
        ScaffoldMessenger::of(context()).showSnackBar(SnackBar({.content = Text(text),
                                                                .duration = std::chrono::seconds(4),
                                                                .action = std::move(action),
                                                                .persist = action.has_value()})));
  }

  // Fetches stages and requests, then swaps both in within one setState. If either call fails, the
  // old stages and rows stay in their fields and the page shows the failure with a retry.
  // Exceptions from the service end here, so callers can await this without a try of their own.
  Task<> _load() {
    setState([&] {
      loading_ = true;
      loadError_.reset();
    });
    try {
      auto stages = co_await service_->pipelineStages();
      auto requests = co_await service_->listQuoteRequests();
      // "spam" never becomes a column or a chip, even if it is among the saved stages.
      std::erase(stages, std::string("spam"));
      // Tested after the removal above, so a saved list holding nothing but "spam" also falls back
      // to these five.
      if (stages.empty()) stages = {"new", "reviewing", "quoted", "won", "lost"};
      setState([&] {
        stages_ = std::move(stages);
        // From here until groupByStatus() has run, byStatus_ points at rows that are gone. Keeping
        // the two lines together inside this setState means no build can happen in between.
        requests_ = std::move(requests);
        groupByStatus();
        loading_ = false;
      });
    } catch (...) {
      const std::string failure = failureText(std::current_exception());
      setState([&] {
        loading_ = false;
        loadError_ = failure;
      });
    }
  }

  // Takes the row by value, since the coroutine goes on after the sheet closes and must not depend
  // on the caller's copy.
  Task<> _cardSheet(QuoteRequestsRow row) {
    std::vector<std::pair<LeadAction, std::string>> entries{
        {{LeadAction::convert}, "Convert → client + estimate"},
        {{LeadAction::perMachine}, "Per-machine quote…"},
        {{LeadAction::dealValue}, "Set deal value"},
        {{LeadAction::dealDetails}, "Deal details…"}};
    for (const auto& stage : stages_)
      entries.push_back({{LeadAction::move, stage}, "Move to " + stage});
    // Adds the default stages that have no column, so a card can still be moved to one of them.
    // The find keeps a stage that is already listed from appearing twice.
    for (const auto& stage : defaultPipelineStages())
      if (std::find(stages_.begin(), stages_.end(), stage) == stages_.end())
        entries.push_back({{LeadAction::move, stage}, "Move to " + stage});
    auto chosen = co_await showModalBottomSheet<LeadAction>(
        context(), {.builder = [entries](BuildContext& c) -> Widget {
          BuildContext* ctx = &c;
          std::vector<Widget> tiles;
          for (const auto& [action, label] : entries) {
            // Each tile keeps its own copy of the action and pops it as the sheet's answer.
            const LeadAction a = action;
            tiles.push_back(
                ListTile({.title = Text(label), .onTap = [ctx, a] { Navigator::pop(*ctx, a); }}));
          }
          return ListView({.shrinkWrap = true, .children = std::move(tiles)});
        }});
    // A sheet closed without a choice has no value, and nothing happens.
    if (chosen) co_await _act(row, *chosen).future();
  }

  // The single place where choices from the sheet and from the row menu are carried out. An action
  // that needs an id does nothing when the row has none, either by the test here or by one inside
  // the method it calls.
  Task<> _act(QuoteRequestsRow row, LeadAction action) {
    const auto id = idOf(row);
    switch (action.kind) {
      case LeadAction::convert:
        co_await _convert(row).future();
        break;
      case LeadAction::perMachine:
        if (!id) break;
        // Waits for the detail page before loading again, since the price or the status may have
        // been changed there.
        co_await Router::of(context()).push("/quote-requests/" + std::to_string(*id));
        co_await _load().future();
        break;
      case LeadAction::dealValue:
        co_await _dealValue(row).future();
        break;
      case LeadAction::dealDetails:
        co_await _dealDetails(row).future();
        break;
      case LeadAction::openEstimate:
        // Opens the linked estimate and needs no request id. It does not reload afterwards, unlike
        // the quote page above.
        if (const auto estimateId = integer(row, "estimate_id"))
          co_await DocumentNavigation::pushDocument(context(), "/create-estimate",
                                                    {{"estimateId", *estimateId}});
        break;
      case LeadAction::move:
        if (id) co_await _setStatus(*id, action.stage).future();
        break;
    }
  }

  // Used by drops and by the move entries. After a failure it skips the reload: nothing was moved
  // on screen beforehand, so the board still shows the old status.
  Task<> _setStatus(std::int64_t id, std::string stage) {
    try {
      co_await service_->updateStatus(id, stage);
    } catch (...) {
      const std::string failure = failureText(std::current_exception());
      AppLogger::warn(kLogTag, "Status update failed", failure);
      notice("Could not update status: " + failure);
      co_return;
    }
    co_await _load().future();
  }

  // The prompt can end in three ways: cancelled leaves the deal alone, blank sends no value to the
  // service, and a number sends that number.
  Task<> _dealValue(QuoteRequestsRow row) {
    const auto id = idOf(row);
    if (!id) co_return;
    const auto current = number(row, "deal_value");
    auto typed = co_await showDialog<std::string>(
        context(), {.builder = [current](BuildContext&) {
          return make<TextPromptDialog>(TextPromptDialog::Options{
              .title = "Deal value",
              .key = "deal-value-field",
              .initial = current ? Money::fromDouble(*current).toString(2) : "",
              .prefix = "$ ",
              .number = NumberRules{.kind = NumberKind::money}});
        }});
    if (!typed) co_return;
    std::optional<double> value;
    // Blank is handled before parsing, so that an emptied field is not mistaken for unreadable
    // text, which ends the action below.
    if (!trimText(*typed).empty()) {
      value = readNumber(*typed, NumberKind::money);
      if (!value) co_return;
    }
    try {
      co_await service_->updateDealValue(*id, value);
    } catch (...) {
      notice(failureText(std::current_exception()));
    }
    // Runs after a failed update as well, so the page shows what is really stored.
    co_await _load().future();
  }

  // Prepares a draft from the row, lets the dialog edit it, and turns the answer into field
  // changes. The assignees are fetched before the dialog opens, because its owner list is built
  // from them.
  Task<> _dealDetails(QuoteRequestsRow row) {
    const auto id = idOf(row);
    if (!id) co_return;
    auto assignees = co_await service_->listOrgAssignees();
    DealDraft initial;
    if (!text(row, "owner_user_id").empty()) initial.owner = text(row, "owner_user_id");
    if (!text(row, "expected_close_date").empty()) {
      try {
        const auto d = base::DateTime::parse(text(row, "expected_close_date"));
        // Keeps just the calendar date, as a local date like the ones _pickDate works with.
        initial.closeDate = base::DateTime::local(d.year(), d.month(), d.day());
      } catch (...) {
      }
    }
    if (auto p = number(row, "probability")) initial.probability = wholeNumber(*p);
    initial.lostReason = text(row, "lost_reason");
    DatePick pick = widget().props.pickDate;
    auto draft = co_await showDialog<DealDraft>(
        context(), {.builder = [assignees, initial, pick](BuildContext&) {
          return make<DealDetailsDialog>(assignees, initial, pick);
        }});
    if (!draft) co_return;
    // Every field is sent, so what the dialog showed at Save is what gets written. Each value has
    // a clear flag beside it, because an empty optional alone could not say whether to erase the
    // field or leave it.
    QuoteDealFields fields;
    fields.ownerUserId = draft->owner;
    fields.clearOwner = !draft->owner;
    fields.expectedCloseDate = draft->closeDate;
    fields.clearExpectedCloseDate = !draft->closeDate;
    // Blank sets the clear flag and leaves the number unset. "75" does the opposite: the number is
    // 75 and the flag stays as it was. Text that cannot be read ends the action before anything is
    // sent.
    if (trimText(draft->probability).empty()) {
      fields.clearProbability = true;
    } else {
      fields.probability = readNumber(draft->probability, NumberKind::percent);
      if (!fields.probability) co_return;
    }
    fields.lostReason = draft->lostReason;
    // Trimmed for the test, so a reason made of spaces clears the field.
    fields.clearLostReason = trimText(draft->lostReason).empty();
    try {
      co_await service_->updateDealFields(*id, fields);
    } catch (...) {
      notice(failureText(std::current_exception()));
    }
    co_await _load().future();
  }

  // Joins the stages with ", " for editing and splits the answer again. The trimming in
  // splitStageText removes the space added here, so saving the text unchanged gives the same names
  // back.
  Task<> _editStages() {
    std::string current;
    for (const auto& s : stages_) current += (current.empty() ? "" : ", ") + s;
    auto typed = co_await showDialog<std::string>(
        context(), {.builder = [current](BuildContext&) {
          return make<TextPromptDialog>(
              TextPromptDialog::Options{.title = "Pipeline stages",
                                        .key = "stages-field",
                                        .initial = current,
                                        .helper = "Comma-separated, left → right on the board",
                                        .lines = 3});
        }});
    if (!typed) co_return;
    try {
      // The order typed becomes the order of the columns after the reload. A blank answer yields
      // an empty list.
      co_await service_->savePipelineStages(splitStageText(*typed));
    } catch (...) {
      notice("Could not save stages: " + failureText(std::current_exception()));
      co_return;
    }
    co_await _load().future();
  }

  // Turns a request into a client and a draft estimate. converting_ stops a second start while the
  // first is still running, which could otherwise create the records twice.
  Task<> _convert(QuoteRequestsRow row) {
    if (converting_ || !idOf(row)) co_return;
    converting_ = true;
    try {
      // Held in a local variable, so the callable stays alive while its result is awaited.
      auto convert =
          widget().props.convert ? widget().props.convert : QuoteRequestConversion::convert;
      const QuoteConversion done = co_await convert(row.data());
      // Copied out of the result, because the "Open" button can be pressed long after this
      // coroutine has finished.
      const std::int64_t clientId = done.clientId, estimateId = done.estimateId;
      notice("Created draft estimate " + done.estimateNumber,
             SnackBarAction{.label = "Open", .onPressed = [this, clientId, estimateId] {
                              (void)DocumentNavigation::pushDocument(
                                  context(), "/create-estimate",
                                  {{"clientId", clientId}, {"estimateId", estimateId}});
                            }});
      co_await _load().future();
    } catch (...) {
      const auto error = std::current_exception();
      AppLogger::error(kLogTag, "Convert failed", error);
      notice("Could not convert lead: " + failureText(error));
    }
    // Placed after the catch so that success and failure both reach it. A flag left set would
    // block all later conversions on this page.
    converting_ = false;
  }

  // Not owned, so the service has to live longer than this state.
  QuotePortalService* service_ = nullptr;
  // Used until the first load succeeds. The order here is the order of columns and chips from left
  // to right.
  std::vector<std::string> stages_{"new", "reviewing", "quoted", "won", "lost"};
  std::vector<QuoteRequestsRow> requests_;
  bool loading_ = true, board_ = true, converting_ = false;
  // Without a value, filter_ means "All". Only the list view applies it, so switching to the board
  // shows every stage and the choice is still there on return.
  std::optional<std::string> filter_, loadError_;
  std::shared_ptr<ScrollController> sideways_ = ScrollController::create();
  // Keyed by stage name, so a column keeps its scroll position when the stages are put in another
  // order.
  std::map<std::string, std::shared_ptr<ScrollController>> columnScrolls_;
  // Points into requests_. Adding to, sorting or replacing that vector without calling
  // groupByStatus() again would leave these pointers wrong or dangling.
  std::map<std::string, std::vector<const QuoteRequestsRow*>> byStatus_;
};

}  // namespace

// Sums up quantity and price for cards and rows. Quantity 3 with a unit price and a total gives "3
// machines", the price with "ea" and the total with "total", joined by dots. Without a quantity it
// assumes 1.
std::string quoteMachineLine(const QuoteRequestsRow& r) {
  const double quantity = number(r, "machine_quantity").value_or(1);
  // Cuts the fraction off, so 2.9 counts as 2 machines.
  const std::int64_t count = static_cast<std::int64_t>(std::trunc(quantity));
  const auto perUnit = number(r, "per_unit_amount");
  const auto total = number(r, "request_total");
  // A single machine without a price says nothing worth a line, so the result is empty and callers
  // skip it. One machine with a price gives "1 machine" and the price, and three without a price
  // still give "3 machines".
  if (count <= 1 && !perUnit) return "";
  std::string line = std::to_string(count) + (count == 1 ? " machine" : " machines");
  if (perUnit) line += " · " + quoteCurrency(*perUnit) + " ea";
  if (total) line += " · " + quoteCurrency(*total) + " total";
  return line;
}

// Wraps plain JSON in a row so that both forms go through the same formatting.
std::string quoteMachineLine(const Json& request) {
  return quoteMachineLine(QuoteRequestsRow(request));
}

// Splits at commas, semicolons and line breaks, trims each piece and drops the empty ones: "new, ,
// won;lost" gives new, won and lost. Order, letter case and duplicates are kept as typed.
std::vector<std::string> splitStageText(const std::string& typed) {
  std::vector<std::string> out;
  std::string piece;
  auto flush = [&] {
    std::string t = trimText(piece);
    if (!t.empty()) out.push_back(std::move(t));
    // Cleared for blank pieces too, otherwise their spaces would run into the next name.
    piece.clear();
  };
  // Going byte by byte is enough for UTF-8 text, because these ASCII separators never occur inside
  // a longer character. A "\r\n" pair makes an empty piece between its two bytes, which flush()
  // drops.
  for (char c : typed) {
    if (c == ',' || c == ';' || c == '\n' || c == '\r')
      flush();
    else
      piece += c;
  }
  // The last name has no separator after it, so without this call it would be lost.
  flush();
  return out;
}

// The initialiser moves from the parameter, which hides the member of the same name.
QuoteRequestsListWidget::QuoteRequestsListWidget(QuoteRequestsListProps props, ui::Key key)
    : StatefulWidget(std::move(key)), props(std::move(props)) {}

std::shared_ptr<ui::StateBase> QuoteRequestsListWidget::createState() const {
  return std::make_shared<QuoteRequestsState>();
}

}  // namespace app
