/*
 * Draws a filtered, paged list of log rows, turning each JSON row into a tile that opens into
 * labelled details. The filter controls write their values into the screen's state and then ask
 * for a reload from page 0, while scrolling near the end asks for the next page. Both paths meet
 * in load(), which snapshots the filters into a query, awaits the loader and merges the answer
 * into the state that build() draws. A serial number taken at the start of each load decides
 * whether its answer still counts. Without an injected loader the query goes to loadRemoteLogs,
 * which translates it into a PostgREST request.
 */
#include "app/admin/remote_log_viewer_screen.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/time.h"
#include "engine/core/clipboard.h"
#include "engine/core/task.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/chip.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "platform/supabase/postgrest.h"

namespace app {
namespace {

using namespace ui;
using base::Json;

const IconData kBusiness{0xe0af};
// Each entry is a chip's label and also the level put into the query. Every entry except "ALL"
// must have a colour in levelColor, because filterBar dereferences that result unchecked.
const char* const kLevels[] = {"ALL", "ERROR", "WARNING", "STUB", "INFO", "DEBUG"};
// The search text is tried against each of these, and a hit in one column is enough for a row to
// match.
const char* const kSearchedColumns[] = {"message",    "tag",         "error_detail",
                                        "user_email", "user_name",   "organization_name",
                                        "device_id",  "device_model"};
constexpr const char* kDetailValueFont = "monospace";

// For "  ab " the first kept index is 2 and the last is 3, so substr takes 3 - 2 + 1 = 2
// characters. Blank text has to return early, since substr would throw on npos as a start.
std::string trimmed(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// An ilike pattern for "contains `text`"; an asterisk in it matches any one character, which
// still keeps the rows that hold one.
std::string containing(const std::string& text) {
  // The percent signs let the text stand anywhere in the column, and ilike ignores case.
  return "%" + supabase::likeLiteral(text) + "%";
}

// Unknown levels give no colour, which leaves the fallback to the caller; LogTileState uses grey.
std::optional<Color> levelColor(const std::string& level) {
  if (level == "ERROR") return Color(0xffdc2626);
  if (level == "WARNING" || level == "WARN") return Color(0xffd97706);
  if (level == "STUB") return Color(0xff7c3aed);
  if (level == "INFO") return Color(0xff2563eb);
  if (level == "DEBUG") return Color(0xff6b7280);
  return std::nullopt;
}

// A column as text: none when missing or null; numbers and other values as their JSON text.
std::optional<std::string> column(const Json& row, const char* name) {
  auto it = row.find(name);
  if (it == row.end() || it->is_null()) return std::nullopt;
  // A string is taken directly because dump() would wrap it in quotes and escape it.
  return it->is_string() ? it->get<std::string>() : it->dump();
}

// Folds missing, null and empty into one case, for callers that treat all three alike.
std::string textOf(const Json& row, const char* name) {
  return column(row, name).value_or("");
}

// The separator goes in only once something has been written, so {"", "a"} gives "a" but {"a", ""}
// gives "a · ". Callers that want no dangling separator must leave empty parts out, as userText
// does.
std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : " · ") + p;
  return out;
}

// 7 becomes "07" and 12 stays "12".
std::string twoDigits(int v) {
  return (v < 10 ? "0" : "") + std::to_string(v);
}

// "MM/dd HH:mm:ss" in local time; every field is numeric, so no locale is involved.
std::optional<std::string> shortLocalTime(const std::optional<std::string>& iso) {
  if (!iso) return std::nullopt;
  // Text that can't be parsed is treated like a missing time, so the subtitle drops it instead of
  // showing the raw value.
  auto parsed = base::DateTime::tryParse(*iso);
  if (!parsed) return std::nullopt;
  const base::DateTime t = parsed->toLocal();
  return twoDigits(t.month()) + "/" + twoDigits(t.day()) + " " + twoDigits(t.hour()) + ":" +
         twoDigits(t.minute()) + ":" + twoDigits(t.second());
}

// Name and then email, skipping whichever is empty; the result is empty when the row has neither,
// and both callers then leave the user out.
std::string userText(const Json& row) {
  std::vector<std::string> parts;
  for (const char* c : {"user_name", "user_email"})
    if (auto v = column(row, c); v && !v->empty()) parts.push_back(*v);
  return joined(parts);
}

std::string subtitleOf(const Json& row) {
  std::vector<std::string> parts;
  if (auto time = shortLocalTime(column(row, "logged_at"))) parts.push_back(*time);
  if (auto user = userText(row); !user.empty()) parts.push_back(user);
  if (auto model = column(row, "device_model")) parts.push_back(*model);
  if (auto version = column(row, "app_version")) parts.push_back("v" + *version);
  const std::string orgName = textOf(row, "organization_name");
  const std::string orgId = textOf(row, "organization_id");
  // The name wins over the id. An id beginning "0f8e5a2c-1111" is cut to "org: 0f8e5a2c…", and one
  // shorter than 8 characters is not shown here, though the details still list it in full.
  if (!orgName.empty())
    parts.push_back(orgName);
  else if (orgId.size() >= 8)
    parts.push_back("org: " + orgId.substr(0, 8) + "…");
  return joined(parts);
}

// The label is a bare pointer, and copies of a Detail live on in gesture callbacks, so it must
// point to a string literal or other static text.
struct Detail {
  const char* label;
  std::string value;
  bool copyable;
};

// The order of the add calls is the order on screen.
std::vector<Detail> detailsOf(const Json& row) {
  std::vector<Detail> out;
  // Only a missing value drops the entry; an empty string still makes a row. Fields that should
  // vanish when empty therefore pass through nonEmpty first.
  auto add = [&](const char* label, std::optional<std::string> value, bool copyable = true) {
    if (value) out.push_back({label, std::move(*value), copyable});
  };
  auto nonEmpty = [](std::string v) { return v.empty() ? std::nullopt : std::optional(v); };
  add("Error", column(row, "error_detail"));
  add("Stack trace", column(row, "stack_trace"));
  // A trail of nothing but whitespace is left out, while any other is shown untrimmed, keeping its
  // own line breaks and indentation.
  if (auto trail = column(row, "breadcrumbs"); trail && !trimmed(*trail).empty())
    add("Trail", trail);
  std::vector<std::string> device;
  if (auto v = column(row, "device_model")) device.push_back(*v);
  if (auto v = column(row, "platform")) device.push_back(*v);
  if (auto v = column(row, "app_version")) device.push_back("v" + *v);
  if (auto v = textOf(row, "package_name"); !v.empty()) device.push_back(v);
  // joined() returns a plain string, so this entry is present even for a row with no device
  // fields, with an empty value.
  add("Device", joined(device));
  add("Device ID", nonEmpty(textOf(row, "device_id")));
  std::vector<std::string> locale;
  for (const char* c : {"locale", "timezone"})
    if (auto v = textOf(row, c); !v.empty()) locale.push_back(v);
  add("Locale", nonEmpty(joined(locale)), false);
  add("User", nonEmpty(userText(row)));
  add("User ID", column(row, "user_id"));
  add("Org", nonEmpty(textOf(row, "organization_name")));
  add("Org ID", column(row, "organization_id"));
  add("Role", nonEmpty(textOf(row, "member_role")), false);
  return out;
}

// One row of the table, opening into its details; a long press on a copyable value copies it.
// The header and the details span the list's width.
class LogTile : public StatefulWidget {
 public:
  // In the initializer, row inside std::move is the parameter, which hides the member of the same
  // name.
  LogTile(Json row, Key key) : StatefulWidget(std::move(key)), row(std::move(row)) {}
  Json row;
  std::shared_ptr<StateBase> createState() const override;
};

// Holds whether the tile is open. The row itself is read from the widget on each build, so a
// rebuilt tile shows its current data.
class LogTileState : public State<LogTile> {
 public:
  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    const Json& row = widget().row;
    // A row without a level is labelled INFO and takes that colour; a level that levelColor
    // doesn't know keeps its own text on a grey badge.
    const std::string level = column(row, "level").value_or("INFO");
    const Color color = levelColor(level).value_or(Color(0xff9e9e9e));
    TextStyle badgeStyle = theme.labelSmall();
    badgeStyle.color = color;
    badgeStyle.fontWeight = 700;
    TextStyle titleStyle = theme.bodyMedium();
    titleStyle.color = theme.primaryText();
    TextStyle subtitleStyle = theme.bodySmall();
    subtitleStyle.color = theme.secondaryText();

