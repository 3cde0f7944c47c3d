/*
 * Shows a bottom sheet for ticking clients and resolves to the ticked ids, or to nothing when it
 * closes without a choice. The ticked ids are kept apart from the loaded rows and are seeded from
 * the caller's list before the read starts, so counting and confirming work while the read runs,
 * after it fails, and for ids that have no row. A finished read replaces the rows and then filters
 * them again, while typing only filters. Ticking changes nothing but the ids, so neither a reload
 * nor a new search text loses a choice.
 */
#include "app/clients/client_multi_picker.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "app/backend/supabase/supa_loom.h"
#include "app/clients/picker_load_error.h"
#include "app/services/foundation/table_changes.h"
#include "app/services/identity/auth_service.h"
#include "app/utils/text_format.h"
#include "app/utils/unicode_text.h"
#include "base/debug_log.h"
#include "engine/core/builders.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/core/text_input.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/material.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/sheets.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggles.h"

namespace app {
namespace {

using namespace ui;

using Ids = std::vector<std::int64_t>;

// The list must keep id, by which the read is paged, and company_name, which the sort takes from
// the raw rows; without the latter every client would sort as nameless.
constexpr char kColumns[] = "id,company_name,first_name,last_name,email,city";
constexpr char kCustomersLoadFailed[] = "Could not load the customers.";
// Serves both as the height of a row and as the list's itemExtent; the two must agree, since the
// list lays rows out by this figure alone (10 rows take 560).
constexpr double kPickerRowExtent = 56;

// A name of nothing but spaces counts as empty, so each row has something to show and to search
// for: a nameless client with id 7 becomes "Client #7".
std::string nameOf(const ClientsRow& row) {
  const std::string name = trimmedText(row.displayName());
  return name.empty() ? "Client #" + std::to_string(row.id()) : name;
}

// A loaded client with its lower-cased name, e-mail and city, made once per load.
struct PickerClient {
  ClientsRow row;
  std::int64_t id;
  std::string name;
  std::optional<std::string> email;  // as stored, when not blank
  std::string nameLower, emailLower, cityLower;
};

PickerClient pickerClient(ClientsRow row) {
  // The row is moved in first, so the lines below have to read c.row; the parameter is left
  // moved-from.
  PickerClient c{.row = std::move(row)};
  c.id = c.row.id();
  c.name = nameOf(c.row);
  const auto email = c.row.email();
  // A stored "  " leaves email unset, which makes the row show the "will be skipped" note;
  // otherwise the text is kept untrimmed.
  if (!trimmedText(email).empty()) c.email = email;
  // Taken from the name after its fallback, so typing "client #7" finds a client without a name.
  c.nameLower = toLowerText(c.name);
  // A missing e-mail or city becomes an empty string, in which no non-empty query can be found.
  c.emailLower = toLowerText(email.value_or(""));
  c.cityLower = toLowerText(c.row.city().value_or(""));
  return c;
}

ClientMultiPickerServices multiPickerServices() {
  // Works on a copy, so filling in the default loader does not write it into the process-wide
  // overrides. Every load calls this afresh, so a retry uses whatever is set by then.
  ClientMultiPickerServices s = ClientMultiPickerServices::overrides();
  if (!s.loadClients) s.loadClients = loadClientsForMultiPicker;
  return s;
}

// The ids are read once, when the state starts; from then on the state's own list is the one that
// counts.
class ClientMultiPicker : public StatefulWidget {
 public:
  explicit ClientMultiPicker(Ids initialIds) : initialIds(std::move(initialIds)) {}
  Ids initialIds;
  std::shared_ptr<StateBase> createState() const override;
};

// Two rules hold between calls: selected_ and chosen_ contain the same ids, and visible_ holds
// valid indexes into all_. So ids are changed only through _add and _remove, and _filter has to
// run whenever all_ is replaced.
class ClientMultiPickerState : public State<ClientMultiPicker> {
 public:
  void initState() override {
    // _add drops repeats, so {5, 5, 9} starts as {5, 9}. No setState is needed, as nothing has
    // been built yet.
    for (std::int64_t id : widget().initialIds) _add(id);
    search_->addListener([this] {
      // A notification that leaves the text as it was is ignored, which spares a pass over the
      // clients and a rebuild.
      if (search_->text() == filteredFor_) return;
      setState([&] { _filter(); });
    });
    _load();
    // A change to the clients table runs the load again without setting loading_, so rows already
    // in view stay there while the read runs.
    reloadWhenNotified(*this, {TableChanges::of("clients")}, [this] { return _load().future(); });
  }

