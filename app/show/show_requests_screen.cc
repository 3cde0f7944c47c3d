/*
 * Shows staff the incoming orders, configurations and feature requests in three tabs and lets them
 * change statuses, decide requests and turn an approved one into a catalog option. The state
 * object reads all three lists through the requests service in load(), and the cards draw straight
 * from those lists. A button or dropdown starts a coroutine that asks for more input in a dialog
 * where needed, calls the service, and on success runs load() again, so the cards change only once
 * the service has been read back. A failed save shows a notice and leaves the lists as they were.
 */
#include "app/show/show_requests_screen.h"

#include <string>
#include <vector>

#include "app/models/show_camera_view.h"
#include "app/show/show_requests_service.h"
#include "app/show/show_storefront_records.h"
#include "app/show/show_storefront_service.h"
#include "app/utils/failure_text.h"
#include "app/utils/safe_numbers.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/chip.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/tabs.h"
#include "engine/widgets/text.h"
#include "engine/widgets/form.h"
#include "engine/widgets/number_field.h"
#include "engine/widgets/text_field.h"

namespace app {

using namespace ui;
using base::Json;

namespace {

const IconData kReceiptLong{0xef6e}, kTune{0xe429}, kBulb{0xe0f0}, kPlaylistAdd{0xe03b};

// What the decision dialog hands back on Save. An unset member means nothing was entered; hours
// and cost are filled in only for an approval.
struct Decision {
  std::optional<std::string> notes;
  std::optional<double> hours;
  std::optional<std::int64_t> costCents;
};

// Puts the separator before every part but the first, so {"A", "B"} gives "A · B" and an empty
// list gives "". Empty parts are not skipped, which is why callers leave out what they do not want
// shown.
std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) out += (i == 0 ? "" : " \u00b7 ") + parts[i];
  return out;
}

// Makes sure a real number reads as one: a dump of "3" becomes "3.0", while "12.5" and exponent
// forms such as "1e+20" already contain one of the searched characters and stay as they are.
std::string plainReal(double v) {
  std::string s = Json(v).dump();
  if (s.find_first_of(".eE") == std::string::npos) s += ".0";
  return s;
}

// Reads one field of a loosely typed JSON line for display. A missing key, a null and a value that
// showTextForm has no text for all end in the fallback, so callers can join the result without
// checking it.
std::string lineText(const Json& line, const char* key, const char* fallback) {
  auto it = line.find(key);
  if (it == line.end() || it->is_null()) return fallback;
  return showTextForm(*it).value_or(fallback);
}

// Collects notes, and for an approval the estimates, before a status is saved. It saves nothing
// itself: the result goes back through the navigator to decide().
class DecisionDialog : public StatefulWidget {
 public:
  DecisionDialog(ShowFeatureRequestRecord request, std::string status)
      : request(std::move(request)), status(std::move(status)) {}
  ShowFeatureRequestRecord request;
  // The status about to be given, not the one the request has now, which is in request.status. The
  // title, the estimate fields and decision() all depend on it.
  std::string status;
  std::shared_ptr<StateBase> createState() const override;
};

