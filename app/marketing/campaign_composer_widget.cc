/*
 * Lets a user write a marketing email, choose which clients receive it, and then save it as a
 * draft, send it once or start it as an automation. The form's controllers and audience choices
 * are held in one state object, and currentFilter() turns them into the segment filter used for
 * the description, the recipient count and saving. Changes to the audience clear the last count,
 * so a displayed figure is not carried over to a different selection. The service catalogue and an
 * existing campaign load as separate tasks, and a campaign's service id waits in pendingService_
 * until both have arrived. Saving creates or updates the campaign first, since sending needs its
 * id.
 */
#include "app/marketing/campaign_composer_widget.h"

#include <map>
#include <utility>
#include <vector>

#include "app/clients/client_multi_picker.h"
#include "app/services/marketing/email_campaign_service.h"
#include "app/services/marketing/service_catalog_service.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "engine/core/task.h"
#include "engine/core/text_input.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/chip.h"
#include "engine/widgets/form.h"
#include "engine/widgets/number_field.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggle_list_tiles.h"

namespace app {

namespace {
// Builds a message body from a fixed greeting with a blank line before each part. Two parts "A"
// and "B" give "Hi {{first_name}},", blank line, "A", blank line, "B". The {{first_name}} marker
// stays as literal text here.
std::string paragraphs(std::initializer_list<const char*> parts) {
  std::string out = "Hi {{first_name}},";
  for (const char* p : parts) out += std::string("\n\n") + p;
  return out;
}
}  // namespace

// The list is a function-local static, built on the first call and kept until the program ends.
// The composer relies on this: its template chips hold references to these elements in callbacks
// that run long after build() has returned. A template without a filter leaves the audience
// settings alone when applied.
const std::vector<CampaignTemplate>& CampaignTemplate::all() {
  static const std::vector<CampaignTemplate> templates = {
      {"promo", "Promotion / special offer", "A little something for you",
       paragraphs({"We wanted to let you know about a limited-time offer for our clients. Reply to "
                   "this email or give us a call to take advantage.",
                   "Thanks for being a great customer!"}),
       std::nullopt},
      {"seasonal", "Seasonal reminder", "Time for your seasonal check-up?",
       paragraphs({"This time of year is when we usually hear from clients about a check-up or "
                   "tune-up. Want us to get you on the schedule?",
                   "Just reply or call us."}),
       std::nullopt},
      {"win_back", "Win-back (haven't seen you in a while)", "We miss you!",
       paragraphs({"It's been a while since your last job with us. We'd love to help out again — "
                   "reply to this email or give us a call to get something on the calendar."}),
       CampaignSegmentFilter{.minDaysSinceJob = 90, .requireEmail = true}},
      {"thank_you", "Thank you / referral ask", "Thanks for choosing us",
       paragraphs({"Thank you for trusting us with your recent job. If you know anyone who could "
                   "use our help, we'd really appreciate the referral!"}),
       std::nullopt},
  };
  return templates;
}

namespace {

using namespace ui;

// How the audience is expressed in the filter: missing fills notServiceIds, subscribers fills
// subscribedServiceIds, picked fills clientIds, and everyone adds no restriction of its own. The
// first two need a chosen service to mean anything.
enum class Audience { missing, subscribers, picked, everyone };

class CampaignComposerState : public State<CampaignComposerWidget> {
 public:
  // An id counts only when it is 1 or higher, so no id, 0 and negative values all open a blank new
  // campaign. The two loads are started without waiting for each other and may finish in either
  // order.
  void initState() override {
    const auto id = widget().campaignId;
    if (id && *id >= 1) campaignId_ = *id;
    (void)_loadServices();
    if (campaignId_) (void)_loadCampaign();
  }

  Widget build(BuildContext& context) override {
    Widget body;
    // Loading is tested before the error, so a retry shows the spinner again. The form is built
    // only when neither applies, which keeps half-loaded values from being edited.
    if (loading_) {
      body = Center(CircularProgressIndicator({.key = ValueKey("composer-loading")}));
    } else if (loadError_) {
      body = BaltruneLoadFailure(
          "Could not load the campaign.", *loadError_, [this] { (void)_loadCampaign(); },
          "composer-retry");
    } else {
      body = form(context);
    }
    return Scaffold(
        {.appBar = BaltruneAppBar({.title = campaignId_ ? "Edit Campaign" : "New Campaign"}),
         .body = body});
  }