  Widget build(BuildContext& context) override {
    // Cancel and Use pop through this outer context, while the builder's own context serves for
    // the theme.
    BuildContext* ctx = &context;
    return DraggableScrollableSheet(
        {.initialChildSize = 0.85,
         .minChildSize = 0.5,
         .maxChildSize = 0.95,
         .expand = false,
         .builder = [this, ctx](BuildContext& c, std::shared_ptr<ScrollController> scroll) {
           return _panel(c, *ctx, std::move(scroll));
         }});
  }

 private:
  Widget _panel(BuildContext& context, BuildContext& sheetContext,
                std::shared_ptr<ScrollController> scroll) {
    const auto& theme = Theme::of(context);
    std::vector<Widget> children{
        Row({.children = {Expanded({.child = Text("Choose customers",
                                                  {.style = theme.textTheme.titleLarge})}),
                          Text(std::to_string(selected_.size()) + " selected",
                               {.key = ValueKey("multi-picker-count")})}}),
        TextField({.key = ValueKey("multi-picker-search"),
                   .controller = search_,
                   .decoration = {.hintText = "Search by name, email or city",
                                  .prefixIcon = Icon(Icons::search)}}),
    };
    // Left out when no row is visible: all_of is true for an empty range, so the label would read
    // "Clear these 0".
    if (!visible_.empty()) {
      const std::string n = std::to_string(visible_.size());
      children.push_back(Align({.alignment = Alignments::centerLeft,
                                .child = TextButton({.key = ValueKey("multi-picker-toggle-all"),
                                                     .onPressed = [this] { _toggleVisible(); },
                                                     .child = Text(_allVisibleSelected()
                                                                       ? "Clear these " + n
                                                                       : "Select these " + n)})}));
    }
    children.push_back(Expanded({.child = _body(std::move(scroll))}));
    BuildContext* ctx = &sheetContext;
    // Cancel pops without a value, which the caller receives as nullopt. Use pops selected_, whose
    // type has to match the Ids of showModalBottomSheet<Ids>; an empty list is still a value.
    children.push_back(Row({
        .spacing = 12,
        .children = {Expanded({.child = OutlinedButton({.key = ValueKey("multi-picker-cancel"),
                                                        .onPressed = [ctx] { Navigator::pop(*ctx); },
                                                        .child = Text("Cancel")})}),
                     Expanded({.child = FilledButton(
                                   {.key = ValueKey("multi-picker-use"),
                                    .onPressed = [this, ctx] { Navigator::pop(*ctx, selected_); },
                                    .child = Text("Use " + std::to_string(selected_.size()))})})},
    }));
    // The panel paints its own surface and rounded top because the sheet is opened with a
    // transparent background.
    return Container({
        .padding = EdgeInsets::fromLTRB(16, 4, 16, 16),
        .decoration = BoxDecoration{.color = theme.colorScheme.surface,
                                    .borderRadius = BorderRadius{.topLeft = 20, .topRight = 20}},
        .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                         .spacing = 8,
                         .children = std::move(children)}),
    });
  }

