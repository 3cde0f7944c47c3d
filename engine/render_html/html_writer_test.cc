// Primitives as HTML: what each one becomes, and text that can never become markup.
#include "engine/render_html/html_writer.h"

#include <gtest/gtest.h>

#include "engine/render_html/html_session.h"
#include "engine/widgets/material.h"

namespace ui::html {
namespace {

std::string render(Widget w, Viewport v = {}) {
  HtmlSession s(std::move(w), v);
  return s.bodyHtml();
}

TEST(HtmlWriter, TextIsEscapedEverywhere) {
  std::string html = render(Text("<script>alert(1)</script> & \"x\""));
  EXPECT_EQ(html.find("<script>"), std::string::npos);
  EXPECT_NE(html.find("&lt;script&gt;alert(1)&lt;/script&gt; &amp; &quot;x&quot;"), std::string::npos) << html;
}

}  // namespace
}  // namespace ui::html