 private:
  // Name, subject and message must each hold something besides whitespace. The day fields are not
  // covered here, because their errors are shown by the form when daysValid() runs.
  bool canSave() const {
    if (trimText(name_->text()).empty() || trimText(subject_->text()).empty() ||
        trimText(message_->text()).empty())
      return false;
    return true;
  }

  // Days typed that cannot be read are refused under their field, never dropped from the filter.
  bool daysValid() { return form_.currentState() && form_.currentState()->validate(); }

  // Text that readNumber cannot turn into an integer gives no bound at all. Callers that act on
  // the filter therefore run daysValid() first, or a typing mistake would silently widen the
  // audience.
  static std::optional<std::int64_t> days(const std::string& text) {
    const auto n = readNumber(text, NumberKind::integer);
    return n ? std::optional(static_cast<std::int64_t>(*n)) : std::nullopt;
  }

  // Reads the controllers afresh on each call, so the description, the count and the saved filter
  // follow the same rules. Blank city and state stay unset instead of becoming empty-string
  // matches. For example, service 7 with the missing audience and "90" as minimum days gives
  // notServiceIds {7} and minDaysSinceJob 90.
  CampaignSegmentFilter currentFilter() const {
    CampaignSegmentFilter f;
    f.minDaysSinceJob = days(minDays_->text());
    f.maxDaysSinceJob = days(maxDays_->text());
    if (std::string c = trimText(city_->text()); !c.empty()) f.city = c;
    if (std::string s = trimText(state_->text()); !s.empty()) f.state = s;
    // Set for every audience, including hand-picked clients, because the campaign goes out by
    // email.
    f.requireEmail = true;
    if (audience_ == Audience::missing && service_) f.notServiceIds = {service_->id};
    if (audience_ == Audience::subscribers && service_) f.subscribedServiceIds = {service_->id};
    if (audience_ == Audience::picked) f.clientIds = picked_;
    return f;
  }

  // Call this inside setState whenever something that feeds currentFilter() changes. Otherwise the
  // old number would stay on screen beside a new audience description.
  void clearFigure() { reach_.reset(); }

