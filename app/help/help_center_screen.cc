/*
 * Shows a searchable help page whose content follows from one piece of state, the text in the
 * search field. A change to that text rebuilds the screen: a blank query lists the catalog's
 * sections as expandable cards, anything else lists the matching topics or a message that nothing
 * matched. Both views draw a topic through the same tile, which can lead to a route in the app or
 * to a guide on the web. A contact card closes the list in either case and carries the current
 * query into the subject of a support mail. Web pages and mail are opened without waiting for the
 * result, and a failure is written to the debug log.
 */
#include "app/help/help_center_screen.h"

#include "app/config/app_config.h"
#include "app/models/help_topic.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom/launch_url.h"
#include "app/wexloom/wexloom_layout.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "base/debug_log.h"
#include "engine/core/controllers.h"
#include "engine/router/location.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/input.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"

namespace app {
namespace {

using namespace ui;

const IconData kSearchOffIcon{0xea76};

std::string guidesUrl() {
  return AppConfig::helpSiteUrl() + "/help/";
}

// The name goes into the address unencoded, so a topic's guide must already be fit for a URL:
// "invoices" gives a path ending in "/help/invoices.html".
std::string guideUrl(const std::string& guide) {
  return guidesUrl() + guide + ".html";
}

// Blanks go as %20, not "+": mail programs take a "+" in a mailto subject literally.
std::string mailUrl(const std::string& query) {
  // The query arrives trimmed from build(), so an empty one means nothing was searched and the
  // subject ends without a colon.
  const std::string subject =
      query.empty() ? std::string("Help with Baltrune") : "Help with Baltrune: " + query;
  return "mailto:" + AppConfig::supportEmail() + "?subject=" + encodePathComponent(subject);
}

// A page or mail program the desktop cannot open leaves the screen as it is.
base::Future<void> openQuietly(std::string url) {
  try {
    // Callers discard the future, so awaiting inside the try block is what brings a failed launch
    // to the handler below.
    co_await launchURL(url);
  } catch (const std::exception& e) {
    base::debugConsole(std::string("HelpCenterScreen: ") + e.what());
  }
}

// Works on its own copy of the style, so the theme's text styles stay unchanged.
TextStyle colored(TextStyle style, Color color) {
  style.color = color;
  return style;
}

Widget labelledIcon(IconData icon, const std::string& label) {
  return Row({.mainAxisSize = MainAxisSize::min,
              .spacing = 6,
              .children = {Icon(icon, {.size = 18}), Text(label)}});
}

// Builds the body in reading order: the answer, the numbered steps, then the buttons for whichever
// of route and guide the topic has. A topic with neither gets no button row.
Widget TopicTile(BuildContext& context, const HelpTopic& topic) {
  const auto& theme = WexloomTheme::of(context);
  std::vector<Widget> body{
      Text(topic.answer, {.style = colored(theme.bodyMedium(), theme.primaryText())})};
  // The index starts at 0 and the label at 1, so the first step reads "1. ".
  for (std::size_t i = 0; i < topic.steps.size(); ++i) {
    TextStyle number = colored(theme.bodyMedium(), theme.primary());
    number.fontWeight = 700;
    body.push_back(RichText(
        TextSpan{.children = {{.text = std::to_string(i + 1) + ". ", .style = number},
                              {.text = topic.steps[i],
                               .style = colored(theme.bodyMedium(), theme.primaryText())}}}));
  }
  std::vector<Widget> actions;
  if (topic.route) {
    // The router is looked up while building and kept as a pointer, so the tap needs no
    // BuildContext. The route is copied into the callback because topic may belong to a list that
    // is gone by the time of the tap, such as the local results in searchResults().
    Router* router = &Router::of(context);
    actions.push_back(TextButton(
        {.key = ValueKey("topic-route-" + topic.id),
         .onPressed = [router, route = *topic.route] { base::unawaited(router->push(route)); },
         .child = labelledIcon(Icons::arrow_forward, topic.routeLabel.value_or("Take me there"))}));
  }
  // The full address is worked out here and owned by the callback, for the same reason as the
  // route above.
  if (topic.guide) {
    actions.push_back(TextButton(
        {.key = ValueKey("topic-guide-" + topic.id),
         .onPressed = [url = guideUrl(*topic.guide)] { base::unawaited(openQuietly(url)); },
         .child = labelledIcon(Icons::open_in_new, "Full guide")}));
  }
  // An empty Wrap would still count as a child of the column and add its 8 units of spacing under
  // the text.
  if (!actions.empty()) body.push_back(Wrap({.spacing = 8, .children = std::move(actions)}));
  // Keyed by topic id, so when typing puts another topic in the same place, it is not mistaken for
  // the previous one and shown expanded.
  return ExpansionTile({
      .key = ValueKey("topic-" + topic.id),
      .title = Text(topic.question, {.style = colored(theme.titleSmall(), theme.primaryText())}),
      .children = {Padding({.padding = EdgeInsets::fromLTRB(16, 0, 16, 12),
                            .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                             .spacing = 8,
                                             .children = std::move(body)})})},
  });
}

