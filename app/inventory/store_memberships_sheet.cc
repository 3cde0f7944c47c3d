/*
 * Shows a bottom sheet that edits one membership per known store and answers with the saved list.
 * The state keeps switches, percent texts and shipping ticks in three maps keyed by store id,
 * which are filled with defaults before the stored list is read over them. A spinner stands in for
 * the form until that read is done. Saving checks the form, gathers the maps into a list, writes
 * it and only then closes the sheet with that list as its result.
 */
#include "app/inventory/store_memberships_sheet.h"

#include <cmath>
#include <map>
#include <memory>
#include <string>

#include "app/utils/text_format.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom/modal_sheet_safe_area.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/core/task.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/material.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggle_list_tiles.h"
#include "engine/widgets/toggles.h"
#include "engine/widgets/form.h"
#include "engine/widgets/number_field.h"
#include "plugins/url_launcher/url_launcher.h"

namespace app {

using namespace ui;

namespace {

// A member discount: a percent of 0 or more, blank for none. No upper bound: pricing ignores
// discounts above 100.
NumberRules discountRules() {
  return {.kind = NumberKind::percent};
}

// The percent of a field its rules took; 0 when blank.
double percentOf(const std::string& typed) {
  // The field of a switched-off store is not in the form and so is not checked, which is why text
  // that does not read as a percent has to end as 0 here.
  return readNumber(typed, NumberKind::percent).value_or(0);
}

class StoreMembershipsSheet : public StatefulWidget {
 public:
  std::shared_ptr<StateBase> createState() const override;
};

class StoreMembershipsSheetState : public State<StoreMembershipsSheet> {
 public:
  // Each known store gets its entries before the load starts: _load() takes a store for known only
  // if member_ holds it, and then uses its text controller unchecked.
  void initState() override {
    for (const auto& club : StoreMemberships::clubs()) {
      percent_[club.id] = TextEditingController::create("");
      member_[club.id] = false;
      freeShipping_[club.id] = false;
    }
    _load();
  }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    if (loading_)
      return makeModalSheetSafeArea(
          {.child = sheetPanel(theme.secondaryBackground(),
                               {SizedBox({.height = 160,
                                          .child = Center(CircularProgressIndicator(
                                              {.key = ValueKey("memberships-loading")}))})}),
           .heightFactor = 0.92});
    std::vector<Widget> rows = {
        Text("Store memberships", {.style = theme.titleLarge()}),
        Text("Sign in on the store's own site. Baltrune does not take the password. The percent is "
             "the member discount to use when comparing prices. Free shipping is why a higher "
             "price can still be the better buy.",
             {.style = theme.bodySmall().merge({.color = theme.secondaryText()})}),
    };
    for (const auto& club : StoreMemberships::clubs()) rows.push_back(storeBlock(club));
    rows.push_back(FilledButton({.key = ValueKey("memberships-save"),
                                 .onPressed = [this] { _save(); },
                                 .child = Text("Save memberships")}));
    return makeModalSheetSafeArea(
        {.child = Form({.key = form_,
                        .child = sheetPanel(theme.secondaryBackground(), std::move(rows), 8)}),
         .heightFactor = 0.92});
  }

 private:
  Widget storeBlock(const StoreClub& club) {
    // Copied, because the callbacks below run after this call has returned and should not depend
    // on `club`.
    const std::string id = club.id;
    std::vector<Widget> block = {SwitchListTile(
        {.key = ValueKey("membership-" + id),
         .value = member_[id],
         .onChanged = [this, id](bool on) { setState([&] { member_[id] = on; }); },
         .title = Text(club.name),
         .dense = true})};
    // Switching a store off removes its fields but keeps their values in the maps: a 15 typed
    // before is there again when the store is switched back on, and _rows() still reads it
    // meanwhile.
    if (member_[id]) {
      const std::string signIn = club.signInUrl;
      block.push_back(Row(
          {.spacing = 8,
           .children = {
               SizedBox({.width = 96,
                         .child = NumberFormField({.key = ValueKey("membership-percent-" + id),
                                                   .controller = percent_[id],
                                                   .decoration = {.labelText = "% off",
                                                                  .isDense = true},
                                                   .rules = discountRules()})}),
               Checkbox({.key = ValueKey("membership-shipping-" + id),
                         .value = freeShipping_[id],
                         .onChanged =
                             [this, id](std::optional<bool> v) {
                               setState([&] { freeShipping_[id] = v.value_or(false); });
                             }}),
               Text("Free shipping"),
               Spacer(),
               TextButton({.key = ValueKey("membership-signin-" + id),
                           .onPressed = [signIn] { base::unawaited(plugins::launchUrl(signIn)); },
                           .child = Text("Sign in")}),
           }}));
    }
    return Column({.crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(block)});
  }

  // Gives a row for each known store in the order of clubs(), switched on or not, so the saved
  // list covers them all.
  std::vector<ShopMembership> _rows() {
    std::vector<ShopMembership> out;
    for (const auto& club : StoreMemberships::clubs())
      out.push_back({.storeId = club.id,
                     .member = member_[club.id],
                     .discountPercent = percentOf(percent_[club.id]->text()),
                     .freeShipping = freeShipping_[club.id]});
    return out;
  }

  Task<> _load() {
    const auto stored = co_await StoreMembershipService::instance().load();
    // The sheet may have been closed while the read ran, and setState must not be called then.
    if (!mounted()) co_return;
    for (const auto& m : stored) {
      const auto it = member_.find(m.storeId);
      // An id that is not a known store has no controller; without this skip, percent_[...] would
      // insert a null one and setText would be called on it.
      if (it == member_.end()) continue;
      it->second = m.member;
      freeShipping_[m.storeId] = m.freeShipping;
      // A discount of 0 leaves the field blank. Others are shown whole, with halves going away
      // from zero: 12.5 becomes 13.
      if (m.discountPercent > 0)
        percent_[m.storeId]->setText(std::to_string(std::llround(m.discountPercent)));
    }
    // Comes last, so the first build of the fields already has the stored values.
    setState([&] { loading_ = false; });
  }

  // A failed write reaches the button's action as an error and leaves the sheet open; so does a
  // percent that is refused, with its reason under it.
  Task<> _save() {
    // The form is in the tree only once loading is over, so its state can be null before that.
    if (!form_.currentState() || !form_.currentState()->validate()) co_return;
    auto list = _rows();
    co_await StoreMembershipService::instance().save(list);
    // Popping comes after the write, so the caller gets a list only once it is stored; until then
    // `list` must stay whole. If the sheet was closed meanwhile, a pop would act on whatever is
    // then on top.
    if (mounted()) Navigator::pop(context(), std::move(list));
  }

  bool loading_ = true;
  GlobalKey<FormState> form_;
  std::map<std::string, std::shared_ptr<TextEditingController>> percent_;
  std::map<std::string, bool> member_;
  std::map<std::string, bool> freeShipping_;
};

std::shared_ptr<StateBase> StoreMembershipsSheet::createState() const {
  return std::make_shared<StoreMembershipsSheetState>();
}

}  // namespace

base::Future<std::optional<std::vector<ShopMembership>>> showStoreMemberships(
    BuildContext& context) {
  // The type argument has to be the type that _save() pops with.
  return showModalBottomSheet<std::vector<ShopMembership>>(
      context, {.builder = [](BuildContext&) -> Widget { return make<StoreMembershipsSheet>(); },
                .isScrollControlled = true,
                .backgroundColor = Colors::transparent});
}

}  // namespace app