class DecisionDialogState : public State<DecisionDialog> {
 public:
  void initState() override {
    // Created once here and not in build(), since a rebuild would otherwise replace the
    // controllers and lose what has been typed.
    notes_ = TextEditingController::create("");
    hours_ = TextEditingController::create("");
    cost_ = TextEditingController::create("");
  }
  Widget build(BuildContext& context) override {
    const std::string& status = widget().status;
    // The last branch has no test of its own, so any status other than the three named gets the
    // engineering review title. A new status needs its own branch here.
    const char* title = status == "approved"     ? "Approve request"
                        : status == "rejected"   ? "Decline request"
                        : status == "needs_info" ? "Ask for more information"
                                                 : "Send to engineering review";
    std::vector<Widget> body{
        Text(widget().request.title,
             {.style = WexloomTheme::of(context).bodyLarge().merge({.fontWeight = 600})}),
        SizedBox({.height = 12}),
        TextField({.key = ValueKey("decision-notes"),
                   .controller = notes_,
                   .decoration = {.labelText = "Notes", .hintText = "What did you decide and why?"},
                   .maxLines = 3})};
    // Estimates are asked for only when approving. decision() makes the same test, and the two
    // have to stay in step, or a field would be shown and its input ignored.
    if (status == "approved") {
      body.push_back(SizedBox({.height = 12}));
      body.push_back(
          Row({.children = {
                   Expanded({.child = NumberFormField({.key = ValueKey("decision-hours"),
                                                       .controller = hours_,
                                                       .decoration = {.labelText = "Est. hours"},
                                                       .rules = {.kind = NumberKind::hours}})}),
                   SizedBox({.width = 12}),
                   Expanded({.child = NumberFormField({.key = ValueKey("decision-cost"),
                                                       .controller = cost_,
                                                       .decoration = {.labelText = "Est. cost"},
                                                       .rules = {.kind = NumberKind::money}})}),
               }}));
    }
    // The button handlers run long after build() has returned, so they capture a pointer to the
    // context itself and not to the local parameter. They rely on that context living as long as
    // the dialog.
    BuildContext* ctx = &context;
    return AlertDialog(
        {.title = Text(title),
         .content = SingleChildScrollView(
             {.child = Form({.key = form_,
                             .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                              .mainAxisSize = MainAxisSize::min,
                                              .children = std::move(body)})})}),
         .actions = {TextButton({.key = ValueKey("decision-cancel"),
                                 .onPressed = [ctx] { Navigator::pop(*ctx); },
                                 .child = Text("Cancel")}),
                     FilledButton({.key = ValueKey("decision-save"),
                                   .onPressed =
                                       [this, ctx] {
                                         // A field that breaks its rules stops here and the dialog
                                         // stays open with the input kept. The pointer test comes
                                         // first because the key has no state until the form is
                                         // mounted.
                                         if (auto* f = form_.currentState(); f && !f->validate())
                                           return;
                                         // Closes with a value, whereas Cancel closes without one.
                                         // That difference is how decide() tells a save with every
                                         // field blank from a cancelled dialog.
                                         Navigator::pop(*ctx, decision());
                                       },
                                   .child = Text("Save")})},
         .width = 460});
  }

 private:
  // Turns the field texts into a Decision at the moment of saving. Notes made up only of spaces
  // count as none, so they stay unset and are not passed on as an empty string.
  Decision decision() const {
    Decision d;
    const std::string notes = trimText(notes_->text());
    if (!notes.empty()) d.notes = notes;
    if (widget().status == "approved") {
      // Assigned directly because readNumber also returns an optional: no readable number simply
      // leaves the hours unset.
      d.hours = readNumber(hours_->text(), NumberKind::hours);
      // The amount is typed in whole currency units and kept in cents. Rounding is needed because
      // 19.99 * 100 comes out just below 1999 in a double, and plain truncation would store 1998.
      if (auto cost = readNumber(cost_->text(), NumberKind::money))
        d.costCents = roundHalfAwayFromZero(*cost * 100);
    }
    return d;
  }
  std::shared_ptr<TextEditingController> notes_, hours_, cost_;
  // Ties the form made in build() to the Save handler, which needs the form's state to validate
  // it.
  GlobalKey<FormState> form_;
};

// Defined only here because make_shared needs the complete state class, and that class in turn is
// built on the dialog type above it.
std::shared_ptr<StateBase> DecisionDialog::createState() const {
  return std::make_shared<DecisionDialogState>();
}

// Used in both directions: promote() fills one as the starting values and the dialog returns
// another as the result. The price stays text throughout, so a blank field can be told from a
// typed 0 until promote() converts it.
struct PromoteChoice {
  std::string productId, name, price;
};

// Lets staff pick the product, name and price of a new option. It expects at least one product,
// and a start.productId that is among them.
class PromoteDialog : public StatefulWidget {
 public:
  PromoteDialog(std::vector<Json> products, PromoteChoice start)
      : products(std::move(products)), start(std::move(start)) {}
  std::vector<Json> products;
  PromoteChoice start;
  std::shared_ptr<StateBase> createState() const override;
};

