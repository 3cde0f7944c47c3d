/*
 * Turns text typed on the marketing settings page into stored values and back, and draws that page
 * with its recipe switches and timing dialog. months(), the clamps and withTiming() all rest on
 * wholeNumber(), so what counts as a number is decided in one place. The screen state runs two
 * separate loads, one for the settings record and one for the recipe rows. Settings edits stay in
 * controllers and flags until _save() sends them together, while a recipe switch or timing is
 * written at once and followed by a reload of the rows.
 */
#include "app/marketing/marketing_settings_screen.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <functional>
#include <limits>
#include <set>
#include <utility>

#include "app/config/app_config.h"
#include "app/services/foundation/app_logger.h"
#include "app/services/marketing/automation_recipes_service.h"
#include "app/services/marketing/marketing_settings_service.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "engine/core/clipboard.h"
#include "engine/core/task.h"
#include "engine/core/text_input.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggle_list_tiles.h"

namespace app {

using base::Json;

// Accepts one optional sign and decimal digits, with outer blanks trimmed, and the whole text has
// to be used up. " 200 " gives 200 and "+7" gives 7, while "", "3.5" and "1e9" give nothing, which
// callers turn into a fallback or drop.
std::optional<std::int64_t> MarketingSettingsForm::wholeNumber(std::string_view text) {
  std::string trimmed = trimText(text);
  std::string_view digits = trimmed;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  // std::from_chars takes a leading minus by itself, so without this check "--3" would lose one
  // sign above, parse as -3 and come out as 3. The empty test covers "" and a lone sign.
  if (digits.empty() || digits.front() == '+' || digits.front() == '-') return std::nullopt;
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The error covers text without digits and values beyond 64 bits; the end check catches trailing
  // characters. As the sign is applied afterwards, the lowest 64-bit value is refused too, and the
  // negation cannot overflow.
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return negative ? -value : value;
}

// Splits at commas and whitespace and collects into a set, which sorts and merges duplicates: "10,
// 4 4 13 x 3" loses 13 and x and becomes 3, 4, 10. If no piece is a month, the default 3, 4, 9, 10
// is returned, so the result is never empty.
std::vector<int> MarketingSettingsForm::months(std::string_view text) {
  std::set<int> picked;
  std::string piece;
  auto flush = [&] {
    if (const auto n = wholeNumber(piece); n && *n >= 1 && *n <= 12)
      picked.insert(static_cast<int>(*n));
    piece.clear();
  };
  for (const char c : text) {
    if (c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
      flush();
    } else {
      piece += c;
    }
  }
  flush();
  if (picked.empty()) return {3, 4, 9, 10};
  return {picked.begin(), picked.end()};
}

// Blanks do not split here, unlike in months(), so a name of several words stays whole and just
// its ends are trimmed. Order and duplicates are kept. Text with nothing but separators gives an
// empty list; there is no default.
std::vector<std::string> MarketingSettingsForm::services(std::string_view text) {
  std::vector<std::string> out;
  std::string piece;
  auto flush = [&] {
    if (std::string t = trimText(piece); !t.empty()) out.push_back(std::move(t));
    piece.clear();
  };
  for (const char c : text) {
    if (c == ',' || c == ';' || c == '\n' || c == '\r') {
      flush();
    } else {
      piece += c;
    }
  }
  flush();
  return out;
}

namespace {

// A config entry as the dialog's text: numbers plainly, text as it is; none when absent or null.
std::optional<std::string> entryText(const Json& config, const char* key) {
  if (!config.is_object() || !config.contains(key)) return std::nullopt;
  const Json& v = config[key];
  if (v.is_null()) return std::nullopt;
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number_float()) {
    const double d = v.get<double>();
    // A whole number stored as a float is shown without its fraction: 5.0 becomes "5", which
    // wholeNumber() can read back, where "5.0" would be refused and replaced by a fallback on
    // save.
    if (d == static_cast<double>(static_cast<std::int64_t>(d)))
      return std::to_string(static_cast<std::int64_t>(d));
  }
  return v.dump();
}

// Out of range and unreadable are treated differently: for 1 to 365 with fallback 3, "400" gives
// 365 and "0" gives 1, but "soon" gives 3. The fallback is not clamped, so callers have to pass
// one inside the range.
std::int64_t clampedOr(std::string_view text, std::int64_t lo, std::int64_t hi,
                       std::int64_t fallback) {
  const auto n = MarketingSettingsForm::wholeNumber(text);
  return n ? std::clamp(*n, lo, hi) : fallback;
}

// The clamp to the int range comes before the cast, so "3000000000" gives 2147483647 instead of a
// wrapped value. No other limit applies here: a negative number passes through.
int intOr(std::string_view text, int fallback) {
  const auto n = MarketingSettingsForm::wholeNumber(text);
  if (!n) return fallback;
  return static_cast<int>(std::clamp<std::int64_t>(*n, std::numeric_limits<int>::min(),
                                                   std::numeric_limits<int>::max()));
}

}  // namespace