  Widget form(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    TextStyle small = theme.bodySmall();
    small.color = theme.secondaryText();
    auto heading = [&](const char* text) { return Text(text, {.style = theme.titleMedium()}); };
    // The controllers already hold the typed text, so the empty setState is there only to rebuild,
    // which lets canSave() switch the buttons on or off as the user types.
    auto edited = [this](const std::string&) { setState([] {}); };
    // Used by fields that feed the filter: besides rebuilding, it drops the last count. Name,
    // subject and message use the plain variant because they do not affect who is reached.
    auto narrowing = [this](const std::string&) { setState([&] { clearFigure(); }); };
    auto field = [](const char* key, std::shared_ptr<TextEditingController> c, const char* label,
                    std::function<void(const std::string&)> changed, bool enabled = true,
                    const char* helper = "") {
      return TextField({.key = ValueKey(key),
                        .controller = std::move(c),
                        .decoration = {.labelText = label, .helperText = helper},
                        .enabled = enabled,
                        .onChanged = std::move(changed)});
    };

    std::vector<Widget> chips;
    for (const auto& t : CampaignTemplate::all()) {
      chips.push_back(Chip({.key = ValueKey(std::string("template-") + t.key),
                            .label = Text(t.label),
                            .onPressed = [this, &t] { applyTemplate(t); }}));
    }
    std::vector<Widget> children = {
        heading("Start from a template"),
        Wrap({.spacing = 8, .runSpacing = 8, .children = std::move(chips)}),
        field("composer-name", name_, "Campaign name (internal)", edited),
        field("composer-subject", subject_, "Email subject", edited),
        TextField({.key = ValueKey("composer-message"),
                   .controller = message_,
                   .decoration = {.labelText = "Message",
                                  .helperText = "Use {{first_name}} to personalize. An unsubscribe "
                                                "link is added automatically."},
                   .maxLines = 8,
                   .minLines = 3,
                   .onChanged = edited}),
        heading("What are you offering?"),
    };
    if (services_.empty()) {
      children.push_back(
          Text("Name your services to target customers by what they already buy — "
               "and, more usefully, by what they don't.",
               {.style = small}));
      // The router is looked up while the build context is at hand, and the button's callback
      // keeps just the pointer.
      Router* router = &Router::of(context);
      children.push_back(Align(
          {.alignment = Alignments::centerLeft,
           .child = OutlinedButton(
               {.key = ValueKey("composer-setup-services"),
                .onPressed = [router] { base::unawaited(router->pushNamed("ServiceCatalog")); },
                .child = Text("Set up your services")})}));
    } else {
      children.push_back(
          Text("Pick a service and Baltrune can work out who is missing it.", {.style = small}));
      std::vector<Widget> serviceChips;
      for (const auto& s : services_) {
        const bool on = service_ && service_->id == s.id;
        // The callback captures its own copy of the service, since _loadServices() replaces the
        // services_ vector and a reference into it would then dangle.
        serviceChips.push_back(
            Chip({.key = ValueKey("composer-service-" + std::to_string(s.id)),
                  .label = Text(s.name),
                  .selected = on,
                  .onSelected = [this, s](bool pick) { chooseService(s, pick); }}));
      }
      children.push_back(
          Wrap({.spacing = 8, .runSpacing = 8, .children = std::move(serviceChips)}));
    }
    children.push_back(heading("Who gets this?"));
    for (auto& row : audienceRows(small)) children.push_back(std::move(row));
    children.push_back(heading("Narrow it down further"));
    children.push_back(Text("Optional. Leave blank to keep everyone above.", {.style = small}));
    // Minimum days becomes required as soon as automation is on, because _save() passes that
    // number as the trigger's day count. For a one-time send both bounds may be blank.
    auto dayField = [&](const char* key, std::shared_ptr<TextEditingController> c,
                        const char* label, bool on, bool required, const char* helper) {
      return NumberFormField(
          {.key = ValueKey(key),
           .controller = std::move(c),
           .decoration = {.labelText = label, .helperText = helper},
           .rules = {.kind = NumberKind::integer, .required = required},
           .enabled = on,
           .onChanged = narrowing});
    };
    // Only the two day fields sit inside this Form, so form_ validates them and nothing else. The
    // other inputs are checked through canSave().
    children.push_back(Form(
        {.key = form_,
         .child = Row({.spacing = 12,
                       .children = {Expanded({.child = dayField("composer-min-days", minDays_,
                                                                "Min days since last job", true,
                                                                automated_, "")}),
                                    Expanded({.child = dayField(
                                                  "composer-max-days", maxDays_,
                                                  "Max days since last job", !automated_, false,
                                                  automated_ ? "Not used for automations"
                                                             : "")})}})}));
    children.push_back(
        Row({.spacing = 12,
             .children = {Expanded({.child = field("composer-city", city_, "City (optional)",
                                                   narrowing, !automated_)}),
                          Expanded({.child = field("composer-state", state_, "State (optional)",
                                                   narrowing, !automated_)})}}));
    children.push_back(reachBox(theme, small));
    // Switching automation changes which fields are enabled and whether minimum days is required,
    // so the count is cleared along with it.
    children.push_back(SwitchListTile(
        {.key = ValueKey("composer-automated"),
         .value = automated_,
         .onChanged =
             [this](bool on) {
               setState([&] {
                 automated_ = on;
                 clearFigure();
               });
             },
         .title = Text("Make this an automated win-back"),
         .subtitle = Text(automated_ ? "Runs automatically — sends once a client crosses the "
                                       "\"min days since last job\" threshold above."
                                     : "Off = one-time send. On = keeps running and catches new "
                                       "clients as they qualify.")}));
    children.push_back(
        Row({.spacing = 8,
             .children = {Icon(Icons::info, {.size = 18}),
                          Expanded({.child = Text("Sends respect each client's marketing "
                                                  "email preference — anyone who unsubscribes "
                                                  "is automatically skipped on future sends.",
                                                  {.style = small})})}}));
    // An empty onPressed turns the buttons off while a save is running or a required text is
    // blank. Bad day values do not disable them; pressing the button then shows the error under
    // the field.
    const bool enabled = !saving_ && canSave();
    // An automation goes out on its trigger, so the one-time send button is left out and the
    // button below becomes the way to start it.
    if (!automated_) {
      children.push_back(
          SizedBox({.width = kUnbounded,
                    .child = FilledButton(
                        {.key = ValueKey("composer-send"),
                         .onPressed = enabled ? std::function<void()>([this] { (void)_save(true); })
                                              : std::function<void()>(),
                         .child = Text(saving_ ? "Sending…" : "Send Now")})}));
    }
    children.push_back(
        SizedBox({.width = kUnbounded,
                  .child = OutlinedButton(
                      {.key = ValueKey("composer-save"),
                       .onPressed = enabled ? std::function<void()>([this] { (void)_save(false); })
                                            : std::function<void()>(),
                       .child = Text(saving_      ? "Saving…"
                                     : automated_ ? "Start Automation"
                                                  : "Save as Draft")})}));
    return SingleChildScrollView(
        {.key = ValueKey("composer-list"),
         .padding = EdgeInsets::fromLTRB(16, 16, 16, 32),
         .child = BaltruneMaxWidth(720, Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                .spacing = 12,
                                                .children = std::move(children)}))});
  }