class PromoteDialogState : public State<PromoteDialog> {
 public:
  void initState() override {
    // Copied out of the widget because the selection changes while the dialog is open, and the
    // widget keeps only the starting values.
    product_ = widget().start.productId;
    name_ = TextEditingController::create(widget().start.name);
    price_ = TextEditingController::create(widget().start.price);
  }
  Widget build(BuildContext& context) override {
    std::vector<DropdownMenuItem<std::string>> items;
    // The id is read with the same lineText call that promote() uses for the starting product, so
    // the preselected value matches an item exactly.
    for (const Json& p : widget().products)
      items.push_back({lineText(p, "id", ""), Text(lineText(p, "name", "Product"))});
    BuildContext* ctx = &context;
    return AlertDialog(
        {.title = Text("Add to catalog"),
         .content = Form({.key = form_, .child = Column(
             {.crossAxisAlignment = CrossAxisAlignment::stretch,
              .mainAxisSize = MainAxisSize::min,
              .children = {DropdownButton<std::string>({.key = ValueKey("promote-product"),
                                                        .value = product_,
                                                        .items = std::move(items),
                                                        .onChanged =
                                                            [this](std::optional<std::string> v) {
                                                              // An empty choice is ignored and the earlier product
                                                              // stays selected, so product_ never loses its value.
                                                              if (v)
                                                                setState([&] { product_ = *v; });
                                                            },
                                                        .decoration = {.labelText = "Product"},
                                                        .isExpanded = true}),
                           SizedBox({.height = 12}),
                           TextField({.key = ValueKey("promote-name"),
                                      .controller = name_,
                                      .decoration = {.labelText = "Option name"}}),
                           SizedBox({.height = 12}),
                           // An option's price may be a credit; blank is no price (0).
                           NumberFormField({.key = ValueKey("promote-price"),
                                            .controller = price_,
                                            .decoration = {.labelText = "Price"},
                                            .rules = {.kind = NumberKind::money,
                                                      .negative = true}})}})}),
         .actions = {TextButton(
                         {.onPressed = [ctx] { Navigator::pop(*ctx); }, .child = Text("Cancel")}),
                     FilledButton(
                         {.key = ValueKey("promote-add"),
                          .onPressed =
                              [this, ctx] {
                                // This check matters for the price: promote() reads a text it
                                // cannot parse as 0, so a typing mistake has to be caught while
                                // the dialog is still open.
                                if (auto* f = form_.currentState(); f && !f->validate()) return;
                                // Name and price go back just as typed; trimming and the
                                // conversion to cents are left to promote().
                                Navigator::pop(
                                    *ctx, PromoteChoice{product_, name_->text(), price_->text()});
                              },
                          .child = Text("Add option")})},
         .width = 440});
  }

 private:
  std::string product_;
  std::shared_ptr<TextEditingController> name_, price_;
  GlobalKey<FormState> form_;
};

std::shared_ptr<StateBase> PromoteDialog::createState() const {
  return std::make_shared<PromoteDialogState>();
}

// Holds the loaded lists and runs every action on them. Nothing edits a record in place: an action
// calls the service and then load() replaces all three lists together.
class ShowRequestsState : public State<ShowRequestsScreen> {
 public:
  void initState() override {
    // A service passed in with the widget takes precedence, which lets a caller substitute its
    // own; a null pointer means the shared instance. Both services must be set before load() runs
    // at the end of this method.
    requests_ =
        widget().services.requests ? widget().services.requests : &ShowRequestsService::instance();
    store_ = widget().services.store ? widget().services.store : &ShowStorefrontService::instance();
    // The length has to equal the number of tabs and of pages in build(). The controller exists
    // before the first build because the tab bar is drawn even while loading.
    tabs_ = std::make_shared<TabController>(TabController::Options{.length = 3, .vsync = this});
    (void)load();
  }
  void dispose() override {
    // The controller was given this state as its vsync, so the reference is dropped before the
    // base class is disposed.
    tabs_.reset();
    State::dispose();
  }

  Widget build(BuildContext& context) override {
    // The third tab counts open work, not rows: of five requests with one approved and one
    // rejected it shows 3, and at zero the number is left out. The other two tabs show the full
    // list size.
    int undecided = 0;
    for (const auto& f : features_)
      if (!f.isDecided()) ++undecided;
    Widget pages;
    // Loading is tested first, then the error, and either one takes the place of all three pages.
    // loading_ never becomes true again after the first load, so a later reload leaves the current
    // pages up until its result is in.
    if (loading_) {
      pages = Center(CircularProgressIndicator());
    } else if (error_) {
      pages = failure(context, *error_);
    } else {
      // The order of the children must match the order of the tabs below, since the shared
      // controller links them by position alone.
      pages = TabBarView(
          {.controller = tabs_,
           .children = {ordersPage(context), configurationsPage(context), featuresPage(context)}});
    }
    // The tab bar sits outside the switched part, so it stays visible above the spinner and the
    // error. Until the first load ends its counts come from empty lists and read "Orders (0)".
    return Scaffold(
        {.appBar =
             BaltruneAppBar({.title = "Show requests", .leading = baltruneAppBarLeading(context)}),
         .body = Column(
             {.crossAxisAlignment = CrossAxisAlignment::stretch,
              .children = {
                  TabBar({.key = ValueKey("show-requests-tabs"),
                          .controller = tabs_,
                          .tabs = {{.text = "Orders (" + std::to_string(orders_.size()) + ")"},
                                   {.text = "Configurations (" +
                                            std::to_string(configurations_.size()) + ")"},
                                   {.text = undecided > 0 ? "Feature requests (" +
                                                                std::to_string(undecided) + ")"
                                                          : "Feature requests"}},
                          .isScrollable = true}),
                  Expanded({.child = std::move(pages)})}})});
  }

