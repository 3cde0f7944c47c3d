// The engine's listenables are base's, under the names screens use.
#pragma once

#include "base/change_notifier.h"

namespace ui {

using Listenable = base::Listenable;
using ChangeNotifier = base::ChangeNotifier;
template <typename T>
using ValueNotifier = base::ValueNotifier<T>;
using MergedListenable = base::MergedListenable;

}  // namespace ui
