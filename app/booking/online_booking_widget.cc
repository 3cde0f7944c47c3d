/*
 * Runs the public booking page of one organization, found by the slug in the page's address.
 * Loading resolves the organization and, beside it, asks for the open times; the visitor then
 * fills in one form and submit() takes one of two routes. With an open time chosen it books that
 * slot, otherwise it sends a request with a preferred date. A slot and a preferred date exclude
 * each other, and choosing one clears the other. Backend calls go through actions_, so a caller
 * can replace each of them. After every wait the code checks mounted() before it touches the
 * state.
 */
#include "app/booking/online_booking_widget.h"

#include <chrono>
#include <utility>
#include <vector>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/booking/booking_availability_service.h"
#include "app/services/foundation/app_logger.h"
#include "app/utils/field_checks.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/booking_slot_picker.h"
#include "app/widgets/brand.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/core/text_input.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/chip.h"
#include "engine/widgets/form.h"
#include "engine/widgets/pickers.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "platform/intl/intl.h"

namespace app {

using namespace ui;

namespace {

constexpr const char* kTag = "OnlineBooking";

// The key is what the backend receives as the preferred time and also ends the chip's widget key;
// the label is just shown. A label can be reworded freely, but a changed key changes the data
// sent.
struct TimeWindow {
  const char* key;
  const char* label;
};
constexpr TimeWindow kWindows[] = {{"morning", "Morning (8 am – 12 pm)"},
                                   {"afternoon", "Afternoon (12 pm – 5 pm)"},
                                   {"evening", "Evening (5 pm – 8 pm)"},
                                   {"flexible", "Flexible / any time"}};

// Tests for an empty string and does not trim, so "  " would come back as it is. Callers trim
// typed text first.
std::optional<std::string> blankAsNone(std::string text) {
  if (text.empty()) return std::nullopt;
  return text;
}

// Local midnight of the day that t falls on for the viewer. The conversion must come first: 02:30
// UTC on 2 May, seen five hours behind UTC, gives 1 May 00:00.
base::DateTime dayOf(const base::DateTime& t) {
  const base::DateTime local = t.toLocal();
  return base::DateTime::local(local.year(), local.month(), local.day());
}

std::string timeText(const base::DateTime& t) {
  return intl::formatDate("jm", t);
}

// Field validator: a message refuses the value and none accepts it. A value of spaces counts as
// missing.
std::optional<std::string> required(const std::string& value) {
  if (trimText(value).empty()) return std::string("Required");
  return std::nullopt;
}

class OnlineBookingState : public State<OnlineBookingWidget> {
 public:
  // Fills in a default for each action the caller left empty, on the state's own copy. This has to
  // come before loadOrganization(), which calls resolve and availability at once.
  void initState() override {
    actions_ = widget().actions;
    auto& a = actions_;
    if (!a.resolve)
      a.resolve = [](std::string slug) -> base::Future<base::Json> {
        return SupaLoom::client()->rpc("resolve_public_booking", {{"p_slug", std::move(slug)}});
      };
    if (!a.submitRequest)
      a.submitRequest = [](base::Json params) -> base::Future<base::Json> {
        return SupaLoom::client()->rpc("submit_public_booking", std::move(params));
      };
    if (!a.availability)
      a.availability = [](std::string slug, std::optional<std::string> service) {
        return BookingAvailabilityService::instance().publicAvailability(std::move(slug),
                                                                         std::move(service));
      };
    if (!a.bookSlot)
      a.bookSlot = [](std::string slug, base::DateTime start, std::string name, std::string service,
                      std::optional<std::string> phone, std::optional<std::string> email,
                      std::optional<std::string> address, std::optional<std::string> notes) {
        return BookingAvailabilityService::instance().bookPublicSlot(
            std::move(slug), start, std::move(name), std::move(service), std::move(phone),
            std::move(email), std::move(address), std::move(notes));
      };
    if (!a.pickDate)
      a.pickDate = [](BuildContext& c, base::DateTime initial, base::DateTime first,
                      base::DateTime last) {
        return showDatePicker(c, {.initialDate = initial, .firstDate = first, .lastDate = last});
      };
    (void)loadOrganization();
  }