  // Builds the four audience choices with their figures. The pointer u refers to an entry inside
  // uptake_ and is used only within this call. With 12 not on the service and 3 lapsed, the first
  // row reads "12 to sell to, including 3 who lapsed." followed by the note on refusals; with 0
  // lapsed the middle part is omitted.
  std::vector<Widget> audienceRows(const TextStyle& small) {
    const ServiceUptake* u = nullptr;
    if (service_)
      if (auto it = uptake_.find(service_->id); it != uptake_.end()) u = &it->second;
    const std::string pick = "Pick a service above to use this";
    std::string missingLine = pick, subscribersLine = pick;
    if (service_) {
      if (u) {
        missingLine = std::to_string(u->notOnIt) + " to sell to" +
                      (u->lapsed >= 1 ? ", including " + std::to_string(u->lapsed) + " who lapsed"
                                      : std::string()) +
                      ". Anyone who already said no is left out.";
      } else {
        // Used when there is no uptake entry for the service, so the row describes the group in
        // words instead of showing a number. The subscriber line falls back to 0 in the same case.
        missingLine = "Everyone who has never bought this";
      }
      subscribersLine = std::to_string(u ? u->subscribed : 0) +
                        " subscribed. For a price change or a seasonal notice.";
    }
    auto row = [&](Audience a, const char* key, std::string title, std::string subtitle,
                   bool enabled, Widget trailing = {}) {
      // Tapping a row goes through _chooseAudience(), not straight to audience_, because the
      // picked row has to open the client picker first.
      return RadioListTile({.key = ValueKey(key),
                            .selected = audience_ == a,
                            .onSelected = [this, a] { (void)_chooseAudience(a); },
                            .title = Text(std::move(title)),
                            .subtitle = Text(std::move(subtitle), {.style = small}),
                            .trailing = std::move(trailing),
                            .enabled = enabled});
    };
    // Stays an empty widget until someone has been picked. The button reopens the picker with the
    // current selection, so names can be adjusted without starting over.
    Widget change;
    if (!picked_.empty()) {
      change = IconButton({.key = ValueKey("composer-change-who"),
                           .onPressed = [this] { (void)_chooseAudience(Audience::picked); },
                           .tooltip = "Change who",
                           .child = Icon(Icons::edit)});
    }
    return {
        row(Audience::missing, "audience-missing",
            service_ ? "Customers not on " + service_->name + " yet" : "Customers not on it yet",
            missingLine, service_.has_value()),
        row(Audience::subscribers, "audience-subscribers",
            service_ ? "Customers already on " + service_->name : "Customers already on it",
            subscribersLine, service_.has_value()),
        row(Audience::picked, "audience-picked", "Customers I choose",
            picked_.empty() ? "Tick the names yourself"
                            : std::to_string(picked_.size()) + " chosen",
            true, change),
        row(Audience::everyone, "audience-everyone", "Everyone", "Your whole customer list", true),
    };
  }