    std::vector<Widget> children{ListTile({
        .leading = Container({
            .padding = EdgeInsets::symmetric(6, 3),
            .decoration = BoxDecoration{.color = color.withOpacity(0.12),
                                        .borderRadius = BorderRadius::circular(4)},
            .child = Text(level, {.style = badgeStyle}),
        }),
        .title = Text("[" + textOf(row, "tag") + "] " + textOf(row, "message"),
                      {.style = titleStyle, .maxLines = 2, .overflow = TextOverflow::ellipsis}),
        .subtitle = Text(subtitleOf(row), {.style = subtitleStyle}),
        .trailing =
            Icon(open_ ? Icons::expand_less : Icons::expand_more, {.color = theme.secondaryText()}),
        .onTap = [this] { setState([&] { open_ = !open_; }); },
    })};
    // Details are worked out only while the tile is open, so closed rows cost no more than their
    // header.
    if (open_) {
      for (const Detail& d : detailsOf(row)) children.push_back(detailRow(d, theme));
      children.push_back(SizedBox({.height = 8}));
    }
    return Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                   .mainAxisSize = MainAxisSize::min,
                   .children = std::move(children)});
  }

 private:
  Widget detailRow(const Detail& d, const WexloomTheme& theme) {
    TextStyle labelStyle = theme.labelSmall();
    labelStyle.color = theme.secondaryText();
    labelStyle.fontWeight = 600;
    Widget value = Text(d.value, {.style = TextStyle{.color = theme.primaryText(),
                                                     .fontSize = 12,
                                                     .fontFamily = kDetailValueFont}});
    // The callback captures d by value because d refers into the temporary vector that build()
    // loops over, which is gone long before a press arrives.
    if (d.copyable)
      value = GestureDetector({.onLongPress = [this, d] { (void)copy(d); }, .child = value});
    return Padding(
        {.padding = EdgeInsets::fromLTRB(16, 3, 16, 3),
         .child = Row(
             {.crossAxisAlignment = CrossAxisAlignment::start,
              .children = {SizedBox({.width = 80, .child = Text(d.label, {.style = labelStyle})}),
                           Expanded({.child = value})}})});
  }

  // Takes its argument by value so that the coroutine frame owns the text and label across the
  // wait.
  Task<> copy(Detail d) {
    co_await Clipboard::setText(d.value);
    // The snack bar's own future is not awaited: copying is finished once the message has been
    // handed over.
    base::unawaited(ScaffoldMessenger::of(context()).showSnackBar(SnackBar(
        {.content = Text(std::string(d.label) + " copied"), .duration = std::chrono::seconds(1)})));
  }

  bool open_ = false;
};

