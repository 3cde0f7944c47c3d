#include <gtest/gtest.h>

#include "app/models/document_line_input.h"
#include "app/models/invoice_document_section.h"

namespace app {
namespace {}  // namespace
}  // namespace app
