/*
 * Draws a supplier list and a supplier form on top of asynchronous calls that a caller can replace
 * one by one. Each screen's state fills in the missing calls once in initState and then starts a
 * load, and its body shows a spinner, an error with a retry, or the content, depending on how that
 * load stands. The list holds no edits of its own: it hands them to the form or the remove call
 * and loads again afterwards. The form moves text from a row into controllers and, once validation
 * passes, back into values that are created or updated, and it closes only when that succeeds.
 */
#include "app/suppliers/supplier_screens.h"

#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "app/l10n/app_localizations.h"
#include "app/services/documents/document_navigation.h"
#include "app/utils/field_checks.h"
#include "app/utils/text_format.h"
#include "app/widgets/brand.h"
#include "app/widgets/confirm_dialog.h"
#include "base/debug_log.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/core/text_input.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/form.h"
#include "engine/widgets/menus.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"

namespace app {
namespace {

using namespace ui;

// Fills in just the members the caller left empty, so a test can replace list and get and still
// receive a complete set. The lambdas capture a reference by reference, which binds them to the
// service instance itself and not to the local name, so they stay valid after this function
// returns.
SupplierScreenServices withDefaults(SupplierScreenServices s) {
  auto& service = SupplierService::instance();
  if (!s.list) s.list = [&service] { return service.getSuppliers(); };
  if (!s.get) s.get = [&service](std::int64_t id) { return service.getSupplier(id); };
  if (!s.create)
    s.create = [&service](SupplierValues v) { return service.createSupplier(std::move(v)); };
  if (!s.update)
    s.update = [&service](std::int64_t id, SupplierValues v) {
      return service.updateSupplier(id, std::move(v));
    };
  if (!s.remove) s.remove = [&service](std::int64_t id) { return service.deleteSupplier(id); };
  if (!s.openForm)
    s.openForm = [](BuildContext& context, std::optional<std::int64_t> id) -> base::Future<void> {
      NavParams params;
      // A new supplier sends no supplierId at all, so the route tells adding from editing by
      // whether the parameter is there.
      if (id) params.emplace_back("supplierId", *id);
      co_await DocumentNavigation::pushDocument(context, "/supplier-form", params);
    };
  if (!s.close)
    s.close = [](BuildContext& context) {
      // Without a router above this context the form was put up by a plain Navigator, so that is
      // what has to be popped.
      if (auto* router = Router::maybeOf(context)) {
        router->safePop();
      } else {
        Navigator::pop(context);
      }
    };
  return s;
}

std::string errorText(const std::exception_ptr& error) {
  return base::describeError(error);
}

// A failed first load: what went wrong and a way to try again, never a spinner for good.
Widget loadFailure(const std::string& what, const std::string& error, std::function<void()> retry) {
  // The caller's text already ends in a colon and a space, so the two are joined as they are:
  // "Could not load suppliers: " and "network down".
  return Center(
      Padding({.padding = EdgeInsets::all(24),
               .child = Column({.mainAxisSize = MainAxisSize::min,
                                .spacing = 12,
                                .children = {Text(what + error, {.textAlign = TextAlign::center}),
                                             FilledButton({.key = ValueKey("retry"),
                                                           .onPressed = std::move(retry),
                                                           .child = Text("Retry")})}})}));
}

// State of the list screen. Adding, editing and deleting all end in _load, so the rows shown come
// from the service and are not patched locally.
class SupplierListState : public State<SupplierListWidget> {
 public:
  void initState() override {
    // Must come before _load, which calls services_.list. The copy is made here alone, so services
    // given to a later widget are not read.
    services_ = withDefaults(widget().services);
    _load();
  }

  Widget build(BuildContext& context) override {
    return Scaffold({
        .appBar = BaltruneAppBar({.title = "Suppliers",
                                  .actions = {IconButton({.key = ValueKey("add-supplier"),
                                                          .onPressed = [this] { _open({}); },
                                                          .tooltip = "Add Supplier",
                                                          .child = Icon(Icons::add)})}}),
        .body = body(context),
    });
  }

