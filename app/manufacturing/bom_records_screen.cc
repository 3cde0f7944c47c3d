/*
 * Lists imported BOM records and promotes one to the next stage from its card. The state loads the
 * records on start, and a card offers a promotion when its type has a plan and its id is usable;
 * otherwise it reads "Done". A promotion first passes the edit gate, then marks its card as
 * working, and ends either in the designer of the new assembly BOM or in a reload of this list.
 * The backend calls and the gate come through a set of functions that a test can replace.
 */
#include "app/manufacturing/bom_records_screen.h"

#include <exception>

#include "app/clients/picker_load_error.h"
#include "app/services/assembly_boms/bom_promotion_service.h"
#include "app/services/assembly_boms/bom_record_service.h"
#include "app/utils/failure_text.h"
#include "app/wexloom/role_gate.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "app/widgets/refresh_keys.h"
#include "engine/core/focus.h"
#include "engine/core/task.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/material.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"

namespace app {
namespace {

using namespace ui;

// Holds the replacement set by a test. The reference lets setForTesting write to the same object
// that current() reads, and an empty value means the real services.
std::optional<BomRecordsScreenServices>& recordsTestServices() {
  static std::optional<BomRecordsScreenServices> services;
  return services;
}

// A field that is absent, null or of another type counts as no value, so a version sent as the
// number 2 is treated like no version instead of throwing.
std::optional<std::string> recordText(const base::Json& record, const char* name) {
  const auto it = record.find(name);
  if (it == record.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Accepts a JSON integer and nothing else. An id sent as the string "12" gives no value, and its
// card then offers no promotion.
std::optional<std::int64_t> recordId(const base::Json& record) {
  const auto it = record.find("id");
  if (it == record.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<std::int64_t>();
}

// A known type is shown by its label and an unknown one by its raw key, so a type this program
// does not recognize still shows up as something. With version C, " · Rev C" follows.
std::string recordSubtitle(const base::Json& record) {
  const auto type = recordText(record, "bom_type");
  std::string out;
  if (const auto known = bomTypeFromKey(type.value_or(""))) out = bomTypeInfo(*known).label;
  else out = type.value_or("");
  if (const auto version = recordText(record, "version"); version && !version->empty())
    out += " · Rev " + *version;
  return out;
}

class BomRecordsState : public State<BomRecordsScreen> {
 public:
  void initState() override {
    // The services are copied once here, so a test has to set its own before the screen is built;
    // a later change does not reach a screen already open.
    services_ = BomRecordsScreenServices::current();
    _load();
  }

  Widget build(BuildContext& context) override {
    BuildContext* ctx = &context;
    return Scaffold({
        .appBar = BaltruneAppBar({
            .title = "Imported BOMs",
            .actions = {IconButton({.key = ValueKey("bom-records-import"),
                                    .onPressed = [ctx] { (void)Router::of(*ctx).push("/bom-upload"); },
                                    .tooltip = "Import a file",
                                    .child = Icon(Icons::file_upload)})},
            .leading = baltruneAppBarBack(context, "/make"),
        }),
        .body = body(context),
    });
  }

 private:
  Widget body(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    BuildContext* ctx = &context;
    if (loading_) {
      if (loadError_) {
        return PickerLoadError("bom-records", "Could not load imported BOMs.", *loadError_, [this] {
          // The loading flag is still set at this point, so without its error the page goes back
          // to the spinner while the retry runs.
          setState([&] { loadError_.reset(); });
          _load();
        });
      }
      return Center(CircularProgressIndicator({.key = ValueKey("bom-records-loading")}));
    }
    if (records_.empty()) {
      return Center(Padding(
          {.padding = EdgeInsets::all(32),
           .child = Column(
               {.key = ValueKey("bom-records-empty"),
                .mainAxisSize = MainAxisSize::min,
                .spacing = 12,
                .children = {
                    Text("No imported BOMs yet.", {.style = theme.titleMedium()}),
                    Text("Import a CAD list. Promote it to a shop BOM, then a build BOM. One story.",
                         {.style = theme.bodyMedium().merge({.color = theme.secondaryText()}),
                          .textAlign = TextAlign::center}),
                    FilledButton({.key = ValueKey("bom-records-import-first"),
                                  .onPressed = [ctx] { (void)Router::of(*ctx).push("/bom-upload"); },
                                  .child = Row({.mainAxisSize = MainAxisSize::min,
                                                .spacing = 8,
                                                .children = {Icon(Icons::file_upload, {.size = 18}),
                                                             Text("Import a BOM")}})})}})}));
    }
    return RefreshKeys(
        context, {.key = ValueKey("bom-records-refresh"),
                  .focusNode = keys_,
                  .onRefresh = [this]() -> base::Future<void> { return _load().future(); },
                  .child = ListViewBuilder({.key = ValueKey("bom-records-list"),
                                            .padding = EdgeInsets::all(12),
                                            .itemCount = static_cast<int>(records_.size()),
                                            .itemBuilder = [this](BuildContext& c, int i) {
                                              return card(c, records_[static_cast<std::size_t>(i)]);
                                            }})});
  }

  Widget card(BuildContext& context, const base::Json& record) {
    const auto& theme = WexloomTheme::of(context);
    const auto id = recordId(record);
    const std::string key = "bom-record-" + (id ? std::to_string(*id) : std::string("none"));
    const auto from = bomPromoteFromType(recordText(record, "bom_type"));
    // The plan stays null when the record's type leads nowhere further. Both the plan and the id
    // are needed for a button, as the request is made by id.
    const BomPromotePlan* plan = from ? bomPromotePlanFor(*from) : nullptr;
    Widget trailing;
    if (!plan || !id) {
      trailing = Text("Done", {.key = ValueKey(key + "-done"), .style = theme.bodyMedium()});
    } else {
      // Affects the card whose record is being promoted: its handler is left empty so a second tap
      // can't send the request again, and its text changes to "Working…".
      const bool working = promotingId_ && *promotingId_ == *id;
      // The handler captures plain copies of the id and the target, because the record it was
      // built from is replaced on the next load.
      const std::int64_t recordKey = *id;
      const bool toAssembly = plan->to == BomPromoteTo::assembly;
      trailing = TextButton({.key = ValueKey(key + "-promote"),
                             .onPressed = working ? std::function<void()>()
                                                  : [this, recordKey, toAssembly] {
                                                      _promote(recordKey, toAssembly);
                                                    },
                             .child = Text(working ? "Working…" : plan->title)});
    }
    // A name that is absent or empty falls back to "BOM", so the card has a title in any case.
    const auto name = recordText(record, "name");
    return Card({.margin = EdgeInsets::fromLTRB(0, 0, 0, 8),
                 .child = ListTile({.key = ValueKey(key),
                                    .title = Text(name && !name->empty() ? *name : "BOM"),
                                    .subtitle = Text(recordSubtitle(record),
                                                     {.style = theme.bodySmall().merge(
                                                          {.color = theme.secondaryText()})}),
                                    .trailing = std::move(trailing)})});
  }

  // Before the first success an error fills the page and offers a retry. After that the records
  // stay on screen and the error appears as a snack bar, which is why the loading flag decides
  // between the two.
  Task<> _load() {
    try {
      auto records = co_await services_.listRecords();
      setState([&] {
        records_ = std::move(records);
        loading_ = false;
        loadError_.reset();
      });
    } catch (...) {
      const std::string text = failureText(std::current_exception());
      if (loading_) setState([&] { loadError_ = text; });
      else snack(text);
    }
  }

  // The gate comes before the card is marked, so a refusal leaves nothing to undo. The mark is set
  // before the request goes out, which keeps the button disabled for as long as the request runs.
  Task<> _promote(std::int64_t id, bool toAssembly) {
    if (!services_.allowEdit(context())) co_return;
    setState([&] { promotingId_ = id; });
    try {
      const std::int64_t created = co_await services_.promoteRecord(id);
      // For an assembly target the returned id is that of the new assembly BOM and goes into the
      // designer's path. Other targets remain on this page, which is loaded again to show the new
      // state.
      if (toAssembly) {
        (void)Router::of(context()).push("/boms/" + std::to_string(created));
      } else {
        snack("Shop BOM is ready.");
        // Not awaited, so the button is given back without waiting for the reload.
        _load();
      }
    } catch (...) {
      snack(failureText(std::current_exception()));
    }
    // Placed after the try block so that it runs on success and on failure; otherwise a failed
    // promotion would leave the card at "Working…".
    setState([&] { promotingId_.reset(); });
  }

  void snack(const std::string& text) {
    base::unawaited(ScaffoldMessenger::of(context()).showSnackBar(
        SnackBar({.content = Text(text), .duration = std::chrono::seconds(4)})));
  }

  BomRecordsScreenServices services_;
  std::shared_ptr<FocusNode> keys_ =
      FocusNode::create({.debugLabel = "bom-records", .skipTraversal = true});
  std::vector<base::Json> records_;
  bool loading_ = true;
  std::optional<std::string> loadError_;
  // Id of the record under promotion, empty when there is none.
  std::optional<std::int64_t> promotingId_;
};

}  // namespace

// The service instances are looked up inside the functions, when they are called, so building this
// set does not touch them.
BomRecordsScreenServices BomRecordsScreenServices::app() {
  BomRecordsScreenServices s;
  s.listRecords = [] { return BomRecordService::instance().listBoms(); };
  s.promoteRecord = [](std::int64_t id) { return BomPromotionService::instance().promoteRecord(id); };
  s.allowEdit = [](BuildContext& context) {
    return RecordEditGate::allow(context, AppArea::inventoryOps, "assembly_boms");
  };
  return s;
}

// Returns a copy, either of the test's set or of a newly built real one.
BomRecordsScreenServices BomRecordsScreenServices::current() {
  return recordsTestServices() ? *recordsTestServices() : app();
}

// Passing an empty optional brings the real services back for screens opened afterwards.
void BomRecordsScreenServices::setForTesting(std::optional<BomRecordsScreenServices> services) {
  recordsTestServices() = std::move(services);
}

std::shared_ptr<StateBase> BomRecordsScreen::createState() const {
  return std::make_shared<BomRecordsState>();
}

}  // namespace app
