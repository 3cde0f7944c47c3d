/*
 * Builds cards, list tiles, expansion tiles and dividers by turning their props into primitives
 * that a renderer draws. Card waits for a build context so it can read the theme, while ListTile
 * and Divider make their primitive at once. ExpansionTile is the one with state: its header is a
 * ListTile whose tap flips a flag, and that flag decides whether the column of children below is
 * offstage.
 */
#include "engine/widgets/cards.h"

#include "engine/core/builders.h"
#include "engine/core/overlay.h"
#include "engine/core/semantics.h"
#include "engine/core/theme.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/text.h"

namespace ui {

Widget Card(CardProps p) {
  Key key = p.key;
  // The key belongs to the Builder alone, so it is cleared before the lambda copies the props.
  p.key = {};
  return Builder({.key = std::move(key), .builder = [p](BuildContext& c) {
                    CardPrimitiveProps card{.color = p.color.value_or(Theme::of(c).cardColor),
                                            .elevation = p.elevation,
                                            .borderRadius = p.borderRadius,
                                            .margin = p.margin};
                    return makePrimitive(card, nonNull({p.child}));
                  }});
}

Widget ListTile(ListTileProps p) {
  SlotChildren kids;
  auto add = [&](Widget w, std::string slot) { kids.add(std::move(w), std::move(slot)); };
  add(p.leading, "leading");
  add(p.title, "title");
  add(p.subtitle, "subtitle");
  add(p.trailing, "trailing");
  ListTilePrimitiveProps tile{
      .dense = p.dense, .isThreeLine = p.isThreeLine, .enabled = p.enabled, .selected = p.selected};
  // A disabled tile gets no callbacks, yet its enabled flag still reaches the primitive for
  // drawing.
  if (p.enabled) {
    tile.gestures.onTap = p.onTap;
    tile.gestures.onLongPress = p.onLongPress;
  }
  return makePrimitive(std::move(tile), std::move(kids.widgets), std::move(p.key),
                       std::move(kids.names));
}

namespace {
class ExpansionTileWidget : public StatefulWidget {
 public:
  // The base is initialised before the member, so the key is read before p is moved from.
  explicit ExpansionTileWidget(ExpansionTileProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  ExpansionTileProps props;
  std::shared_ptr<StateBase> createState() const override;
};
class ExpansionTileState : public State<ExpansionTileWidget> {
 public:
  // Read only here, so a later change of initiallyExpanded does not move a tile that is already
  // built.
  void initState() override { open_ = widget().props.initiallyExpanded; }
  Widget build(BuildContext&) override {
    const auto& p = widget().props;
    Widget header = ListTile({.leading = p.leading,
                              .title = p.title,
                              .subtitle = p.subtitle,
                              .trailing = Icon(Icons::expand_more),
                              .onTap = [this] {
                                // The flag flips first, so the callback receives the new state: a
                                // closed tile reports true. The widget is looked up at tap time to
                                // use its current callback.
                                setState([&] { open_ = !open_; });
                                if (widget().props.onExpansionChanged)
                                  widget().props.onExpansionChanged(open_);
                              }});
    std::vector<Widget> rows{
        Semantics({.semantics = {.expanded = open_}, .child = std::move(header)})};
    // Children stay built while closed so their state survives; they are offstage.
    rows.push_back(Offstage(!open_, Column({.children = p.children})));
    return Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                   .mainAxisSize = MainAxisSize::min,
                   .children = rows});
  }

 private:
  bool open_ = false;
};
std::shared_ptr<StateBase> ExpansionTileWidget::createState() const {
  return std::make_shared<ExpansionTileState>();
}
}  // namespace

Widget ExpansionTile(ExpansionTileProps p) {
  return make<ExpansionTileWidget>(std::move(p));
}

Widget Divider(DividerProps p) {
  // Copied first because p itself is moved into the same call.
  Key key = p.key;
  return makePrimitive(std::move(p), {}, std::move(key));
}

}  // namespace ui