  Widget build(BuildContext& context) override {
    const WexloomTheme& theme = WexloomTheme::of(context);
    Widget body;
    // The order of these tests matters: loading hides everything else, and a page that could not
    // be found has no form. error_ is set by loadOrganization() alone, so a failed send never
    // replaces the filled form with the error view.
    if (loading_) {
      body = Center(CircularProgressIndicator({.key = ValueKey("online-booking-loading")}));
    } else if (error_) {
      body = errorView(theme);
    } else if (submitted_) {
      body = successView(context, theme);
    } else {
      body = form(context, theme);
    }
    // orgName_ is empty until the organization is found, so the neutral title is shown while
    // loading and on the error view.
    return Scaffold({.appBar = AppBar(
                         {.automaticallyImplyLeading = false,
                          .title = Text(orgName_ ? "Book with " + *orgName_ : "Request Appointment",
                                        {.style = theme.titleLarge()}),
                          .backgroundColor = theme.primaryBackground(),
                          .foregroundColor = theme.primaryText()}),
                     .body = std::move(body)});
  }

 private:
  // --- views ---

  Widget errorView(const WexloomTheme& theme) {
    return Center(Padding(
        {.padding = EdgeInsets::all(24),
         .child =
             Column({.mainAxisSize = MainAxisSize::min,
                     .spacing = 12,
                     .children = {Icon(Icons::error_outline, {.size = 48, .color = theme.error()}),
                                  Text(*error_, {.key = ValueKey("online-booking-error"),
                                                 .style = theme.titleMedium(),
                                                 .textAlign = TextAlign::center})}})}));
  }

  Widget successView(BuildContext& context, const WexloomTheme& theme) {
    BuildContext* ctx = &context;
    const std::string org = orgName_.value_or("us");
    std::string title = "Request Sent!";
    std::string text = "Thanks for reaching out. " + org +
                       " will confirm your appointment by phone or email within one business day.";
    // bookedStart_ is set on the slot route alone, so without it the text speaks of a request.
    // With it, confirmed_ decides between a settled visit ("will see you") and a time that is held
    // until the organization confirms.
    if (bookedStart_) {
      const std::string day = intl::formatDate("yMMMMEEEEd", *bookedStart_);
      const std::string time = timeText(*bookedStart_);
      title = "You're booked!";
      text = confirmed_ ? org + " will see you " + day + " at " + time + "."
                        : "Your time on " + day + " at " + time + " is held. " + org +
                              " will confirm shortly.";
    }
    return Center(SingleChildScrollView(
        {.padding = EdgeInsets::all(24),
         .child =
             Column({.mainAxisSize = MainAxisSize::min,
                     .spacing = 16,
                     .children = {
                         Container({.decoration =
                                        BoxDecoration{.color = theme.success().withOpacity(0.15),
                                                      .shape = BoxShape::circle},
                                    .width = 72,
                                    .height = 72,
                                    .child = Center(Icon(Icons::check,
                                                         {.size = 40, .color = theme.success()}))}),
                         Text(title, {.key = ValueKey("online-booking-success-title"),
                                      .style = theme.headlineSmall(),
                                      .textAlign = TextAlign::center}),
                         ConstrainedBox(
                             {.constraints = BoxConstraints{.maxWidth = 480},
                              .child = Text(text, {.key = ValueKey("online-booking-success-text"),
                                                   .style = theme.bodyLarge(),
                                                   .textAlign = TextAlign::center})}),
                         FilledButton(
                             {.key = ValueKey("online-booking-done"),
                              .onPressed =
                                  [ctx] {
                                    // Goes back through the router if it has a page beneath, then
                                    // through the navigator. If the page was opened directly and
                                    // neither can pop, the button does nothing.
                                    if (Router* r = Router::maybeOf(*ctx); r && r->canPop())
                                      r->pop();
                                    else if (Navigator::canPop(*ctx))
                                      Navigator::pop(*ctx);
                                  },
                              .child = Text("Done")})}})}));
  }