  // Shows the last count and a plain description of the filter. The description is recomputed on
  // each build, while the count is refreshed only on request. The singular is handled apart: 1
  // gives "Reaches 1 customer", while 0 and 25 give "Reaches 0 customers" and "Reaches 25
  // customers".
  Widget reachBox(const WexloomTheme& theme, const TextStyle& small) {
    std::string title;
    if (counting_ && !reach_) {
      title = "Counting…";
    } else if (!reach_) {
      title = "Check who this reaches";
    } else if (*reach_ == 1) {
      title = "Reaches 1 customer";
    } else {
      title = "Reaches " + std::to_string(*reach_) + " customers";
    }
    // The check button is off while a count is running, so a second request cannot be started from
    // it.
    return Container(
        {.key = ValueKey("composer-reach"),
         .padding = EdgeInsets::all(12),
         .decoration = BoxDecoration{.border = Border::all({.color = theme.alternate()}),
                                     .borderRadius = BorderRadius::circular(8)},
         .child = Column(
             {.crossAxisAlignment = CrossAxisAlignment::stretch,
              .spacing = 6,
              .children = {
                  Row({.spacing = 8,
                       .children = {Icon(Icons::people),
                                    Expanded(
                                        {.child = Text(title, {.key = ValueKey("composer-reach-"
                                                                               "title")})}),
                                    TextButton({.key = ValueKey("composer-check"),
                                                .onPressed = counting_
                                                                 ? std::function<void()>()
                                                                 : std::function<void()>(
                                                                       [this] { (void)_count(); }),
                                                .child = Text(reach_ ? "Recheck" : "Check")})}}),
                  Text(currentFilter().describe(), {.style = small})}})});
  }

  // Subject and message are replaced outright, but a name the user has already typed is kept.
  // Templates without a filter change neither the days nor the automation switch.
  void applyTemplate(const CampaignTemplate& t) {
    setState([&] {
      if (trimText(name_->text()).empty()) name_->setText(t.label);
      subject_->setText(t.subject);
      message_->setText(t.message);
      if (t.filter) {
        minDays_->setText(t.filter->minDaysSinceJob ? std::to_string(*t.filter->minDaysSinceJob)
                                                    : "");
        // Compares the key's characters through string_view, which stays correct even if the key
        // is a plain C string, where == would compare pointers. The win-back template thus fills
        // in 90 days and turns automation on together.
        automated_ = std::string_view(t.key) == "win_back";
        clearFigure();
      }
    });
  }

  // Keeps the audience in step with the service. Picking a service while everyone is selected
  // moves to the customers who lack it; an existing choice of subscribers or picked clients stays.
  // Unpicking falls back to everyone, since the service-based choices have nothing to refer to,
  // but a hand-picked list is kept.
  void chooseService(const ServiceOffering& s, bool pick) {
    setState([&] {
      if (pick) {
        service_ = s;
        if (audience_ == Audience::everyone) audience_ = Audience::missing;
      } else {
        service_.reset();
        if (audience_ != Audience::picked) audience_ = Audience::everyone;
      }
      clearFigure();
      // The service's blurb is used only for a blank message, so text from the user or a template
      // is never overwritten. A missing or whitespace-only blurb leaves the message blank.
      const std::string pitch = trimText(s.pitchBlurb.value_or(""));
      if (pick && trimText(message_->text()).empty() && !pitch.empty()) {
        message_->setText("Hi {{first_name}},\n\n" + pitch +
                          "\n\nReply to this email if you'd like us to get you on the schedule.");
      }
    });
  }

  // Three of the audiences apply at once. The picked one takes effect only after the picker
  // returns a selection; if it returns nothing, the previous audience, names and count all stay as
  // they were.
  Task<> _chooseAudience(Audience a) {
    if (a != Audience::picked) {
      setState([&] {
        audience_ = a;
        clearFigure();
      });
      co_return;
    }
    const auto chosen = co_await showClientMultiPicker(context(), picked_);
    if (!chosen) co_return;
    setState([&] {
      picked_ = *chosen;
      audience_ = Audience::picked;
      clearFigure();
    });
  }