 private:
  // Replaces the pages when a load has failed. Retry only starts load() again; this message stays
  // until that attempt ends and either clears or replaces error_.
  Widget failure(BuildContext& context, const std::string& error) {
    const auto& theme = WexloomTheme::of(context);
    return Center(ConstrainedBox(
        {.constraints = BoxConstraints{.maxWidth = 380},
         .child = Padding(
             {.padding = EdgeInsets::all(24),
              .child = Column(
                  {.mainAxisSize = MainAxisSize::min,
                   .children = {Text("Could not load requests: " + error,
                                     {.style = theme.bodyMedium(), .textAlign = TextAlign::center}),
                                SizedBox({.height = 12}),
                                FilledButton({.key = ValueKey("show-requests-retry"),
                                              .onPressed = [this] { (void)load(); },
                                              .child = Text("Retry")})}})})}));
  }

  Widget empty(BuildContext& context, IconData icon, const char* title, const char* text) {
    const auto& theme = WexloomTheme::of(context);
    return Center(ConstrainedBox(
        {.constraints = BoxConstraints{.maxWidth = 380},
         .child = Padding(
             {.padding = EdgeInsets::all(24),
              .child = Column(
                  {.mainAxisSize = MainAxisSize::min,
                   .children = {
                       Icon(icon, {.size = 40, .color = theme.secondaryText()}),
                       SizedBox({.height = 12}), Text(title, {.style = theme.titleMedium()}),
                       SizedBox({.height = 6}),
                       Text(text,
                            {.style = theme.bodyMedium().merge({.color = theme.secondaryText()}),
                             .textAlign = TextAlign::center})}})})}));
  }

  // Cards are built as they scroll into view.
  template <typename Card>
  Widget list(std::size_t count, Card card) {
    // Pulling to refresh is handed the future of load(), so its end is tied to the lists being
    // replaced and not merely to the request being sent.
    return RefreshIndicator(
        {.onRefresh = [this] { return load().future(); },
         .child = ListViewBuilder({.padding = EdgeInsets::all(12),
                                   .itemCount = static_cast<int>(count),
                                   .itemBuilder =
                                       [this, card](BuildContext& context, int i) {
                                         // The card is passed as a pointer to a member function,
                                         // hence the ->* call on this. Its index goes straight
                                         // into the matching list, so count must be the size of
                                         // the list that this card function reads.
                                         return (this->*card)(context, static_cast<std::size_t>(i));
                                       },
                                   .itemExtent = 220})});
  }

  Widget small(BuildContext& context, const std::string& text) {
    const auto& theme = WexloomTheme::of(context);
    return Text(text, {.style = theme.bodySmall().merge({.color = theme.secondaryText()})});
  }

  // The title takes all the width that is left, which pushes the trailing price or status to the
  // right edge.
  Widget header(BuildContext& context, const std::string& title, Widget trailing) {
    return Row(
        {.children = {
             Expanded({.child = Text(title, {.style = WexloomTheme::of(context).titleMedium()})}),
             SizedBox({.width = 8}), std::move(trailing)}});
  }

  // Appends to the caller's rows instead of returning a widget, so a card without addresses gets
  // no gap and no empty element.
  void addresses(BuildContext& context, std::vector<Widget>& out, const std::optional<Json>& ship,
                 const std::optional<Json>& bill) {
    // The pairs hold pointers to avoid copying the JSON. That is why the value is dereferenced
    // twice below: once for the pointer and once for the optional.
    for (const auto& [caption, value] :
         {std::pair{"Ship to", &ship}, std::pair{"Bill to", &bill}}) {
      // A missing address and one that formats to nothing both end up as empty text, and then the
      // caption is left out as well.
      const std::string text = *value ? formatShowPostalAddress(**value) : "";
      if (text.empty()) continue;
      out.push_back(SizedBox({.height = 6}));
      out.push_back(small(context, caption));
      out.push_back(Text(text));
    }
  }

  Widget card(std::vector<Widget> rows) {
    return Card({.child = Padding({.padding = EdgeInsets::all(14),
                                   .child = Column({.crossAxisAlignment = CrossAxisAlignment::start,
                                                    .children = std::move(rows)})})});
  }