  Widget heading(const WexloomTheme& theme, const std::string& text) {
    return Padding({.padding = EdgeInsets::fromLTRB(0, 16, 0, 8),
                    .child = Text(text, {.style = theme.titleMedium()})});
  }

  // The new on/off value is ignored and onTap runs either way, so tapping a selected chip chooses
  // it again and does not clear it.
  Widget chip(const std::string& key, const std::string& label, bool selected,
              std::function<void()> onTap) {
    return Chip({.key = ValueKey(key),
                 .label = Text(label),
                 .selected = selected,
                 .onSelected = [onTap = std::move(onTap)](bool) { onTap(); }});
  }

  // One labelled form input. With lines above 1 the same number is also the minimum, so the notes
  // box with 3 opens three lines tall; single-line fields leave the minimum unset.
  Widget field(const std::string& key, const std::shared_ptr<TextEditingController>& controller,
               const std::string& label, std::string hint = {},
               std::function<std::optional<std::string>(const std::string&)> validator = {},
               int lines = 1, std::vector<TextInputFormatter> formatters = {},
               TextInputType keyboard = TextInputType::text) {
    return Padding(
        {.padding = EdgeInsets::fromLTRB(0, 0, 0, 12),
         .child = TextFormField({.key = ValueKey(key),
                                 .controller = controller,
                                 .decoration = {.labelText = label, .hintText = hint},
                                 .maxLines = lines,
                                 .minLines = lines > 1 ? std::optional<int>(lines) : std::nullopt,
                                 .inputFormatters = std::move(formatters),
                                 .keyboardType = keyboard,
                                 .validator = std::move(validator)})});
  }

  bool describing() const {
    return services_.empty() || selectedService_ == OnlineBookingWidget::kOther;
  }

  // Without a list of services the visitor describes the job in a text box. With one, there is a
  // chip for each service and a last one for kOther, and the box appears when that last chip is
  // selected.
  std::vector<Widget> serviceSection(const WexloomTheme& theme) {
    std::vector<Widget> out{heading(theme, "What can we help with?")};
    // Runs just while the description box is part of the form. If there are chips and none is
    // chosen, validation passes and submit() catches the missing service through serviceName().
    const auto describe = [](const std::string& value) -> std::optional<std::string> {
      if (trimText(value).empty()) return std::string("Please describe the service.");
      return std::nullopt;
    };
    if (services_.empty()) {
      out.push_back(field("online-booking-description", description_, "What service do you need?",
                          "e.g. Oil change, Lawn mowing, HVAC tune-up…", describe));
      return out;
    }
    std::vector<Widget> chips;
    for (std::size_t i = 0; i < services_.size(); ++i) {
      // Copied, because the tap handler runs long after this loop and services_ may not be relied
      // on by reference.
      const std::string name = services_[i];
      chips.push_back(chip("online-booking-service-" + std::to_string(i), name,
                           selectedService_ == name, [this, name] { chooseService(name); }));
    }
    chips.push_back(chip("online-booking-service-other", OnlineBookingWidget::kOther,
                         selectedService_ == OnlineBookingWidget::kOther,
                         [this] { chooseService(OnlineBookingWidget::kOther); }));
    out.push_back(Wrap({.spacing = 8, .runSpacing = 8, .children = std::move(chips)}));
    if (selectedService_ == OnlineBookingWidget::kOther) {
      out.push_back(SizedBox({.height = 12}));
      out.push_back(field("online-booking-description", description_, "Describe what you need", {},
                          describe));
    }
    return out;
  }

