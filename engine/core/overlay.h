// A stack of entries drawn above each other. Entries below an opaque one stay built but offstage.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "engine/core/builders.h"
#include "engine/core/geometry.h"

namespace ui {

class OverlayState;

class OverlayEntry : public std::enable_shared_from_this<OverlayEntry> {
 public:
  OverlayEntry(WidgetBuilder builder, bool opaque = false, bool maintainState = true);
  static std::shared_ptr<OverlayEntry> create(WidgetBuilder builder, bool opaque = false,
                                              bool maintainState = true) {
    return std::make_shared<OverlayEntry>(std::move(builder), opaque, maintainState);
  }
  // Takes the entry out of the overlay that holds it.
  void remove();
  // Rebuilds the entry's content.
  void markNeedsBuild();
  bool opaque() const { return opaque_; }
  void setOpaque(bool o);
  bool maintainState() const { return maintainState_; }
  const WidgetBuilder& builder() const { return builder_; }
  std::uint64_t id() const { return id_; }

 private:
  friend class OverlayState;
  WidgetBuilder builder_;
  bool opaque_;
  bool maintainState_;
  std::uint64_t id_;
  OverlayState* overlay_ = nullptr;
  StateSetter rebuild_;
};

// Primitive of the overlay stack; its children are the visible entries, bottom first.
struct OverlayProps {
  static constexpr const char* kind = "Overlay";
  // One flag per child: an opaque entry takes every pointer event over its area; the others let
  // through what lands where they have nothing to take it (a sheet's barrier below, a page).
  std::vector<bool> opaque;
};
// Keeps its child built but hidden.
struct OffstageProps {
  static constexpr const char* kind = "Offstage";
  bool offstage = true;
};
Widget Offstage(bool offstage, Widget child, Key key = {});

struct OverlayWidgetProps {
  Key key;
  // Entries owned by the caller (a navigator), bottom first.
  std::vector<std::shared_ptr<OverlayEntry>> entries;
};

class Overlay : public StatefulWidget {
 public:
  explicit Overlay(OverlayWidgetProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  OverlayWidgetProps props;
  std::shared_ptr<StateBase> createState() const override;
  // The nearest overlay above context.
  static OverlayState* of(BuildContext& context);
};
Widget Overlay(OverlayWidgetProps props);

class OverlayState : public State<class Overlay> {
 public:
  // Adds an entry on top of every other (above the caller's entries).
  void insert(std::shared_ptr<OverlayEntry> entry);
  void remove(OverlayEntry* entry);
  // Where the overlay's top-left is in the window, where frames are laid out (else the window's
  // own). Entries place what follows a window point (a pointer, a field) from there.
  Offset originInWindow();
  void didUpdateWidget(const class Overlay& old) override;
  void dispose() override;
  Widget build(BuildContext& context) override;

 private:
  void adopt(const std::shared_ptr<OverlayEntry>& e);
  std::vector<std::shared_ptr<OverlayEntry>> inserted_;
};

}  // namespace ui