// Fills all three inputs whatever the recipe, since its key is not passed in; the dialog then
// shows those the recipe uses.
MarketingSettingsForm::Timing MarketingSettingsForm::timingOf(const Json& config) {
  Timing t;
  // delay_days wins over days_since_last_job, and "7" is used when neither is there. A config with
  // just days_since_last_job 120 therefore gives "120" for both `days` and `minDays`.
  t.days = entryText(config, "delay_days")
               .value_or(entryText(config, "days_since_last_job").value_or("7"));
  t.months = "3,4,9,10";
  if (config.is_object() && config.contains("months") && config["months"].is_array()) {
    // The stored list [11, 12] becomes "11,12", a form months() can split again. An empty stored
    // list gives an empty input, which months() turns into its default on save.
    std::string joined;
    for (const auto& m : config["months"])
      joined += (joined.empty() ? "" : ",") + (m.is_string() ? m.get<std::string>() : m.dump());
    t.months = joined;
  }
  t.minDays = entryText(config, "days_since_last_job").value_or("60");
  return t;
}

// Decides whether a recipe row gets its "Edit timing…" button. The keys have to match the branches
// in withTiming() and in TimingDialogState::build(): a key added here alone would open a dialog
// without fields.
bool MarketingSettingsForm::hasTiming(const std::string& key) {
  return key == "estimate_followup" || key == "stale_lead_nudge" || key == "win_back_sms" ||
         key == "seasonal_sms";
}

// Works on its own copy of the config and replaces just the entries the recipe uses, so others
// such as a message template survive the edit. For "win_back_sms" a typed "3" is stored as
// days_since_last_job 7. A key with no branch leaves an object as it came.
Json MarketingSettingsForm::withTiming(const std::string& key, Json config, const Timing& typed) {
  if (!config.is_object()) config = Json::object();
  if (key == "estimate_followup" || key == "stale_lead_nudge") {
    config["delay_days"] = clampedOr(typed.days, 1, 365, 3);
  } else if (key == "win_back_sms") {
    config["days_since_last_job"] = clampedOr(typed.days, 7, 730, 90);
  } else if (key == "seasonal_sms") {
    config["months"] = months(typed.months);
    config["days_since_last_job"] = clampedOr(typed.minDays, 7, 730, 60);
  }
  return config;
}

namespace {

using namespace ui;

const IconData kCampaign{0xef49}, kListIcon{0xe896};

// The timing of one recipe; hands back what was typed on "Save".
class TimingDialog : public StatefulWidget {
 public:
  TimingDialog(std::string recipeKey, MarketingSettingsForm::Timing timing)
      : recipeKey(std::move(recipeKey)), timing(std::move(timing)) {}
  std::string recipeKey;
  MarketingSettingsForm::Timing timing;
  std::shared_ptr<StateBase> createState() const override;
};

// Keeps the typed text in controllers owned by the state, so it outlasts rebuilds. Nothing is
// checked here: the raw text goes back to _editTiming(), and withTiming() makes numbers of it.
class TimingDialogState : public State<TimingDialog> {
 public:
  void initState() override {
    days_->setText(widget().timing.days);
    months_->setText(widget().timing.months);
    minDays_->setText(widget().timing.minDays);
  }