  // Open times on top, then the preferred date and the part of the day. During a reload the
  // spinner takes the picker's place, while the date and window choices below stay usable.
  std::vector<Widget> timeSection(BuildContext& context, const WexloomTheme& theme) {
    std::vector<Widget> out{heading(theme, "Pick a time")};
    if (slotsLoading_) {
      out.push_back(Center(Padding({.padding = EdgeInsets::all(12),
                                    .child = CircularProgressIndicator(
                                        {.key = ValueKey("online-booking-slots-loading")})})));
    } else if (availability_) {
      out.push_back(make<BookingSlotPicker>(BookingSlotPickerProps{
          .availability = *availability_,
          .selectedStart = selectedSlot_,
          .onSelected = [this](std::optional<base::DateTime> start) { chooseSlot(start); }}));
    }
    // No answer and an answer without slots are treated alike: the date becomes the main choice
    // under its own heading. If there are slots, the date is offered as the alternative.
    const bool noSlots = !availability_ || availability_->slots.empty();
    if (noSlots) {
      out.push_back(heading(theme, "Preferred date"));
    } else {
      out.push_back(Padding(
          {.padding = EdgeInsets::fromLTRB(0, 12, 0, 8),
           .child = Text("Prefer a different day? Choose one below and we will call to arrange it.",
                         {.style = theme.bodyMedium().merge({.color = theme.secondaryText()})})}));
    }
    BuildContext* ctx = &context;
    out.push_back(
        ListTile({.key = ValueKey("online-booking-date"),
                  .leading = Icon(Icons::calendar_today, {.color = theme.primary()}),
                  .title = Text(preferredDate_ ? intl::formatDate("yMMMMd", *preferredDate_)
                                               : std::string("Tap to choose a date")),
                  .onTap = [this, ctx] { (void)pickDate(*ctx); }}));
    std::vector<Widget> windows;
    for (const TimeWindow& w : kWindows) {
      // window_ stores the key and starts out empty, so no chip is selected at first. The window
      // is optional and submit() does not ask for it.
      const std::string key = w.key;
      windows.push_back(chip(std::string("online-booking-window-") + w.key, w.label, window_ == key,
                             [this, key] { setState([&] { window_ = key; }); }));
    }
    out.push_back(
        Padding({.padding = EdgeInsets::fromLTRB(0, 8, 0, 0),
                 .child = Wrap({.spacing = 8, .runSpacing = 8, .children = std::move(windows)})}));
    return out;
  }

  Widget form(BuildContext& context, const WexloomTheme& theme) {
    std::vector<Widget> children = serviceSection(theme);
    for (Widget& w : timeSection(context, theme)) children.push_back(std::move(w));
    children.push_back(heading(theme, "Your contact information"));
    children.push_back(field("online-booking-name", name_, "Full name *", {}, required, 1,
                             {formatters::capitalizeWords()}));
    // A number or address no one could answer on is refused under its field.
    children.push_back(field(
        "online-booking-phone", phone_, "Phone number *", {},
        [](const std::string& value) {
          // The missing-value test goes first, so an empty field says "Required" and
          // phoneProblem() judges only what was really typed.
          if (auto missing = required(value)) return missing;
          return phoneProblem(value, false);
        },
        1, {}, TextInputType::phone));
    children.push_back(field("online-booking-email", email_, "Email address", {}, emailCheck(false),
                             1, {}, TextInputType::email));
    children.push_back(field("online-booking-address", address_, "Service address *",
                             "Where do you need the work done?", required));
    children.push_back(field("online-booking-notes", notes_, "Additional notes (optional)",
                             "Any details that would help us prepare…", {}, 3));
    // Sending takes precedence over a chosen slot, so the label changes while the call runs. For a
    // slot on 5 March at 9:00 an English label reads like "Book Mar 5 9:00 AM", which lets the
    // visitor check the time on the button itself.
    std::string label = "Request Appointment";
    if (submitting_)
      label = "Sending your request…";
    else if (selectedSlot_)
      label = "Book " + intl::formatDate("MMMd", *selectedSlot_) + " " + timeText(*selectedSlot_);
    children.push_back(SizedBox({.height = 8}));
    // The empty handler while submitting_ is set keeps a second tap from booking or requesting
    // twice.
    children.push_back(FilledButton(
        {.key = ValueKey("online-booking-submit"),
         .onPressed = submitting_ ? std::function<void()>() : [this] { (void)submit(); },
         .child = Padding({.padding = EdgeInsets::symmetric(0, 6), .child = Text(label)})}));
    children.push_back(Padding(
        {.padding = EdgeInsets::fromLTRB(0, 12, 0, 0),
         .child = Text(selectedSlot_ ? "Your time is held as soon as you book. We'll send a "
                                       "confirmation to the contact details above."
                                     : "We'll confirm your appointment by phone or email within "
                                       "one business day.",
                       {.key = ValueKey("online-booking-footnote"),
                        .style = theme.bodySmall().merge({.color = theme.secondaryText()}),
                        .textAlign = TextAlign::center})}));
    // form_ is how submit() reaches the validators of the fields built here.
    return Form(
        {.key = form_,
         .child = BaltruneMaxWidth(720, ListView({.key = ValueKey("online-booking-form"),
                                                  .padding = EdgeInsets::fromLTRB(20, 8, 20, 32),
                                                  .children = std::move(children)}))});
  }