// Defined below LogTileState because make_shared needs the complete type.
std::shared_ptr<StateBase> LogTile::createState() const {
  return std::make_shared<LogTileState>();
}

// The key ties a tile's open state to the row's id rather than to its position. Rows without an id
// fall back to the index, and the different prefixes keep the two apart: id 5 gives "log-5", index
// 5 gives "log-at-5".
Widget logTileFor(const Json& row, int index) {
  auto id = row.find("id");
  Key key = ValueKey(id != row.end() && !id->is_null() ? "log-" + id->dump()
                                                       : "log-at-" + std::to_string(index));
  return make<LogTile>(row, std::move(key));
}

// Owns the filters, the rows gathered so far and the progress of loading. Changes to the rows or
// the loading flags go through setState in load(); the filter callbacks only set their value and
// call applyFilters.
class RemoteLogViewerScreenState : public State<RemoteLogViewerScreen> {
 public:
  // The controllers must exist before the first build, which hands them to the text fields and the
  // list. The first load needs no reset because the members already start at page 0 with no rows.
  void initState() override {
    search_ = TextEditingController::create();
    organization_ = TextEditingController::create();
    scroll_ = ScrollController::create();
    listenTo(scroll_, [this] { onScroll(); });
    (void)load(false);
  }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    TextStyle titleStyle = theme.titleLarge();
    titleStyle.color = theme.primaryText();
    // Asked again on each build. When it fails, neither the filter bar nor the refresh button nor
    // the list is built.
    if (!AuthService::instance().canManageOrganization())
      return Scaffold({
          .appBar = AppBar({.title = Text("Remote Logs", {.style = titleStyle})}),
          .body = Center(Text("Admin access required.", {.style = theme.bodyLarge()})),
      });