  // Resolves the service id of a loaded campaign into a full catalogue entry. Both loaders call
  // it, and whichever finishes last does the work: with no services yet it returns and keeps the
  // id pending. Once a non-empty catalogue has been searched the id is cleared, so a later call
  // cannot undo the user's own choice.
  void applyPendingService() {
    if (!pendingService_ || services_.empty()) return;
    service_.reset();
    for (const auto& s : services_)
      if (s.id == *pendingService_) service_ = s;
    pendingService_.reset();
  }

  // Both answers are awaited before any state changes, so the service chips and their figures
  // appear in one rebuild. Clearing uptake_ first keeps entries from an earlier load from
  // lingering.
  Task<> _loadServices() {
    auto& catalog = ServiceCatalogService::instance();
    auto services = co_await catalog.list();
    auto figures = co_await catalog.uptake();
    setState([&] {
      services_ = std::move(services);
      uptake_.clear();
      for (const auto& u : figures) uptake_[u.serviceId] = u;
      applyPendingService();
    });
  }

  // Also serves as the retry action, so it clears the previous error before starting. It must run
  // only when campaignId_ is set, because the id is dereferenced without a check; initState()
  // ensures this for the first call.
  Task<> _loadCampaign() {
    setState([&] {
      loading_ = true;
      loadError_.reset();
    });
    std::optional<MarketingCampaignsRow> c;
    try {
      c = co_await EmailCampaignService::instance().getCampaign(*campaignId_);
    } catch (...) {
      setState([&] {
        loading_ = false;
        loadError_ = base::describeError(std::current_exception());
      });
      co_return;
    }
    // A campaign that does not exist is handled apart from a failed request: retrying would not
    // help, so the page shows a message and closes without a result.
    if (!c) {
      setState([&] { loading_ = false; });
      snack("Campaign not found.");
      Navigator::pop(context());
      co_return;
    }
    const auto f = CampaignSegmentFilter::fromJson(base::Json(c->segmentFilter()));
    setState([&] {
      name_->setText(c->name());
      subject_->setText(c->subject().value_or(""));
      message_->setText(c->bodyText().value_or(""));
      minDays_->setText(f.minDaysSinceJob ? std::to_string(*f.minDaysSinceJob) : "");
      maxDays_->setText(f.maxDaysSinceJob ? std::to_string(*f.maxDaysSinceJob) : "");
      city_->setText(f.city.value_or(""));
      state_->setText(f.state.value_or(""));
      automated_ = c->automationTrigger().has_value();
      // Remembers the state as loaded. _save() compares it with the switch to tell a newly started
      // automation from one that was already running.
      wasAutomated_ = automated_;
      // The audience is worked out from which id list is filled, with picked clients taking
      // precedence over service lists. When all three are empty, audience_ keeps its initial
      // value, everyone. Service ids can only be parked here, because the catalogue may not have
      // loaded yet.
      if (!f.clientIds.empty()) {
        audience_ = Audience::picked;
        picked_ = f.clientIds;
      } else if (!f.notServiceIds.empty()) {
        audience_ = Audience::missing;
        pendingService_ = f.notServiceIds.front();
      } else if (!f.subscribedServiceIds.empty()) {
        audience_ = Audience::subscribers;
        pendingService_ = f.subscribedServiceIds.front();
      }
      applyPendingService();
      loading_ = false;
    });
  }

  // Invalid days stop the count before any request is made. The old figure is cleared at the start
  // because reachBox() shows "Counting…" only while there is no figure.
  Task<> _count() {
    if (!daysValid()) co_return;
    setState([&] {
      counting_ = true;
      clearFigure();
    });
    const auto n = co_await EmailCampaignService::instance().countSegment(currentFilter());
    setState([&] {
      reach_ = n;
      counting_ = false;
    });
  }

  void snack(const std::string& text) {
    base::unawaited(ScaffoldMessenger::of(context()).showSnackBar(
        SnackBar({.key = ValueKey("composer-snack"), .content = Text(text)})));
  }