  Widget build(BuildContext& context) override {
    BuildContext* ctx = &context;
    const std::string& key = widget().recipeKey;
    auto field = [](const char* k, std::shared_ptr<TextEditingController> c, const char* label,
                    const char* hint = "") {
      return TextField({.key = ValueKey(k),
                        .controller = std::move(c),
                        .decoration = {.labelText = label, .hintText = hint}});
    };
    std::vector<Widget> fields;
    if (key == "estimate_followup")
      fields.push_back(field("timing-days", days_, "Days after estimate sent"));
    if (key == "stale_lead_nudge")
      fields.push_back(field("timing-days", days_, "Days idle before nudge"));
    if (key == "win_back_sms") fields.push_back(field("timing-days", days_, "Days since last job"));
    if (key == "seasonal_sms") {
      fields.push_back(
          field("timing-months", months_, "Active months (1–12, comma-separated)", "3,4,9,10"));
      fields.push_back(field("timing-min-days", minDays_, "Min days since last job"));
    }
    return AlertDialog({
        .key = ValueKey("timing-dialog"),
        .title = Text(AutomationRecipesService::labelOf(key)),
        .content = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                           .mainAxisSize = MainAxisSize::min,
                           .spacing = 12,
                           .children = std::move(fields)}),
        .actions = {TextButton({.key = ValueKey("timing-cancel"),
                                .onPressed = [ctx] { Navigator::pop(*ctx); },
                                .child = Text("Cancel")}),
                    FilledButton({.key = ValueKey("timing-save"),
                                  .onPressed =
                                      [this, ctx] {
                                        // All three texts are returned, including those of fields
                                        // not shown, which still hold what initState() put in;
                                        // withTiming() ignores the ones its recipe does not use.
                                        // Cancel pops without a value, which _editTiming() reads
                                        // as no change.
                                        Navigator::pop(*ctx, MarketingSettingsForm::Timing{
                                                                 days_->text(), months_->text(),
                                                                 minDays_->text()});
                                      },
                                  .child = Text("Save")})},
    });
  }

 private:
  std::shared_ptr<TextEditingController> days_ = TextEditingController::create(),
                                         months_ = TextEditingController::create(),
                                         minDays_ = TextEditingController::create();
};

std::shared_ptr<StateBase> TimingDialog::createState() const {
  return std::make_shared<TimingDialogState>();
}

// record_ is the settings row as loaded, while the controllers and flags hold what the user is
// editing. fill() copies the first into the second and _save() goes the other way, so a new
// setting needs a line in both, besides its widget in form().
class MarketingSettingsScreenState : public State<MarketingSettingsScreen> {
 public:
  void initState() override {
    hoursBefore_->setText("24");
    delay_->setText("0");
    // Neither load waits for the other.
    (void)_loadSettings();
    (void)_loadRecipes();
  }

  Widget build(BuildContext& context) override {
    Widget body;
    if (loading_) {
      body = Center(CircularProgressIndicator({.key = ValueKey("marketing-loading")}));
    } else if (loadError_) {
      // A form filled from values never read would save over the real ones.
      body = BaltruneLoadFailure(
          "Could not load marketing settings.", *loadError_, [this] { (void)_loadSettings(); },
          "marketing-retry");
    } else {
      body = form(context);
    }
    return Scaffold({.appBar = BaltruneAppBar({.title = "Marketing"}), .body = body});
  }