    return Scaffold({
        .appBar = AppBar({
            .title = Text("Remote Logs", {.style = titleStyle}),
            .actions = {IconButton({.key = ValueKey("refresh"),
                                    .onPressed = [this] { applyFilters(); },
                                    .tooltip = "Refresh",
                                    .child = Icon(Icons::refresh)})},
        }),
        .body = Column({
            .crossAxisAlignment = CrossAxisAlignment::stretch,
            .children = {filterBar(theme), Divider({.height = 1}),
                         Expanded({.child = body(theme)})},
        }),
    });
  }

 private:
  Widget filterBar(const WexloomTheme& theme) {
    std::vector<Widget> chips;
    for (const char* level : kLevels) {
      // "ALL" has no colour of its own and must be caught before the dereference, which would be
      // undefined on an empty optional.
      const Color color = std::string(level) == "ALL" ? theme.primary() : *levelColor(level);
      const bool selected = level_ == level;
      TextStyle label = theme.labelMedium();
      label.color = selected ? color : theme.secondaryText();
      label.fontWeight = selected ? 700 : 400;
      chips.push_back(Chip({
          .key = ValueKey(std::string("chip-") + level),
          .label = Text(level, {.style = label}),
          .avatar = selected ? Icon(Icons::check, {.size = 16, .color = color}) : nullptr,
          .selected = selected,
          .onSelected =
              [this, l = std::string(level)](bool) {
                // The bool argument is ignored, so tapping the chosen chip doesn't clear it but
                // reloads with the same level.
                level_ = l;
                applyFilters();
              },
          .selectedColor = color.withOpacity(0.15),
      }));
    }
    // The callbacks keep the text pointer after this function returns, so it must point to a
    // member of this state, never to a local.
    auto field = [&](const char* key, std::shared_ptr<TextEditingController> controller,
                     std::string* text, const char* hint, IconData icon) {
      return TextField({
          .key = ValueKey(key),
          .controller = std::move(controller),
          .decoration = {.hintText = hint,
                         .prefixIcon = Icon(icon, {.size = 20}),
                         .borderRadius = BorderRadius::circular(8),
                         .isDense = true},
          .textInputAction = TextInputAction::search,
          .onChanged =
              [this, text](const std::string& typed) {
                *text = typed;
                // Other typing waits for submit, but emptying the field lifts its filter at once.
                if (typed.empty()) applyFilters();
              },
          .onSubmitted =
              [this, text](const std::string& typed) {
                *text = typed;
                applyFilters();
              },
      });
    };
    std::vector<DropdownItem> sizes;
    // The starting pageSize_ of 50 is among these, so the dropdown's value matches an item from
    // the first build.
    for (int n : {25, 50, 100})
      sizes.push_back({std::to_string(n), Text(std::to_string(n) + "/page")});
    return Padding({
        .padding = EdgeInsets::fromLTRB(12, 8, 12, 8),
        .child = Column({
            .crossAxisAlignment = CrossAxisAlignment::stretch,
            .spacing = 8,
            .children =
                {SingleChildScrollView({.scrollDirection = Axis::horizontal,
                                        .child = Row({.mainAxisSize = MainAxisSize::min,
                                                      .spacing = 6,
                                                      .children = std::move(chips)})}),
                 Row({.spacing = 8,
                      .children =
                          {Expanded({.flex = 3,
                                     .child = field("search", search_, &searchText_,
                                                    "Search message / tag...", Icons::search)}),
                           Expanded({.flex = 2,
                                     .child = field("organization", organization_,
                                                    &organizationText_, "Org ID...", kBusiness)}),
                           DropdownButton(
                               {.key = ValueKey("page-size"),
                                .value = std::to_string(pageSize_),
                                .items = std::move(sizes),
                                .onChanged =
                                    [this](std::optional<std::string> v) {
                                      if (!v) return;
                                      // The values are the numbers written by std::to_string
                                      // above, so stoi has nothing else to parse.
                                      pageSize_ = std::stoi(*v);
                                      applyFilters();
                                    }})}})},
        }),
    });
  }

  Widget body(const WexloomTheme& theme) {
    TextStyle secondary = theme.bodyMedium();
    secondary.color = theme.secondaryText();
    // Checked before the rows, so a failed later page hides those already loaded. The ways out,
    // Retry and the filter controls, all restart from page 0.
    if (error_)
      return Center(Padding({
          .padding = EdgeInsets::all(24),
          .child = Column({
              .mainAxisAlignment = MainAxisAlignment::center,
              .mainAxisSize = MainAxisSize::min,
              .spacing = 8,
              .children = {Icon(Icons::error_outline, {.size = 40, .color = theme.error()}),
                           Text("Failed to load logs", {.style = theme.titleMedium()}),
                           Text(*error_, {.style = secondary, .textAlign = TextAlign::center}),
                           FilledButton({.key = ValueKey("retry"),
                                         .onPressed = [this] { applyFilters(); },
                                         .child = Row({.mainAxisSize = MainAxisSize::min,
                                                       .spacing = 6,
                                                       .children = {Icon(Icons::refresh),
                                                                    Text("Retry")}})})},
          }),
      }));
    // An empty list counts as "no matches" only when no load is running; until then the spinner
    // row below is shown.
    if (rows_.empty() && !loading_)
      return Center(Column({
          .mainAxisAlignment = MainAxisAlignment::center,
          .mainAxisSize = MainAxisSize::min,
          .spacing = 8,
          .children = {Icon(Icons::check_circle, {.size = 40, .color = theme.secondaryText()}),
                       Text("No logs match your filters.", {.style = secondary})},
      }));
    // While a load runs the list gets one extra item at index count, the spinner: with 50 rows,
    // itemCount is 51 and index 50 draws it.
    const int count = static_cast<int>(rows_.size());
    return ListViewBuilder({
        .controller = scroll_,
        .itemCount = count + (loading_ ? 1 : 0),
        .itemBuilder = [this, count](BuildContext&, int i) -> Widget {
          if (i < count) return logTileFor(rows_[static_cast<std::size_t>(i)], i);
          return Padding(
              {.padding = EdgeInsets::all(16), .child = Center(CircularProgressIndicator())});
        },
        .separatorBuilder = [](BuildContext&, int) { return Divider({.height = 1}); },
        .itemExtent = 72,
    });
  }

  void applyFilters() { (void)load(true); }

  void onScroll() {
    // Scrolling can report the same position many times over. load() sets loading_ before it
    // waits, so only the first report within 100 of the end starts a page.
    if (!scroll_->isNearEnd(100) || !hasMore_ || loading_) return;
    // Must come before load(), which copies page_ into the query. A failure doesn't step it back,
    // since leaving the error view resets it to 0.
    ++page_;
    (void)load(false);
  }

  Task<> load(bool reset) {
    // Only the latest load may touch the list: an older one's pages belong to other filters.
    const std::uint64_t serial = ++latestLoad_;
    // Old rows go at once, leaving just the spinner. error_ is deliberately left standing here, so
    // an error view stays up until the new load ends.
    if (reset)
      setState([&] {
        page_ = 0;
        hasMore_ = true;
        rows_.clear();
      });
    setState([&] { loading_ = true; });
    // Filled by position, in the field order of RemoteLogQuery. The organization and search texts
    // are both strings, so swapping them would still compile.
    const RemoteLogQuery query{level_, organizationText_, searchText_, pageSize_, page_};
    // An empty std::function tests false, which selects the real backend; a test passes its own
    // loader.
    RemoteLogViewerScreen::Loader loader =
        widget().load ? widget().load : RemoteLogViewerScreen::Loader(loadRemoteLogs);
    std::vector<Json> result;
    std::optional<std::string> failure;
    // The callers discard this task, so a failure has to be caught here to reach the screen. The
    // call itself is inside the try, which also covers a loader that throws before returning its
    // future.
    try {
      result = co_await loader(query);
    } catch (...) {
      failure = base::describeError(std::current_exception());
    }
    // If load 1 is still out when a chip starts load 2, the answer to 1 finds latestLoad_ at 2 and
    // stops. It must leave before touching loading_, or the spinner of load 2 would disappear.
    if (serial != latestLoad_) co_return;
    setState([&] {
      loading_ = false;
      if (failure) {
        error_ = failure;
        return;
      }
      // A full page may have more behind it, a short one can't. With 100 matching rows and pages
      // of 50, a third request comes back empty and ends the paging.
      hasMore_ = static_cast<int>(result.size()) == query.pageSize;
      if (reset) rows_.clear();
      rows_.insert(rows_.end(), std::make_move_iterator(result.begin()),
                   std::make_move_iterator(result.end()));
      error_.reset();
    });
  }

  std::shared_ptr<TextEditingController> search_, organization_;
  std::shared_ptr<ScrollController> scroll_;
  std::vector<Json> rows_;
  // Starts true so that the empty view can't appear before the first answer.
  bool loading_ = true;
  std::optional<std::string> error_;
  std::string level_ = "ALL";
  // What the fields hold, kept up to date by their onChanged and onSubmitted callbacks; load()
  // reads these rather than the controllers.
  std::string organizationText_, searchText_;
  int pageSize_ = 50;
  int page_ = 0;
  bool hasMore_ = true;
  // Serial of the newest load. It only goes up, so no two loads of this screen share a number.
  std::uint64_t latestLoad_ = 0;
};

}  // namespace

