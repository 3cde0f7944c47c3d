/*
 * Holds the built-in help content and answers lookups over it, either by free text or by section.
 * A fixed table gives each section its title and subtitle, and a list of topics built on first use
 * refers to those sections. Searching folds the query and the texts to lower case and looks for
 * the query as one piece in each topic, its section title included. Lookups hand out copies in
 * catalog order, while the full lists are shared by reference and do not change after they are
 * built.
 */
#include "app/models/help_topic.h"

#include <algorithm>

#include "app/utils/unicode_text.h"

namespace app {
namespace {

// One row of the section table. The strings are views of literals, which live as long as the
// program, so the views handed out by the title and subtitle functions stay valid without any
// copy. Filling a row from a temporary string would break that.
struct SectionText {
  HelpSection section;
  std::string_view title, subtitle;
};

// The position of a row matters: textOf uses the numeric value of the section as an index and does
// not look at the section field. The row for firstDay must therefore be at index 0, customers at
// 1, and money at 4, matching the enum's values. A new section needs its row at the matching
// place, otherwise it and the sections after it show the wrong titles. The same order is what
// allHelpSections reports.
constexpr SectionText kSections[] = {
    {HelpSection::firstDay, "Getting started", "Your first hour in Baltrune"},
    {HelpSection::customers, "Customers", "Client records, portal and booking"},
    {HelpSection::work, "Jobs and scheduling", "Booking work and getting it done"},
    {HelpSection::repeating, "Repeating work", "Visits, reminders and service plans"},
    {HelpSection::money, "Quotes, invoices and payments", "Getting paid"},
    {HelpSection::team, "Your team", "Crew, permissions and time"},
    {HelpSection::parts, "Parts and inventory", "Stock, purchasing and suppliers"},
    {HelpSection::growth, "Winning more work", "Leads, campaigns and reviews"},
    {HelpSection::account, "Your account and data", "Other devices, your own server, leaving"},
    {HelpSection::trouble, "When something looks wrong", "The usual causes"},
};

// Finds the row by direct indexing, with no search and no fallback, so the section must be a real
// enumerator that has a row in the table. A number cast to the enum from outside its range would
// read past the array. The returned reference points into the constant table and stays valid for
// the life of the program.
const SectionText& textOf(HelpSection section) {
  return kSections[static_cast<std::size_t>(section)];
}

// Folds only the text; the query must already be in lower case, which is why the name of the
// parameter says so. Looking for "dispatch" in "Dispatch board" succeeds, while passing "Dispatch"
// would fail because the folded text no longer has a capital D. An empty query is found at
// position 0 and so counts as contained. The text is folded again on each call, and nothing is
// cached.
bool containsLower(std::string_view text, const std::string& lowerQuery) {
  return toLowerText(text).find(lowerQuery) != std::string::npos;
}

// Builds the whole catalog as values. Topics are grouped by section, in the same order as the
// section table, and that order is what readers see because no later step sorts. Designated
// initializers must follow the order in which the members are declared, and a field left out keeps
// its default: the topic on working without signal, for one, has no steps, route or guide. Where a
// route is given, a routeLabel comes with it, so keep the two together when adding or removing a
// link.
std::vector<HelpTopic> makeTopics() {
  // Neighbouring string literals are joined with nothing between them, so the space at the end of
  // each piece is part of the sentence; drop it and two words run together. The texts are also
  // search data: rewording a question, an answer or a step changes which queries find the topic.
  // Keywords cover words people type that the visible text lacks, as "pto" does for the topic on
  // vacation and sick days.
  return {
      HelpTopic{
          .id = "start-order",
          .section = HelpSection::firstDay,
          .question = "I just signed up. What should I do first?",
          .answer =
              "Set up in the order you would actually work: a customer, then a job for them, then "
              "an invoice. Doing one of each end to end teaches you more than filling in every "
              "settings screen, and it shows you straight away whether anything is missing.",
          .steps = {"Add one real customer, not a test one.",
                    "Book a job for them and put yourself on it.",
                    "Open the job, start the timer, add a part or a photo.",
                    "Mark it complete and turn it into an invoice."},
          .route = "/ClientList",
          .routeLabel = "Add a customer",
          .guide = "getting-started",
          .keywords = {"setup", "begin", "new", "first day", "onboarding"}},
      HelpTopic{
          .id = "start-import",
          .section = HelpSection::firstDay,
          .question = "Can I bring my customers over from my old system?",
          .answer = "Yes, and it is worth doing before you add anything by hand. Baltrune imports "
                    "from Jobber, Housecall Pro, ServiceTitan, QuickBooks, Epicor and plain "
                    "spreadsheets. You see exactly what will be created before anything is "
                    "written, and an import can be undone if it goes in wrong.",
          .steps = {"Export a CSV from your old system.", "Settings, then Bring your data across.",
                    "Import customers first — jobs and invoices attach to them.",
                    "Check the preview, then confirm."},
          .route = "/data-migration",
          .routeLabel = "Bring data across",
          .guide = "switching",
          .keywords = {"migrate", "csv", "jobber", "housecall", "import", "switch"}},
      HelpTopic{.id = "start-offline",
                .section = HelpSection::firstDay,
                .question = "Does it work without signal?",
                .answer = "Yes. Jobs, timers, photos and notes all work with no signal and sync "
                          "when you get back in range. You do not have to do anything to turn this "
                          "on, and you do not need to stay on the screen while it catches up.",
                .keywords = {"offline", "signal", "sync", "no service", "basement"}},
      HelpTopic{
          .id = "client-portal",
          .section = HelpSection::customers,
          .question = "What can my customers see?",
          .answer = "Each customer gets a private link showing their quotes, the progress of their "
                    "job with photos, and their invoices with a pay button. They do not create an "
                    "account or a password. Nothing is shared until you send them the link.",
          .route = "/portal-intake-settings",
          .routeLabel = "Portal settings",
          .guide = "your-customers",
          .keywords = {"portal", "customer link", "client login", "share"}},
      HelpTopic{.id = "client-booking",
                .section = HelpSection::customers,
                .question = "Can customers book themselves in?",
                .answer = "Yes. Turn on online booking and customers pick from times you have "
                          "actually got free, so you are not double-booked. You choose which "
                          "services are bookable and how much notice you need.",
                .route = "/booking-availability",
                .routeLabel = "Booking hours",
                .guide = "your-customers",
                .keywords = {"booking", "self serve", "appointments", "availability"}},
      HelpTopic{
          .id = "client-duplicate",
          .section = HelpSection::customers,
          .question = "I have the same customer twice. Can I merge them?",
          .answer = "Open the one you want to keep and use Merge on the customer record. Jobs, "
                    "quotes, invoices and photos all move across, and the duplicate is archived "
                    "rather than deleted so nothing is lost if you picked the wrong one.",
          .route = "/ClientList",
          .routeLabel = "Customers",
          .keywords = {"duplicate", "merge", "twice", "same customer"}},
      HelpTopic{
          .id = "job-assign",
          .section = HelpSection::work,
          .question = "How do I get a job onto someone's phone?",
          .answer = "Assign them to the job. It appears on their Jobs list immediately and they "
                    "get a notification. If they cannot see it, they are either not assigned or "
                    "their permission group does not include other people's jobs.",
          .route = "/jobs",
          .routeLabel = "Jobs",
          .keywords = {"assign", "technician", "crew", "cannot see job", "dispatch"}},
      HelpTopic{.id = "job-dispatch",
                .section = HelpSection::work,
                .question = "What is the dispatch board for?",
                .answer = "Seeing the whole day or week at once and dragging work between people. "
                          "Approved vacation or sick leave shows as Off on that tech. If they are "
                          "sick, cover the jobs with someone else or text the customer a delay. "
                          "The map view shows where everyone is, so you can hand an urgent call to "
                          "whoever is nearest instead of whoever is free.",
                .route = "/dispatch",
                .routeLabel = "Dispatch board",
                .keywords = {"dispatch", "schedule", "board", "drag", "map", "route"}},
      HelpTopic{
          .id = "job-timer",
          .section = HelpSection::work,
          .question = "Does the timer keep running if I close the app?",
          .answer = "Yes. The timer runs against the job on the server, not on your phone, so "
                    "closing the app, losing signal or your battery dying does not lose the time. "
                    "Breaks are tracked separately and come off the billable total.",
          .keywords = {"timer", "clock", "time", "closed app", "battery", "break"}},
      HelpTopic{
          .id = "job-forms",
          .section = HelpSection::work,
          .question = "Can I make the crew fill something in before they finish?",
          .answer =
              "Yes. Job forms are your own checklists and sign-offs — a safety check, a meter "
              "reading, a customer signature. Attach a form to a job type and it appears on every "
              "job of that type, and you can require it before the job can be marked complete.",
          .route = "/job-forms",
          .routeLabel = "Job forms",
          .keywords = {"form", "checklist", "signature", "safety", "sign off"}},
      HelpTopic{
          .id = "repeat-setup",
          .section = HelpSection::repeating,
          .question = "How do I set up work that repeats?",
          .answer = "Create a repeating schedule on the customer and Baltrune books the visits "
                    "ahead for you. Each visit is a normal job, so it can be moved, reassigned or "
                    "cancelled on its own without disturbing the rest of the series.",
          .route = "/recurring-jobs",
          .routeLabel = "Repeating work",
          .guide = "recurring-work",
          .keywords = {"recurring", "repeat", "weekly", "monthly", "series"}},
      HelpTopic{.id = "repeat-reminder",
                .section = HelpSection::repeating,
                .question = "Can customers be reminded before a visit?",
                .answer = "Yes, by text or email, however many hours ahead you choose. You write "
                          "the message once and it goes out before every visit in the series. "
                          "Anyone who replies STOP is taken off automatically.",
                .route = "/recurring-jobs",
                .routeLabel = "Repeating work",
                .guide = "recurring-work",
                .keywords = {"reminder", "text", "sms", "notify", "before visit"}},
      HelpTopic{
          .id = "repeat-prep",
          .section = HelpSection::repeating,
          .question = "Can I refuse to turn up if the site is not ready?",
          .answer =
              "Yes. Set what the customer has to do — gate unlocked, yard clear, dog in — and the "
              "reminder asks them to confirm. If they reply that they cannot, Baltrune can offer "
              "to do it for a price, and the visit counts as ready once they accept. You choose "
              "what happens when nobody answers: go anyway, flag it, or skip.",
          .route = "/recurring-jobs",
          .routeLabel = "Repeating work",
          .guide = "recurring-work",
          .keywords = {"prep", "ready", "confirm", "gate", "skip", "not ready"}},
      HelpTopic{.id = "money-quote",
                .section = HelpSection::money,
                .question = "How do I send a quote and know if they accepted?",
                .answer = "Build the quote, send it, and the customer opens it in their portal and "
                          "signs on screen. You are notified the moment they accept, and an "
                          "accepted quote turns into a job without retyping anything.",
                .route = "/estimates",
                .routeLabel = "Quotes",
                .guide = "quotes-and-invoices",
                .keywords = {"quote", "estimate", "accept", "sign", "proposal"}},
      HelpTopic{.id = "money-options",
                .section = HelpSection::money,
                .question = "Can I offer a customer a choice of price?",
                .answer = "Yes — good, better and best on one quote. Customers pick a tier "
                          "themselves, which reliably sells more than a single number does. You "
                          "can also ask for a deposit before the work is booked in.",
                .route = "/estimates",
                .routeLabel = "Quotes",
                .guide = "quotes-and-invoices",
                .keywords = {"options", "tiers", "good better best", "deposit", "upsell"}},
      HelpTopic{
          .id = "money-pay",
          .section = HelpSection::money,
          .question = "How do customers pay me?",
          .answer = "Invoices carry a pay button and the money goes to your own bank account "
                    "through Stripe, usually within a couple of days. You can also record cash and "
                    "cheques by hand, and take part payments against a larger invoice.",
          .route = "/finance",
          .routeLabel = "Finance",
          .guide = "quotes-and-invoices",
          .keywords = {"payment", "stripe", "card", "pay", "bank", "deposit"}},
      HelpTopic{
          .id = "money-qbo",
          .section = HelpSection::money,
          .question = "Does this replace my accounting software?",
          .answer =
              "No, and it is not trying to. Baltrune handles quoting, invoicing and taking "
              "payment; your accountant still wants QuickBooks. Connect the two and invoices, "
              "payments and customers sync across so you are not typing everything twice.",
          .route = "/qbo-connect",
          .routeLabel = "QuickBooks",
          .keywords = {"quickbooks", "qbo", "accounting", "sync", "bookkeeping"}},
      HelpTopic{
          .id = "team-messages",
          .section = HelpSection::team,
          .question = "Can we message each other in Baltrune?",
          .answer = "Yes. Open Messages for the team channel or a direct message to someone in the "
                    "organization. On a job, Job messages is a thread for that job only. This is "
                    "staff talking to staff — customer texts stay in the SMS inbox.",
          .route = "/messages",
          .routeLabel = "Messages",
          .keywords = {"message", "chat", "dm", "text the crew", "talk to", "thread"}},
      HelpTopic{
          .id = "team-invite",
          .section = HelpSection::team,
          .question = "How do I add my crew?",
          .answer =
              "Invite them by email from Admin, under Users. They install the app, sign in, and "
              "see only what their permission group allows. Most shops put field staff in a group "
              "that can see their own jobs and log time, but not pricing or other people's work.",
          .route = "/Admin",
          .routeLabel = "Admin → Users",
          .guide = "getting-started",
          .keywords = {"invite", "crew", "staff", "employee", "add user", "seat"}},
      HelpTopic{
          .id = "team-permissions",
          .section = HelpSection::team,
          .question = "Why can't my technician see something?",
          .answer = "Almost always their permission group. Groups control which areas of the app "
                    "somebody sees, and field staff are restricted by default so costs and other "
                    "customers stay private. Open their group to see exactly what is switched on.",
          .route = "/permission-groups",
          .routeLabel = "Permission groups",
          .keywords = {"permission", "cannot see", "missing", "hidden", "access", "role"}},
      HelpTopic{.id = "team-time",
                .section = HelpSection::team,
                .question = "How does time tracking work for payroll?",
                .answer = "Time logged against jobs rolls up into time cards you can review and "
                          "correct before payroll. You see both sides: hours paid and hours "
                          "billed, which is how you find the jobs that are quietly losing money.",
                .route = "/time-card",
                .routeLabel = "Time cards",
                .keywords = {"payroll", "timesheet", "hours", "time card", "wages"}},
      HelpTopic{
          .id = "team-time-off",
          .section = HelpSection::team,
          .question = "How do vacation and sick days work?",
          .answer =
              "Open Schedule. Hours can accrue from time-card hours, a weekly or monthly deposit, "
              "or a full year on a date you pick. Ask for the days. An owner or admin approves "
              "vacation. Sick auto-approves when the bank covers it. Approved leave shows as Off "
              "on the dispatch board. If someone is sick, cover their jobs with another tech or "
              "text the customer a delay. Cancel puts the hours back.",
          .route = "/schedule",
          .routeLabel = "Schedule & time",
          .keywords = {"vacation", "sick", "pto", "time off", "accrual", "approval", "leave"}},
      HelpTopic{
          .id = "parts-stock",
          .section = HelpSection::parts,
          .question = "Do I have to track stock?",
          .answer = "No. Plenty of shops just add parts to jobs so they get billed and never count "
                    "anything. Stock tracking is there when you want to know what is on the van, "
                    "what is running low and what a job actually cost you in materials.",
          .route = "/PartList",
          .routeLabel = "Inventory",
          .keywords = {"inventory", "stock", "parts", "count", "van"}},
      HelpTopic{.id = "parts-markup",
                .section = HelpSection::parts,
                .question = "How do I mark parts up?",
                .answer = "Set a markup on the price book, either across the board or per "
                          "category, and it is applied when a part goes onto a job or a quote. You "
                          "can still override the price on any single line.",
                .route = "/finance",
                .routeLabel = "Finance",
                .keywords = {"markup", "margin", "price book", "pricing", "cost"}},
      HelpTopic{
          .id = "growth-services",
          .section = HelpSection::growth,
          .question = "How do I tell customers about a service they don't have?",
          .answer = "Name the things you sell under Services, and Baltrune tracks who is on each "
                    "one. You can then send a campaign to everyone who is not on it — the eighty "
                    "customers who have never been asked about the winter bundle. Anyone who "
                    "already said no is left out, so you are not pestering them every season.",
          .route = "/services",
          .routeLabel = "Services",
          .guide = "selling-more",
          .keywords = {"upsell", "campaign", "offer", "promote", "services", "cross sell",
                       "marketing"}},
      HelpTopic{.id = "growth-reviews",
                .section = HelpSection::growth,
                .question = "Can I ask for reviews automatically?",
                .answer = "Yes. Turn it on and a text goes out after a job is completed with a "
                          "link straight to your Google listing. Asking on the day, while they are "
                          "still pleased, is what makes the difference.",
                .route = "/marketing-settings",
                .routeLabel = "Marketing settings",
                .keywords = {"review", "google", "rating", "feedback", "stars"}},
      HelpTopic{.id = "growth-leads",
                .section = HelpSection::growth,
                .question = "Where do enquiries from my website go?",
                .answer = "Into the lead pipeline under Support, not into your inbox to be "
                          "forgotten. Each enquiry can be chased, quoted and either won or marked "
                          "lost, so you can see how many you are actually converting.",
                .route = "/Support",
                .routeLabel = "Client support",
                .keywords = {"lead", "enquiry", "inquiry", "pipeline", "quote request"}},
      HelpTopic{.id = "account-downloads",
                .section = HelpSection::account,
                .question = "How do I get Baltrune on my phone or another computer?",
                .answer = "Get Baltrune from the app store on a phone or tablet, or the desktop "
                          "version for Windows, Mac or Linux from our website. Sign in with the "
                          "same email and your organization is already there: everything lives on "
                          "the server, so there is nothing to copy across.",
                .keywords = {"download", "install", "app store", "play store", "apk", "desktop",
                             "mac", "windows", "android", "iphone", "ipad", "tablet"}},
      HelpTopic{
          .id = "account-selfhost",
          .section = HelpSection::account,
          .question = "Can I keep my data on my own server?",
          .answer =
              "Yes. Self-hosting points the app at your own Supabase instead of ours, and your "
              "data never touches our servers. The app walks you through it and will tell you if "
              "it cannot reach your database. You are responsible for backups once you do this.",
          .route = "/supabase-config",
          .routeLabel = "Database settings",
          .keywords = {"self host", "own server", "supabase", "database", "on premise", "data"}},
      HelpTopic{
          .id = "account-export",
          .section = HelpSection::account,
          .question = "If I leave, can I take my data?",
          .answer = "Yes. Your customers, jobs, quotes and invoices are yours, not ours. Ask us "
                    "and we send you everything as spreadsheet files that open anywhere, photos "
                    "included. If you self-host, the whole database is already on your own server.",
          .keywords = {"export", "leave", "cancel", "download", "my data", "backup"}},
      HelpTopic{.id = "trouble-missing",
                .section = HelpSection::trouble,
                .question = "Something I added has disappeared",
                .answer = "Check three things, in this order. Are you in the right organization — "
                          "the switcher is at the top of Settings. Is a filter still applied on "
                          "the list you are looking at. And if you added it with no signal, pull "
                          "down to refresh so it can finish syncing.",
                .keywords = {"missing", "disappeared", "gone", "lost", "cannot find"}},
      HelpTopic{.id = "trouble-sms",
                .section = HelpSection::trouble,
                .question = "A customer says they never got my text",
                .answer = "Open the customer and check whether they are marked as opted out — "
                          "anyone who ever replied STOP is, and Baltrune will not text them again "
                          "until they reply START. Otherwise check the number has an area code, "
                          "and that texting is switched on under Support.",
                .route = "/sms-settings",
                .routeLabel = "Text settings",
                .keywords = {"sms", "text", "not received", "stop", "opt out", "message"}},
      HelpTopic{.id = "trouble-payment",
                .section = HelpSection::trouble,
                .question = "A customer cannot pay their invoice",
                .answer = "The pay button only appears once your Stripe account is connected and "
                          "approved — until then the invoice sends but cannot be paid online. "
                          "Check Finance for a banner about finishing Stripe setup, which usually "
                          "means an identity document Stripe still wants.",
                .route = "/finance",
                .routeLabel = "Finance",
                .keywords = {"pay", "stripe", "button missing", "cannot pay", "card"}},
  };
}

}  // namespace

// Returns the sections in table order. The list is made on the first call and then shared, so
// callers get a reference that stays valid until the program ends and may loop over it freely. The
// language makes sure that the static is initialized only once, even when several threads arrive
// at the same time.
const std::vector<HelpSection>& allHelpSections() {
  // The lambda is called on the spot, which lets the vector be filled in a loop and still be const
  // afterwards.
  static const std::vector<HelpSection> sections = [] {
    std::vector<HelpSection> out;
    // The value comes from the section field of the row, not from a counter, so this list follows
    // the table even if rows are added. It is the one place that reads that field.
    for (const auto& s : kSections) out.push_back(s.section);
    return out;
  }();
  return sections;
}

// The view refers to a literal in the table, so a caller may store it without copying. This title
// is also part of what a search looks at, so renaming a section changes search results for each
// topic in it.
std::string_view helpSectionTitle(HelpSection section) {
  return textOf(section).title;
}

// Has the same lifetime as the title, but subtitles take no part in searching. The words "first
// hour" occur only in a subtitle, so a search for them finds no topic.
std::string_view helpSectionSubtitle(HelpSection section) {
  return textOf(section).subtitle;
}

// The query is looked up as one unbroken piece inside a single string, not word by word. "timer
// battery" does not find the timer topic although both words are among its keywords, because no
// single string holds them side by side. Parts of words do count: "car" is found in the keyword
// "card". There is no score, only yes or no.
bool HelpTopic::matches(std::string_view query) const {
  // Trimming and folding happen once here, because containsLower expects a query that is already
  // in lower case. "  TIMER " becomes "timer"; without the trim, the spaces around it would have
  // to appear in the text as well.
  const std::string q = toLowerText(trimText(query));
  // An empty or blank query matches each topic, so clearing a search box brings back the full
  // catalog and not an empty page.
  if (q.empty()) return true;
  // The lambda holds the folded query by reference, which is fine because it is used only before
  // this function returns. Taking a string_view lets the same check serve single fields, the
  // section title and the elements of both lists.
  auto hit = [&](std::string_view text) { return containsLower(text, q); };
  // The checks stop at the first hit, and their order has no effect on the result. The section
  // title brings in topics whose own text lacks the word: "inventory" finds the markup topic only
  // through the title "Parts and inventory". A topic without steps or keywords is no special case,
  // since any_of over an empty list is false.
  return hit(question) || hit(answer) || hit(helpSectionTitle(section)) ||
         std::any_of(keywords.begin(), keywords.end(), hit) ||
         std::any_of(steps.begin(), steps.end(), hit);
}

// The catalog is built when it is first asked for, not at program start, so code that runs during
// static initialization elsewhere can call this without depending on the order of source files.
// Later calls return the same object. References and pointers to its topics stay valid until the
// program ends, which does not hold for the copies the two lookups below return.
const std::vector<HelpTopic>& HelpCatalog::topics() {
  static const std::vector<HelpTopic> catalog = makeTopics();
  return catalog;
}

// Goes through the catalog once and copies each match, so the result belongs to the caller and may
// be sorted or changed without touching the shared list. Matches keep catalog order, which means a
// hit in a question does not come before a hit in a keyword. If nothing matches, the vector is
// empty; a blank query returns the complete catalog.
std::vector<HelpTopic> HelpCatalog::search(std::string_view query) {
  std::vector<HelpTopic> out;
  // The query is trimmed and folded again for each topic inside matches, so callers can pass the
  // raw text from an input field.
  for (const auto& topic : topics())
    if (topic.matches(query)) out.push_back(topic);
  return out;
}

// Works like search but selects by section, again returning copies in catalog order. For firstDay
// that gives the topics on what to do first, on importing customers and on working offline, in
// that order. Calling it for each entry of allHelpSections yields each topic exactly once, since a
// topic carries a single section.
std::vector<HelpTopic> HelpCatalog::inSection(HelpSection section) {
  std::vector<HelpTopic> out;
  // Compares the enum value and not the title, so the wording in the section table can change
  // without moving a topic to another group.
  for (const auto& topic : topics())
    if (topic.section == section) out.push_back(topic);
  return out;
}

}  // namespace app