  // The order of the checks matters: visible_ is also empty during the first load and after it
  // fails, and must not be reported then as a search without matches.
  Widget _body(std::shared_ptr<ScrollController> scroll) {
    if (loading_) return Center(CircularProgressIndicator());
    if (loadError_)
      return PickerLoadError("multi-picker", kCustomersLoadFailed, *loadError_,
                             [this] { _retry(); });
    if (visible_.empty())
      return Center(Text("No customers match that.", {.key = ValueKey("multi-picker-empty")}));
    return ListViewBuilder({.key = ValueKey("multi-picker-list"),
                            .controller = std::move(scroll),
                            .itemCount = static_cast<int>(visible_.size()),
                            .itemBuilder =
                                [this](BuildContext& c, int i) {
                                  return SizedBox(
                                      {.height = kPickerRowExtent, .child = _row(c, i)});
                                },
                            .itemExtent = kPickerRowExtent});
  }

  Widget _row(BuildContext& context, int index) {
    const auto& theme = Theme::of(context);
    const PickerClient& client = all_[visible_[index]];
    const bool ticked = chosen_.count(client.id) > 0;
    // Copied out because client refers into all_, which a reload replaces while the handler below
    // may still be in use.
    const std::int64_t id = client.id;
    // Shared by the box and the whole row. It looks the id up at the moment of the press and
    // ignores the value the checkbox passes.
    auto toggle = [this, id] { setState([&] { chosen_.count(id) ? _remove(id) : _add(id); }); };
    return ListTile({
        .key = ValueKey("multi-picker-row-" + std::to_string(id)),
        .leading = Checkbox({.key = ValueKey("multi-picker-check-" + std::to_string(id)),
                             .value = ticked,
                             .onChanged = [toggle](std::optional<bool>) { toggle(); }}),
        .title = Text(client.name, {.maxLines = 1, .overflow = TextOverflow::ellipsis}),
        .subtitle = client.email
                        ? Text(*client.email, {.maxLines = 1, .overflow = TextOverflow::ellipsis})
                        : Text("No email — will be skipped",
                               {.style = TextStyle{.color = theme.colorScheme.error}}),
        .dense = true,
        .onTap = toggle,
    });
  }

  Task<> _load() {
    const auto& context = AuthService::instance().organizationContext();
    if (!context) {
      // Without an organization nothing is read; the list stays empty, but the ids given at the
      // start can still be used.
      setState([&] { loading_ = false; });
      co_return;
    }
    std::vector<ClientsRow> rows;
    try {
      rows = co_await multiPickerServices().loadClients(context->organizationId);
    } catch (const std::exception& e) {
      base::debugConsole(std::string("ClientMultiPicker._load: ") + e.what());
      // The rows and the ticks are left as they were, so a failed read costs the user no choices.
      setState([&] {
        loading_ = false;
        loadError_ = e.what();
      });
      co_return;
    }
    std::vector<PickerClient> loaded;
    loaded.reserve(rows.size());
    for (auto& row : rows) loaded.push_back(pickerClient(std::move(row)));
    setState([&] {
      // The rows go in before _filter, because the old indexes mean nothing in the new vector.
      // Text typed during the load is applied here.
      all_ = std::move(loaded);
      loading_ = false;
      _filter();
    });
  }

  void _retry() {
    // The error is cleared along with setting loading_, so the spinner takes its place and does
    // not give way to the old message.
    setState([&] {
      loading_ = true;
      loadError_.reset();
    });
    _load();
  }

  // The rows that match the typed text, in loaded order.
  void _filter() {
    // Keeps the raw text, since the listener compares it with the raw text of the field; the query
    // itself is trimmed and lower-cased, so " Mesa " looks for "mesa".
    filteredFor_ = search_->text();
    const std::string q = toLowerText(trimmedText(filteredFor_));
    visible_.clear();
    for (std::size_t i = 0; i < all_.size(); ++i) {
      const PickerClient& c = all_[i];
      if (q.empty() || c.nameLower.find(q) != std::string::npos ||
          c.emailLower.find(q) != std::string::npos || c.cityLower.find(q) != std::string::npos)
        visible_.push_back(i);
    }
  }

  bool _allVisibleSelected() const {
    return std::all_of(visible_.begin(), visible_.end(),
                       [this](std::size_t i) { return chosen_.count(all_[i].id) > 0; });
  }