  // --- behaviour ---

  std::string slug() const { return trimText(widget().orgSlug); }

  // The service to ask for: the selected chip's name, or the trimmed description if kOther or
  // nothing is selected. With "Other" and "  Lawn  " this gives "Lawn"; with "Other" and an empty
  // box it gives none. Text left in the box is ignored once a named service is chosen.
  std::optional<std::string> serviceName() const {
    std::string name = selectedService_ && *selectedService_ != OnlineBookingWidget::kOther
                           ? *selectedService_
                           : trimText(description_->text());
    return blankAsNone(std::move(name));
  }

  // The snack bar's result is not awaited, so callers carry on at once.
  void snack(const std::string& text) {
    base::unawaited(ScaffoldMessenger::of(context()).showSnackBar(
        SnackBar({.key = ValueKey("online-booking-snack"), .content = Text(text)})));
  }

  // Resolves the slug and fills in the name and services, or ends in the error view. A failed call
  // and an unknown address show the same message; the difference is found in the log.
  Task<> loadOrganization() {
    // The open times need only the page's address and no service yet: they are asked for beside
    // the page itself, and shown once it is found.
    Task<> slots = loadSlots();
    try {
      const base::Json reply = co_await actions_.resolve(slug());
      // The page may have been closed during the wait, and setState must not run on a state that
      // is gone.
      if (!mounted()) co_return;
      const auto row = _asMap(reply);
      // A reply that cannot be read as an object means no organization was found for this slug.
      if (!row) {
        setState([&] {
          error_ = OnlineBookingWidget::kNotFound;
          loading_ = false;
        });
        co_return;
      }
      std::vector<std::string> names;
      if (const auto it = row->find("booking_services"); it != row->end() && it->is_array()) {
        for (const auto& item : *it) {
          BookingServiceOption option = BookingServiceOption::fromJson(item);
          // Entries with a blank name are dropped, since they would make an empty chip that
          // serviceName() could not send. If all are dropped, the page falls back to the
          // description box.
          if (!trimText(option.name).empty()) names.push_back(option.name);
        }
      }
      // Stands in when the reply has no name as a string, so the title reads "Book with Us".
      std::string name = "Us";
      if (const auto it = row->find("organization_name"); it != row->end() && it->is_string())
        name = it->get<std::string>();
      setState([&] {
        services_ = std::move(names);
        orgName_ = std::move(name);
        loading_ = false;
      });
      // Awaited last, so slow availability does not hold back the form, which is already shown
      // with a spinner in the time section.
      co_await slots;
    } catch (...) {
      AppLogger::warn(
          kTag, "Could not load org by slug: " + base::describeError(std::current_exception()));
      if (!mounted()) co_return;
      setState([&] {
        error_ = OnlineBookingWidget::kNotFound;
        loading_ = false;
      });
    }
  }

  // Asks for the open times of the current service. It runs at page load and after each service
  // choice, so calls can overlap; the number taken from slotLoads_ tells which one is the newest.
  Task<> loadSlots() {
    const int run = ++slotLoads_;
    setState([&] { slotsLoading_ = true; });
    std::optional<BookingAvailability> found;
    try {
      found = co_await actions_.availability(slug(), serviceName());
    } catch (...) {
      // The service answers failures with none; a stand-in that throws means the same.
      found.reset();
    }
    // An answer that is no longer the newest is dropped. If run 2 answers after run 3 has started,
    // slotLoads_ is 3, so run 2 leaves the list and the spinner to run 3.
    if (!mounted() || run != slotLoads_) co_return;
    setState([&] {
      availability_ = std::move(found);
      slotsLoading_ = false;
      // A chosen time survives a reload only if the new list offers the same start. With 10:00
      // chosen and just 9:00 and 11:00 offered, the choice is cleared, and submit() then asks for
      // a time again. A load that found nothing clears it too.
      if (selectedSlot_) {
        bool still = false;
        if (availability_)
          for (const auto& s : availability_->slots) still = still || s.start == *selectedSlot_;
        if (!still) selectedSlot_.reset();
      }
    });
  }