// Topic tiles are nested inside the section's own tile, giving two levels to open: first the
// subject, then the question.
Widget SectionTile(BuildContext& context, HelpSection section) {
  const auto& theme = WexloomTheme::of(context);
  std::vector<Widget> topics;
  for (const auto& topic : HelpCatalog::inSection(section))
    topics.push_back(TopicTile(context, topic));
  // The title serves as both label and key, so section titles must differ from one another, and
  // rewording one also changes the key that finds it.
  const std::string title(helpSectionTitle(section));
  return Card({
      .color = theme.secondaryBackground(),
      .margin = EdgeInsets::symmetric(0, 6),
      .child = ExpansionTile({
          .key = ValueKey("section-" + title),
          .title = Text(title, {.style = colored(theme.titleMedium(), theme.primaryText())}),
          .subtitle = Text(std::string(helpSectionSubtitle(section)),
                           {.style = colored(theme.bodySmall(), theme.secondaryText())}),
          .children = std::move(topics),
      }),
  });
}

// The mail address is built together with the card, so it holds the query as of the latest build;
// since a text change triggers a build, the subject keeps up with the search field.
Widget ContactCard(BuildContext& context, const std::string& query) {
  const auto& theme = WexloomTheme::of(context);
  TextStyle heading = colored(theme.titleMedium(), theme.primaryText());
  heading.fontWeight = 700;
  return Card({
      .key = ValueKey("contact-card"),
      .color = theme.secondaryBackground(),
      .margin = EdgeInsets::all(0),
      .child = Padding({
          .padding = EdgeInsets::all(16),
          .child = Column({
              .crossAxisAlignment = CrossAxisAlignment::stretch,
              .spacing = 8,
              .children =
                  {Text("Still stuck?", {.style = heading}),
                   Text("A real person answers. Tell us what you were trying to do and we will "
                        "walk you through it.",
                        {.style = colored(theme.bodyMedium(), theme.secondaryText())}),
                   SizedBox({.height = 4}),
                   Row({.spacing = 12,
                        .children =
                            {Expanded({.child = FilledButton(
                                           {.key = ValueKey("email-us"),
                                            .onPressed =
                                                [url = mailUrl(
                                                     query)] { base::unawaited(openQuietly(url)); },
                                            .child = labelledIcon(Icons::mail, "Email us")})}),
                             Expanded({.child = OutlinedButton(
                                           {.key = ValueKey("all-guides"),
                                            .onPressed =
                                                [] { base::unawaited(openQuietly(guidesUrl())); },
                                            .child = labelledIcon(Icons::menu_book,
                                                                  "All guides")})})}})},
          }),
      }),
  });
}

// Keeps no copy of the query or the results: build() derives both from the controller, so they
// cannot drift apart from what the field shows.
class HelpCenterScreenState : public State<HelpCenterScreen> {
 public:
  void initState() override {
    // Filled before the first build, so a screen opened with a query starts on its results. The
    // widget's initialQuery is read here alone; a later value does not replace what the user has
    // typed.
    search_ = TextEditingController::create(widget().initialQuery.value_or(""));
    // The empty setState() is enough, because build() reads the text afresh. The callback captures
    // this, so its id is kept for removal in dispose().
    listener_ = search_->addListener([this] { setState(); });
  }