 private:
  Widget body(BuildContext&) {
    // The order of these checks matters. Loading comes first so that a retry shows the spinner,
    // and the error comes before the empty check because a failed load also leaves suppliers_
    // empty and would otherwise read as "No suppliers yet."
    if (loading_) return Center(CircularProgressIndicator());
    if (loadError_)
      return loadFailure("Could not load suppliers: ", *loadError_, [this] { _load(); });
    if (suppliers_.empty())
      return Center(Column({.mainAxisSize = MainAxisSize::min,
                            .spacing = 12,
                            .children = {Text("No suppliers yet."),
                                         FilledButton({.key = ValueKey("add-supplier-empty"),
                                                       .onPressed = [this] { _open({}); },
                                                       .child = Text("Add Supplier")})}}));
    std::vector<Widget> tiles;
    // Rows keep the order the service returned; nothing is sorted here.
    for (const auto& row : suppliers_) tiles.push_back(tile(row));
    return ListView({.key = ValueKey("supplier-list"), .children = std::move(tiles)});
  }

  Widget tile(const SupplierRow& row) {
    // The id makes the keys unique and stable across reloads: supplier 7 gets "supplier-7" and its
    // menu "supplier-7-menu".
    const std::string key = "supplier-" + std::to_string(row.id());
    // Empty when city, state and e-mail are all missing; the tile then gets an empty Widget
    // instead of a blank line of text.
    const std::string subtitle = supplierSubtitle(row);
    return ListTile({
        .key = ValueKey(key),
        .title = Text(supplierTitle(row)),
        .subtitle = subtitle.empty() ? Widget() : Text(subtitle),
        .trailing = PopupMenuButton({
            .key = ValueKey(key + "-menu"),
            .itemBuilder =
                [](BuildContext&) {
                  return std::vector<PopupMenuItem>{{"edit", Text("Edit")},
                                                    {"delete", Text("Delete")}};
                },
            .onSelected =
                [this, row](const std::string& choice) {
                  // The handler holds its own copy of the row, because it runs long after tile has
                  // returned and a reload may have replaced suppliers_ by then.
                  if (choice == "edit") _open(row.id());
                  if (choice == "delete") _confirmDelete(row);
                },
            .icon = Icon(Icons::more_vert),
        }),
    });
  }

  // Serves the first load, the retry button and the reload after a change. The outcome is gathered
  // in locals and published in one setState, so no build sees new rows next to an old error.
  Task<> _load() {
    setState([&] {
      loading_ = true;
      loadError_.reset();
    });
    // Stays empty when the call throws, so a failed reload also clears the rows that were listed
    // before.
    std::vector<SupplierRow> rows;
    std::optional<std::string> error;
    try {
      rows = co_await services_.list();
    } catch (...) {
      error = errorText(std::current_exception());
    }
    setState([&] {
      suppliers_ = std::move(rows);
      loadError_ = std::move(error);
      loading_ = false;
    });
  }

  // Waits until the form has closed and then reloads. openForm reports nothing about whether
  // anything was saved, so the reload happens after a cancelled form too.
  Task<> _open(std::optional<std::int64_t> id) {
    co_await services_.openForm(context(), id);
    co_await _load();
  }

  // Takes the row by value so that the coroutine owns it while the dialog is open; a reference
  // could outlive the menu handler that passed it.
  Task<> _confirmDelete(SupplierRow row) {
    const std::string name = row.supplierName().value_or("this supplier");
    const bool yes = co_await confirmDialog(
        context(),
        {.title = "Delete supplier?",
         .message = "Remove " + name + "? Existing purchase orders will keep their reference.",
         .confirmLabel = "Delete",
         .keyPrefix = "delete"});
    // Declining ends here, with no remove call and no reload.
    if (!yes) co_return;
    try {
      co_await services_.remove(row.id());
    } catch (...) {
      // The row stays listed; nothing on the screen changes.
      base::debugConsole("SupplierListWidget._confirmDelete: " +
                         errorText(std::current_exception()));
      co_return;
    }
    co_await _load();
  }