  Widget ordersPage(BuildContext& context) {
    if (orders_.empty())
      return empty(context, kReceiptLong, "No orders yet",
                   "Quote requests and paid store orders from every website land here.");
    return list(orders_.size(), &ShowRequestsState::orderCard);
  }

  // Builds one order from top to bottom: customer and total, reference line, items, notes,
  // addresses, then the buttons its status allows.
  Widget orderCard(BuildContext& context, std::size_t index) {
    const ShowOrderRecord& o = orders_[index];
    std::vector<Widget> rows{
        header(context, o.customerLabel(), Text(formatCents(o.totalCents, o.currency)))};
    std::vector<std::string> meta{o.referenceCode, o.isPurchase() ? "Purchase" : "Quote",
                                  o.statusLabel()};
    // Only "paid" earns an extra word; an unpaid order or any other payment status adds nothing to
    // the line.
    if (o.paymentStatus == "paid") meta.push_back("Paid");
    rows.push_back(small(context, joined(meta)));
    // A line without a quantity counts as one and a line without a name as "Item", so an empty
    // object still shows as "1 × Item".
    for (const Json& line : o.items)
      rows.push_back(
          Text(lineText(line, "quantity", "1") + " \u00d7 " + lineText(line, "name", "Item")));
    if (o.notes && !o.notes->empty()) rows.push_back(Text(*o.notes));
    addresses(context, rows, o.shippingAddress, o.billingAddress);
    std::vector<Widget> actions;
    // The order id is part of the key because each card has the same buttons, and keys such as
    // "reviewing" alone would repeat down the list.
    auto key = [&](const char* s) { return ValueKey("order-" + o.id + "-" + s); };
    // The handlers get their own copy of the id. Capturing the reference o would leave them
    // pointing into orders_, which load() replaces.
    const std::string id = o.id;
    // Each button is hidden when it would change nothing. A new order offers all three, a
    // fulfilled one only Cancel, and a cancelled one only Fulfilled, so either end state can still
    // be corrected.
    if (o.isOpen())
      actions.push_back(
          FilledButton({.key = key("reviewing"),
                        .onPressed = [this, id] { (void)setOrderStatus(id, "reviewing"); },
                        .child = Text("Mark reviewing")}));
    if (o.status != "fulfilled")
      actions.push_back(
          OutlinedButton({.key = key("fulfilled"),
                          .onPressed = [this, id] { (void)setOrderStatus(id, "fulfilled"); },
                          .child = Text("Fulfilled")}));
    if (o.status != "cancelled")
      actions.push_back(
          TextButton({.key = key("cancelled"),
                      .onPressed = [this, id] { (void)setOrderStatus(id, "cancelled"); },
                      .child = Text("Cancel")}));
    rows.push_back(SizedBox({.height = 8}));
    rows.push_back(Wrap({.spacing = 8, .runSpacing = 8, .children = std::move(actions)}));
    return card(std::move(rows));
  }

  Widget configurationsPage(BuildContext& context) {
    if (configurations_.empty())
      return empty(context, kTune, "No configurations yet",
                   "When a visitor builds a product on your storefront it lands here.");
    return list(configurations_.size(), &ShowRequestsState::configurationCard);
  }

