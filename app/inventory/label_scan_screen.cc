#include "app/inventory/label_scan_screen.h"

#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include "app/models/receipt_cost.h"
#include "app/services/scanning/label_ocr_service.h"
#include "app/utils/text_format.h"
#include "app/utils/tire_size.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/core/binding.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/widgets/avatar.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/fab.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"

namespace app {

using namespace ui;

namespace {

const IconData kDocumentScanner{0xe5fa}, kCamera{0xe412}, kAddPhoto{0xe439}, kQrCode{0xef6b},
    kMoney{0xe227}, kTire{0xe019}, kNotes{0xe26c}, kInfo{0xe88e}, kWarning{0xf083};

constexpr const char* kNothingReadable =
    "Nothing readable in that shot \u2014 fill the frame with the label, straight on and in good "
    "light.";

// A small icon and a wrapping line of text.
Widget line(const WexloomTheme& wx, IconData icon, std::string text, std::string key,
            std::optional<Color> color = std::nullopt) {
  TextStyle style = wx.bodySmall();
  if (color) style.color = *color;
  return Padding({
      .padding = EdgeInsets::symmetric(3, 0),
      .child = Row({
          .crossAxisAlignment = CrossAxisAlignment::start,
          .spacing = 8,
          .children = {Icon(icon, {.size = 16, .color = wx.secondaryText()}),
                       Expanded({.child = Text(std::move(text), {.key = ValueKey(std::move(key)),
                                                                 .style = style})})},
      }),
  });
}

int digitCount(const std::string& text) {
  int n = 0;
  for (char c : text)
    if (c >= '0' && c <= '9') ++n;
  return n;
}

class LabelScanState : public State<LabelScanScreen> {
 public:
  void initState() override {
    // The camera opens by itself once, after the page is first shown.
    std::weak_ptr<LabelScanState> weak = selfAs<LabelScanState>();
    Binding::instance().addPostFrameCallback([weak] {
      auto s = weak.lock();
      if (!s || !s->mounted() || s->started_) return;
      s->started_ = true;
      s->addPage();
    });
  }

  Widget build(BuildContext& context) override {
    const WexloomTheme& wx = WexloomTheme::of(context);
    std::vector<Widget> actions;
    if (!pages_.empty())
      actions.push_back(
          TextButton({.key = ValueKey("label-scan-use"),
                      .onPressed = busy_ ? std::function<void()>() : [this] { finish(); },
                      .child = Text("Use")}));
    Widget body = pages_.empty() ? emptyState(wx) : collected(wx);
    Widget fab;
    if (!pages_.empty()) {
      fab = FloatingActionButton::extended({
          .key = ValueKey("label-scan-add"),
          .onPressed = busy_ ? std::function<void()>() : [this] { addPage(); },
          .icon = busy_ ? SizedBox({.width = 18,
                                    .height = 18,
                                    .child = CircularProgressIndicator({.strokeWidth = 2})})
                        : Icon(kAddPhoto),
          .label = Text("Add side, page, or receipt"),
      });
    }
    return Scaffold({
        .appBar = AppBar({.title = Text("Scan label"), .actions = std::move(actions)}),
        .body = std::move(body),
        .floatingActionButton = std::move(fab),
    });
  }

 private:
  Widget emptyState(const WexloomTheme& wx) {
    return Center(
        Padding(
            {
                .padding = EdgeInsets::all(24),
                .child =
                    Column(
                        {
                            .key = ValueKey("label-scan-empty"),
                            .mainAxisSize = MainAxisSize::min,
                            .spacing = 12,
                            .children =
                                {
                                    Icon(kDocumentScanner,
                                         {.size = 56, .color = wx.secondaryText()}),
                                    Text("Photograph the label", {.style = wx.titleMedium()}),
                                    Text("Take one shot per side or page. Photograph the receipt "
                                         "too. The part "
                                         "barcode picks that line, and its tax is added.",
                                         {.style = TextStyle{.color = wx.secondaryText()},
                                          .textAlign = TextAlign::center}),
                                    FilledButton(
                                        {.key = ValueKey("label-scan-open-camera"),
                                         .onPressed = busy_ ? std::function<void()>()
                                                            : [this] { addPage(); },
                                         .child =
                                             Row({.mainAxisSize = MainAxisSize::min,
                                                  .spacing = 8,
                                                  .children = {Icon(kCamera, {.size = 18}), Text("O"
                                                                                                 "p"
                                                                                                 "e"
                                                                                                 "n"
                                                                                                 " "
                                                                                                 "c"
                                                                                                 "a"
                                                                                                 "m"
                                                                                                 "e"
                                                                                                 "r"
                                                                                                 "a")}})}),
                                },
                        }),
            }));
  }

  Widget collected(const WexloomTheme& wx) {
    const ScannedLabel merged = ScannedLabel::merge(pages_);
    std::vector<Widget> rows;
    rows.push_back(foundCard(wx, merged));
    rows.push_back(Padding({.padding = EdgeInsets::fromLTRB(4, 16, 4, 4),
                            .child = Text("Pages read", {.style = wx.titleMedium()})}));
    for (std::size_t i = 0; i < pages_.size(); ++i) rows.push_back(pageTile(wx, i));
    return ListView({.key = ValueKey("label-scan-list"),
                     .padding = EdgeInsets::fromLTRB(16, 16, 16, 96),
                     .children = std::move(rows)});
  }

