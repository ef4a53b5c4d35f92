// The XML document and its writer: layout, escaping and errors.
#include "map/xml_document.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "map/xml_exception.h"
#include "tests/map/xmllint.h"
#include "tests/support/temp_dir.h"

namespace norvane {
namespace {

// Binary mode keeps "\r\n" as the two bytes on disk, which the layout tests compare. A file that
// cannot be opened gives an empty string, so a failed write shows up as a mismatch rather than an
// exception.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class XmlDocumentTest : public ::testing::Test {
 protected:
  test::TempDir dir_;
};

// The int from AddTag is the handle later calls pass as parent. Output follows the tree, not the
// order of the calls: "blank" is added after "empty" but is written inside "list", before it.
TEST_F(XmlDocumentTest, WritesTheTreeWithTabsAndCrLf) {
  XmlDocument document(1.0f, "utf-8");
  const int root = document.AddTag(XmlDocument::kNoParent, "root");
  document.AddAttribute(root, "a", "1");
  document.AddAttribute(root, "b", "two");
  const int list = document.AddTag(root, "list");
  // A third argument makes a text tag, kept on one line. "item" is two levels below the top, so
  // two tabs stand before it.
  document.AddTag(list, "item", std::string("x"));
  document.AddTag(root, "empty");                    // container without children
  document.AddTag(list, "blank", std::string());     // empty text tag, added after "empty"
  // kNoParent can be used again: the new tag follows the first top-level one, without a tab.
  document.AddTag(XmlDocument::kNoParent, "second", std::string("2"));
  document.Write((dir_ / "t.xml").string());

  EXPECT_EQ(ReadFile(dir_ / "t.xml"),
            "<?xml version = \"1.0\" encoding = \"utf-8\" standalone = \"yes\"?>\r\n"
            "<root a=\"1\" b=\"two\">\r\n"
            "\t<list>\r\n"
            "\t\t<item>x</item>\r\n"
            "\t\t<blank/>\r\n"
            "\t</list>\r\n"
            "\t<empty>\r\n"
            "\t</empty>\r\n"
            "</root>\r\n"
            "<second>2</second>\r\n");
}

// SetDoctype adds the DOCTYPE line and also turns standalone from "yes" to "no".
TEST_F(XmlDocumentTest, WritesTheDoctypeAndStandaloneNo) {
  XmlDocument document(1.5f, "utf-8");
  document.SetDoctype("note", "note.dtd");
  document.AddTag(XmlDocument::kNoParent, "note", std::string("hi"));
  document.Write((dir_ / "d.xml").string());
  EXPECT_EQ(ReadFile(dir_ / "d.xml"),
            "<?xml version = \"1.5\" encoding = \"utf-8\" standalone = \"no\"?>\r\n"
            "<!DOCTYPE note SYSTEM \"note.dtd\">\r\n"
            "<note>hi</note>\r\n");
}

TEST_F(XmlDocumentTest, EscapesTextAndAttributesIntoAWellFormedFile) {
  XmlDocument document;
  const int root = document.AddTag(XmlDocument::kNoParent, "root");
  document.AddAttribute(root, "title", "say \"A&B\" <now>");
  document.AddTag(root, "name", std::string("A&B <1> \"q\""));
  const auto path = dir_ / "e.xml";
  document.Write(path.string());

  // Checks the raw bytes: in text, & < > become entities while the quote stays as it is.
  EXPECT_NE(ReadFile(path).find("<name>A&amp;B &lt;1&gt; \"q\"</name>"), std::string::npos);
  EXPECT_EQ(test::RunXmllint("--noout", path).exitCode, 0) << ReadFile(path);
  EXPECT_EQ(test::XPathValue(path, "string(/root/name)"), "A&B <1> \"q\"");
  // The attribute is checked only through the parser, so the form chosen for its escaped quote is
  // left open.
  EXPECT_EQ(test::XPathValue(path, "string(/root/@title)"), "say \"A&B\" <now>");
}

TEST_F(XmlDocumentTest, RaisesItsMessages) {
  XmlDocument document;
  const int root = document.AddTag(XmlDocument::kNoParent, "root");
  // Runs one action and compares the message of the CXMLException it must throw. Another exception
  // type is not caught here and fails the whole test.
  const auto expectMessage = [](auto action, const char* message) {
    try {
      action();
      ADD_FAILURE() << "no exception, expected " << message;
    } catch (const CXMLException& error) {
      EXPECT_EQ(error.message(), message);
    }
  };
  // "root" is the only tag, so root + 1 is a handle not yet given out. The next line shows that a
  // negative parent other than kNoParent is refused too.
  expectMessage([&] { document.AddTag(root + 1, "orphan"); }, kXmlCantAddTag);
  expectMessage([&] { document.AddTag(-2, "orphan"); }, kXmlCantAddTag);
  expectMessage([&] { document.AddAttribute(7, "a", "b"); }, kXmlCantAddAttribute);
  expectMessage([&] { document.Write((dir_ / "missing" / "x.xml").string()); }, kXmlCantCreateFile);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "missing"));
}

TEST_F(XmlDocumentTest, ReplacesAnExistingFileOnlyWhenWritingSucceeded) {
  const auto path = dir_ / "keep.xml";
  // The unnamed stream closes at the end of this statement, so "old" is on disk before Write
  // replaces it.
  std::ofstream(path) << "old";
  XmlDocument document;
  document.AddTag(XmlDocument::kNoParent, "new", std::string("1"));
  document.Write(path.string());
  EXPECT_NE(ReadFile(path).find("<new>1</new>"), std::string::npos);
  // No temporary file is left next to it.
  size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir_.path())) ++entries;
  EXPECT_EQ(entries, 1u);
}

}  // namespace
}  // namespace norvane
