/*
 * Shows a client's portal submissions as a card that opens and closes. The state fetches the rows
 * once when it is created and shows a thin progress bar until they arrive. After that the header
 * gives the count, and a tap on it adds one tile per row, in the order the loader returned them. A
 * failed load ends in the same view as an empty one.
 */
#include "app/widgets/portal_intake_history_card.h"

#include <exception>
#include <utility>

#include "app/services/portal/portal_intake.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/debug_log.h"
#include "engine/core/task.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/ink_well.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/text.h"
#include "platform/intl/intl.h"

namespace app {

using namespace ui;

namespace {

const IconData kPersonForm{0xe85e};

// Strings as they are, null as empty, anything else in its JSON form.
std::string answerText(const base::Json& value) {
  // Taken directly because dump() would put quotes around a string. A number such as 3 becomes "3"
  // and true becomes "true".
  if (value.is_string()) return value.get<std::string>();
  if (value.is_null()) return "";
  return value.dump();
}

// Date and time of the submission in local time. A missing, non-string or unparsable
// "submitted_at" gives the plain word instead, so a bad row still gets its tile.
std::string heading(const base::Json& row) {
  const auto it = row.find("submitted_at");
  if (it == row.end() || !it->is_string()) return "Submitted";
  const auto when = base::DateTime::tryParse(it->get<std::string>());
  if (!when) return "Submitted";
  const auto local = when->toLocal();
  return intl::formatDate("yMMMd", local) + " " + intl::formatDate("jm", local);
}

// The first code point of the text in upper case, the rest unchanged.
std::string capitalized(const std::string& part) {
  if (part.empty()) return part;
  // In UTF-8 the bytes after the first of a code point have the form 10xxxxxx, which the mask
  // tests for. For "é" (C3 A9) first moves from 1 to 2, so both bytes go to toUpperText together
  // and the character is not split.
  std::size_t first = 1;
  while (first < part.size() && (static_cast<unsigned char>(part[first]) & 0xC0) == 0x80) ++first;
  return toUpperText(part.substr(0, first)) + part.substr(first);
}

Widget submissionTile(BuildContext& context, const base::Json& row, std::size_t index) {
  const auto& theme = WexloomTheme::of(context);
  std::vector<Widget> lines{
      Divider({.height = 16}),
      Text(heading(row), {.style = theme.bodyMedium().merge({.fontWeight = 700})}),
  };
  const auto responses = row.find("responses");
  // Rows without an object here keep their divider and heading and simply list no answers.
  if (responses != row.end() && responses->is_object()) {
    for (const auto& [key, value] : responses->items()) {
      std::string answer = answerText(value);
      // Null and the empty string both end up here, so a question left blank is still visible as
      // such.
      if (answer.empty()) answer = "—";
      lines.push_back(Padding(
          {.padding = EdgeInsets::fromLTRB(0, 2, 0, 0),
           .child = RichText(TextSpan{
               .style = theme.bodyMedium(),
               .children = {TextSpan{.text = intakeResponseLabel(key),
                                     .style = TextStyle{.fontWeight = 700}},
                            TextSpan{.text = ": " + answer}}})}));
    }
  }
  // The index is the row's position in the list, which keeps the keys distinct among the tiles.
  return Column({.key = ValueKey("intake-submission-" + std::to_string(index)),
                 .crossAxisAlignment = CrossAxisAlignment::stretch,
                 .mainAxisSize = MainAxisSize::min,
                 .children = std::move(lines)});
}

class PortalIntakeHistoryCardState : public State<PortalIntakeHistoryCard> {
 public:
  // Not awaited: the first build runs with loading_ still true and shows the progress bar.
  void initState() override { load(); }

