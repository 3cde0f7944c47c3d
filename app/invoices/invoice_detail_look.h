// The icons and the write-off colour the invoice detail screen and its sheets share.
#pragma once

#include "engine/widgets/text.h"

namespace app {

inline const ui::IconData kInvoicePaymentsIcon{0xef63};
inline const ui::IconData kInvoiceWriteOffIcon{0xe15d};  // a removal mark
inline const ui::Color kWriteOffOrange{0xfff57c00};

}  // namespace app
