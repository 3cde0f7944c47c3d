// Elements looked up by name in small documents, and text that is no document.
#include "app/utils/xml_reader.h"

#include <gtest/gtest.h>

namespace app {
namespace {

// Covers empty and blank text, text without markup, wrongly nested tags, a second root and a
// repeated attribute.
TEST(XmlReaderTest, RefusesWhatIsNotWellFormed) {
  for (const char* text : {"", "   ", "not xml", "<a><b></a>", "<a></a><b/>", "<a x='1' x='2'/>"})
    EXPECT_FALSE(XmlDocument::parse(text)) << text;
}

// The second item lies inside the first and comes right after it, before the third in the group,
// which shows that parents precede children and children precede later siblings. "Item" with a
// capital is a different name.
TEST(XmlReaderTest, FindsElementsAtAnyDepthInDocumentOrder) {
  const auto doc = XmlDocument::parse(
      "<?xml version='1.0'?><bom><item id='1'><item id='2'/></item><group><item id='3'/>"
      "</group><Item id='x'/></bom>");
  ASSERT_TRUE(doc);
  std::vector<std::string> ids;
  for (const auto& e : doc->elementsNamed("item")) ids.push_back(e.attribute("id").value_or("?"));
  EXPECT_EQ(ids, (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(doc->root().name(), "bom");
  EXPECT_TRUE(doc->elementsNamed("bom").size() == 1);
}

// The row has an attribute and a child of the same name, which must not be confused. The child's
// text joins " P-", "1", "&x" and " ", blanks kept.
TEST(XmlReaderTest, ChildTextAndAttributes) {
  const auto doc = XmlDocument::parse(
      "<Row PartNumber='attr'><PartNumber> P-<b>1</b><![CDATA[&x]]> </PartNumber>"
      "<Other><Name>deep</Name></Other></Row>");
  ASSERT_TRUE(doc);
  const auto row = doc->root();
  ASSERT_TRUE(row.firstChild("PartNumber"));
  EXPECT_EQ(row.firstChild("PartNumber")->text(), " P-1&x ");
  EXPECT_EQ(row.attribute("PartNumber"), "attr");
  EXPECT_FALSE(row.attribute("partnumber"));
  EXPECT_FALSE(row.firstChild("Name")) << "only direct children";
  EXPECT_EQ(row.attribute("Missing"), std::nullopt);

  // The nested "deep" and the upper-case A must both stay out of the list.
  const auto list = XmlDocument::parse("<r><a>1</a><b><a>deep</a></b><a>2</a><A>3</A></r>");
  ASSERT_TRUE(list);
  std::vector<std::string> texts;
  for (const XmlElement& a : list->root().children("a")) texts.push_back(a.text());
  EXPECT_EQ(texts, (std::vector<std::string>{"1", "2"}));
}

TEST(XmlReaderTest, LoadsNothingFromOutside) {
  const auto doc = XmlDocument::parse(
      "<!DOCTYPE r [<!ENTITY x SYSTEM 'file:///etc/passwd'>]><r><a>&x;</a></r>");
  // Refusing the document and leaving the reference unexpanded both pass; only text from the named
  // file, where "root" would be expected, fails.
  if (doc) EXPECT_EQ(doc->root().firstChild("a")->text().find("root"), std::string::npos);
}

}  // namespace
}  // namespace app