 private:
  Widget form(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    // Fetched during the build because the taps come later; the callbacks made by open() keep this
    // pointer. They keep the path as a bare pointer too, so it has to be a string literal or live
    // as long.
    Router* router = &Router::of(context);
    auto open = [router](const char* path) {
      return [router, path] { base::unawaited(router->push(path)); };
    };
    auto heading = [&](const char* text) {
      return Padding({.padding = EdgeInsets::fromLTRB(0, 8, 0, 0),
                      .child = Text(text, {.style = theme.titleMedium()})});
    };
    TextStyle small = theme.bodySmall();
    small.color = theme.secondaryText();
    auto note = [&](const char* text) { return Text(text, {.style = small}); };
    auto field = [](const char* key, std::shared_ptr<TextEditingController> c, const char* label,
                    const char* hint = "", int lines = 1, bool enabled = true) {
      return TextField({.key = ValueKey(key),
                        .controller = std::move(c),
                        .decoration = {.labelText = label, .hintText = hint},
                        .enabled = enabled,
                        .maxLines = lines});
    };
    auto toggle = [this](const char* key, bool& value, const char* title,
                         const char* subtitle = nullptr, bool enabled = true) {
      // The callback runs after this call has returned, so it keeps the address of what was
      // passed: that has to be a member of the state, not a local. A tap changes the flag and
      // redraws; nothing is sent until _save().
      bool* target = &value;
      return SwitchListTile({.key = ValueKey(key),
                             .value = value,
                             .onChanged = enabled
                                              ? std::function<void(bool)>([this, target](bool on) {
                                                  setState([&] { *target = on; });
                                                })
                                              : std::function<void(bool)>(),
                             .title = Text(title),
                             .subtitle = subtitle ? Text(subtitle) : Widget()});
    };

    std::vector<Widget> children = {
        Text("Review requests, appointment reminders and portal booking: the basics field-service "
             "shops expect, set up in one place.",
             {.style = theme.bodyMedium()}),
        Card({.child = ListTile({.key = ValueKey("marketing-campaigns"),
                                 .leading = Icon(kCampaign, {.color = theme.primary()}),
                                 .title = Text("Email & postcard campaigns"),
                                 .subtitle = Text("Send blasts, set up automated win-backs, or "
                                                  "design a postcard"),
                                 .trailing = Icon(Icons::chevron_right),
                                 .onTap = open("/campaigns")})}),
        heading("Automations (need / should)"),
        note("Server cron sends these without the app open. Requires SMS enabled for message "
             "recipes."),
    };
    if (recipes_.empty()) {
      children.push_back(Text("Loading recipes…", {.key = ValueKey("marketing-recipes-loading")}));
    }
    for (const Json& row : recipes_) children.push_back(recipe(row));

    // Auto-send and its delay can be edited only while review requests are on. That switch redraws
    // through setState(), so they follow at once. Their values are kept and still saved while
    // disabled.
    const bool reviews = reviewRequests_;
    std::vector<Widget> rest = {
        heading("Google & review requests"),
        toggle("marketing-reviews", reviewRequests_, "Enable review requests"),
        field("marketing-google", google_, "Google review link", "https://g.page/r/…"),
        field("marketing-yelp", yelp_, "Yelp review link (optional)"),
        field("marketing-facebook", facebook_, "Facebook review link (optional)"),
        field("marketing-message", message_, "Custom SMS message (optional)", "", 2),
        note("Review link is appended automatically."),
        toggle("marketing-auto-send", autoSend_, "Auto-send after job complete",
               "After invoiced/complete or portal sign-off — SMS first, then email", reviews),
        field("marketing-delay", delay_, "Delay before auto ask (hours)", "", 1, reviews),
        note("0 = send right away. Delays are sent by the hourly marketing job."),
        Align({.alignment = Alignments::centerLeft,
               .child = OutlinedButton(
                   {.key = ValueKey("marketing-review-activity"),
                    .onPressed = open("/review-requests"),
                    .child = Row({.mainAxisSize = MainAxisSize::min,
                                  .spacing = 8,
                                  .children = {Icon(kListIcon, {.size = 18}),
                                               Text("View review request activity")}})})}),
        Divider(),
        heading("Job appointment reminders"),
        toggle("marketing-reminders", reminders_, "SMS before scheduled jobs"),
        field("marketing-hours-before", hoursBefore_, "Hours before appointment"),
        Divider(),
        heading("Portal appointment requests"),
        toggle("marketing-booking", booking_, "Let clients request a visit in portal"),
        field("marketing-headline", headline_, "Booking headline"),
        field("marketing-welcome", welcome_, "Booking welcome message", "", 2),
        field("marketing-services", services_, "Bookable services",
              "Tune-up, Install, Repair, Inspection", 2),
        note("Comma-separated list shown on /book/…"),
    };
    for (auto& w : rest) children.push_back(std::move(w));
    // The link needs a loaded record with a non-empty slug; with the slug "acme" it ends in
    // "/book/acme". It is read from the record because the form has no input for the slug.
    if (record_ && record_->bookingSlug && !record_->bookingSlug->empty()) {
      const std::string link = AppConfig::shareableAppOrigin() + "/book/" + *record_->bookingSlug;
      children.push_back(
          ListTile({.key = ValueKey("marketing-booking-link"),
                    .title = Text("Public booking page"),
                    .subtitle = Text(link),
                    .trailing = IconButton({.key = ValueKey("marketing-copy-link"),
                                            .onPressed = [this, link] { (void)_copy(link); },
                                            .tooltip = "Copy link",
                                            .child = Icon(Icons::content_copy)})}));
    }
    children.push_back(
        Align({.alignment = Alignments::centerLeft,
               .child = OutlinedButton({.key = ValueKey("marketing-appointments"),
                                        .onPressed = open("/appointment-requests"),
                                        .child = Text("View appointment requests")})}));
    children.push_back(SizedBox(
        {.width = kUnbounded,
         .child =
             FilledButton({.key = ValueKey("marketing-save"),
                           .onPressed = saving_ ? std::function<void()>()
                                                : std::function<void()>([this] { (void)_save(); }),
                           .child = Text(saving_ ? "Saving…" : "Save")})}));
    return SingleChildScrollView({
        .key = ValueKey("marketing-list"),
        .padding = EdgeInsets::all(16),
        .child = BaltruneMaxWidth(720, Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                               .spacing = 12,
                                               .children = std::move(children)})),
    });
  }

  // Draws one row of untyped JSON, checking each type before it is read: a missing or null column
  // falls back to an empty key, an empty config, "sms" or off instead of throwing.
  Widget recipe(const Json& row) {
    const std::string key = row.value("recipe_key", Json()).is_string()
                                ? row["recipe_key"].get<std::string>()
                                : std::string();
    const Json config =
        row.contains("config") && row["config"].is_object() ? row["config"] : Json::object();
    std::string subtitle =
        row.value("channel", Json()).is_string() ? row["channel"].get<std::string>() : "sms";
    if (const auto summary = AutomationRecipesService::configSummary(key, config))
      subtitle += " · " + *summary;
    const bool on = row.value("enabled", Json()).is_boolean() && row["enabled"].get<bool>();
    std::vector<Widget> block = {
        SwitchListTile({.key = ValueKey("recipe-" + key),
                        .value = on,
                        .onChanged = [this, key](bool v) { (void)_setEnabled(key, v); },
                        .title = Text(AutomationRecipesService::labelOf(key)),
                        .subtitle = Text(subtitle)})};
    // The button captures this row's key and config by value, because a reload may replace
    // `recipes_` while the dialog is open.
    if (MarketingSettingsForm::hasTiming(key)) {
      block.push_back(Align(
          {.alignment = Alignments::centerLeft,
           .child =
               TextButton({.key = ValueKey("recipe-timing-" + key),
                           .onPressed = [this, key, config] { (void)_editTiming(key, config); },
                           .child = Text("Edit timing…")})}));
    }
    return Column(
        {.crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(block)});
  }

  void snack(const std::string& text) {
    base::unawaited(ScaffoldMessenger::of(context()).showSnackBar(
        SnackBar({.key = ValueKey("marketing-snack"), .content = Text(text)})));
  }

  // Runs at start and again from the retry button. Both outcomes clear loading_, or the spinner
  // would stay. On failure loadError_ keeps form() from being drawn, and with it the save button.
  Task<> _loadSettings() {
    setState([&] {
      loading_ = true;
      loadError_.reset();
    });
    try {
      auto record = co_await MarketingSettingsService::instance().getSettings();
      setState([&] {
        record_ = std::move(record);
        loading_ = false;
        if (record_) fill(*record_);
      });
    } catch (...) {
      AppLogger::error("MarketingSettingsScreen", "Load failed", std::current_exception());
      setState([&] {
        loadError_ = base::describeError(std::current_exception());
        loading_ = false;
      });
    }
  }

  void fill(const MarketingSettings& s) {
    reviewRequests_ = s.reviewRequestsEnabled;
    autoSend_ = s.autoSendReviewAfterSignoff;
    reminders_ = s.autoSendJobReminders;
    booking_ = s.portalBookingEnabled;
    google_->setText(s.googleReviewUrl.value_or(""));
    yelp_->setText(s.yelpReviewUrl.value_or(""));
    facebook_->setText(s.facebookReviewUrl.value_or(""));
    message_->setText(s.reviewRequestMessage.value_or(""));
    headline_->setText(s.portalBookingHeadline.value_or(""));
    welcome_->setText(s.portalBookingWelcome.value_or(""));
    // Joined with ", ", which services() splits and trims again: Tune-up and Install show as
    // "Tune-up, Install" and come back as two entries.
    std::string services;
    for (const auto& entry : s.bookingServices) services += (services.empty() ? "" : ", ") + entry;
    services_->setText(services);
    hoursBefore_->setText(std::to_string(s.jobReminderHoursBefore));
    delay_->setText(std::to_string(s.reviewRequestDelayHours));
  }

  // The recipe calls' errors leave the last loaded rows shown.
  Task<> _loadRecipes() {
    try {
      Json rows = co_await AutomationRecipesService::instance().listRecipes();
      setState([&] { recipes_ = rows.is_array() ? std::move(rows) : Json::array(); });
    } catch (...) {
      AppLogger::error("MarketingSettingsScreen", "Recipes failed", std::current_exception());
    }
  }

  // Takes its arguments by value, as do the other tasks here: the caller does not wait, and a
  // reference held by the coroutine could dangle after its first co_await.
  Task<> _setEnabled(std::string key, bool on) {
    try {
      co_await AutomationRecipesService::instance().setEnabled(key, on);
    } catch (...) {
      AppLogger::error("MarketingSettingsScreen", "Recipe switch failed", std::current_exception());
    }
    // Runs after success and failure alike, so the switch goes back to the stored value if the
    // write failed. It stands after the handler because C++ does not allow co_await inside a catch
    // block.
    co_await _loadRecipes();
  }

  Task<> _editTiming(std::string key, Json config) {
    auto typed = co_await showDialog<MarketingSettingsForm::Timing>(
        context(), {.builder = [key, timing = MarketingSettingsForm::timingOf(config)](
                                   BuildContext&) { return make<TimingDialog>(key, timing); }});
    if (!typed) co_return;
    try {
      // Starts from the config the row had when its button was drawn and passes on the whole
      // object. The typed text is clamped on the way, so "400" for a delay goes out as 365, and
      // the reload below brings the stored value to the screen.
      co_await AutomationRecipesService::instance().updateConfig(
          key, MarketingSettingsForm::withTiming(key, config, *typed));
    } catch (...) {
      AppLogger::error("MarketingSettingsScreen", "Recipe timing failed", std::current_exception());
    }
    co_await _loadRecipes();
  }

  Task<> _copy(std::string link) {
    co_await Clipboard::setText(std::move(link));
    snack("Booking link copied");
  }

  Task<> _save() {
    // The record supplies the organization and the slug, so there is nothing to save against
    // before it is loaded. saving_ keeps two saves from overlapping, even if a second tap comes
    // before the button is redrawn.
    if (!record_ || saving_) co_return;
    setState([&] { saving_ = true; });
    // Built from scratch, not copied from record_: a member not set below goes out with its
    // default, so each new one needs a line here. The organization and the slug have no input and
    // are carried over from the record.
    MarketingSettings s;
    s.organizationId = record_->organizationId;
    s.reviewRequestsEnabled = reviewRequests_;
    s.autoSendReviewAfterSignoff = autoSend_;
    s.autoSendJobReminders = reminders_;
    s.portalBookingEnabled = booking_;
    s.googleReviewUrl = google_->text();
    s.yelpReviewUrl = yelp_->text();
    s.facebookReviewUrl = facebook_->text();
    s.reviewRequestMessage = message_->text();
    s.portalBookingHeadline = headline_->text();
    s.portalBookingWelcome = welcome_->text();
    s.reviewRequestDelayHours = intOr(delay_->text(), 0);
    s.jobReminderHoursBefore = intOr(hoursBefore_->text(), 24);
    s.bookingSlug = record_->bookingSlug;
    s.bookingServices = MarketingSettingsForm::services(services_->text());
    // Holds the success text until the handler replaces it with the error, so one snack() call
    // serves both outcomes. After a failure the inputs keep what was typed, as nothing refills
    // them.
    std::string said = "Marketing settings saved.";
    try {
      co_await MarketingSettingsService::instance().updateSettings(std::move(s));
    } catch (...) {
      AppLogger::error("MarketingSettingsScreen", "Save failed", std::current_exception());
      said = base::describeError(std::current_exception());
    }
    // Placed after the handler so that it runs on both paths; otherwise a failed save would leave
    // the button disabled.
    setState([&] { saving_ = false; });
    snack(said);
  }

  std::optional<MarketingSettings> record_;
  bool loading_ = true, saving_ = false;
  std::optional<std::string> loadError_;
  bool reviewRequests_ = false, autoSend_ = true, reminders_ = true, booking_ = false;
  std::shared_ptr<TextEditingController> google_ = TextEditingController::create(),
                                         yelp_ = TextEditingController::create(),
                                         facebook_ = TextEditingController::create(),
                                         message_ = TextEditingController::create(),
                                         headline_ = TextEditingController::create(),
                                         welcome_ = TextEditingController::create(),
                                         services_ = TextEditingController::create(),
                                         hoursBefore_ = TextEditingController::create(),
                                         delay_ = TextEditingController::create();
  // Not tied to loading_, so the form can appear before the recipe rows do. _loadRecipes()
  // replaces it as a whole after a successful read.
  Json recipes_ = Json::array();
};

}  // namespace

MarketingSettingsScreen::MarketingSettingsScreen(ui::Key key) : StatefulWidget(std::move(key)) {}

std::shared_ptr<ui::StateBase> MarketingSettingsScreen::createState() const {
  return std::make_shared<MarketingSettingsScreenState>();
}

}  // namespace app
