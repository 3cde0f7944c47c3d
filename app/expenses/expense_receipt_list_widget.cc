#include "app/expenses/expense_receipt_list_widget.h"

#include <exception>
#include <stdexcept>
#include <utility>

#include "app/expenses/expense_report.h"
#include "app/inventory/barcode_scanner_screen.h"
#include "app/services/identity/auth_service.h"
#include "app/utils/field_numbers.h"
#include "app/utils/money.h"
#include "app/utils/text_format.h"
#include "app/wexloom/wexloom_layout.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "base/debug_log.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/chip.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/form.h"
#include "engine/widgets/menus.h"
#include "engine/widgets/number_field.h"
#include "engine/widgets/pickers.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "platform/camera/camera.h"
#include "platform/images/image_pick.h"
#include "platform/intl/intl.h"

namespace app {

using namespace ui;

namespace {

const IconData kPlaylist{0xe03b}, kCamera{0xe3af}, kUpload{0xe2c6}, kBarcode{0xe71c},
    kImage{0xe3f4}, kClose{0xe5cd}, kMore{0xe5d4}, kEvent{0xe878};
constexpr Color kAccentGreen = Color(0xFF4B986C);
constexpr const char* kInvalidAmount = "Enter a valid amount.";

const std::pair<const char*, const char*> kCategories[] = {
    {"materials", "Materials"}, {"fuel", "Fuel"},       {"tools", "Tools"},
    {"meals", "Meals"},         {"lodging", "Lodging"}, {"other", "Other"}};

std::optional<std::string> textAt(const base::Json& row, const char* key) {
  const auto it = row.find(key);
  if (it == row.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::string money(double amount) { return intl::formatCurrency(amount, "USD"); }

std::string photoSuffix(std::int64_t count) {
  if (count <= 0) return "";
  if (count == 1) return " \u00b7 Photo";
  return " \u00b7 " + std::to_string(count) + " photos";
}

std::string tierPart(const std::optional<std::string>& tier) {
  if (!tier || tier->empty() || *tier == "auto") return "";
  return " \u00b7 " + *tier + " approval";
}

std::string submittedMessage(const std::string& noun, const std::string& status,
                             const std::string& tier) {
  if (status == "approved") return noun + " auto-approved (under the limit).";
  if (tier == "owner") return noun + " submitted \u2014 owner approval required.";
  return noun + " submitted for reimbursement.";
}

std::string lastPathPart(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

base::Future<std::optional<ExpenseReceiptImage>> captureWithCamera() {
  const auto photo = co_await camera::takePhoto({.title = "Take a photo", .jpegQuality = 85});
  if (!photo) co_return std::nullopt;
  auto image = images::readPhoto(**photo);
  co_return ExpenseReceiptImage{std::move(image.bytes), std::move(image.fileName)};
}

base::Future<std::vector<ExpenseReceiptImage>> pickFromFiles() {
  const auto picked =
      co_await images::pickImages({.title = "Choose receipt photos", .maxSide = 1 << 15,
                                   .jpegQuality = 85});
  std::vector<ExpenseReceiptImage> out;
  for (const auto& image : picked) out.push_back({image.bytes, lastPathPart(image.fileName)});
  co_return out;
}

base::Future<ExpenseLists> loadFromService() {
  auto& service = ExpenseReceiptService::instance();
  auto receipts = service.listReceipts();
  auto reports = service.listReports();
  auto jobs = service.listJobs();
  ExpenseLists lists;
  lists.receipts = co_await receipts;
  lists.reports = co_await reports;
  lists.jobs = co_await jobs;
  co_return lists;
}

// The new trip or project dialog.
struct ReportDialogState {
  std::shared_ptr<TextEditingController> name = TextEditingController::create(),
                                         purpose = TextEditingController::create();
  std::string kind = "trip";
  std::optional<std::int64_t> jobId;
  std::optional<std::string> error;
};

base::Future<std::optional<ExpenseReportDraft>> showNewReportDialog(
    BuildContext& context, std::vector<base::Json> jobs) {
  auto s = std::make_shared<ReportDialogState>();
  co_return co_await showDialog<ExpenseReportDraft>(
      context, {.builder = [s, jobs](BuildContext&) -> Widget {
        return StatefulBuilder({.builder = [s, jobs](BuildContext& dialog,
                                                     const StateSetter& set) {
          BuildContext* d = &dialog;
          const auto create = [s, set, d] {
            const std::string name = trimmedText(s->name->text());
            if (name.empty()) {
              set([&] { s->error = "Name this trip or project."; });
              return;
            }
            const std::string purpose = trimmedText(s->purpose->text());
            Navigator::pop(*d, ExpenseReportDraft{
                                   .title = name,
                                   .kind = s->kind,
                                   .purpose = purpose.empty() ? std::nullopt
                                                              : std::optional(purpose),
                                   .jobId = s->kind == "project" ? s->jobId : std::nullopt});
          };
          std::vector<Widget> fields{
              TextField({.key = ValueKey("report-name"),
                         .controller = s->name,
                         .decoration = {.labelText = "Name",
                                        .hintText = "Dallas install, or October trip"},
                         .onSubmitted = [create](const std::string&) { create(); }}),
              Row({.spacing = 8,
                   .children = {Chip({.key = ValueKey("report-kind-trip"),
                                      .label = Text("Trip"),
                                      .selected = s->kind == "trip",
                                      .onSelected =
                                          [s, set](bool) {
                                            set([&] {
                                              s->kind = "trip";
                                              s->jobId.reset();
                                            });
                                          }}),
                                Chip({.key = ValueKey("report-kind-project"),
                                      .label = Text("Project"),
                                      .selected = s->kind == "project",
                                      .onSelected =
                                          [s, set](bool) { set([&] { s->kind = "project"; }); }})}}),
              TextField({.key = ValueKey("report-purpose"),
                         .controller = s->purpose,
                         .decoration = {.labelText = "What this covers"}}),
          };
          if (s->kind == "project" && !jobs.empty()) {
            std::vector<DropdownMenuItem<std::int64_t>> items;
            for (const auto& job : jobs) {
              const auto id = expenseKey(job.value("id", base::Json()));
              if (!id) continue;
              const std::string title = trimmedText(textAt(job, "title"));
              items.push_back({*id, Text(title.empty() ? "Job" : title)});
            }
            fields.push_back(DropdownButton<std::int64_t>(
                {.key = ValueKey("report-job"),
                 .value = s->jobId,
                 .items = std::move(items),
                 .onChanged = [s, set](std::optional<std::int64_t> v) { set([&] { s->jobId = v; }); },
                 .decoration = {.labelText = "Job"},
                 .isExpanded = true}));
          }
          if (s->error) {
            const auto& theme = WexloomTheme::of(dialog);
            fields.push_back(Text(*s->error, {.style = theme.bodySmall().merge(
                                                  {.color = theme.error()})}));
          }
          return AlertDialog(
              {.title = Text("Trip or project"),
               .content = SingleChildScrollView(
                   {.child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                     .mainAxisSize = MainAxisSize::min,
                                     .spacing = 12,
                                     .children = std::move(fields)})}),
               .actions = {TextButton({.key = ValueKey("report-cancel"),
                                       .onPressed = [d] { Navigator::pop(*d); },
                                       .child = Text("Cancel")}),
                           FilledButton({.key = ValueKey("report-create"),
                                         .onPressed = create,
                                         .child = Text("Create")})},
               .width = 460});
        }});
      }});
}

Widget iconLabel(IconData icon, const std::string& label) {
  return Row({.mainAxisSize = MainAxisSize::min,
              .spacing = 6,
              .children = {Icon(icon, {.size = 18}), Text(label)}});
}

class ExpenseScreenState : public State<ExpenseReceiptListWidget> {
 public:
  void initState() override {
    const auto now = base::DateTime::now().toLocal();
    setDate(base::DateTime::local(now.year(), now.month(), now.day()));
    _load();
  }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    Widget body;
    if (loading_) {
      body = loadError_ ? BaltruneLoadFailure("Could not load expenses", *loadError_,
                                              [this] { _retry(); }, "expense-retry")
                        : Center(CircularProgressIndicator({.key = ValueKey("expense-loading")}));
    } else {
      body = content(context, theme);
    }
    return Scaffold({.appBar = BaltruneAppBar({.title = "Expense receipts",
                                               .leading = baltruneAppBarLeading(context)}),
                     .body = std::move(body),
                     .backgroundColor = theme.primaryBackground()});
  }

 private:
  void setDate(base::DateTime day) {
    date_ = day;
    dateText_->setText(intl::formatDate("yMMMd", day));
  }

  GroupedExpenses grouped() const { return groupExpenses(reports_, receipts_); }

  const ExpenseReportGroup* chosenReport(const GroupedExpenses& g) const {
    if (!chosen_) return nullptr;
    for (const auto* group : g.openReports())
      if (group->id() == *chosen_) return group;
    return nullptr;
  }

  Widget heading(const WexloomTheme& theme, const std::string& text) {
    return Padding({.padding = EdgeInsets::fromLTRB(0, 16, 0, 4),
                    .child = Text(text, {.style = theme.titleMedium().merge({.fontWeight = 700})})});
  }

  Widget receiptLine(const base::Json& receipt) {
    const std::string merchant = trimmedText(textAt(receipt, "merchant_name"));
    return Padding({.padding = EdgeInsets::symmetric(0, 2),
                    .child = Text((merchant.empty() ? "Expense" : merchant) + " \u00b7 " +
                                  money(expenseAmount(receipt)) +
                                  photoSuffix(expenseImageCount(receipt)))});
  }

  Widget reviewMenu(const std::string& key, std::function<void(const std::string&)> onSelected) {
    return PopupMenuButton({.key = ValueKey(key),
                            .itemBuilder =
                                [](BuildContext&) {
                                  return std::vector<PopupMenuItem>{
                                      {"approved", Text("Approve")},
                                      {"reimbursed", Text("Mark reimbursed")},
                                      {"rejected", Text("Reject")}};
                                },
                            .onSelected = std::move(onSelected),
                            .icon = Icon(kMore)});
  }

  Widget openReportCard(const WexloomTheme& theme, const ExpenseReportGroup& group) {
    const bool chosen = chosen_ && *chosen_ == group.id();
    std::vector<Widget> lines{
        Text(textAt(group.report, "title").value_or(group.title()),
             {.style = theme.titleSmall().merge({.fontWeight = 700})}),
        Text(expenseKindLabel(group.kind()) + " \u00b7 " + money(group.total()) + " \u00b7 " +
                 std::to_string(group.receipts.size()) +
                 (group.receipts.size() == 1 ? " receipt" : " receipts"),
             {.style = theme.bodySmall().merge({.color = theme.secondaryText()})})};
    for (const auto& receipt : group.receipts) lines.push_back(receiptLine(receipt));
    const std::int64_t id = group.id();
    lines.push_back(Align(
        {.alignment = Alignments::centerRight,
         .child = TextButton({.key = ValueKey("expense-submit-report-" + std::to_string(id)),
                              .onPressed = saving_ ? std::function<void()>()
                                                   : [this, id] { _submitReport(id); },
                              .child = Text("Submit report")})}));
    return Card({.key = ValueKey("expense-open-report-" + std::to_string(id)),
                 .color = chosen ? std::optional(kAccentGreen.withOpacity(0.08)) : std::nullopt,
                 .child = Padding({.padding = EdgeInsets::all(12),
                                   .child = Column({.crossAxisAlignment = CrossAxisAlignment::start,
                                                    .mainAxisSize = MainAxisSize::min,
                                                    .children = std::move(lines)})})});
  }

  Widget closedReportCard(const WexloomTheme& theme, const ExpenseReportGroup& group) {
    const std::int64_t id = group.id();
    std::vector<Widget> head{
        Expanded({.child = Text(textAt(group.report, "title").value_or(group.title()),
                                {.style = theme.titleSmall().merge({.fontWeight = 700})})})};
    if (AuthService::instance().canManageOrganization() && group.status() == "submitted")
      head.push_back(reviewMenu("expense-report-menu-" + std::to_string(id),
                                [this, id](const std::string& v) { _reviewReport(id, v); }));
    std::vector<Widget> lines{
        Row({.children = std::move(head)}),
        Text(expenseKindLabel(group.kind()) + " \u00b7 " + money(group.total()) + " \u00b7 " +
                 group.status() + tierPart(group.approvalTier()),
             {.style = theme.bodySmall().merge({.color = theme.secondaryText()})})};
    for (const auto& receipt : group.receipts) lines.push_back(receiptLine(receipt));
    return Card({.key = ValueKey("expense-closed-report-" + std::to_string(id)),
                 .child = Padding({.padding = EdgeInsets::all(12),
                                   .child = Column({.crossAxisAlignment = CrossAxisAlignment::start,
                                                    .mainAxisSize = MainAxisSize::min,
                                                    .children = std::move(lines)})})});
  }

  Widget looseCard(const base::Json& receipt) {
    const std::int64_t id = expenseKey(receipt.value("id", base::Json())).value_or(0);
    const std::string merchant = trimmedText(textAt(receipt, "merchant_name"));
    const std::string status = textAt(receipt, "status").value_or("");
    Widget menu;
    if (AuthService::instance().canManageOrganization() && status == "submitted")
      menu = reviewMenu("expense-receipt-menu-" + std::to_string(id),
                        [this, id](const std::string& v) { _review(id, v); });
    return Card({.key = ValueKey("expense-receipt-" + std::to_string(id)),
                 .child = ListTile(
                     {.title = Text((merchant.empty() ? "Expense" : merchant) + " \u00b7 " +
                                    money(expenseAmount(receipt))),
                      .subtitle = Text(textAt(receipt, "expense_date").value_or("") + " \u00b7 " +
                                       status + tierPart(textAt(receipt, "approval_tier")) +
                                       photoSuffix(expenseImageCount(receipt))),
                      .trailing = menu})});
  }

  Widget thumbnails() {
    std::vector<Widget> tiles;
    for (std::size_t i = 0; i < photos_.size(); ++i) {
      const auto bytes = std::make_shared<const std::vector<std::uint8_t>>(
          photos_[i].bytes.begin(), photos_[i].bytes.end());
      tiles.push_back(SizedBox(
          {.width = 76,
           .height = 76,
           .child = Stack(
               {.children = {
                    PositionedFill(ClipRRect(
                        {.borderRadius = BorderRadius::circular(8),
                         .child = ImageMemory(
                             bytes, {.width = 76,
                                     .height = 76,
                                     .fit = BoxFit::cover,
                                     .errorBuilder = [](BuildContext& c) -> Widget {
                                       const auto& theme = WexloomTheme::of(c);
                                       return Container({.color = theme.alternate(),
                                                         .child = Center(Icon(kImage))});
                                     }})})),
                    Positioned({.top = 0,
                                .right = 0,
                                .child = IconButton(
                                    {.key = ValueKey("expense-photo-remove-" + std::to_string(i)),
                                     .onPressed =
                                         [this, i] {
                                           setState([&] {
                                             if (i < photos_.size())
                                               photos_.erase(photos_.begin() +
                                                             static_cast<std::ptrdiff_t>(i));
                                           });
                                         },
                                     .tooltip = "Remove photo",
                                     .child = Icon(kClose, {.size = 16})})})}})}));
    }
    return SizedBox({.height = 76,
                     .child = ListView({.scrollDirection = Axis::horizontal,
                                        .itemExtent = 84,
                                        .children = std::move(tiles)})});
  }

  Widget content(BuildContext& context, const WexloomTheme& theme) {
    const auto g = grouped();
    const auto open = g.openReports();
    const auto* chosen = chosenReport(g);
    const auto disabledWhileSaving = [this](std::function<void()> f) {
      return saving_ ? std::function<void()>() : std::move(f);
    };
    std::vector<Widget> rows;
    rows.push_back(Text(
        "Upload a photo you already have, or take one with the camera. Put every receipt from "
        "the same trip or project on one report, then submit that once for reimbursement.",
        {.style = theme.bodyMedium().merge({.color = theme.secondaryText()})}));
    rows.push_back(heading(theme, "Trip or project"));
    rows.push_back(Text("A trip or a project holds every receipt for that job.",
                        {.style = theme.bodySmall().merge({.color = theme.secondaryText()})}));
    rows.push_back(SizedBox({.height = 8}));
    rows.push_back(Align(
        {.alignment = Alignments::centerLeft,
         .child = OutlinedButton({.key = ValueKey("expense-new-report"),
                                  .onPressed = disabledWhileSaving([this] { _newReport(); }),
                                  .child = iconLabel(kPlaylist, "New trip or project")})}));
    if (open.empty()) {
      rows.push_back(Padding({.padding = EdgeInsets::symmetric(0, 8),
                              .child = Text("No open trip or project yet.")}));
    } else {
      for (const auto* group : open) rows.push_back(openReportCard(theme, *group));
    }
    rows.push_back(heading(theme, "New expense"));
    if (!open.empty()) {
      std::vector<Widget> chips{Chip({.key = ValueKey("expense-chip-loose"),
                                      .label = Text("Just this receipt"),
                                      .selected = chosen == nullptr,
                                      .onSelected = [this](bool) {
                                        setState([&] { chosen_.reset(); });
                                      }})};
      for (const auto* group : open) {
        const std::int64_t id = group->id();
        chips.push_back(Chip({.key = ValueKey("expense-chip-" + std::to_string(id)),
                              .label = Text(group->title()),
                              .selected = chosen == group,
                              .onSelected = [this, id](bool) { setState([&] { chosen_ = id; }); }}));
      }
      rows.push_back(Wrap({.spacing = 8, .runSpacing = 8, .children = std::move(chips)}));
    }
    if (chosen)
      rows.push_back(Padding(
          {.padding = EdgeInsets::symmetric(0, 6),
           .child = Text("This receipt goes on " +
                         textAt(chosen->report, "title").value_or(chosen->title()) + ".")}));
    std::vector<DropdownMenuItem<std::string>> categories;
    for (const auto& [value, label] : kCategories) categories.push_back({value, Text(label)});
    const std::string uploadLabel =
        photos_.empty() ? "Upload"
        : photos_.size() == 1 ? "1 photo"
                              : std::to_string(photos_.size()) + " photos";
    rows.push_back(SizedBox({.height = 8}));
    rows.push_back(Column(
        {.crossAxisAlignment = CrossAxisAlignment::stretch,
         .spacing = 12,
         .children = {
             NumberFormField({.key = ValueKey("expense-amount"),
                              .controller = amount_,
                              .decoration = {.labelText = "Amount", .prefixText = "$ "},
                              .rules = {.kind = NumberKind::money,
                                        .zero = false,
                                        .required = true,
                                        .refusedText = kInvalidAmount}}),
             TextField({.key = ValueKey("expense-merchant"),
                        .controller = merchant_,
                        .decoration = {.labelText = "Merchant"}}),
             DropdownButton<std::string>({.key = ValueKey("expense-category"),
                                          .value = category_,
                                          .items = std::move(categories),
                                          .onChanged =
                                              [this](std::optional<std::string> v) {
                                                setState([&] {
                                                  category_ = v.value_or("materials");
                                                });
                                              },
                                          .decoration = {.labelText = "Category"},
                                          .isExpanded = true}),
             // The day the money was spent, today unless changed; read at each save.
             TextField({.key = ValueKey("expense-date"),
                        .controller = dateText_,
                        .decoration = {.labelText = "Date", .suffixIcon = Icon(kEvent)},
                        .readOnly = true,
                        .onTap = [this] { _pickDate(); }}),
             TextField({.key = ValueKey("expense-notes"),
                        .controller = notes_,
                        .decoration = {.labelText = "Notes"},
                        .maxLines = 2}),
             Wrap({.spacing = 8,
                   .runSpacing = 8,
                   .children = {OutlinedButton({.key = ValueKey("expense-photo"),
                                                .onPressed =
                                                    disabledWhileSaving([this] { _captureReceipt(); }),
                                                .child = iconLabel(kCamera, "Photo")}),
                                OutlinedButton({.key = ValueKey("expense-upload"),
                                                .onPressed =
                                                    disabledWhileSaving([this] { _uploadPhotos(); }),
                                                .child = iconLabel(kUpload, uploadLabel)}),
                                OutlinedButton({.key = ValueKey("expense-scan"),
                                                .onPressed =
                                                    disabledWhileSaving([this] { _scanBarcode(); }),
                                                .child = iconLabel(kBarcode,
                                                                   barcode_.value_or(
                                                                       "Scan barcode"))})}}),
         }}));
    if (!photos_.empty()) {
      rows.push_back(SizedBox({.height = 12}));
      rows.push_back(thumbnails());
    }
    rows.push_back(SizedBox({.height = 12}));
    rows.push_back(SizedBox(
        {.height = 48,
         .child = FilledButton({.key = ValueKey("expense-save"),
                                .onPressed = disabledWhileSaving([this] { _submit(); }),
                                .child = Text(saving_   ? "Submitting\u2026"
                                              : chosen ? "Add to report"
                                                       : "Submit for reimbursement")})}));
    rows.push_back(SizedBox({.height = 16}));
    rows.push_back(Divider());
    rows.push_back(heading(theme, "Submitted"));
    const auto closed = g.closedReports();
    std::vector<const base::Json*> loose;
    for (const auto& receipt : g.loose)
      if (textAt(receipt, "status").value_or("") != "draft") loose.push_back(&receipt);
    if (closed.empty() && loose.empty()) {
      rows.push_back(Text("No expenses yet."));
    } else {
      for (const auto* group : closed) rows.push_back(closedReportCard(theme, *group));
      for (const auto* receipt : loose) rows.push_back(looseCard(*receipt));
    }
    return Form({.key = form_,
                 .child = ListView(
                     {.key = ValueKey("expense-list"),
                      .padding = EdgeInsets::fromLTRB(16, 16, 16, scrollBottomInset(context)),
                      .children = std::move(rows)})});
  }

  void notice(const std::string& text) {
    (void)ScaffoldMessenger::of(context()).showSnackBar(SnackBar({.content = Text(text)}));
  }

  Task<> _load() {
    const auto& load = widget().hooks.load;
    try {
      auto lists = co_await (load ? load() : loadFromService());
      setState([&] {
        receipts_ = std::move(lists.receipts);
        reports_ = std::move(lists.reports);
        jobs_ = std::move(lists.jobs);
        loading_ = false;
        loadError_.reset();
        const auto g = grouped();
        if (!chosenReport(g)) chosen_.reset();
      });
    } catch (...) {
      const std::string error = base::describeError(std::current_exception());
      base::debugConsole("ExpenseReceiptListWidget._load: " + error);
      // The lists keep what they showed; only a first load has nothing to show but the error.
      if (loading_) setState([&] { loadError_ = error; });
    }
  }

  void _retry() {
    setState([&] { loadError_.reset(); });
    _load();
  }

  Task<> _pickDate() {
    const auto today = base::DateTime::now().toLocal();
    const auto picked = co_await showDatePicker(
        context(), {.initialDate = date_,
                    .firstDate = base::DateTime::local(today.year() - 5, 1, 1),
                    .lastDate = base::DateTime::local(today.year(), today.month(), today.day())});
    if (picked) setState([&] { setDate(*picked); });
  }

  Task<> _newReport() {
    const auto draft = co_await showNewReportDialog(context(), jobs_);
    if (!draft) co_return;
    try {
      const auto id = co_await ExpenseReceiptService::instance().createReport(*draft);
      if (!id) {
        notice("Sign in before starting a trip or project.");
        co_return;
      }
      setState([&] { chosen_ = *id; });
      co_await _load();
    } catch (const std::exception&) {
      notice("Could not start that trip or project.");
    }
  }

  Task<> _captureReceipt() {
    const auto& capture = widget().hooks.capture;
    const auto photo = co_await (capture ? capture() : captureWithCamera());
    if (photo) setState([&] { photos_.push_back(*photo); });
  }

  Task<> _uploadPhotos() {
    const auto& pick = widget().hooks.pickImages;
    auto picked = co_await (pick ? pick() : pickFromFiles());
    if (picked.empty()) co_return;
    setState([&] {
      for (auto& image : picked) photos_.push_back(std::move(image));
    });
  }

  Task<> _scanBarcode() {
    const auto& scan = widget().hooks.scan;
    const auto code = co_await (scan ? scan(context())
                                     : BarcodeScannerScreen::show(context(), "Scan receipt barcode"));
    if (code) setState([&] { barcode_ = *code; });
  }

  Task<> _submit() {
    if (!form_.currentState() || !form_.currentState()->validate()) co_return;
    const auto amount = fieldNumber(amount_->text(), NumberKind::money);
    if (!amount || *amount <= Money()) {
      notice(kInvalidAmount);
      co_return;
    }
    const auto g = grouped();
    const auto* report = chosenReport(g);
    if (const auto block =
            receiptAddBlock(report != nullptr, report ? std::optional(report->status())
                                                      : std::nullopt)) {
      notice(*block);
      co_return;
    }
    const std::optional<std::int64_t> reportId =
        report ? std::optional(report->id()) : std::nullopt;
    const std::string reportTitle = report ? textAt(report->report, "title").value_or("") : "";
    const auto jobId = report ? expenseKey(report->report.value("job_id", base::Json()))
                              : std::nullopt;
    const std::string notes = trimmedText(notes_->text());
    const std::string merchant = trimmedText(merchant_->text());
    setState([&] { saving_ = true; });
    std::optional<std::int64_t> id;
    try {
      id = co_await ExpenseReceiptService::instance().submitReceipt(
          category_, notes.empty() ? std::nullopt : std::optional(notes), date_,
          merchant.empty() ? std::nullopt : std::optional(merchant), *amount,
          {.barcode = barcode_, .images = photos_, .jobId = jobId, .reportId = reportId});
    } catch (const std::logic_error& e) {
      setState([&] { saving_ = false; });
      notice(e.what());
      co_return;
    } catch (const std::exception&) {
      setState([&] { saving_ = false; });
      notice("Could not save that receipt.");
      co_return;
    }
    setState([&] { saving_ = false; });
    if (!id) {
      notice("Sign in before submitting an expense.");
      co_return;
    }
    amount_->clear();
    merchant_->clear();
    notes_->clear();
    setState([&] {
      photos_.clear();
      barcode_.reset();
    });
    co_await _load();
    if (reportId) {
      notice("Added to " + reportTitle + ". Submit the report when every receipt is on it.");
      co_return;
    }
    std::string status = "submitted", tier = "standard";
    for (const auto& receipt : receipts_) {
      if (expenseKey(receipt.value("id", base::Json())) != id) continue;
      status = textAt(receipt, "status").value_or("submitted");
      tier = textAt(receipt, "approval_tier").value_or("standard");
    }
    notice(submittedMessage("Expense", status, tier));
  }

  Task<> _submitReport(std::int64_t reportId) {
    const auto g = grouped();
    const ExpenseReportGroup* group = nullptr;
    for (const auto* open : g.openReports())
      if (open->id() == reportId) group = open;
    if (!group || group->receipts.empty()) {
      notice("Add at least one receipt before submitting this trip or project.");
      co_return;
    }
    setState([&] { saving_ = true; });
    try {
      const auto message = co_await ExpenseReceiptService::instance().submitReport(reportId);
      setState([&] { saving_ = false; });
      if (message) {
        notice(*message);
        co_return;
      }
      co_await _load();
    } catch (const std::exception&) {
      setState([&] { saving_ = false; });
      notice("Could not submit that report.");
      co_return;
    }
    std::string status = "submitted", tier = "manager";
    for (const auto& found : grouped().reports) {
      if (found.id() != reportId) continue;
      status = found.status();
      tier = found.approvalTier().value_or("manager");
    }
    notice(submittedMessage("Report", status, tier));
  }

  Task<> _review(std::int64_t receiptId, std::string status) {
    const auto message = co_await ExpenseReceiptService::instance().updateStatus(receiptId, status);
    if (message) {
      notice(*message);
    } else {
      co_await _load();
    }
  }

  Task<> _reviewReport(std::int64_t reportId, std::string status) {
    const auto message =
        co_await ExpenseReceiptService::instance().updateReportStatus(reportId, status);
    if (message) {
      notice(*message);
    } else {
      co_await _load();
    }
  }

  bool loading_ = true, saving_ = false;
  std::optional<std::string> loadError_;
  std::vector<base::Json> receipts_, reports_, jobs_;
  GlobalKey<FormState> form_;
  std::shared_ptr<TextEditingController> amount_ = TextEditingController::create(),
                                         merchant_ = TextEditingController::create(),
                                         notes_ = TextEditingController::create(),
                                         dateText_ = TextEditingController::create();
  std::string category_ = "materials";
  base::DateTime date_ = base::DateTime::now();
  std::vector<ExpenseReceiptImage> photos_;
  std::optional<std::string> barcode_;
  std::optional<std::int64_t> chosen_;
};

}  // namespace

ExpenseReceiptListWidget::ExpenseReceiptListWidget(ExpenseScreenHooks hooks, Key key)
    : StatefulWidget(std::move(key)), hooks(std::move(hooks)) {}

std::shared_ptr<StateBase> ExpenseReceiptListWidget::createState() const {
  return std::make_shared<ExpenseScreenState>();
}

}  // namespace app