  // Here the header names the product, and the customer moves to the line below, the reverse of an
  // order card.
  Widget configurationCard(BuildContext& context, std::size_t index) {
    const ShowConfigurationRecord& c = configurations_[index];
    std::vector<Widget> rows{
        header(context, c.productName, Text(formatCents(c.totalPriceCents, c.currency)))};
    // With a quantity of 2 the line reads as the reference, then "×2", then the customer label,
    // which may itself contain the same separator between name and company.
    rows.push_back(small(context, c.referenceCode + " \u00b7 \u00d7" + std::to_string(c.quantity) +
                                      " \u00b7 " + c.customerLabel()));
    if (!c.options.empty()) {
      std::vector<Widget> chips;
      for (const Json& o : c.options)
        chips.push_back(Chip({.label = Text(lineText(o, "name", "Option"),
                                            {.style = WexloomTheme::of(context).bodySmall()})}));
      rows.push_back(SizedBox({.height = 6}));
      rows.push_back(Wrap({.spacing = 6, .runSpacing = 6, .children = std::move(chips)}));
    }
    if (c.notes && !c.notes->empty()) rows.push_back(Text(*c.notes));
    addresses(context, rows, c.shippingAddress, c.billingAddress);
    // The first of each pair is the stored value and the second the text shown. The stored value
    // is what goes to setConfigurationStatus, so labels can be reworded freely but values cannot.
    static const std::pair<const char*, const char*> kStatuses[] = {
        {"new", "New"}, {"reviewing", "Reviewing"}, {"quoted", "Quoted"},
        {"won", "Won"}, {"lost", "Lost"},           {"archived", "Archived"}};
    std::vector<DropdownMenuItem<std::string>> items;
    for (const auto& [value, label] : kStatuses) items.push_back({value, Text(label)});
    const std::string id = c.id;
    std::vector<Widget> bottom{
        DropdownButton<std::string>({.key = ValueKey("configuration-status-" + c.id),
                                     .value = c.status,
                                     .items = std::move(items),
                                     .onChanged =
                                         [this, id](std::optional<std::string> v) {
                                           // Saves as soon as a value is picked, with no
                                           // confirmation. The dropdown takes its value from the
                                           // record, so the new status has to come back through
                                           // load() before the record agrees with it.
                                           if (v) (void)setConfigurationStatus(id, *v);
                                         },
                                     .decoration = {.isDense = true}})};
    // Takes up the free space so that the e-mail, when there is one, sits at the far end of the
    // row.
    bottom.push_back(Spacer());
    if (c.contactEmail && !c.contactEmail->empty())
      bottom.push_back(small(context, *c.contactEmail));
    rows.push_back(Row({.children = std::move(bottom)}));
    return card(std::move(rows));
  }

  Widget pill(BuildContext& context, const ShowFeatureRequestRecord& f) {
    const auto& theme = WexloomTheme::of(context);
    // The neutral theme colours are the starting point, so "new", "quoted" and any unknown status
    // need no case of their own.
    Color bg = theme.secondaryBackground(), fg = theme.secondaryText();
    // The comma joins both assignments into one statement, so background and text colour change
    // together under the if. The same form is used in the three tests below.
    if (f.status == "approved") bg = Color(0xFFDCFCE7), fg = Color(0xFF166534);
    if (f.status == "rejected") bg = Color(0xFFFEE2E2), fg = Color(0xFF991B1B);
    if (f.status == "engineering_review") bg = Color(0xFFDBEAFE), fg = Color(0xFF1E40AF);
    if (f.status == "needs_info") bg = Color(0xFFFEF3C7), fg = Color(0xFF92400E);
    return Container(
        {.padding = EdgeInsets::symmetric(10, 4),
         .decoration = BoxDecoration{.color = bg, .borderRadius = BorderRadius::circular(999)},
         .child =
             Text(f.statusLabel(), {.style = theme.bodySmall().merge(
                                        {.color = fg, .fontSize = 11.5, .fontWeight = 600})})});
  }

  Widget featuresPage(BuildContext& context) {
    if (features_.empty())
      return empty(context, kBulb, "No custom requests",
                   "When a customer asks for something your catalog does not offer, it arrives "
                   "here for engineering to approve or decline.");
    return list(features_.size(), &ShowRequestsState::featureCard);
  }

