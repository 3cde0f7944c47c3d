/*
 * Shows a modal bottom sheet in which the user searches, picks, adds or edits a client, and hands
 * the chosen row back as the sheet's result. The panel's state loads the clients into all_ and
 * builds index_ in the same order. A change of the typed text runs the index again, and the
 * positions it returns become filtered_, which the list, the highlight and Enter work from.
 * Choosing or creating a client ends in Navigator::pop with a row, while editing reloads the list
 * and leaves the sheet open. The creating and editing actions go through services(), so overrides
 * can stand in for the app's own.
 */
#include "app/clients/client_selector_sheet.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <utility>
#include <vector>

#include "app/backend/sqlite/sqlite_manager.h"
#include "app/client_info/create_client/create_client_sheet.h"
#include "app/client_info/create_client/quick_client_service.h"
#include "app/clients/client_search_index.h"
#include "app/clients/picker_load_error.h"
#include "app/l10n/app_localizations.h"
#include "app/services/foundation/table_changes.h"
#include "app/services/identity/app_area.h"
#include "app/services/recording/lonaro_field_start.h"
#include "app/utils/text_format.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom/keyboard_list_nav_scope.h"
#include "app/wexloom/role_gate.h"
#include "base/async.h"
#include "base/debug_log.h"
#include "engine/core/binding.h"
#include "engine/core/builders.h"
#include "engine/core/focus_widgets.h"
#include "engine/core/media_query.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/core/text_input.h"
#include "engine/widgets/avatar.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/material.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"

namespace app {
namespace {

using namespace ui;

const IconData kSearchOff{0xea76};
const IconData kBolt{0xea0b};

// Used both to lay out the rows and to work out scroll offsets in _setHighlight, so the two agree
// only while every row keeps this height.
constexpr double kRowExtent = 72;
constexpr double kPanelShare = 0.8;  // of the window's height

constexpr char kLoadFailed[] = "Could not load the clients.";

// The badge letter: the name's first character in capitals.
std::string initialOf(const std::string& name) {
  // Taken by code point and not by byte, so a name that starts with an accented letter isn't cut
  // in the middle of a character. An empty name gives an empty badge.
  const auto chars = codePoints(name);
  return chars.empty() ? std::string() : toUpperText(chars.front());
}

// A refusal of the service is shown as it is; anything else with the picker's own lead-in.
std::string quickCreateFailure(const std::exception_ptr& error) {
  // The stored exception is thrown again just to sort it by type with the catch clauses below.
  try {
    std::rethrow_exception(error);
  } catch (const QuickClientError& e) {
    return e.what();
  } catch (...) {
    return "Could not create that client. " + base::describeError(error);
  }
}

// Works on a copy of the overrides and fills its empty members with the app's own actions, so the
// shared object is never changed here. It is called anew for each action, which lets an override
// set later still take effect.
ClientSelectorServices services() {
  ClientSelectorServices s = ClientSelectorServices::overrides();
  if (!s.quickCreate) s.quickCreate = [](std::string text) {
    return QuickClientService::instance().createFromTypedName(std::move(text));
  };
  if (!s.openClientSheet)
    s.openClientSheet = [](BuildContext& context, std::optional<std::string> prefillName,
                           std::optional<GetClientRow> existing) {
      // The sheet takes the existing client first and the name second, the reverse of this
      // callback's order.
      return CreateClientSheet::show(context, std::move(existing), std::move(prefillName));
    };
  return s;
}

std::string quoted(const std::string& text) {
  return "\"" + text + "\"";
}

// The one label for a client: the row shows it and the exact-name check compares its lower-case
// form, so what the user sees is what counts as taken.
std::string displayName(const GetClientsRow& row) {
  return clientListLabel(row.companyName(), row.firstName(), row.lastName());
}

// A loaded client with what the exact-name check compares, made once per load.
struct LoadedClient {
  GetClientsRow row;
  std::string nameLower;     // the display name
  // Empty when the client has no company name.
  std::string companyLower;  // the trimmed company name
};

class ClientSelectorPanel : public StatefulWidget {
 public:
  std::shared_ptr<StateBase> createState() const override;
};

class ClientSelectorPanelState : public State<ClientSelectorPanel> {
 public:
  void initState() override {
    // Notifications that leave the text as it was are dropped, because each filter pass scans the
    // text of every loaded client.
    search_->addListener([this] {
      // The field also notifies on caret moves; only a change of text filters again.
      if (search_->text() == filteredFor_) return;
      setState([&] { _applyFilter(); });
    });
    _load();
    // A client added or edited elsewhere while the picker is open is offered as it is now.
    reloadWhenNotified(*this, {TableChanges::of("clients")}, [this] { return _load().future(); });
  }