  void _toggleVisible() {
    setState([&] {
      // Decided once, before the loops change chosen_. With 3 and 5 visible and only 5 ticked, the
      // first press adds 3 and the second removes both; ids hidden by the filter are not touched.
      if (_allVisibleSelected()) {
        for (std::size_t i : visible_) _remove(all_[i].id);
      } else {
        for (std::size_t i : visible_) _add(all_[i].id);
      }
    });
  }

  void _add(std::int64_t id) {
    // An id already present keeps its place in the order.
    if (chosen_.insert(id).second) selected_.push_back(id);
  }
  void _remove(std::int64_t id) {
    // The find cannot miss, because both containers hold the same ids; that is what makes erasing
    // the iterator valid. An id that is not ticked is ignored.
    if (chosen_.erase(id)) selected_.erase(std::find(selected_.begin(), selected_.end(), id));
  }

  std::shared_ptr<TextEditingController> search_ = TextEditingController::create();
  std::vector<PickerClient> all_;
  std::vector<std::size_t> visible_;  // indexes into all_
  std::string filteredFor_;
  Ids selected_;                            // in the order the ids were added
  std::unordered_set<std::int64_t> chosen_;  // the same ids, for lookups
  std::optional<std::string> loadError_;
  // Starts true, so the first build shows the spinner and not the empty message.
  bool loading_ = true;
};

std::shared_ptr<StateBase> ClientMultiPicker::createState() const {
  return std::make_shared<ClientMultiPickerState>();
}

}  // namespace

ClientMultiPickerServices& ClientMultiPickerServices::overrides() {
  static ClientMultiPickerServices services;
  return services;
}

// The id is taken by value, which keeps it alive in the coroutine while the read is suspended.
base::Future<std::vector<ClientsRow>> loadClientsForMultiPicker(std::string organizationId) {
  // Pages follow the primary key, which the server walks in order; ordering each page by company
  // name instead would sort the organization's clients again for every page.
  auto query = SupaLoom::client()->from("clients");
  query.select(kColumns).eq("organization_id", organizationId).is("deleted_at", nullptr);
  supabase::Rows rows = co_await query.listByKeys({"id"});
  // Company names ascending in code-point order (the backend's C.UTF-8 collation), those without
  // one last; ties and the nameless stay in id order.
  // The sort reads the names in place, in the pages they were read into.
  struct Key {
    // Points into rows, which must therefore stay unchanged until the sort is done.
    std::optional<std::string_view> company;  // none when there is none
    std::size_t at;
  };
  std::vector<Key> keys;
  keys.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    auto company = rows[i].find("company_name");
    keys.push_back(
        {company && company->isString() ? std::optional(company->string()) : std::nullopt, i});
  }
  // The rows arrive in id order, so a stable sort is enough to keep ties in it.
  std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
    // A name goes before no name, and two nameless clients compare as equal, which the sort needs
    // for a consistent order: none, "Birch", "Acme" becomes "Acme", "Birch", none.
    if (!a.company || !b.company) return a.company && !b.company;
    // Compares bytes, which for UTF-8 gives code-point order, so "Zed" comes before "acme".
    return *a.company < *b.company;
  });
  std::vector<ClientsRow> out;
  out.reserve(rows.size());
  for (const Key& key : keys) out.emplace_back(rows[key.at]);
  co_return out;
}

base::Future<std::optional<std::vector<std::int64_t>>> showClientMultiPicker(
    BuildContext& context, std::vector<std::int64_t> initialIds) {
  // The builder passes on a copy of its ids, so it gives the same list should it run more than
  // once.
  return showModalBottomSheet<Ids>(
      context, {.builder = [ids = std::move(initialIds)](BuildContext&) {
                  return make<ClientMultiPicker>(ids);
                },
                .isScrollControlled = true,
                .backgroundColor = Colors::transparent,
                .showDragHandle = true});
}

}  // namespace app