  // Builds one feature request: title with its status pill, origin, details, the decision notes,
  // estimates and the actions. Optional texts are skipped when empty as well as when unset.
  Widget featureCard(BuildContext& context, std::size_t index) {
    const auto& theme = WexloomTheme::of(context);
    const ShowFeatureRequestRecord& f = features_[index];
    std::vector<Widget> rows{header(context, f.title, pill(context, f))};
    std::vector<std::string> meta{f.referenceCode};
    if (f.productName && !f.productName->empty()) meta.push_back(*f.productName);
    meta.push_back(f.requesterName.value_or("Anonymous"));
    if (f.requesterCompany && !f.requesterCompany->empty()) meta.push_back(*f.requesterCompany);
    rows.push_back(small(context, joined(meta)));
    if (f.details && !f.details->empty()) rows.push_back(Text(*f.details));
    if (f.decisionNotes && !f.decisionNotes->empty())
      rows.push_back(
          Container({.padding = EdgeInsets::all(10),
                     .decoration = BoxDecoration{.color = theme.secondaryBackground(),
                                                 .borderRadius = BorderRadius::circular(8)},
                     .width = std::numeric_limits<double>::infinity(),
                     .margin = EdgeInsets::symmetric(0, 6),
                     .child = Text("Engineering: " + *f.decisionNotes)}));
    // Either estimate may be there without the other, so the parts are collected first and joined
    // afterwards; one alone then shows no separator. 12.5 hours gives "12.5 h" as the first part.
    if (f.estimatedHours || f.estimatedCostCents) {
      std::vector<std::string> est;
      if (f.estimatedHours) est.push_back(plainReal(*f.estimatedHours) + " h");
      if (f.estimatedCostCents) est.push_back(formatCents(f.estimatedCostCents));
      rows.push_back(small(context, joined(est)));
    }
    auto key = [&](const std::string& s) { return ValueKey("feature-" + f.id + "-" + s); };
    // These four are offered whatever the current status is, so a decision can be revised later,
    // for example from rejected back to review.
    std::vector<Widget> actions{
        FilledButton({.key = key("approved"),
                      .onPressed = [this, f] { (void)decide(f, "approved"); },
                      .child = Row({.mainAxisSize = MainAxisSize::min,
                                    .children = {Icon(Icons::check, {.size = 18}),
                                                 SizedBox({.width = 6}), Text("Approve")}})}),
        OutlinedButton({.key = key("rejected"),
                        .onPressed = [this, f] { (void)decide(f, "rejected"); },
                        .child = Row({.mainAxisSize = MainAxisSize::min,
                                      .children = {Icon(Icons::close, {.size = 18}),
                                                   SizedBox({.width = 6}), Text("Decline")}})}),
        TextButton({.key = key("engineering_review"),
                    .onPressed = [this, f] { (void)decide(f, "engineering_review"); },
                    .child = Text("Send to review")}),
        TextButton({.key = key("needs_info"),
                    .onPressed = [this, f] { (void)decide(f, "needs_info"); },
                    .child = Text("Needs info")})};
    // Only an approved request can become an option. The test uses the status as last loaded, so
    // the button appears after the reload that follows an approval.
    if (f.status == "approved")
      actions.push_back(TextButton(
          {.key = key("catalog"),
           .onPressed = [this, f] { (void)promote(f); },
           .child = Row({.mainAxisSize = MainAxisSize::min,
                         .children = {Icon(kPlaylistAdd, {.size = 18}), SizedBox({.width = 6}),
                                      Text("Add to catalog")}})}));
    rows.push_back(SizedBox({.height = 8}));
    rows.push_back(Wrap({.spacing = 8, .runSpacing = 8, .children = std::move(actions)}));
    return card(std::move(rows));
  }

  // Uses the state's own context, because the coroutines that call it resume after an await with
  // no build context at hand.
  void notice(const std::string& text) {
    (void)ScaffoldMessenger::of(context()).showSnackBar(
        SnackBar({.content = Text(text), .duration = std::chrono::seconds(4)}));
  }

  // Fetches the lists one after another into local variables and publishes them together at the
  // end. If the third call fails, the first two results are discarded, so the tabs never mix old
  // and new data.
  Task<> load() {
    std::vector<ShowOrderRecord> orders;
    std::vector<ShowConfigurationRecord> configurations;
    std::vector<ShowFeatureRequestRecord> features;
    std::optional<std::string> failed;
    try {
      orders = co_await requests_->listOrders();
      configurations = co_await requests_->listConfigurations();
      features = co_await requests_->listFeatureRequests();
    } catch (...) {
      // The text has to be made inside the handler, as current_exception() returns null once the
      // handler has been left.
      failed = failureText(std::current_exception());
    }
    setState([&] {
      loading_ = false;
      // Assigned in both cases on purpose: after a success failed is empty, which clears an
      // earlier error and brings the pages back.
      error_ = failed;
      // After a failure the old lists stay in memory. The error page hides them, but the tab
      // counts above it still come from them.
      if (!failed) {
        orders_ = std::move(orders);
        configurations_ = std::move(configurations);
        features_ = std::move(features);
      }
    });
  }

  // The id and status are taken by value because a coroutine keeps its parameters across the
  // await, and references to the caller's strings could be gone by then.
  Task<> setOrderStatus(std::string id, std::string status) {
    std::optional<std::string> failed;
    try {
      co_await requests_->setOrderStatus(id, status);
    } catch (...) {
      failed = failureText(std::current_exception());
    }
    // Stops before the reload: nothing was confirmed as saved, so the card keeps the status it
    // already shows.
    if (failed) {
      notice("Could not save: " + *failed);
      co_return;
    }
    // Awaited, so this task ends only once the lists have been read again. The other actions start
    // the reload and finish without waiting for it.
    co_await load();
  }

  Task<> setConfigurationStatus(std::string id, std::string status) {
    std::optional<std::string> failed;
    try {
      co_await requests_->setConfigurationStatus(id, status);
    } catch (...) {
      failed = failureText(std::current_exception());
    }
    if (failed) {
      notice("Could not save: " + *failed);
      co_return;
    }
    (void)load();
  }