  Widget foundCard(const WexloomTheme& wx, const ScannedLabel& merged) {
    std::vector<Widget> rows{Text("Found so far", {.style = wx.titleMedium()}),
                             SizedBox({.height = 6})};
    if (merged.hasBarcode())
      rows.push_back(line(wx, kQrCode, "Barcode " + *merged.barcode, "label-scan-found-barcode"));

    const std::string known = trimmedText(widget().barcode);
    const std::optional<std::string> code =
        known.empty() ? merged.barcode : std::optional<std::string>(known);
    const std::string text = merged.text.value_or("");
    if (const auto cost = ReceiptCost::fromText(text, code)) {
      rows.push_back(line(wx, kMoney, "Cost $" + cost->toString(2), "label-scan-found-cost"));
    } else if (const auto items = ReceiptCost::itemCount(text); items && *items >= 2) {
      rows.push_back(line(wx, kInfo,
                          digitCount(code.value_or("")) < 8
                              ? "Scan the part barcode to pick its line and tax."
                              : "That barcode is not on the receipt.",
                          "label-scan-found-receipt"));
    }

    const TireSpec tire = TireSpec::parse(merged.text);
    if (tire.hasCompleteSize()) {
      rows.push_back(line(wx, kTire, tire.displayName(), "label-scan-found-tire"));
      int n = 0;
      for (const std::string& detail : tire.detailLines())
        rows.push_back(line(wx, kTire, detail, "label-scan-found-tire-" + std::to_string(n++)));
      if (const auto missing = tire.missingFields(); !missing.empty())
        rows.push_back(line(wx, kWarning,
                            "Still missing " + joinNonEmpty(missing, ", ") +
                                " \u2014 photograph another side if it is printed there.",
                            "label-scan-found-missing", wx.warning()));
    } else {
      rows.push_back(line(wx, kNotes, std::to_string(merged.lines().size()) + " lines of text",
                          "label-scan-found-lines"));
    }
    return Card({.key = ValueKey("label-scan-found"),
                 .child = Padding({.padding = EdgeInsets::all(16),
                                   .child = Column({.crossAxisAlignment = CrossAxisAlignment::start,
                                                    .children = std::move(rows)})})});
  }

  Widget pageTile(const WexloomTheme& wx, std::size_t index) {
    const ScannedLabel& page = pages_[index];
    const auto lines = page.lines();
    std::vector<std::string> subtitle;
    if (page.hasBarcode()) subtitle.push_back("barcode");
    subtitle.push_back(std::to_string(lines.size()) + " lines");
    const std::string n = std::to_string(index);
    return Card({
        .key = ValueKey("label-scan-page-" + n),
        .child = ListTile({
            .leading = CircleAvatar({.radius = 16, .initials = std::to_string(index + 1)}),
            .title = Text(lines.empty() ? std::string("Barcode only") : page.preview(),
                          {.maxLines = 2, .overflow = TextOverflow::ellipsis}),
            .subtitle = Text(joinNonEmpty(subtitle, " \u00b7 "),
                             {.style = TextStyle{.color = wx.secondaryText()}}),
            .trailing = IconButton({.key = ValueKey("label-scan-remove-" + n),
                                    .onPressed = busy_ ? std::function<void()>()
                                                       : [this, index] { removePage(index); },
                                    .tooltip = "Remove this page",
                                    .child = Icon(Icons::close)}),
        }),
    });
  }

  Task<> addPage() {
    if (busy_) co_return;
    setState([&] { busy_ = true; });
    std::optional<ScannedLabel> reading;
    try {
      reading = co_await LabelOcrService::instance().capture();
    } catch (...) {
      setState([&] { busy_ = false; });
      base::reportUnhandledError(std::current_exception());
      co_return;
    }
    if (reading && reading->isEmpty()) {
      (void)ScaffoldMessenger::of(context()).showSnackBar(
          SnackBar({.key = ValueKey("label-scan-nothing"), .content = Text(kNothingReadable)}));
    }
    setState([&] {
      if (reading && !reading->isEmpty()) pages_.push_back(std::move(*reading));
      busy_ = false;
    });
  }

  void removePage(std::size_t index) {
    if (index >= pages_.size()) return;
    setState([&] { pages_.erase(pages_.begin() + static_cast<std::ptrdiff_t>(index)); });
  }

  void finish() { Navigator::pop(context(), ScannedLabel::merge(pages_)); }

  std::vector<ScannedLabel> pages_;
  bool busy_ = false;
  bool started_ = false;
};

}  // namespace

std::shared_ptr<StateBase> LabelScanScreen::createState() const {
  return std::make_shared<LabelScanState>();
}

base::Future<std::optional<ScannedLabel>> LabelScanScreen::show(BuildContext& context,
                                                                std::string barcode) {
  co_return co_await Navigator::push<ScannedLabel>(
      context, PageRoute([barcode](BuildContext&) -> Widget {
        return std::make_shared<LabelScanScreen>(barcode);
      }));
}

}  // namespace app