  SupplierScreenServices services_;
  // Starts true so that a build before the first result shows the spinner and not the empty list.
  bool loading_ = true;
  // Set when the latest load failed; cleared as soon as another one starts.
  std::optional<std::string> loadError_;
  std::vector<SupplierRow> suppliers_;
};

// State of the form screen for both adding and editing. Whether the widget has a supplierId
// decides the title, whether a row is read first, and whether saving updates or creates.
class SupplierFormState : public State<SupplierFormWidget> {
 public:
  void initState() override {
    services_ = withDefaults(widget().services);
    // The controllers start as null pointers and must exist before _load writes into them and
    // before body hands them to the fields.
    for (auto* c : {&name_, &street_, &unit_, &city_, &state_, &zip_, &phone_, &email_, &notes_})
      *c = TextEditingController::create("");
    _load();
  }

  Widget build(BuildContext& context) override {
    const bool isEdit = widget().supplierId.has_value();
    return Scaffold({
        .appBar = BaltruneAppBar({.title = isEdit ? "Edit Supplier" : "Add Supplier"}),
        .body = body(context),
    });
  }

 private:
  // The label doubles as the field's key, so rewording a label also changes the key by which the
  // tests find it.
  Widget field(const char* label, const std::shared_ptr<TextEditingController>& controller,
               int lines = 1, FieldCheck validator = {},
               TextInputType keyboard = TextInputType::text) {
    return TextFormField({.key = ValueKey(label),
                          .controller = controller,
                          .decoration = {.labelText = label},
                          .maxLines = lines,
                          .keyboardType = keyboard,
                          .validator = std::move(validator)});
  }

  Widget body(BuildContext& context) {
    // Spinner and error take the place of the form. After a failed read there are thus no blank
    // fields that could be saved over the stored supplier.
    if (loading_) return Center(CircularProgressIndicator());
    if (loadError_)
      return loadFailure("Could not load the supplier: ", *loadError_, [this] { _load(); });
    auto required = [](const std::string& text) -> std::optional<std::string> {
      // Trimmed first, so a name made of spaces is refused like an empty one. Returning nullopt
      // means the text is accepted.
      if (trimmedText(text).empty()) return std::string("Required");
      return std::nullopt;
    };
    // What a purchase order prints for the supplier must be an address one can use.
    const auto* strings = Localizations::of<AppLocalizations>(context);
    // The checks fall back to their non-Spanish messages when no localizations are found above
    // this context.
    const bool spanish = strings && strings->isSpanish();
    return SingleChildScrollView({
        .key = ValueKey("supplier-form"),
        .padding = EdgeInsets::all(16),
        .child = Form({
            .key = form_,
            .child = Column({
                .crossAxisAlignment = CrossAxisAlignment::stretch,
                .spacing = 12,
                .children =
                    {field("Supplier Name *", name_, 1, required), field("Street", street_),
                     field("Unit / Suite", unit_),
                     Row({.spacing = 8,
                          .children = {Expanded({.flex = 2, .child = field("City", city_)}),
                                       Expanded({.child = field("State", state_)}),
                                       Expanded({.child = field("ZIP", zip_, 1, postalCodeCheck(spanish),
                                                                TextInputType::number)})}}),
                     field("Phone", phone_, 1, phoneCheck(spanish), TextInputType::phone),
                     field("Email", email_, 1, emailCheck(spanish), TextInputType::email),
                     field("Notes", notes_, 3),
                     FilledButton({.key = ValueKey("save-supplier"),
                                   .onPressed = saving_
                                                    ? std::function<void()>()
                                                    : std::function<void()>([this] { _save(); }),
                                   .child = Text(saving_ ? "Saving..." : "Save Supplier")})},
            }),
        }),
    });
  }

