/*
 * Keeps a part form's lists of possible duplicates and alternates up to date and carries out what
 * the user decides about them. check() searches with the form's current texts, splits the result
 * into the two lists and notifies the cards, which redraw. Compare opens the dialog, copies the
 * chosen values into the form and links alternates at once, but only queues retirements in
 * pending_. retireAfter() works through that queue once the save it is given has succeeded.
 * detach() drops host_, so the coroutines test it again after waiting before they touch the form.
 */
#include "app/inventory/part_duplicates.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "app/inventory/part_compare_dialog.h"
#include "app/services/parts/part_alternate_service.h"
#include "app/services/parts/part_catalog_service.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/debug_log.h"
#include "engine/core/asking_state.h"
#include "engine/core/builders.h"
#include "engine/core/navigator.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/text.h"

namespace app {

using namespace ui;

namespace {

// A form may leave out a controller; it then reads as empty here and is skipped by setText.
std::string textOf(const std::shared_ptr<TextEditingController>& c) {
  return c ? c->text() : "";
}

void setText(const std::shared_ptr<TextEditingController>& c, const std::string& text) {
  if (c) c->setText(text);
}

// The controllers of the compared fields, "notes" being the Location field.
std::vector<std::pair<const char*, std::shared_ptr<TextEditingController>>> comparedFields(
    const PartFormFields& f) {
  return {{"part_number", f.partNumber},
          {"mfg_part_number", f.mfgPartNumber},
          {"description", f.description},
          {"barcode", f.barcode},
          {"part_type", f.partType},
          {"quantity", f.quantity},
          {"unit", f.unit},
          {"cost", f.cost},
          {"notes", f.location},
          {"website_url", f.websiteUrl},
          {"file_path", f.filePath},
          {"status", f.status}};
}

// The row's own part_id, kept beside the backend id because setPartActive is given both. A value
// that isn't a string is dumped to text, and a missing or null one gives none.
std::optional<std::string> localKeyOf(const base::Json& row) {
  const auto it = row.is_object() ? row.find("part_id") : row.end();
  if (it == row.end() || it->is_null()) return std::nullopt;
  return it->is_string() ? it->get<std::string>() : it->dump();
}

}  // namespace

// Every key is present in the result, with empty text for a field the form doesn't have.
PartCompareValues compareValuesOf(const PartFormFields& fields) {
  PartCompareValues values;
  for (const auto& [key, controller] : comparedFields(fields))
    values[key] = trimText(textOf(controller));
  return values;
}

void applyCompareValues(const PartCompareValues& values, const PartFormFields& fields) {
  for (const auto& [key, controller] : comparedFields(fields)) {
    const auto it = values.find(key);
    // A key missing from the values leaves its field alone, whereas an empty value clears it.
    if (it == values.end()) continue;
    setText(controller, it->second);
    // The description is held by two controllers; writing only the first would leave them with
    // different texts.
    if (std::string_view(key) == "description") setText(fields.userDescription, it->second);
  }
}

// Fills in the real services for actions the caller left empty, so a caller can replace either one
// alone.
PartDuplicates::PartDuplicates(PartDuplicatesHost host, PartDuplicatesActions actions)
    : host_(std::move(host)), actions_(std::move(actions)) {
  if (!actions_.find)
    actions_.find = [](PartDuplicateQuery q) {
      return PartDuplicateService::instance().findDuplicates(std::move(q));
    };
  if (!actions_.alternateIds)
    actions_.alternateIds = [](std::int64_t id) {
      return PartAlternateService::instance().alternateIds(id);
    };
}

std::shared_ptr<PartDuplicates> PartDuplicates::create(PartDuplicatesHost host,
                                                       PartDuplicatesActions actions) {
  // The methods call shared_from_this, which needs an object already owned by a shared_ptr; one on
  // the stack would throw there.
  return std::make_shared<PartDuplicates>(std::move(host), std::move(actions));
}

void PartDuplicates::detach() {
  host_.reset();
  // With a save still running the queue must outlast the form, and retireAfter() clears it later.
  // Otherwise nothing is left that would carry the retirements out.
  if (savesOnTheirWay_ == 0) pending_.clear();
}

void PartDuplicates::message(const std::string& text) {
  if (host_ && host_->showMessage) host_->showMessage(text);
}

// At most one search loop runs at a time. If B and C ask while A's search is under way, both get
// the same future, completed after one further round that reads the form anew.
base::Future<void> PartDuplicates::check() {
  if (!host_) return base::readyFuture();
  if (!checking_) return runChecks();
  // The running search read an older form; one more follows it, for everyone who asks meanwhile.
  if (!nextCheck_) nextCheck_ = std::make_shared<base::Completer<void>>();
  return nextCheck_->future();
}

base::Future<void> PartDuplicates::runChecks() {
  auto self = shared_from_this();
  // Set before the first co_await, so a check() made during the search joins the queue and doesn't
  // start a second loop.
  checking_ = true;
  // The completer of the callers served by the current round; empty in the first round, whose
  // caller awaits this coroutine itself.
  std::shared_ptr<base::Completer<void>> waiting;
  while (host_) {
    const auto& f = host_->fields;
    const auto backendId = host_->backendId ? host_->backendId() : std::nullopt;
    PartDuplicateQuery query{.barcode = textOf(f.barcode),
                             .description = textOf(f.description),
                             .mfgPartNumber = textOf(f.mfgPartNumber),
                             .partNumber = textOf(f.partNumber),
                             .excludePartId = backendId};
    // A blank part id is left out of the query, not sent as an id to exclude.
    if (host_->partId && !trimText(*host_->partId).empty())
      query.excludeBusinessPartId = host_->partId;
    std::vector<PartDuplicateMatch> matches;
    std::set<std::int64_t> linked;
    std::optional<base::Future<std::set<std::int64_t>>> alternates;
    try {
      auto found = actions_.find(std::move(query));
      // The alternates do not wait for the search.
      if (backendId) alternates = actions_.alternateIds(*backendId);
      matches = co_await std::move(found);
      if (alternates) linked = co_await *alternates;
    } catch (...) {
      // The search may have failed before the alternates were awaited, so their future gets an
      // empty completion handler here.
      if (alternates) alternates->onComplete([] {});
      base::debugConsole("PartDuplicates.check: " + base::describeError(std::current_exception()));
    }
    // A failed search leaves matches empty and so clears both lists. If only the alternates lookup
    // failed, the matches are kept and all count as possible duplicates.
    if (host_) {
      possible_.clear();
      alternates_.clear();
      for (auto& m : matches) {
        // With 7 linked, matches with the ids 7, 9 and none put 7 under alternates and the other
        // two under possible duplicates.
        const auto id = partSupabaseId(m.part);
        (id && linked.contains(*id) ? alternates_ : possible_).push_back(std::move(m));
      }
      notifyListeners();
    }
    // Completed before the next request is taken, so a check() made by a resumed caller still gets
    // a round of its own.
    if (waiting) waiting->complete();
    waiting = std::move(nextCheck_);
    nextCheck_.reset();
    if (!waiting) break;
  }
  checking_ = false;
  // Reached with a completer only when the form was detached between rounds; without this its
  // callers would wait forever.
  if (waiting) waiting->complete();
}

// Asks what to do about matches found during a save. Edit or dismissing the question ends here,
// Create runs createAnyway, and Compare goes on to openCompare with the full list, even though
// only the first five are named.
base::Future<void> PartDuplicates::warnOnSave(StateBase& form,
                                              std::vector<PartDuplicateMatch> matches,
                                              std::function<base::Future<void>()> createAnyway) {
  auto self = shared_from_this();
  if (!host_) co_return;
  // The form may go while the question is up: after it, only a form still shown is acted on.
  const std::weak_ptr<StateBase> page = form.weak_from_this();
  // The cards behind the question show the same matches; alternates_ is left as it was.
  possible_ = matches;
  notifyListeners();
  std::vector<Widget> lines = {
      Text("These existing parts may be the same item. Compare them to copy fields or mark them "
           "as alternates.")};
  for (std::size_t i = 0; i < matches.size() && i < 5; ++i) {
    const auto& m = matches[i];
    lines.push_back(SizedBox({.height = 8}));
    lines.push_back(Text("• " + m.displayLabel() + "\n  (" + m.matchedOn + ", " + m.strength + ")",
                         {.key = ValueKey("part-duplicates-warning-line")}));
  }
  const auto answer = co_await showDialog<std::string>(
      form.context(), {.builder = [lines](BuildContext& dialog) {
        BuildContext* d = &dialog;
        // Makes one handler per button. The text is popped as std::string because that is the type
        // showDialog was asked to return.
        auto answer = [d](const char* a) { return [d, a] { Navigator::pop(*d, std::string(a)); }; };
        return AlertDialog({
            .key = ValueKey("part-duplicates-warning"),
            .title = Text("Possible duplicates"),
            .content = SizedBox({.width = 400,
                                 .child = Column({.crossAxisAlignment = CrossAxisAlignment::start,
                                                  .mainAxisSize = MainAxisSize::min,
                                                  .children = lines})}),
            .actions = {TextButton({.key = ValueKey("part-duplicates-edit"),
                                    .onPressed = answer("edit"),
                                    .child = Text("Edit")}),
                        TextButton({.key = ValueKey("part-duplicates-warning-compare"),
                                    .onPressed = answer("compare"),
                                    .child = Text("Compare")}),
                        FilledButton({.key = ValueKey("part-duplicates-create"),
                                      .onPressed = answer("create"),
                                      .child = Text("Create anyway")})},
            .maxContentHeightFactor = 0.6,
        });
      }});
  if (!host_ || !answer || !shownState(page)) co_return;
  if (*answer == "create" && createAnyway) co_await createAnyway();
  if (*answer != "compare") co_return;
  // Looked up again to get a context from the form as it is now, not one kept from before the
  // question.
  if (auto shown = shownState(page)) co_await openCompare(shown->context(), std::move(matches));
}

// Does nothing for an empty list, a detached form or a read-only one.
base::Future<void> PartDuplicates::openCompare(BuildContext& context,
                                               std::vector<PartDuplicateMatch> matches) {
  auto self = shared_from_this();
  if (matches.empty() || !host_ || (host_->readOnly && host_->readOnly())) co_return;
  const auto backendId = host_->backendId ? host_->backendId() : std::nullopt;
  // Linking needs an id on both sides: the part must be saved and at least one match must have an
  // id. It is worked out here, before matches is moved into the dialog.
  const bool canLink = backendId && std::any_of(matches.begin(), matches.end(), [](const auto& m) {
                         return partSupabaseId(m.part).has_value();
                       });
  auto decision = co_await showPartDuplicateCompare(
      context, canLink, compareValuesOf(host_->fields), std::move(matches));
  // The form may have been detached while the dialog was open; then even an applied decision is
  // dropped.
  if (!decision || !host_) co_return;
  applyCompareValues(decision->values, host_->fields);
  co_await commitLinks(std::move(*decision));
}

// Expects host_ to be set, which openCompare checks just before the call. Links go first, one at a
// time: if one fails, the earlier links stay, nothing is queued for retirement and no new check is
// made.
base::Future<void> PartDuplicates::commitLinks(PartCompareDecision decision) {
  auto self = shared_from_this();
  const auto backendId = host_->backendId ? host_->backendId() : std::nullopt;
  try {
    if (decision.markAlternates && backendId)
      for (const auto& m : decision.matches)
        if (const auto id = partSupabaseId(m.part))
          co_await PartAlternateService::instance().linkPair(*id, *backendId);
  } catch (...) {
    message(kUpdateFailed + base::describeError(std::current_exception()));
    co_return;
  }
  // Linking may have taken a while; for a form that has gone, no retirements are queued.
  if (!host_) co_return;
  if (decision.retireOthers && backendId)
    for (const auto& m : decision.matches) {
      const auto id = partSupabaseId(m.part);
      // Applying the dialog twice must not queue the same part twice. Matches without an id are
      // passed over, as there is nothing to retire them by.
      if (!id || std::any_of(pending_.begin(), pending_.end(),
                             [&](const Retirement& r) { return r.id == *id; }))
        continue;
      pending_.push_back({*id, localKeyOf(m.part)});
    }
  // When both boxes were ticked, only the retirement message is shown.
  if (decision.retireOthers)
    message(kRetireOnSave);
  else if (decision.markAlternates)
    message(kMarkedAlternates);
  // Searches again so that newly linked parts move from the possible duplicates to the alternates.
  co_await check();
}

base::Future<void> PartDuplicates::retirePending() {
  auto self = shared_from_this();
  // Works on a copy, because pending_ can grow through another compare or be cleared by detach()
  // during the waits.
  const auto todo = pending_;
  if (todo.empty()) co_return;
  try {
    for (const auto& r : todo) {
      co_await PartCatalogService::instance().setPartActive(false, r.partId, r.id);
      // Removed one by one after each success. If the second of three fails, the first is gone
      // from the queue and the other two remain for a later save.
      std::erase_if(pending_, [&](const Retirement& p) { return p.id == r.id; });
    }
  } catch (...) {
    message(kUpdateFailed + base::describeError(std::current_exception()));
    co_return;
  }
  message(kRetired);
}

// Wraps a save so that the other parts are retired only if it succeeds. The count is raised before
// waiting, which stops detach() from clearing the queue when the form closes during the save.
base::Future<void> PartDuplicates::retireAfter(base::Future<void> save) {
  auto self = shared_from_this();
  ++savesOnTheirWay_;
  std::exception_ptr failure;
  try {
    co_await std::move(save);
  } catch (...) {
    // Stored and not handled on the spot, so that the count goes down on both paths before the
    // error is passed on.
    failure = std::current_exception();
  }
  --savesOnTheirWay_;
  if (failure) {
    // While the form is still shown the queue is kept, and the next save can carry it out.
    if (!host_) pending_.clear();
    std::rethrow_exception(failure);
  }
  co_await retirePending();
  // Whatever could not be retired has no later save to wait for once the form is gone.
  if (!host_) pending_.clear();
}

namespace {

Widget duplicateCard(BuildContext& context, const std::shared_ptr<PartDuplicates>& duplicates,
                     const std::string& name, const std::string& title, const std::string& intro,
                     const std::vector<PartDuplicateMatch>& matches, bool warning) {
  const auto& theme = WexloomTheme::of(context);
  std::vector<Widget> lines = {Text(title, {.style = theme.titleMedium()}), SizedBox({.height = 4}),
                               Text(intro, {.style = theme.bodySmall()}), SizedBox({.height = 8})};
  // Five matches give three lines and "And 2 more"; the Compare button still passes on all five.
  for (std::size_t i = 0; i < matches.size() && i < 3; ++i)
    lines.push_back(Text("• " + matches[i].displayLabel() + " (" + matches[i].matchedOn + ")",
                         {.key = ValueKey(name + "-line"), .style = theme.bodyMedium()}));
  if (matches.size() > 3)
    lines.push_back(
        Text("And " + std::to_string(matches.size() - 3) + " more", {.style = theme.bodyMedium()}));
  // The button is left out for a read-only form, matching the check in openCompare.
  if (!duplicates->readOnly()) {
    BuildContext* c = &context;
    lines.push_back(Align(
        {.alignment = Alignments::centerRight,
         .child = TextButton(
             {.key = ValueKey(name + "-compare"),
              .onPressed = [duplicates, c,
                            matches] { base::unawaited(duplicates->openCompare(*c, matches)); },
              .child = Text("Compare")})}));
  }
  return Card({
      .key = ValueKey(name + "-card"),
      .color = warning ? std::optional(theme.warning().withOpacity(0.12)) : std::nullopt,
      .elevation = warning ? 0.0 : 1.0,
      .margin = EdgeInsets::symmetric(0, 6),
      .child = Padding({.padding = EdgeInsets::all(12),
                        .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                         .children = std::move(lines)})}),
  });
}

}  // namespace

// Rebuilds whenever notifyListeners() runs. The builder shares ownership of the duplicates, so
// they live at least as long as the widget that reads them.
Widget PartDuplicateCards(std::shared_ptr<PartDuplicates> duplicates, Key key) {
  return ListenableBuilder({
      .key = std::move(key),
      .listenable = duplicates,
      .builder = [duplicates](BuildContext& context, const Widget&) -> Widget {
        std::vector<Widget> cards;
        if (!duplicates->possibleDuplicates().empty())
          cards.push_back(duplicateCard(
              context, duplicates, "part-duplicates", "Possible duplicates",
              "Compare them to copy a field onto this part, add the quantities, or mark them as "
              "alternates.",
              duplicates->possibleDuplicates(), true));
        if (!duplicates->alternates().empty())
          cards.push_back(duplicateCard(context, duplicates, "part-alternates", "Alternates",
                                        "These parts can be used in place of this one.",
                                        duplicates->alternates(), false));
        // With both lists empty the cards take up no room in the form.
        if (cards.empty()) return SizedBoxShrink();
        return Column({.crossAxisAlignment = CrossAxisAlignment::stretch, .children = cards});
      },
  });
}

}  // namespace app
