/*
 * Shows a modal sheet that resolves to the homeowner the user picks or creates. Opening it starts
 * one fetch of the clients; typing then filters that loaded list in memory without asking the
 * service again. Both a tap on a client and a finished new-client form end in Navigator::pop with
 * a HouseClientRef, which becomes the result of show(). The work that waits on the service or on
 * the form checks a closed flag when it resumes, before it touches the sheet.
 */
#include "app/plan/house_homeowner_sheet.h"

#include <exception>
#include <optional>

#include "app/client_info/create_client/create_client_sheet.h"
#include "app/services/house_plan/house_plan_service.h"
#include "app/utils/failure_text.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "engine/core/builders.h"
#include "engine/core/task.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"

namespace app {

using namespace ui;

// A plain substring test on lower-cased text: " OAK " becomes "oak" and finds "12 Oak St". One
// matching field is enough, and a client is added once however many fields match.
std::vector<HouseClientRef> houseHomeownerMatches(const std::vector<HouseClientRef>& clients,
                                                  const std::string& query) {
  const std::string q = toLowerText(trimText(query));
  // A query of blanks is empty after trimming and so keeps the full list.
  if (q.empty()) return clients;
  std::vector<HouseClientRef> shown;
  for (const auto& c : clients) {
    const auto holds = [&](const std::string& s) {
      return toLowerText(s).find(q) != std::string::npos;
    };
    if (holds(c.displayName) || holds(c.clientId) || holds(c.addressLine())) shown.push_back(c);
  }
  return shown;
}

// The display name falls back from company to person to client id, so a row without any name still
// shows something. Names are trimmed first, which makes a company of blanks count as missing.
HouseClientRef HouseHomeownerSheet::fromClientRow(const GetClientsRow& row) {
  const std::string company = trimText(row.companyName().value_or(""));
  std::string person;
  // The space goes in only after an earlier part: "Ann" and "Lee" give "Ann Lee", and a last name
  // alone gives "Lee".
  for (const std::string& part : {trimText(row.firstName()), trimText(row.lastName().value_or(""))})
    if (!part.empty()) person += (person.empty() ? "" : " ") + part;
  HouseClientRef ref;
  ref.clientId = row.clientId();
  ref.displayName = !company.empty() ? company : !person.empty() ? person : ref.clientId;
  ref.id = row.id();
  ref.street = row.street();
  ref.unit = row.unit();
  ref.city = row.city();
  ref.state = row.state();
  ref.zip = row.zip();
  return ref;
}

namespace {

// Holds the loaded clients, the search text and the loading state. Filtering happens in build(),
// so clients_ stays complete and clearing the search brings everyone back.
class HouseHomeownerSheetState : public State<HouseHomeownerSheet> {
 public:
  // Nothing awaits this task, so load() itself has to turn a failed listing into error_.
  void initState() override { load(); }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    const TextStyle secondary = theme.bodySmall().merge({.color = theme.secondaryText()});
    // The search field's onChanged has nothing to store, because search_ already holds the text;
    // the empty setState just causes the rebuild that filters again. The helper text spells out 80
    // and has to change together with kHouseHomeownerLimit.
    std::vector<Widget> head{
        Text("Homeowner", {.style = theme.titleLarge()}),
        Text("This is the Baltrune client. Estimates and invoices stay on them. Jobs for this "
             "house publish to them.",
             {.style = secondary}),
        TextField({.key = ValueKey("homeowner-search"),
                   .controller = search_,
                   .decoration = {.hintText = "Search clients",
                                  .helperText = clients_.size() >= kHouseHomeownerLimit
                                                    ? "Showing the first 80 clients"
                                                    : "",
                                  .prefixIcon = Icon(Icons::search)},
                   .onChanged = [this](const std::string&) { setState([] {}); }})};
    Widget list;
    // Loading is tested before the error, so a retry shows the spinner although error_ still holds
    // the last message.
    if (loading_) {
      list = Center(CircularProgressIndicator({.key = ValueKey("homeowner-loading")}));
    } else if (error_) {
      list = BaltruneLoadFailure("Could not load the clients.", *error_, [this] { retry(); },
                                 "homeowner-retry");
    } else {
      // Rows are built after build() has returned, so the filtered list is shared with the item
      // builder instead of being a local.
      auto shown = std::make_shared<std::vector<HouseClientRef>>(
          houseHomeownerMatches(clients_, search_->text()));
      // Row 0 adds a homeowner, and an empty result takes one more row for its message. With 5
      // matches there are 6 rows and row 3 shows match 2; with none there are 2 rows.
      const int extra = shown->empty() ? 2 : 1;
      list = ListViewBuilder(
          {.itemCount = static_cast<int>(shown->size()) + extra,
           .itemBuilder = [this, shown, extra](BuildContext& c, int i) -> Widget {
             if (i == 0)
               return ListTile({.key = ValueKey("homeowner-add"),
                                .leading = Icon(Icons::person_add),
                                .title = Text("Add a new homeowner"),
                                .onTap = [this] { addNew(); }});
             if (extra == 2 && i == 1)
               return ListTile({.key = ValueKey("homeowner-none"),
                                .title = Text("No clients match.")});
             // An empty list never gets here, as its two rows have both returned above.
             const HouseClientRef client = (*shown)[static_cast<std::size_t>(i - extra)];
             const std::string address = client.addressLine();
             BuildContext* ctx = &c;
             return ListTile({.key = ValueKey("homeowner-" + client.clientId),
                              .leading = Icon(Icons::person),
                              .title = Text(client.displayName),
                              .subtitle = Text(address.empty() ? client.clientId : address),
                              .onTap = [ctx, client] { Navigator::pop(*ctx, client); }});
           }});
    }
    return Padding(
        {.padding = EdgeInsets::fromLTRB(16, 4, 16, 16),
         .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                          .spacing = 8,
                          .children = {Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                               .mainAxisSize = MainAxisSize::min,
                                               .spacing = 8,
                                               .children = std::move(head)}),
                                       Expanded({.child = std::move(list)})}})});
  }

  // Running tasks are not cancelled; they see this flag once their wait is over.
  void dispose() override { closed_ = true; }

 private:
  // Collects the outcome in locals and applies it in a single setState, so no build sees half of
  // it.
  Task<> load() {
    std::vector<HouseClientRef> clients;
    std::optional<std::string> failure;
    try {
      clients = co_await HousePlanService::instance().listHomeowners();
    } catch (...) {
      failure = failureText(std::current_exception());
    }
    if (closed_) co_return;
    // A failure leaves clients_ as it was. error_ is assigned either way, so a successful retry
    // clears the old message.
    setState([&] {
      if (!failure) clients_ = std::move(clients);
      error_ = std::move(failure);
      loading_ = false;
    });
  }
  void retry() {
    setState([&] { loading_ = true; });
    load();
  }

  // A form closed without saving leaves the picker open. A saved client is returned at once and
  // need not be added to clients_, because the sheet closes with it.
  Task<> addNew() {
    const auto row = co_await CreateClientSheet::show(context());
    if (closed_ || !row) co_return;
    Navigator::pop(context(), HouseHomeownerSheet::fromClientRow(*row));
  }

  std::shared_ptr<TextEditingController> search_ = TextEditingController::create();
  std::vector<HouseClientRef> clients_;
  std::optional<std::string> error_;
  // Starts true so that a build before the first answer shows progress and not "No clients match."
  bool loading_ = true;
  bool closed_ = false;
};

}  // namespace

HouseHomeownerSheet::HouseHomeownerSheet(Key key) : StatefulWidget(std::move(key)) {}

std::shared_ptr<StateBase> HouseHomeownerSheet::createState() const {
  return std::make_shared<HouseHomeownerSheetState>();
}

// The values given to Navigator::pop in this sheet have to be HouseClientRef, the type named here.
base::Future<std::optional<HouseClientRef>> HouseHomeownerSheet::show(BuildContext& context) {
  return showModalBottomSheet<HouseClientRef>(
      context, {.builder = [](BuildContext&) -> Widget { return make<HouseHomeownerSheet>(); },
                .isScrollControlled = true,
                .heightFactor = 0.7,
                .showDragHandle = true});
}

}  // namespace app