  // Returns at once if a save is already running, which stops a double tap from creating two
  // campaigns. The form conditions are checked again here because the button state dates from the
  // last build.
  Task<> _save(bool send) {
    if (saving_ || !canSave() || !daysValid()) co_return;
    setState([&] { saving_ = true; });
    // The filter and trimmed texts are copied before the first co_await, so typing during the
    // request cannot mix old and new values in one save.
    const CampaignSegmentFilter filter = currentFilter();
    const std::string name = trimText(name_->text()), subject = trimText(subject_->text()),
                      body = trimText(message_->text());
    auto& service = EmailCampaignService::instance();
    std::optional<std::int64_t> id = campaignId_;
    std::string said;
    try {
      if (!id) {
        // For an automation the minimum days are passed twice: in the filter and as the trigger's
        // day count. With 90 typed, both are 90. The earlier validation makes sure a value is
        // present. A one-time campaign passes no trigger.
        id = co_await service.createCampaign(
            name, subject, body, filter, service_ ? std::optional(service_->id) : std::nullopt,
            automated_ ? std::optional<std::string>("days_since_last_job") : std::nullopt,
            automated_ ? filter.minDaysSinceJob : std::nullopt);
        // No id means nothing was created, so the page stays open with the input intact and the
        // buttons usable again.
        if (!id) {
          setState([&] { saving_ = false; });
          snack("Could not create campaign.");
          co_return;
        }
        said = automated_ ? "Automated campaign is now running." : "Saved as draft.";
      } else {
        // Status and trigger are set only when the switch goes from off to on. Saving an
        // automation that was already running sends just its texts and filter.
        CampaignChanges changes{
            .name = name, .subject = subject, .bodyText = body, .segmentFilter = filter};
        // An edited draft switched on becomes a running automation.
        if (automated_ && !wasAutomated_) {
          changes.status = "automated_active";
          changes.automationTrigger = "days_since_last_job";
          changes.automationTriggerDays = filter.minDaysSinceJob;
        }
        co_await service.updateCampaign(*id, std::move(changes));
        said =
            automated_ && !wasAutomated_ ? "Automated campaign is now running." : "Draft updated.";
      }
      if (send) {
        // sendNow() reports a failure as returned text, which then replaces the success message;
        // an empty result means the campaign was sent.
        const auto error = co_await service.sendNow(*id);
        said = error.value_or("Campaign sent.");
      }
    } catch (...) {
      // Releases the buttons before passing the exception on, otherwise saving_ would stay true
      // and block every further attempt.
      setState([&] { saving_ = false; });
      std::rethrow_exception(std::current_exception());
    }
    // The message is shown before leaving, while this page's context can still find the messenger.
    // The true result tells the opener that a save went through, unlike the plain pop for a
    // campaign that was not found.
    snack(said);
    Navigator::pop(context(), true);
  }

  std::shared_ptr<TextEditingController> name_ = TextEditingController::create(),
                                         subject_ = TextEditingController::create(),
                                         message_ = TextEditingController::create(),
                                         minDays_ = TextEditingController::create(),
                                         maxDays_ = TextEditingController::create(),
                                         city_ = TextEditingController::create(),
                                         state_ = TextEditingController::create();
  GlobalKey<FormState> form_;
  bool automated_ = false, wasAutomated_ = false, saving_ = false, loading_ = false,
       counting_ = false;
  std::optional<std::string> loadError_;
  // An empty reach_ means not counted, which differs from a count of 0. An empty campaignId_ means
  // a new campaign. pendingService_ holds an id only between loading a campaign and finding its
  // service in the catalogue.
  std::optional<std::int64_t> reach_, campaignId_, pendingService_;
  std::vector<ServiceOffering> services_;
  std::map<std::int64_t, ServiceUptake> uptake_;
  // A copy, not a pointer into services_, so the selection survives when that list is replaced.
  std::optional<ServiceOffering> service_;
  Audience audience_ = Audience::everyone;
  // Kept when another audience is selected, so going back to the picker starts from the earlier
  // names. The filter uses it only while audience_ is picked.
  std::vector<std::int64_t> picked_;
};

}  // namespace

CampaignComposerWidget::CampaignComposerWidget(std::optional<std::int64_t> campaignId, ui::Key key)
    : StatefulWidget(std::move(key)), campaignId(campaignId) {}

// The state gets no arguments; it reads the campaign id from its widget in initState().
std::shared_ptr<ui::StateBase> CampaignComposerWidget::createState() const {
  return std::make_shared<CampaignComposerState>();
}

}  // namespace app