  // Asks for the decision first and touches the service only after Save. The builder holds its own
  // copies of the request and status, since it can run again while the dialog is open.
  Task<> decide(ShowFeatureRequestRecord request, std::string status) {
    const auto decision = co_await showDialog<Decision>(
        context(), {.builder = [request, status](BuildContext&) -> Widget {
          return make<DecisionDialog>(request, status);
        }});
    // No value means the dialog was closed without saving, so nothing is sent. A save with blank
    // fields does return a Decision and goes on, as only the status is required.
    if (!decision) co_return;
    std::optional<std::string> failed;
    try {
      // The notes and estimates are passed as optionals, so a field left blank reaches the service
      // as unset and not as 0 or an empty string.
      co_await requests_->decideFeatureRequest(request.id, status, decision->notes, decision->hours,
                                               decision->costCents);
    } catch (...) {
      failed = failureText(std::current_exception());
    }
    if (failed) {
      notice("Could not save: " + *failed);
      co_return;
    }
    notice("Marked " + request.referenceCode + " as " + status +
           ". Anyone your rules target has been notified.");
    (void)load();
  }

  // Turns an approved request into an option of a product. The products are read before the dialog
  // opens because it needs them for its dropdown and for the starting selection.
  Task<> promote(ShowFeatureRequestRecord request) {
    const std::vector<Json> products = co_await store_->listProductsForStaff();
    // With no product there is nothing to attach the option to, so no dialog opens. The check must
    // also come before front(), which is undefined on an empty vector.
    if (products.empty()) co_return;
    // Starts with the first product, the request's title as the option name and a blank price,
    // which the estimate below fills in when there is one.
    PromoteChoice start{lineText(products.front(), "id", ""), request.title, ""};
    if (request.estimatedCostCents) {
      const std::int64_t c = *request.estimatedCostCents;
      // The sign is split off before dividing. For -50 cents, -50 / 100 is 0 and the minus would
      // be lost; with the absolute value the text becomes "-0.50".
      const std::int64_t abs = c < 0 ? -c : c;
      // Built from integers, so no rounding can creep in. 1205 gives 12 and a remainder of 5, and
      // the added zero makes it "12.05" where plain joining would give "12.5".
      start.price = (c < 0 ? "-" : "") + std::to_string(abs / 100) + "." +
                    (abs % 100 < 10 ? "0" : "") + std::to_string(abs % 100);
    }
    const auto chosen = co_await showDialog<PromoteChoice>(
        context(), {.builder = [products, start](BuildContext&) -> Widget {
          return make<PromoteDialog>(products, start);
        }});
    if (!chosen) co_return;
    const PromoteChoice c = *chosen;
    // The form has already rejected bad input, so the fallback to 0 is there for a blank field.
    const double price = readNumber(c.price, NumberKind::money).value_or(0);
    std::optional<std::string> failed;
    try {
      // The name is trimmed here because the dialog returns it as typed, and the price is turned
      // back into cents: "12.05" becomes 1205. The request's details go along and may be unset.
      co_await requests_->promoteToOption(request, c.productId, trimText(c.name),
                                          roundHalfAwayFromZero(price * 100), request.details);
    } catch (...) {
      failed = failureText(std::current_exception());
    }
    if (failed) {
      notice("Could not add: " + *failed);
      co_return;
    }
    notice("Added to your catalog.");
    (void)load();
  }

 private:
  // Neither service is owned here: they are plain pointers, null until initState() sets them, and
  // must outlive this state.
  ShowRequestsService* requests_ = nullptr;
  ShowStorefrontService* store_ = nullptr;
  std::shared_ptr<TabController> tabs_;
  std::vector<ShowOrderRecord> orders_;
  std::vector<ShowConfigurationRecord> configurations_;
  std::vector<ShowFeatureRequestRecord> features_;
  // Starts as true so that the first build shows the spinner and not three empty pages while
  // load() is still running.
  bool loading_ = true;
  // Holds the text of the last failed load, and its presence alone selects the error page. A
  // failed save goes to notice() and never sets it.
  std::optional<std::string> error_;
};

}  // namespace

ShowRequestsScreen::ShowRequestsScreen(ShowRequestsServices services, Key key)
    : StatefulWidget(std::move(key)), services(services) {}
// Has to stay below the state class, which lives in the unnamed namespace of this file and so
// cannot be created from anywhere else.
std::shared_ptr<StateBase> ShowRequestsScreen::createState() const {
  return std::make_shared<ShowRequestsState>();
}

}  // namespace app