  Widget build(BuildContext& context) override {
    const auto& theme = Theme::of(context);
    const std::string typed = trimmedText(search_->text());
    const Color secondary = theme.colorScheme.onSurface.withOpacity(0.6);

    Widget header =
        Row({.children = {
                 Expanded({.child = Text("Select Client", {.style = theme.textTheme.titleLarge})}),
                 IconButton({.key = ValueKey("picker-close"),
                             .onPressed = [ctx = &context] { Navigator::pop(*ctx); },
                             .tooltip = "Close",
                             .child = Icon(Icons::close)})}});
    // The Focus around the text field sees key events for the list, so the user can move the
    // highlight with the arrows while the caret stays in the field.
    Widget field = Focus(FocusProps{
        .onKeyEvent = [this](FocusNode&, const KeyEvent& e) { return _onSearchKey(e); },
        .child = TextField({.key = ValueKey("picker-search"),
                            .controller = search_,
                            .decoration = {.hintText = "Search all clients, or type a new name",
                                           .prefixIcon = Icon(Icons::search)},
                            .autofocus = true,
                            .clearButton = true,
                            .onSubmitted = [this](const std::string&) { _onEnter(); }}),
    });
    Widget hint = Text(_keyHint(), {.key = ValueKey("picker-key-hint"),
                                    .style = TextStyle{.color = secondary, .fontSize = 12}});

    // The order of the branches matters: filtered_ is also empty while the first load runs or
    // after it fails, and the empty message must not show then. An error also takes precedence
    // over rows kept from an earlier load.
    Widget body;
    if (loading_) {
      body = Center(CircularProgressIndicator());
    } else if (loadError_) {
      body = PickerLoadError("picker", kLoadFailed, *loadError_, [this] { _retryLoad(); });
    } else if (!filtered_.empty()) {
      body = makeKeyboardListNavScope({
          .itemCount = static_cast<int>(filtered_.size()),
          .highlightedIndex = highlight_,
          .onHighlight = [this](int i) { _setHighlight(i); },
          .onActivate = [this] { _activateHighlighted(); },
          .child =
              ListViewBuilder({.key = ValueKey("picker-list"),
                               .controller = scroll_,
                               .itemCount = static_cast<int>(filtered_.size()),
                               .itemBuilder =
                                   [this](BuildContext& c, int i) {
                                     // Every renderer draws the row at the height the scrolling
                                     // into view counts with.
                                     return SizedBox({.height = kRowExtent, .child = _row(c, i)});
                                   },
                               .itemExtent = kRowExtent}),
          .enabled = !loading_,
      });
    } else {
      body = _buildEmpty(context);
    }

    std::vector<Widget> buttons;
    // The button gets an empty handler while a creation runs, so a second press can't start
    // another one.
    if (_offerCreateFromName()) {
      buttons.push_back(OutlinedButton(
          {.key = ValueKey("picker-quick-create"),
           .onPressed = creating_ ? std::function<void()>()
                                  : std::function<void()>([this] { _createFromTypedName(); }),
           .child =
               Row({.mainAxisSize = MainAxisSize::min,
                    .spacing = 8,
                    .children = {
                        Icon(kBolt),
                        Flexible({.child = Text(
                                      AppLocalizations::of(context).createClientNamed(typed),
                                      {.maxLines = 1, .overflow = TextOverflow::ellipsis})})}})}));
    }
    // Offered whatever the filter finds, since a new client may share part of a name with those
    // listed.
    buttons.push_back(FilledButton(
        {.key = ValueKey("picker-add"),
         .onPressed = [this] { _addNewClient(); },
         .child =
             Row({.mainAxisSize = MainAxisSize::min,
                  .spacing = 8,
                  .children = {
                      Icon(Icons::person_add),
                      Flexible({.child = Text(
                                    typed.empty() ? "Add New Client"
                                                  : "Add " + quoted(typed) + " as new client",
                                    {.maxLines = 1, .overflow = TextOverflow::ellipsis})})}})}));

    // The panel sets its own height: a sheet's frame may size itself to its content.
    return SizedBox({.height = MediaQuery::sizeOf(context).height * kPanelShare, .child = Container({
        .padding = EdgeInsets::fromLTRB(16, 8, 16, 16),
        .decoration = BoxDecoration{.color = theme.colorScheme.surface,
                                    .borderRadius = BorderRadius{.topLeft = 20, .topRight = 20}},
        .child = Column({
            .crossAxisAlignment = CrossAxisAlignment::stretch,
            .spacing = 8,
            .children =
                {Center(Container(
                     {.decoration = BoxDecoration{.color = secondary.withOpacity(0.4),
                                                  .borderRadius = BorderRadius::circular(2)},
                      .width = 40,
                      .height = 4})),
                 header, field, hint, Expanded({.child = body}),
                 makeRoleEditVisible(AppArea::navClients,
                                     Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                             .mainAxisSize = MainAxisSize::min,
                                             .spacing = 8,
                                             .children = std::move(buttons)}))},
        }),
    })});
  }