  void dispose() override {
    // Removed before the controller is let go: reset() gives up just this object's share, and if
    // another holder kept the controller alive, the listener would call into a destroyed state.
    search_->removeListener(listener_);
    search_.reset();
  }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    // Blanks alone count as no query, so "   " still shows the sections, and " invoice " searches
    // for "invoice".
    const std::string query = trimText(search_->text());
    std::vector<Widget> list = query.empty() ? browse(context) : searchResults(context, query);
    list.push_back(SizedBox({.height = 24}));
    // Added after both kinds of list, which is what lets the no-match message say "ask us below".
    list.push_back(ContactCard(context, query));
    return Scaffold({
        .appBar = BaltruneAppBar({.title = "Help", .leading = baltruneAppBarLeading(context)}),
        .body = Column({
            .crossAxisAlignment = CrossAxisAlignment::stretch,
            .children =
                {Padding({.padding = EdgeInsets::fromLTRB(16, 8, 16, 8), .child = searchField()}),
                 Expanded({.child = SingleChildScrollView({
                               .padding =
                                   EdgeInsets::fromLTRB(16, 8, 16, scrollBottomInset(context, 32)),
                               .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                .children = std::move(list)}),
                           })})},
        }),
        .backgroundColor = theme.primaryBackground(),
    });
  }

 private:
  Widget searchField() {
    // Stays an empty widget while there is nothing but blanks to clear, so the field then has no
    // clear button.
    Widget clear;
    if (!trimText(search_->text()).empty()) {
      // Clearing goes through the controller, whose listener rebuilds the screen and brings the
      // sections back; no separate setState() is needed.
      clear = IconButton({.key = ValueKey("clear-search"),
                          .onPressed = [this] { search_->clear(); },
                          .tooltip = "Clear",
                          .child = Icon(Icons::close, {.size = 18})});
    }
    return TextField({
        .key = ValueKey("help-search"),
        .controller = search_,
        .decoration = {.hintText = "What are you trying to do?",
                       .prefixIcon = Icon(Icons::search),
                       .suffixIcon = clear,
                       .borderRadius = BorderRadius::circular(12),
                       .isDense = true},
        .textInputAction = TextInputAction::search,
    });
  }

  // Sections appear in the order allHelpSections() gives them, below a short introduction.
  std::vector<Widget> browse(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    std::vector<Widget> out{
        Padding({.padding = EdgeInsets::fromLTRB(0, 0, 0, 8),
                 .child = Text("Short answers to the things people ask in their first week. Search "
                               "above, or pick a subject.",
                               {.style = colored(theme.bodyMedium(), theme.secondaryText())})})};
    for (HelpSection section : allHelpSections()) out.push_back(SectionTile(context, section));
    return out;
  }

  // Expects the trimmed, non-empty query from build(); the same text is searched for and quoted in
  // the no-match message.
  std::vector<Widget> searchResults(BuildContext& context, const std::string& query) {
    const auto& theme = WexloomTheme::of(context);
    const auto results = HelpCatalog::search(query);
    if (results.empty()) {
      return {Padding({
          .key = ValueKey("no-results"),
          .padding = EdgeInsets::symmetric(8, 24),
          .child = Column({
              .spacing = 8,
              .children = {Icon(kSearchOffIcon, {.size = 40, .color = theme.secondaryText()}),
                           Text("Nothing matches \"" + query + "\".",
                                {.style = colored(theme.titleSmall(), theme.primaryText()),
                                 .textAlign = TextAlign::center}),
                           Text("Try a plainer word — \"invoice\" rather than \"accounts "
                                "receivable\". If it is genuinely not here, ask us below and we "
                                "will add it.",
                                {.style = colored(theme.bodySmall(), theme.secondaryText()),
                                 .textAlign = TextAlign::center})},
          }),
      })};
    }
    // Zero results have already returned above, so the wording has two cases: 1 gives "1 answer"
    // and 3 gives "3 answers".
    std::vector<Widget> out{
        Padding({.padding = EdgeInsets::fromLTRB(0, 0, 0, 8),
                 .child = Text(results.size() == 1 ? std::string("1 answer")
                                                   : std::to_string(results.size()) + " answers",
                               {.key = ValueKey("result-count"),
                                .style = colored(theme.labelMedium(), theme.secondaryText())})})};
    // Keeps the order of the search. Here a topic needs a card of its own, whereas in browse() the
    // section's card surrounds it.
    for (const auto& topic : results) {
      out.push_back(Card({.color = theme.secondaryBackground(),
                          .margin = EdgeInsets::symmetric(0, 4),
                          .child = TopicTile(context, topic)}));
    }
    return out;
  }

  // Shared because the text field is handed the same controller.
  std::shared_ptr<TextEditingController> search_;
  base::Listenable::ListenerId listener_ = 0;
};

}  // namespace

// In the initializer the inner initialQuery is the parameter, which hides the member of that name,
// so the argument is moved into the member.
HelpCenterScreen::HelpCenterScreen(std::optional<std::string> initialQuery, ui::Key key)
    : StatefulWidget(std::move(key)), initialQuery(std::move(initialQuery)) {}

std::shared_ptr<ui::StateBase> HelpCenterScreen::createState() const {
  return std::make_shared<HelpCenterScreenState>();
}

}  // namespace app