base::Future<std::vector<base::Json>> loadRemoteLogs(RemoteLogQuery q) {
  supabase::PostgrestQuery request = SupaLoom::client()->from("app_logs");
  request.select("*");
  // Rows may carry either spelling, so the one chip asks for both, in line with levelColor. "ALL"
  // adds no condition.
  if (q.level == "WARNING")
    request.in("level", {"WARNING", "WARN"});
  else if (q.level != "ALL")
    request.eq("level", q.level);
  // Blank input means no filter. Otherwise any part of the id matches, so a few characters from a
  // tile's subtitle are enough.
  if (const std::string org = trimmed(q.organization); !org.empty())
    request.ilike("organization_id", containing(org));
  if (const std::string search = trimmed(q.search); !search.empty()) {
    // Each value is quoted by the builder, so commas and parentheses stay part of the text.
    std::vector<supabase::Condition> any;
    for (const char* c : kSearchedColumns)
      any.push_back(supabase::Condition::ilike(c, containing(search)));
    // The column conditions are alternatives among themselves, but the group as a whole must hold
    // together with the level and organization filters.
    request.or_(any);
  }
  // Widened before multiplying so that a large page number can't overflow int. Both ends of the
  // range are inclusive: page 2 at 50 per page asks for rows 100 to 149.
  const std::int64_t from = std::int64_t(q.page) * q.pageSize;
  // Paging by position needs a set order; without one the database may arrange each request
  // differently, and pages could repeat or skip rows.
  request.order("logged_at", false).range(from, from + q.pageSize - 1);
  Json rows = co_await request.list();
  co_return std::vector<Json>(rows.begin(), rows.end());
}

RemoteLogViewerScreen::RemoteLogViewerScreen(Loader load, ui::Key key)
    : StatefulWidget(std::move(key)), load(std::move(load)) {}

std::shared_ptr<ui::StateBase> RemoteLogViewerScreen::createState() const {
  return std::make_shared<RemoteLogViewerScreenState>();
}

}  // namespace app