  // The selection is stored first because loadSlots() reads it through serviceName(), and the open
  // times can differ by service.
  void chooseService(const std::string& name) {
    setState([&] { selectedService_ = name; });
    (void)loadSlots();
  }

  // A chosen slot removes the preferred date, so that submit() has one time to act on. Clearing
  // the slot leaves the date alone.
  void chooseSlot(std::optional<base::DateTime> start) {
    setState([&] {
      selectedSlot_ = start;
      if (start) preferredDate_.reset();
    });
  }

  // Offers today up to 120 days ahead and starts at the earlier choice, or else at the day 24
  // hours from now. Closing the picker without a date changes nothing, so a chosen slot stays.
  Task<> pickDate(BuildContext& context) {
    const base::DateTime now = base::DateTime::now();
    const base::DateTime first = dayOf(now);
    const base::DateTime last = dayOf(now.add(std::chrono::hours(24 * 120)));
    const base::DateTime initial = preferredDate_.value_or(dayOf(now.add(std::chrono::hours(24))));
    const auto chosen = co_await actions_.pickDate(context, initial, first, last);
    if (!mounted() || !chosen) co_return;
    setState([&] {
      // Cut to the day, since only the date is sent. The slot is cleared in the same step to keep
      // the two choices exclusive.
      preferredDate_ = dayOf(*chosen);
      selectedSlot_.reset();
    });
  }

  // Checks the form, then sends it as a slot booking or as a request. Success on either route sets
  // submitted_, which shows the success view; refusals and errors clear submitting_ and leave the
  // fields as typed for another try.
  Task<> submit() {
    FormState* state = form_.currentState();
    // Validation marks the faulty fields itself, so no snack bar is needed here. The state is null
    // when the form is not on screen.
    if (!state || !state->validate()) co_return;
    const auto service = serviceName();
    if (!service) {
      snack("Please describe the service you need.");
      co_return;
    }
    // One of the two must be set. The request route below relies on this when it reads
    // preferredDate_ without a further test.
    if (!selectedSlot_ && !preferredDate_) {
      snack("Pick an open time, or choose a preferred date.");
      co_return;
    }
    setState([&] { submitting_ = true; });
    const std::string name = trimText(name_->text());
    const std::string phone = trimText(phone_->text());
    const std::string email = trimText(email_->text());
    const std::string address = trimText(address_->text());
    // Blank notes become none, which the request route sends as a JSON null.
    const auto notes = blankAsNone(trimText(notes_->text()));
    std::optional<std::string> refusal;
    try {
      if (selectedSlot_) {
        // Copied before the wait, because the selection can change while the booking runs.
        const base::DateTime start = *selectedSlot_;
        const BookingResult result =
            co_await actions_.bookSlot(slug(), start, name, *service, phone, email, address, notes);
        if (!mounted()) co_return;
        // The time may have been taken since the list was loaded. The button is unlocked and the
        // reason shown first, then the list is reloaded, which also drops the chosen time if it is
        // no longer offered.
        if (!result.ok) {
          setState([&] { submitting_ = false; });
          snack(result.error && !result.error->empty() ? *result.error
                                                       : "Could not book that time.");
          co_await loadSlots();
          co_return;
        }
        AppLogger::info(kTag, "Slot booked by " + name + " for " + *service);
        setState([&] {
          confirmed_ = result.confirmed;
          // The start that the backend reports wins over the one asked for, so the success text
          // names the time that was really booked.
          bookedStart_ = result.slotStart.value_or(start);
          submitted_ = true;
          submitting_ = false;
        });
        co_return;
      }
      // The date is formatted with a fixed pattern and locale, so it does not follow the display
      // language: 5 March 2025 is sent as "2025-03-05". The window key goes along here, whereas
      // the slot route has no use for it.
      const base::Json reply = co_await actions_.submitRequest(
          {{"p_slug", slug()},
           {"p_customer_name", name},
           {"p_service_requested", *service},
           {"p_customer_phone", phone},
           {"p_customer_email", email},
           {"p_customer_address", address},
           {"p_preferred_date", intl::formatDate("yyyy-MM-dd", *preferredDate_, "en")},
           {"p_preferred_time_notes", window_ ? base::Json(*window_) : base::Json()},
           {"p_notes", notes ? base::Json(*notes) : base::Json()}});
      if (!mounted()) co_return;
      // Only an answer that says so is a sent request; a refusal keeps the form as filled.
      const auto answer = _asMap(reply);
      // A reply without "ok" counts as false, so it is handled as a refusal and not as a sent
      // request.
      if (answer && answer->value("ok", base::Json(false)) == base::Json(true)) {
        AppLogger::info(kTag, "Booking submitted by " + name + " for " + *service);
        setState([&] {
          submitted_ = true;
          submitting_ = false;
        });
        co_return;
      }
      // The general message is the default and is replaced when the reply carries an "error"
      // string that is not blank.
      refusal = OnlineBookingWidget::kSubmitFailed;
      if (answer) {
        const auto it = answer->find("error");
        if (it != answer->end() && it->is_string() && !trimText(it->get<std::string>()).empty())
          refusal = it->get<std::string>();
      }
    } catch (...) {
      // Reached from both routes, whichever call threw. The visitor gets the general message and
      // the details go to the log.
      AppLogger::error(kTag, "Submission failed", std::current_exception());
      refusal = OnlineBookingWidget::kSubmitFailed;
    }
    // Successful sends and refused slots have returned by now, so what arrives here is a refused
    // request or an exception. Both have set refusal, which is why it is read without a test.
    if (!mounted()) co_return;
    setState([&] { submitting_ = false; });
    snack(*refusal);
  }