 private:
  // Reads all clients, prepares the index and the lower-case names in local variables, and swaps
  // them in with one setState at the end. Until then the panel goes on drawing the previous,
  // matching set. On failure the old rows stay in all_ and only the flags change.
  Task<> _load() {
    std::vector<GetClientsRow> rows;
    try {
      rows = co_await SQLiteManager::instance().getClients("");
    } catch (const std::exception& e) {
      base::debugConsole(std::string("ClientSelectorSheet._load: ") + e.what());
      setState([&] {
        loading_ = false;
        loadError_ = e.what();
      });
      co_return;
    }
    std::vector<LoadedClient> loaded;
    loaded.reserve(rows.size());
    ClientSearchIndex index;
    index.reserveFor(rows);
    for (auto& row : rows) {
      // The index must read the row before it is moved into loaded below, and so must the two
      // names. Adding to both in the same pass keeps index position i equal to all_ position i,
      // which _filteredRow relies on.
      index.add(row);
      std::string name = toLowerText(displayName(row));
      std::string company = toLowerText(trimmedText(row.companyName()));
      loaded.push_back({std::move(row), std::move(name), std::move(company)});
    }
    // The highlight stays on its client when rows came or went above it.
    std::optional<std::string> highlighted;
    // Remembered by id and read before all_ is replaced, because filtered_ still holds positions
    // in the old list. On the first load filtered_ is empty and nothing is remembered.
    if (highlight_ < int(filtered_.size())) highlighted = _filteredRow(highlight_).clientId();
    setState([&] {
      // The rows and their index change together, and _applyFilter runs after both, since its
      // result is only meaningful as positions in the new all_.
      all_ = std::move(loaded);
      index_ = std::move(index);
      loading_ = false;
      loadError_.reset();
      _applyFilter();
      // If the client is gone or no longer matches, the loop finds nothing and the highlight stays
      // at the position _applyFilter clamped it to.
      for (int i = 0; highlighted && i < int(filtered_.size()); ++i)
        if (_filteredRow(i).clientId() == *highlighted) highlight_ = i;
    });
  }

  // Clears the error and turns the spinner on before loading, so the error message gives way at
  // once.
  void _retryLoad() {
    setState([&] {
      loading_ = true;
      loadError_.reset();
    });
    _load();
  }

  // Recomputes filtered_ from the current text and brings highlight_ back into range. With
  // highlight_ at 7 and three matches left it becomes 2. The empty case is handled apart because
  // std::clamp needs an upper bound no lower than its lower one, and size minus one would be -1.
  // Callers wrap it in setState.
  void _applyFilter() {
    filteredFor_ = search_->text();
    filtered_ = index_.filter(filteredFor_);
    highlight_ = filtered_.empty() ? 0 : std::clamp(highlight_, 0, int(filtered_.size()) - 1);
  }

