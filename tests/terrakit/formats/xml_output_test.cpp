/*
 * Pins the exact bytes the XML writing helpers produce, first through the forms that append to a
 * std::string, then through the forms that write to a port::SafeFileWriter. The string checks go
 * through one adapter, so a table row can name the appender it wants. The file check sends several
 * pieces to one writer, commits it and only then reads the file back.
 */
#include "terrakit/formats/xml_output.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

using namespace terrakit;

namespace {

std::string escaped(void (*append)(std::string&, std::string_view), std::string_view text)
{
    std::string out;
    append(out, text);
    return out;
}

TEST(XmlOutput, EscapesMarkupAndChoosesCdataOnlyWhereSafe)
{
    // Both kinds of quote are escaped as well, so the result also fits inside an attribute value.
    EXPECT_EQ(escaped(appendEscapedText, "a<b>&c \"d\" 'e'"), "a&lt;b&gt;&amp;c &quot;d&quot; &apos;e&apos;");
    EXPECT_EQ(escaped(appendCdataText, "a<b"), "<![CDATA[a<b]]>");
    EXPECT_EQ(escaped(appendCdataText, "Tom & Jerry"), "<![CDATA[Tom & Jerry]]>");
    // A section cannot hold its own end marker: such a text is escaped, markup and all.
    EXPECT_EQ(escaped(appendCdataText, "x<y]]>z"), "x&lt;y]]&gt;z");
    EXPECT_EQ(escaped(appendCdataText, "]]>&]]>"), "]]&gt;&amp;]]&gt;");
    EXPECT_EQ(escaped(appendCdataText, "x]]>z"), "x]]&gt;z");
    // A ">" alone takes the escaped path: it is "<" or "&" that brings a section.
    EXPECT_EQ(escaped(appendCdataText, "a>b"), "a&gt;b");
    EXPECT_EQ(escaped(appendCdataText, "Zürich"), "Zürich");
    EXPECT_EQ(escaped(appendUrlText, "C:\\My Photos\\a&b.jpg"), "C:/My%20Photos/a&amp;b.jpg");
    EXPECT_EQ(escaped(appendUrlText, "http://x/?q=\"1\""), "http://x/?q=&quot;1&quot;");
}

TEST(XmlOutput, ElementsLeaveOutEmptyTexts)
{
    std::string out;
    appendTextElement(out, "name", "");
    // Without an address the link is dropped, its text included.
    appendLinkElement(out, "", "ignored");
    EXPECT_EQ(out, "");
    appendTextElement(out, "name", "A & B");
    EXPECT_EQ(out, " <name><![CDATA[A & B]]></name>\n");
    out.clear();
    appendLinkElement(out, "http://a b", "");
    EXPECT_EQ(out, " <link href=\"http://a%20b\">\n </link>\n");
    out.clear();
    appendLinkElement(out, "http://x", "Home", "\r\n");
    EXPECT_EQ(out, " <link href=\"http://x\">\r\n <text>Home</text>\r\n </link>\r\n");
}

TEST(XmlOutput, FileFormsWriteTheSameBytes)
{
    testing_support::TempDir dir;
    const std::string path = dir.file("out.xml");
    port::SafeFileWriter file(path);
    EXPECT_TRUE(writeTextElement(file, "desc", "<x>"));
    EXPECT_TRUE(writeLinkElement(file, "a\\b", "t"));
    // An empty text writes nothing yet reports success, so the expected bytes show no trace of it.
    EXPECT_TRUE(writeEscapedText(file, ""));
    EXPECT_TRUE(writeCdataText(file, "&"));
    EXPECT_TRUE(writeUrlText(file, " "));
    ASSERT_TRUE(file.commit());
    EXPECT_EQ(testing_support::readFile(path),
        " <desc><![CDATA[<x>]]></desc>\n <link href=\"a/b\">\n <text>t</text>\n </link>\n<![CDATA[&]]>%20");
}

} // namespace

namespace {

// A malformed input (a "&#x1;" reference, a raw control byte) must not make the saved file one
// that no longer parses: characters XML 1.0 forbids are left out wherever a text is written.
TEST(XmlOutput, LeavesOutCharactersXmlForbids)
{
    // The text is a std::string because one row holds a zero byte, which a plain C string would
    // end at.
    struct Row {
        const char* name;
        void (*append)(std::string&, std::string_view);
        std::string text;
        std::string expected;
    };
    // The first text is split into pieces because a hex escape takes every hex digit after it:
    // "\x01b" would be the one byte 0x1B.
    const Row rows[] = {
        {"escaped", appendEscapedText,
            std::string("a\x01"
                        "b\x02"
                        "c"),
            "abc"},
        {"tab, line feed and return stay", appendEscapedText, "a\tb\nc\rd", "a\tb\nc\rd"},
        {"U+FFFE and U+FFFF", appendEscapedText, "x\xEF\xBF\xBEy\xEF\xBF\xBFz", "xyz"},
        {"U+FFFD stays", appendEscapedText, "x\xEF\xBF\xBDy", "x\xEF\xBF\xBDy"},
        {"a NUL", appendEscapedText, std::string("a\0b", 3), "ab"},
        {"in CDATA", appendCdataText, std::string("<b>\x1F"), "<![CDATA[<b>]]>"},
        {"no \"]]>\" forms where a character was left out", appendCdataText, std::string("x<]]\x01>"), "x&lt;]]&gt;"},
        {"in an address", appendUrlText, std::string("a b\x0B"), "a%20b"},
        {"unescaped text", appendAllowedXml, std::string("<\x08>"), "<>"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(escaped(row.append, row.text), row.expected) << row.name;
}

} // namespace