  OnlineBookingActions actions_;
  GlobalKey<FormState> form_;
  std::optional<std::string> orgName_;
  std::vector<std::string> services_;
  // Starts true so that the first build shows the spinner and not an empty form.
  bool loading_ = true;
  std::optional<std::string> error_;
  std::optional<BookingAvailability> availability_;
  bool slotsLoading_ = false;
  // Counts the loads started; loadSlots() compares its own number with it to spot a late answer.
  int slotLoads_ = 0;
  std::optional<base::DateTime> selectedSlot_;
  // Set together with confirmed_ after a booked slot. Left empty for a plain request, which
  // successView() uses to tell the two apart.
  std::optional<base::DateTime> bookedStart_;
  bool confirmed_ = false;
  std::optional<std::string> selectedService_;
  std::optional<base::DateTime> preferredDate_;
  std::optional<std::string> window_;
  bool submitting_ = false;
  bool submitted_ = false;
  // Created with the state, so the texts outlast rebuilds. A description typed under the last chip
  // is still there when the visitor switches to another service and back.
  std::shared_ptr<TextEditingController> description_ = TextEditingController::create("");
  std::shared_ptr<TextEditingController> name_ = TextEditingController::create("");
  std::shared_ptr<TextEditingController> phone_ = TextEditingController::create("");
  std::shared_ptr<TextEditingController> email_ = TextEditingController::create("");
  std::shared_ptr<TextEditingController> address_ = TextEditingController::create("");
  std::shared_ptr<TextEditingController> notes_ = TextEditingController::create("");
};

}  // namespace

// Actions left empty here are allowed; the state fills them with the backend calls when it starts.
OnlineBookingWidget::OnlineBookingWidget(std::string orgSlug, OnlineBookingActions actions, Key key)
    : StatefulWidget(std::move(key)), orgSlug(std::move(orgSlug)), actions(std::move(actions)) {}

std::shared_ptr<StateBase> OnlineBookingWidget::createState() const {
  return std::make_shared<OnlineBookingState>();
}

}  // namespace app