  // The index is a place in the filtered list, not in all_, and must be below filtered_.size().
  // The reference is good only until the next load replaces all_.
  const GetClientsRow& _filteredRow(int index) const { return all_[filtered_[index]].row; }

  // Compares whole names without regard to case: typing "acme" is a match for a company "Acme" but
  // not for "Acme Ltd". Only the filtered clients are looked at.
  bool _typedNameAlreadyExists() const {
    const std::string typed = toLowerText(trimmedText(search_->text()));
    for (std::size_t i : filtered_)
      if (all_[i].nameLower == typed || all_[i].companyLower == typed) return true;
    return false;
  }

  bool _offerCreateFromName() const {
    // Blank text is ruled out before the name check, where it would equal the empty companyLower
    // of a client without a company.
    return LonaroFieldStart::enabled() && !trimmedText(search_->text()).empty() &&
           !_typedNameAlreadyExists();
  }

  // Tells the user what Enter will do, so its cases follow the order of clientPickerEnterAction: a
  // listed client first, then quick creation, then the full sheet. A change to one needs the same
  // change in the other.
  std::string _keyHint() const {
    const std::string typed = trimmedText(search_->text());
    if (!filtered_.empty() || typed.empty())
      return "↑↓ to move · Enter to select · pencil edits without selecting";
    if (_offerCreateFromName()) return "Enter to create " + quoted(typed);
    return "Enter to add " + quoted(typed) + " as a new client";
  }

  Widget _buildEmpty(BuildContext& context) const {
    const auto& theme = Theme::of(context);
    const std::string typed = trimmedText(search_->text());
    // Blank text matches every client, so an empty list with nothing typed means there are no
    // clients at all, and a different message is due.
    const std::string line =
        typed.empty() ? "No clients yet." : "No clients match " + quoted(typed) + ".";
    const std::string sub = typed.empty() ? "Use the button below to add one."
                            : _offerCreateFromName()
                                ? "Press Enter to create this client, or add a full client below."
                                : "Press Enter to add this name, or use the button below.";
    return Center(Column({
        .mainAxisSize = MainAxisSize::min,
        .spacing = 8,
        .children = {Icon(kSearchOff, {.size = 40}), Text(line, {.key = ValueKey("picker-empty")}),
                     Text(sub, {.style = TextStyle{.color = theme.colorScheme.onSurface.withOpacity(
                                                       0.6)}})},
    }));
  }

  Widget _row(BuildContext& context, int index) {
    const auto& theme = Theme::of(context);
    // The callbacks below capture the row by value, although this is a reference into all_. A
    // reload may replace all_ between the drawing and the tap.
    const GetClientsRow& row = _filteredRow(index);
    const std::string name = displayName(row);
    const auto contact = clientContactLine(row.email(), row.phone());
    const bool highlighted = index == highlight_;
    Widget tile = ListTile({
        .key = ValueKey("picker-row-" + row.clientId()),
        .leading = CircleAvatar({.initials = initialOf(name)}),
        .title = Text(name, {.maxLines = 1, .overflow = TextOverflow::ellipsis}),
        .subtitle = contact ? Text(*contact) : Widget(),
        .trailing = makeRoleEditVisible(
            AppArea::navClients, IconButton({.key = ValueKey("picker-edit-" + row.clientId()),
                                             .onPressed = [this, row] { _editClient(row); },
                                             .tooltip = "Edit client",
                                             .child = Icon(Icons::edit)})),
        .selected = highlighted,
        .onTap = [this, row] { _select(row); },
    });
    if (!highlighted) return tile;
    const Color primary = theme.colorScheme.primary;
    return Container(
        {.decoration = BoxDecoration{.color = primary.withOpacity(0.10),
                                     .border = Border::all({.color = primary.withOpacity(0.45)}),
                                     .borderRadius = BorderRadius::circular(8)},
         .child = tile});
  }