  Task<> _load() {
    const auto id = widget().supplierId;
    // Nothing to read for a new supplier: the fields stay empty and the form can be shown at once.
    if (!id) {
      setState([&] { loading_ = false; });
      co_return;
    }
    setState([&] {
      loading_ = true;
      loadError_.reset();
    });
    std::optional<SupplierRow> row;
    std::optional<std::string> error;
    try {
      // Three outcomes: a row, no row because the id is unknown, or an exception. Only the
      // exception leads to the retry view.
      row = co_await services_.get(*id);
    } catch (...) {
      error = errorText(std::current_exception());
    }
    // A supplier that does not exist leaves the fields empty; saving then says so.
    if (row) {
      // Missing values become empty text, and supplierValuesFromForm turns empty text back into
      // missing values on saving.
      name_->setText(row->supplierName().value_or(""));
      street_->setText(row->supplierStreet().value_or(""));
      unit_->setText(row->supplierUnit().value_or(""));
      city_->setText(row->supplierCity().value_or(""));
      state_->setText(row->supplierState().value_or(""));
      zip_->setText(row->supplierZip().value_or(""));
      phone_->setText(row->supplierPhone().value_or(""));
      email_->setText(row->supplierEmail().value_or(""));
      notes_->setText(row->supplierNotes().value_or(""));
    }
    // Comes after the controllers are filled, so the form replaces the spinner with its values
    // already in place.
    setState([&] {
      loadError_ = std::move(error);
      loading_ = false;
    });
  }

  Task<> _save() {
    // The order is needed: a save under way blocks a second one, and currentState is null while no
    // form is mounted, so it is tested before validate is called. validate also puts the messages
    // under the refused fields.
    if (saving_ || !form_.currentState() || !form_.currentState()->validate()) co_return;
    // Set before the first await, so the button is disabled and reads "Saving..." while the call
    // runs.
    setState([&] { saving_ = true; });
    // Read before the await, so typing during the save does not alter what is sent. The conversion
    // tidies as well: "  acme   tool supply " becomes "Acme Tool Supply" and "tx" becomes "TX".
    SupplierValues values = supplierValuesFromForm({.name = name_->text(),
                                                    .street = street_->text(),
                                                    .unit = unit_->text(),
                                                    .city = city_->text(),
                                                    .state = state_->text(),
                                                    .zip = zip_->text(),
                                                    .phone = phone_->text(),
                                                    .email = email_->text(),
                                                    .notes = notes_->text()});
    std::optional<std::string> error;
    try {
      if (const auto id = widget().supplierId) {
        co_await services_.update(*id, std::move(values));
      } else {
        co_await services_.create(std::move(values));
      }
    } catch (...) {
      error = errorText(std::current_exception());
    }
    // Cleared on success and failure alike; otherwise a failed save would leave the button
    // disabled.
    setState([&] { saving_ = false; });
    if (error) {
      base::unawaited(ScaffoldMessenger::of(context()).showSnackBar(
          SnackBar({.content = Text("Failed to save: " + *error)})));
      // The form stays open and the controllers are untouched, so the user can correct the text
      // and save again.
      co_return;
    }
    services_.close(context());
  }

  SupplierScreenServices services_;
  // Ties _save to the Form built in body, which is how the validators are reached from outside the
  // build.
  GlobalKey<FormState> form_;
  // Shared with the text fields, and kept here so that the typed text survives rebuilds.
  std::shared_ptr<TextEditingController> name_, street_, unit_, city_, state_, zip_, phone_, email_,
      notes_;
  bool loading_ = true, saving_ = false;
  std::optional<std::string> loadError_;
};

}  // namespace

std::string supplierTitle(const SupplierRow& row) {
  if (const auto name = row.supplierName()) return *name;
  return "Supplier " + std::to_string(row.id());
}

// The separator goes in front of a part only when something is already there: "Austin", "TX" and
// an e-mail give two separators, an e-mail alone gives none.
std::string supplierSubtitle(const SupplierRow& row) {
  std::string out;
  for (const auto& part : {row.supplierCity(), row.supplierState(), row.supplierEmail()})
    if (part && !part->empty()) out += (out.empty() ? "" : " · ") + *part;
  return out;
}

SupplierListWidget::SupplierListWidget(SupplierScreenServices services, ui::Key key)
    : StatefulWidget(std::move(key)), services(std::move(services)) {}

std::shared_ptr<ui::StateBase> SupplierListWidget::createState() const {
  return std::make_shared<SupplierListState>();
}

SupplierFormWidget::SupplierFormWidget(std::optional<std::int64_t> supplierId,
                                       SupplierScreenServices services, ui::Key key)
    : StatefulWidget(std::move(key)), supplierId(supplierId), services(std::move(services)) {}

std::shared_ptr<ui::StateBase> SupplierFormWidget::createState() const {
  return std::make_shared<SupplierFormState>();
}

}  // namespace app