  Widget build(BuildContext& context) override {
    if (loading_)
      return LinearProgressIndicator({.key = ValueKey("intake-history-loading"), .minHeight = 2});
    const auto& theme = WexloomTheme::of(context);
    const auto secondary = theme.bodySmall().merge({.color = theme.secondaryText()});
    const bool any = !submissions_.empty();
    const std::string count =
        !any ? "No submissions from the client portal yet."
        : submissions_.size() == 1 ? "1 submission"
                                   : std::to_string(submissions_.size()) + " submissions";
    std::vector<Widget> headerRow{
        Icon(kPersonForm, {.color = theme.primary()}),
        SizedBox({.width = 12}),
        Expanded({.child = Column(
                      {.crossAxisAlignment = CrossAxisAlignment::start,
                       .mainAxisSize = MainAxisSize::min,
                       .children = {Text("Portal intake history", {.style = theme.titleMedium()}),
                                    Text(count, {.key = ValueKey("intake-history-count"),
                                                 .style = secondary})}})}),
    };
    // With no rows there is nothing to open, so neither the arrow nor the tappable header is
    // added.
    if (any) {
      headerRow.push_back(IconButton(
          {.key = ValueKey("intake-history-toggle"),
           .onPressed = [this] { toggle(); },
           .child = Icon(expanded_ ? Icons::expand_less : Icons::expand_more)}));
    }
    Widget header = Row({.children = std::move(headerRow)});
    if (any) {
      header = InkWell({.key = ValueKey("intake-history-header"),
                        .onTap = [this] { toggle(); },
                        .borderRadius = BorderRadius::circular(8),
                        .child = std::move(header)});
    }
    // The tiles are built only while the card is open; closed, it holds just the header.
    std::vector<Widget> children{std::move(header)};
    if (expanded_)
      for (std::size_t i = 0; i < submissions_.size(); ++i)
        children.push_back(submissionTile(context, submissions_[i], i));
    return Card(
        {.child = Padding({.padding = EdgeInsets::all(12),
                           .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                            .mainAxisSize = MainAxisSize::min,
                                            .children = std::move(children)})})});
  }

 private:
  void toggle() {
    setState([&] { expanded_ = !expanded_; });
  }

  Task<> load() {
    // Filled locally first, so the state is not touched until the mounted check below has passed.
    std::vector<base::Json> rows;
    try {
      // A loader given to the widget takes precedence over the service; both receive the same
      // client id.
      rows = widget().load
                 ? co_await widget().load(widget().clientId)
                 : co_await PortalIntakeService::instance().listSubmissionsForClient(
                       widget().clientId);
    } catch (...) {
      // The card then reads as if nothing was sent.
      base::debugConsole("PortalIntakeHistoryCard.load: " +
                         base::describeError(std::current_exception()));
      rows.clear();
    }
    // The card can be removed while the request runs, and setState is then no longer allowed.
    if (!mounted()) co_return;
    // Rows and flag change together, so no build sees the loading bar gone with the rows still
    // missing.
    setState([&] {
      submissions_ = std::move(rows);
      loading_ = false;
    });
  }

  bool loading_ = true, expanded_ = false;
  std::vector<base::Json> submissions_;
};

}  // namespace

// Cuts the key at each underscore and capitalizes the parts. For "first_name" the first underscore
// is at 5, giving "First"; start becomes 6, no further underscore is found, and a space and "Name"
// follow. An empty key gives an empty label.
std::string intakeResponseLabel(const std::string& key) {
  std::string label;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = key.find('_', start);
    // start is 0 only for the first part, so the label does not begin with a separator of its own.
    if (start > 0) label += ' ';
    label += capitalized(key.substr(start, end == std::string::npos ? std::string::npos
                                                                     : end - start));
    // No further underscore means the part just added ran to the end of the key.
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return label;
}

PortalIntakeHistoryCard::PortalIntakeHistoryCard(std::int64_t clientId, ui::Key key, Loader load)
    : StatefulWidget(std::move(key)), clientId(clientId), load(std::move(load)) {}

std::shared_ptr<ui::StateBase> PortalIntakeHistoryCard::createState() const {
  return std::make_shared<PortalIntakeHistoryCardState>();
}

}  // namespace app