  // Enter counts on the first press only, so holding it down doesn't repeat the action, while the
  // arrows also follow key repeat. Other keys are left as ignored for the text field to handle,
  // and so are the arrows when there is nothing to move through.
  KeyEventResult _onSearchKey(const KeyEvent& e) {
    if (e.isEnter() && e.type == KeyEventType::down) {
      _onEnter();
      return KeyEventResult::handled;
    }
    if (filtered_.empty() || !e.isDownOrRepeat()) return KeyEventResult::ignored;
    if (e.key == LogicalKey::arrowDown) {
      _setHighlight(highlight_ + 1);
      return KeyEventResult::handled;
    }
    if (e.key == LogicalKey::arrowUp) {
      _setHighlight(highlight_ - 1);
      return KeyEventResult::handled;
    }
    return KeyEventResult::ignored;
  }

  // Reached from the key handler and from the field's onSubmitted, so one press may arrive twice.
  // entering_ and creating_ make the later call return at once.
  Task<> _onEnter() {
    if (entering_ || creating_) co_return;
    const auto action =
        clientPickerEnterAction(!filtered_.empty(), _offerCreateFromName(), search_->text());
    // Leaves before entering_ is set; otherwise an Enter on a blank field would block all later
    // ones.
    if (action == ClientPickerEnter::ignore) co_return;
    entering_ = true;
    switch (action) {
      case ClientPickerEnter::select:
        // entering_ stays set on purpose of order here: selecting pops the sheet, and a further
        // Enter must not pop again.
        _activateHighlighted();
        break;
      case ClientPickerEnter::quickCreate:
        co_await _createFromTypedName();
        // Reset once the attempt is over, since after a failure or a refusal the sheet is still
        // open and Enter has to work again.
        entering_ = false;
        break;
      case ClientPickerEnter::addAsNew:
        co_await _addNewClient();
        entering_ = false;
        break;
      case ClientPickerEnter::ignore:
        break;
    }
  }

  // Takes any index and clamps it, so the arrow keys can pass highlight_ plus or minus one without
  // checking the ends; the highlight stops there and doesn't wrap.
  void _setHighlight(int index) {
    if (filtered_.empty()) return;
    const int clamped = std::clamp(index, 0, int(filtered_.size()) - 1);
    setState([&] { highlight_ = clamped; });
    auto scroll = scroll_;
    // Scrolling waits for the frame that draws the new highlight. The callback holds the shared
    // controller and not the panel, which may be gone by then, and hasClients() tells whether a
    // list is still attached.
    Binding::instance().addPostFrameCallback([scroll, clamped] {
      if (!scroll->hasClients()) return;
      const double top = clamped * kRowExtent;
      const double offset = scroll->offset();
      // Scrolls only when the row isn't fully in view. With a viewport of 300 at offset 0 the
      // limit is 300 - 72 = 228: row 3 starts at 216 and stays put, row 4 starts at 288 and is
      // scrolled to the top, or as far as the list goes.
      if (top < offset || top > offset + scroll->viewportDimension() - kRowExtent)
        base::unawaited(scroll->animateTo(std::clamp(top, 0.0, scroll->maxScrollExtent()),
                                          std::chrono::milliseconds(120), Curves::easeOut));
    });
  }

  void _activateHighlighted() {
    if (filtered_.empty()) return;
    _select(_filteredRow(std::clamp(highlight_, 0, int(filtered_.size()) - 1)));
  }

  // Closes the sheet with this row as its result.
  void _select(const GetClientsRow& row) { Navigator::pop(context(), row); }

  void _snack(const std::string& text, base::Duration duration = std::chrono::seconds(4)) {
    base::unawaited(ScaffoldMessenger::of(context()).showSnackBar(
        SnackBar({.content = Text(text), .duration = duration})));
  }

  // Creates a client from the typed name alone and closes the sheet with the new row. The edit
  // gate is asked before anything changes, and the text is copied before the wait because the user
  // can go on typing. On failure a message appears and the sheet stays open with the text in
  // place.
  Task<> _createFromTypedName() {
    if (!LonaroFieldStart::enabled() || creating_) co_return;
    if (!RecordEditGate::allow(context(), AppArea::navClients, "clients")) co_return;
    const std::string text = trimmedText(search_->text());
    if (text.empty()) co_return;
    setState([&] { creating_ = true; });
    std::optional<GetClientsRow> created;
    try {
      created = co_await services().quickCreate(text);
    } catch (...) {
      const auto error = std::current_exception();
      base::debugConsole("ClientSelectorSheet._createFromTypedName: " + base::describeError(error));
      _snack(quickCreateFailure(error));
    }
    // Runs after success and failure alike, so the button comes back in either case; created tells
    // the two apart.
    setState([&] { creating_ = false; });
    if (created) Navigator::pop(context(), *created);
  }

