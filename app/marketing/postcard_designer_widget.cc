/*
 * Shows a form for composing a postcard and choosing who receives it, then hands out the design as
 * a PDF and the recipients as a CSV. Text lives in controllers owned by the state, and the preview
 * and both exports read them through filter() once daysValid() has passed. Each of these tasks
 * raises busy_, which takes the handlers off all three buttons until it is lowered again. A design
 * export is recorded only after sharing reports no problem. Callers can supply their own share
 * functions through the props; otherwise the app's defaults are used.
 */
#include "app/marketing/postcard_designer_widget.h"

#include <string>
#include <vector>

#include "app/services/documents/document_share_service.h"
#include "app/services/marketing/email_campaign_service.h"
#include "app/services/marketing/postcard_campaign_service.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom/launch_url.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/core/task.h"
#include "engine/core/text_input.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/form.h"
#include "engine/widgets/number_field.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"

namespace app {
namespace {

using namespace ui;

const IconData kPeople{0xe7fb};
const IconData kPdf{0xe415};
const IconData kTable{0xe265};
const IconData kOpenInNew{0xe89e};

// Fixed addresses for the two handoff buttons. Nothing about the design or the list is added to
// them; the user uploads the exported files by hand.
constexpr const char* kClick2MailUrl = "https://click2mail.com";
constexpr const char* kLobUrl = "https://dashboard.lob.com";

// Turns blank input into no value, so a field holding only spaces counts as left out instead of as
// an empty string to match. " Austin " gives "Austin".
std::optional<std::string> trimmedOrNone(const std::string& text) {
  std::string t = trimText(text);
  if (t.empty()) return std::nullopt;
  return t;
}

// Accepts an optional sign followed by digits only: " +30 " gives 30, while "1.5", "-" and blank
// text give none.
std::optional<std::int64_t> wholeNumber(const std::string& text) {
  const std::string t = trimText(text);
  // The limit of 18 characters, sign included, keeps std::stoll from throwing for overflow,
  // because every number of 18 digits fits in 64 bits.
  if (t.empty() || t.size() > 18) return std::nullopt;
  std::size_t at = t[0] == '-' || t[0] == '+' ? 1 : 0;
  // A sign with nothing after it would pass the digit loop, which would have no character to look
  // at, and then make std::stoll throw.
  if (at == t.size()) return std::nullopt;
  for (std::size_t i = at; i < t.size(); ++i)
    if (t[i] < '0' || t[i] > '9') return std::nullopt;
  return std::stoll(t);
}

// The minimal main axis size keeps the row as wide as its icon and text, so it does not claim the
// full width offered by the button.
Widget labelled(const IconData& icon, const std::string& text) {
  return Row({.mainAxisSize = MainAxisSize::min,
              .spacing = 8,
              .children = {Icon(icon, {.size = 18}), Text(text)}});
}

class PostcardDesignerState : public State<PostcardDesignerWidget> {
 public:
  // The starter texts are set once, before the first build. Setting them in build() would
  // overwrite the user's typing at every rebuild.
  void initState() override {
    headline_->setText("A little something for you");
    body_->setText(
        "We wanted to say thanks for being a great customer — give us a call to book your next "
        "visit.");
  }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    TextStyle small = theme.bodySmall();
    small.color = theme.secondaryText();
    // Shared by the plain text fields. The change handler is empty unless given, so editing the
    // headline, body, promo code or link leaves the preview count alone.
    auto field = [](const char* key, std::shared_ptr<TextEditingController> c,
                    InputDecoration decoration, int maxLines = 1,
                    std::function<void(const std::string&)> changed = {}) {
      return TextField({.key = ValueKey(key),
                        .controller = std::move(c),
                        .decoration = std::move(decoration),
                        .maxLines = maxLines,
                        .onChanged = std::move(changed)});
    };
    // A count belongs to the filter it was made with. Editing the days, city or state drops it,
    // and the button goes from, say, "12 client(s) match" back to "Preview matches".
    auto clearsCount = [this](const std::string&) { setState([&] { matches_.reset(); }); };
    // Yields an empty handler while a task runs. The choice is made during build, so busy_ has to
    // change inside setState or the buttons would keep their old handlers.
    auto whileIdle = [this](std::function<void()> f) -> std::function<void()> {
      if (busy_) return {};
      return f;
    };
    std::vector<Widget> children = {
        Card({.child = Padding(
                  {.padding = EdgeInsets::all(16),
                   .child = Column(
                       {.crossAxisAlignment = CrossAxisAlignment::start,
                        .spacing = 8,
                        .children = {
                            Text("Design your postcard here, then upload the PDF + mailing list "
                                 "CSV to any local printer or an online mail service. Baltrune "
                                 "doesn't print or mail for you yet — use the handoff links "
                                 "below after exporting."),
                            Wrap({.spacing = 8,
                                  .children = {TextButton({.key = ValueKey("postcard-click2mail"),
                                                           .onPressed = [] { open(kClick2MailUrl); },
                                                           .child = labelled(kOpenInNew,
                                                                             "Open Click2Mail")}),
                                               TextButton({.key = ValueKey("postcard-lob"),
                                                           .onPressed = [] { open(kLobUrl); },
                                                           .child = labelled(kOpenInNew,
                                                                             "Open Lob")})}})}})})}),
        field("postcard-headline", headline_, {.labelText = "Headline"}),
        field("postcard-body", body_, {.labelText = "Body text"}, 4),
        field("postcard-promo", promo_, {.labelText = "Promo code (optional)", .hintText = "FALL25"}),
        field("postcard-qr", qr_,
              {.labelText = "QR code link (optional)",
               .hintText = "Your booking page or portal URL"}),
        Text("Mailing list filter", {.style = theme.titleSmall()}),
        Text("Same segmentation as email campaigns — leave blank for everyone with a mailing "
             "address on file.",
             {.style = small}),
        NumberFormField({.key = ValueKey("postcard-min-days"),
                         .controller = minDays_,
                         .decoration = {.labelText = "Min days since last job"},
                         .rules = {.kind = NumberKind::integer},
                         .onChanged = clearsCount}),
        Row({.spacing = 12,
             .children = {Expanded({.child = field("postcard-city", city_,
                                                   {.labelText = "City (optional)"}, 1,
                                                   clearsCount)}),
                          Expanded({.child = field("postcard-state", state_,
                                                   {.labelText = "State (optional)"}, 1,
                                                   clearsCount)})}}),
        OutlinedButton({.key = ValueKey("postcard-preview"),
                        .onPressed = whileIdle([this] { (void)_preview(); }),
                        .child = labelled(kPeople, matches_ ? std::to_string(*matches_) +
                                                                  " client(s) match"
                                                            : "Preview matches")}),
        FilledButton({.key = ValueKey("postcard-export-pdf"),
                      .onPressed = whileIdle([this] { (void)_exportDesign(); }),
                      .child = labelled(kPdf, "Export postcard design (PDF)")}),
        OutlinedButton({.key = ValueKey("postcard-export-csv"),
                        .onPressed = whileIdle([this] { (void)_exportList(); }),
                        .child = labelled(kTable, "Export mailing list (CSV)")}),
    };
    // The form wraps the whole column, which puts the day count field within reach of the
    // validation that daysValid() asks for through form_.
    return SingleChildScrollView(
        {.key = ValueKey("postcard-designer"),
         .padding = EdgeInsets::all(16),
         .child = Form({.key = form_,
                        .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                         .spacing = 12,
                                         .children = std::move(children)})})});
  }

 private:
  static void open(const char* url) { base::unawaited(launchURL(url)); }

  // Takes the fields as they stand at the moment of the call. wholeNumber() gives none for blank
  // and for unreadable text alike, so the tasks run daysValid() first instead of relying on this
  // result to tell them apart.
  CampaignSegmentFilter filter() const {
    CampaignSegmentFilter f;
    f.minDaysSinceJob = wholeNumber(minDays_->text());
    f.city = trimmedOrNone(city_->text());
    f.state = trimmedOrNone(state_->text());
    // Postcards go to a street address, so clients without an email must stay in the segment.
    f.requireEmail = false;
    return f;
  }

  // Needs a live context, so code that has awaited anything checks mounted() before calling it.
  void snack(const std::string& text) {
    base::unawaited(ScaffoldMessenger::of(context()).showSnackBar(
        SnackBar({.key = ValueKey("postcard-snack"), .content = Text(text)})));
  }

  // A day count that cannot be read is refused under its field, never dropped from the filter.
  bool daysValid() { return form_.currentState() && form_.currentState()->validate(); }

  // Keeps only the size of the segment, not the clients themselves; the exports query again on
  // their own.
  Task<> _preview() {
    if (!daysValid()) co_return;
    setState([&] { busy_ = true; });
    const auto found = co_await EmailCampaignService::instance().previewSegment(filter());
    // The page may have been closed during the wait, in which case there is no state left to
    // update.
    if (!mounted()) co_return;
    setState([&] {
      // An empty segment is stored as 0 and shown as "0 client(s) match", which differs from
      // having no preview at all.
      matches_ = static_cast<std::int64_t>(found.size());
      busy_ = false;
    });
  }

  // Works in a fixed order: make the PDF, share it, count the recipients, record the export, then
  // report. A problem text from sharing ends the sequence early with a message, whereas an
  // exception skips to the cleanup below.
  Task<> _exportDesign() {
    if (!daysValid()) co_return;
    setState([&] { busy_ = true; });
    // Holds an exception until busy_ has been lowered. Letting it leave directly would keep the
    // buttons disabled.
    std::exception_ptr failure;
    try {
      // The texts are copied before the first wait, so typing during the export changes neither
      // the PDF nor the headline and promo code that are recorded.
      const PostcardDesign design{.headline = trimText(headline_->text()),
                                  .body = trimText(body_->text()),
                                  .promoCode = trimmedOrNone(promo_->text()),
                                  .qrLink = trimmedOrNone(qr_->text())};
      const auto bytes = co_await PostcardCampaignService::instance().generateDesignPdf(design);
      // A function given in the props takes precedence, which lets a caller replace the sharing
      // step; the document share service is used otherwise.
      const SharePdf share = widget().props.sharePdf ? widget().props.sharePdf
                                                     : SharePdf([](files::Bytes b, std::string s) {
                                                         return DocumentShareService::instance()
                                                             .sharePdf(std::move(b), std::move(s));
                                                       });
      const auto problem = co_await share(bytes, "Postcard design");
      if (problem) {
        // Nothing went to a vendor, so nothing is recorded as exported.
        if (mounted()) snack(*problem);
      } else {
        // The recipients are counted afresh because matches_ is empty unless a preview was made.
        // The button's own count is left untouched.
        const auto found = co_await EmailCampaignService::instance().previewSegment(filter());
        const auto count = static_cast<std::int64_t>(found.size());
        // This runs before the mounted() check on purpose of order: the export is recorded even
        // when the page has been closed meanwhile, and only the message depends on it still being
        // there.
        co_await PostcardCampaignService::instance().recordExport(design.headline,
                                                                  design.promoCode, count);
        if (mounted())
          snack("Design exported. " + std::to_string(count) +
                " address(es) ready — download the CSV and upload both to your mail vendor.");
      }
    } catch (...) {
      failure = std::current_exception();
    }
    if (mounted()) setState([&] { busy_ = false; });
    // Rethrown last, so the failure still reaches whoever observes the task instead of being
    // swallowed.
    if (failure) std::rethrow_exception(failure);
  }

  // Follows the same pattern as the design export, with busy_ lowered before a failure is passed
  // on. It uses the list filter only, so the design fields have no effect on the CSV.
  Task<> _exportList() {
    if (!daysValid()) co_return;
    setState([&] { busy_ = true; });
    std::exception_ptr failure;
    try {
      const std::string text =
          co_await PostcardCampaignService::instance().generateMailingListCsv(filter());
      const ShareFile share =
          widget().props.shareFile ? widget().props.shareFile : ShareFile(&shareFileOnDesktop);
      // The text is copied byte for byte into memory, which leaves its encoding unchanged, and is
      // handed over with its file name and type without a file being written here.
      co_await share(SharedFile::inMemory(files::Bytes(text.begin(), text.end()),
                                          "mailing-list.csv", "text/csv",
                                          "Postcard mailing list"));
    } catch (...) {
      failure = std::current_exception();
    }
    if (mounted()) setState([&] { busy_ = false; });
    if (failure) std::rethrow_exception(failure);
  }

  // The controllers are shared with the fields created in build(). Since the state keeps its own
  // reference, typed text survives when those fields are replaced in a rebuild.
  std::shared_ptr<TextEditingController> headline_ = std::make_shared<TextEditingController>();
  std::shared_ptr<TextEditingController> body_ = std::make_shared<TextEditingController>();
  std::shared_ptr<TextEditingController> promo_ = std::make_shared<TextEditingController>();
  std::shared_ptr<TextEditingController> qr_ = std::make_shared<TextEditingController>();
  // Has no current state until the form is mounted, which is why daysValid() tests it before
  // validating and treats its absence as invalid.
  GlobalKey<FormState> form_;
  std::shared_ptr<TextEditingController> minDays_ = std::make_shared<TextEditingController>();
  std::shared_ptr<TextEditingController> city_ = std::make_shared<TextEditingController>();
  std::shared_ptr<TextEditingController> state_ = std::make_shared<TextEditingController>();
  // One flag serves the preview and both exports, so none of them can be started from its button
  // while another is running.
  bool busy_ = false;
  // None means no preview for the current page yet, or a filter edit since the last one; it is not
  // the same as 0.
  std::optional<std::int64_t> matches_;
};

}  // namespace

// The base class is initialized before the member, so p.key is read while p is still whole and
// only then is p moved into props.
PostcardDesignerWidget::PostcardDesignerWidget(PostcardDesignerProps p)
    : StatefulWidget(p.key), props(std::move(p)) {}

std::shared_ptr<StateBase> PostcardDesignerWidget::createState() const {
  return std::make_shared<PostcardDesignerState>();
}

}  // namespace app