  // Opens the full client sheet, with the typed text as the name if there is any. When it is left
  // without saving, the picker stays as it was.
  Task<> _addNewClient() {
    if (!RecordEditGate::allow(context(), AppArea::navClients, "clients")) co_return;
    const std::string text = trimmedText(search_->text());
    auto saved = co_await services().openClientSheet(
        context(), text.empty() ? std::nullopt : std::optional(text), std::nullopt);
    if (saved) Navigator::pop(context(), *saved);
  }

  // The row is taken by value because it is used across waits, during which a reload may replace
  // all_. The client is read again by its id, since the sheet takes a GetClientRow and not the
  // list's row type.
  Task<> _editClient(GetClientsRow row) {
    if (!RecordEditGate::allow(context(), AppArea::navClients, "clients")) co_return;
    auto found = co_await SQLiteManager::instance().getClient(row.clientId());
    if (found.empty()) {
      _snack("Could not load that client to edit.");
      co_return;
    }
    auto saved = co_await services().openClientSheet(context(), std::nullopt, found.front());
    if (!saved) co_return;
    // The reload has to finish before the search below, so that filtered_ reflects the saved
    // values. If the edited client no longer matches the typed text, the loop finds nothing and
    // the highlight stays where _load left it.
    co_await _load();
    const std::string id = saved->clientId();
    for (std::size_t i = 0; i < filtered_.size(); ++i) {
      if (_filteredRow(int(i)).clientId() != id) continue;
      _setHighlight(int(i));
      break;
    }
  }

  std::shared_ptr<TextEditingController> search_ = TextEditingController::create();
  std::shared_ptr<ScrollController> scroll_ = ScrollController::create();
  std::vector<LoadedClient> all_;
  ClientSearchIndex index_;  // in the order of all_
  std::vector<std::size_t> filtered_;  // indexes into all_
  // The exact text filtered_ was last made from, untrimmed, for the listener to compare with.
  std::string filteredFor_;
  std::optional<std::string> loadError_;
  // loading_ starts true so that the first build shows the spinner; entering_ covers a running
  // Enter action and creating_ a running quick creation, however it was started.
  bool loading_ = true, creating_ = false, entering_ = false;
  // A position in filtered_, or 0 when that is empty.
  int highlight_ = 0;
};

std::shared_ptr<StateBase> ClientSelectorPanel::createState() const {
  return std::make_shared<ClientSelectorPanelState>();
}

}  // namespace

ClientSelectorServices& ClientSelectorServices::overrides() {
  // One object for the whole process, made on first use and handed out by reference, so changes to
  // it last until they are undone.
  static ClientSelectorServices services;
  return services;
}

// Results win over creation: with "Anna" listed, typing "ann" and pressing Enter selects the
// highlighted client even if creating "ann" is on offer. Without results, blank text is ignored
// and other text is created or added.
ClientPickerEnter clientPickerEnterAction(bool hasResults, bool offerCreateFromName,
                                          const std::string& typedText) {
  if (hasResults) return ClientPickerEnter::select;
  if (trimmedText(typedText).empty()) return ClientPickerEnter::ignore;
  return offerCreateFromName ? ClientPickerEnter::quickCreate : ClientPickerEnter::addAsNew;
}

// The future completes with the row given to Navigator::pop, or with none when the close button
// pops without one. The background is transparent so that the panel's own rounded top corners
// show.
base::Future<std::optional<GetClientsRow>> ClientSelectorSheet::show(BuildContext& context) {
  return showModalBottomSheet<GetClientsRow>(
      context, {.builder = [](BuildContext&) { return make<ClientSelectorPanel>(); },
                .isScrollControlled = true,
                .heightFactor = kPanelShare,
                .backgroundColor = Colors::transparent});
}

}  // namespace app
