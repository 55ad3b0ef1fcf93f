/*
 * Drives XmlScanner along documents held in memory or loaded from files. A call to nextTag finds a
 * tag and leaves the cursor just past its ">"; names and attributes are then read from that tag,
 * and text, numbers and times from what follows the cursor. The number, time and counting calls
 * leave the cursor in place, whereas readElementText moves on to the closing tag and
 * skipOwnClosingTag moves past it. Many checks are tables with a fresh scanner for each row, so no
 * state carries over from one row to the next.
 */
#include "terrakit/formats/xml_scanner.h"

#include <gtest/gtest.h>
#include <random>
#include <tuple>
#include <vector>

#include "tests/support/locale_zone.h"
#include "tests/support/temp_dir.h"

using namespace terrakit;

namespace {

// An empty class is enough: gtest names the suite after the fixture class, and the tests inherit
// whatever the base does before and after them.
class XmlScannerTest : public testing_support::CommaLocaleAndZone { };

// Lists the tags in order and adds "|/" to those the scanner calls self-closing, so one string
// shows both the name and the flag.
std::vector<std::string> names(std::string_view document)
{
    XmlScanner x;
    x.setDocument(document);
    std::vector<std::string> out;
    while (x.nextTag())
        out.emplace_back(std::string(x.elementName()) + (x.isSelfClosing() ? "|/" : ""));
    return out;
}

TEST_F(XmlScannerTest, ElementNamesAsWritten)
{
    // The declaration and the comment are reported like tags, so a caller that wants only elements
    // has to pass over them. A slash right against the name stays in it, giving "trkseg/", while a
    // blank before the slash ends the name first; the flag is set in both cases.
    EXPECT_EQ(names("<?xml version=\"1.0\"?><!-- c --><gpx><trkseg/><trkseg /></gpx>"),
        (std::vector<std::string>{"?xml", "!--", "gpx", "trkseg/|/", "trkseg|/", "/gpx"}));
    EXPECT_EQ(names("<a\tb='1'><c\nd=\"2\"><gpxtpx:hr>"), (std::vector<std::string>{"a", "c", "gpxtpx:hr"}));
    EXPECT_EQ(names("text only"), std::vector<std::string>{});
    EXPECT_EQ(names("<a><b"), std::vector<std::string>{"a"}) << "a document ending inside a tag";
    // The length is given because a view made from the bare literal would stop at the zero byte; 7
    // covers "<a>", the zero and "<b>".
    EXPECT_EQ(names(std::string_view("<a>\0<b>", 7)), std::vector<std::string>{"a"}) << "a zero byte ends it";
}

TEST_F(XmlScannerTest, NamesWrittenOutAndHeldCompareAlike)
{
    XmlScanner x;
    x.setDocument("<ele><elevation></ele><el><gpxtpx:hr a='1'><trkseg/>");
    // The names share beginnings on purpose: "el" and "e" must not match "ele", nor "ele" match
    // "elevation".
    const std::string_view asked[] = {"ele", "elevation", "/ele", "el", "gpxtpx:hr", "trkseg/", "e"};
    while (x.nextTag()) {
        for (std::string_view name : asked)
            EXPECT_EQ(x.is(name), x.elementName() == name) << x.elementName() << " as " << name;
        // The same question is put again with literals, so a name written in the call and one held
        // in a variable must give the same answer.
        EXPECT_EQ(x.is("ele"), x.elementName() == "ele") << x.elementName();
        EXPECT_EQ(x.is("/ele"), x.elementName() == "/ele") << x.elementName();
        EXPECT_EQ(x.is("gpxtpx:hr"), x.elementName() == "gpxtpx:hr") << x.elementName();
        EXPECT_FALSE(x.is("")) << x.elementName();
    }
}

// What nextTag finds, written out plainly: the next "<", the first ">" after it and the first
// white space or ">" that ends its name, as offset, tag text, name, self-closing and cursor after.
struct PlainTag {
    size_t offset, cursor;
    std::string text, name;
    bool selfClosing;
    // Lets EXPECT_EQ compare two whole vectors of tags in one step.
    bool operator==(const PlainTag&) const = default;
};

// For "<a b/>" this gives offset 0, text "<a b/" without its ">", name "a", self-closing, and
// cursor 6.
std::vector<PlainTag> plainTags(std::string_view doc)
{
    std::vector<PlainTag> tags;
    size_t cursor = 0;
    while (true) {
        const size_t open = doc.find('<', cursor);
        if (open == std::string_view::npos)
            break;
        // A second "<" before the ">" does not start a new tag: "<a<b>" is one tag named "a<b".
        const size_t close = doc.find('>', open + 1);
        if (close == std::string_view::npos)
            break;
        const std::string_view text = doc.substr(open, close - open);
        // With no white space the search returns npos, and the minimum turns that into the end of
        // the text. For "<>" the text is "<", so the name becomes an empty string taken at
        // position 1, which substr still allows.
        const size_t nameEnd = std::min(text.find_first_of(" \t\r\n", 1), text.size());
        tags.push_back({open, close + 1, std::string(text), std::string(text.substr(1, nameEnd - 1)),
            text.size() > 1 && text.back() == '/'});
        cursor = close + 1;
    }
    return tags;
}

// The pieces are copied into strings because they are compared after this scanner has gone out of
// scope.
std::vector<PlainTag> scannedTags(std::string_view doc)
{
    XmlScanner x;
    x.setDocument(doc);
    std::vector<PlainTag> tags;
    while (x.nextTag())
        tags.push_back(
            {x.tagOffset(), x.cursor(), std::string(x.tagText()), std::string(x.elementName()), x.isSelfClosing()});
    return tags;
}

// Tags short and long, near the cursor and far from it, their ends on either side of each block
// the scan reads at once: every way finds them as the plain walk does.
TEST_F(XmlScannerTest, TagsAreFoundAsAPlainWalkFindsThem)
{
    // A fixed seed makes a failing document come back on the next run. The standard fixes the
    // engine's numbers but not the distribution's, so another standard library may build other
    // documents.
    std::mt19937 random(61);
    // Repeated letters weight the draw: 4 of the 22 are "<" or ">", so a document of up to 120
    // characters often holds several tags, some of them left open.
    const std::string_view letters = "<<>>  \t\n\r/aaaaaabbbbbb";
    for (int round = 0; round < 2000; ++round) {
        // The fill only sets the length; each character is drawn anew below.
        std::string doc(std::uniform_int_distribution<size_t>(0, 120)(random), 'a');
        for (char& c : doc)
            c = letters[std::uniform_int_distribution<size_t>(0, letters.size() - 1)(random)];
        EXPECT_EQ(scannedTags(doc), plainTags(doc)) << doc;
    }
    // The tag start slides over 40 offsets and the name over 40 lengths, so the marks fall at many
    // positions within a block. Length 0 gives "< a='1'>", whose name is empty, and the closing
    // "<b>" shows that the scan resumes in the right place.
    for (size_t at = 0; at < 40; ++at) {
        for (size_t length = 0; length < 40; ++length) {
            const std::string doc = std::string(at, ' ') + "<" + std::string(length, 'n') + " a='1'>" + "text<b>";
            EXPECT_EQ(scannedTags(doc), plainTags(doc)) << doc;
        }
    }
}

TEST_F(XmlScannerTest, OverlongTagIsCutAndScanningGoesOn)
{
    std::string doc = "<big " + std::string(70000, 'x') + "><next>";
    XmlScanner x;
    x.setDocument(doc);
    ASSERT_TRUE(x.nextTag());
    // Only the text handed out is cut. The cursor still goes past the real ">", more than 70000
    // characters on, or the next call would not find "next".
    EXPECT_EQ(x.tagText().size(), XmlScanner::kMaxTagText);
    EXPECT_EQ(x.elementName(), "big");
    ASSERT_TRUE(x.nextTag());
    EXPECT_EQ(x.elementName(), "next");
}

// The result is what parseAttributes returns, and the count is what attributeCount gives
// afterwards.
struct AttributeCase {
    const char* name;
    std::string tag;
    int result;
    int count;
};

TEST_F(XmlScannerTest, AttributeTable)
{
    // Builds n attributes named a0, a1 and so on, each with its own number as value. The "/" at
    // the end must not be taken for one more attribute.
    auto many = [](int n) {
        std::string tag = "<wpt";
        for (int i = 0; i < n; ++i)
            tag += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
        return tag + "/>";
    };
    // A result of -1 comes with a count of 0, so a failed list never offers the part read before
    // the fault: 25 attributes leave none, not the first 24. In the unterminated row the value
    // runs to the next quote and becomes "1 lon=", after which the "2" has no "=" and ends the
    // list without an error.
    const AttributeCase cases[] = {
        {"none", "<trk>", 0, 0},
        {"double and single quotes", "<wpt lat=\"1\" lon='2'>", 0, 2},
        {"tab and line ends separate", "<wpt\tlat=\"1\"\r\n\tlon=\"2\">", 0, 2},
        {"line end after the name", "<wpt\nlat=\"1\" lon=\"2\">", 0, 2},
        {"24 attributes", many(24), 0, 24},
        {"25 attributes", many(25), -1, 0},
        {"unterminated value", "<wpt lat=\"1 lon=\"2>", 0, 1},
        {"value never closed", "<wpt lat=\"1>", -1, 0},
        {"no quote after =", "<wpt lat=1>", -1, 0},
        {"no = ends the list", "<wpt lat=\"1\" checked>", 0, 1},
        {"declaration", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0, 2},
    };
    for (const AttributeCase& c : cases) {
        XmlScanner x;
        x.setDocument(c.tag);
        ASSERT_TRUE(x.nextTag()) << c.name;
        EXPECT_EQ(x.parseAttributes(), c.result) << c.name;
        EXPECT_EQ(x.attributeCount(), c.count) << c.name;
    }
}

TEST_F(XmlScannerTest, AttributeValues)
{
    XmlScanner x;
    x.setDocument("<link href=\"http://a/b%20c?x=1&amp;amp;y=&lt;2&gt;&apos;&quot;\" lat=\" 47,5\" lon=\"8.25e1\" "
                  "empty='' name=\"<![CDATA[R&D]]>\">");
    ASSERT_TRUE(x.nextTag());
    ASSERT_EQ(x.parseAttributes(), 0);
    // The address is decoded twice over, "%20" to a blank and the entities to their characters,
    // yet each only once: "&amp;amp;" stops at "&amp;".
    EXPECT_EQ(x.getAttributeHref(), "http://a/b c?x=1&amp;y=<2>'\"");
    EXPECT_EQ(x.getAttribute("lat").value(), " 47,5");
    // The number ends at the comma, so " 47,5" gives 47, and the blank in front is skipped.
    EXPECT_EQ(x.getAttributeNumber("lat"), 47) << "read as the C library reads, whatever the locale";
    EXPECT_EQ(x.getAttributeNumber("lon"), 82.5);
    // A missing attribute gives -1 and one that is no number gives 0. A caller to whom those are
    // possible values has to ask getAttribute first.
    EXPECT_EQ(x.getAttributeNumber("missing"), -1);
    EXPECT_EQ(x.getAttributeNumber("name"), 0);
    EXPECT_EQ(x.getAttribute("name").value(), "R&D") << "a value written as a CDATA section";
    EXPECT_EQ(x.getAttribute("empty").value(), "");
    EXPECT_FALSE(x.getAttribute("missing").has_value());
    EXPECT_FALSE(x.getAttribute("LAT").has_value()) << "names are case-sensitive";
    // No tag is left in the document, and the table is emptied all the same.
    x.nextTag();
    EXPECT_EQ(x.attributeCount(), 0) << "the table is valid until the next tag";
}

TEST_F(XmlScannerTest, ElementTextDecodesOnceAndKeepsCdata)
{
    struct Case {
        std::string doc;
        std::string text;
    };
    // References that name no valid character stay as written: zero, the surrogate D800, and
    // 1114112, which is one past the last code point 10FFFF. Inside a section nothing is decoded
    // and only "]]>" ends it, so "&amp;]] ]>" comes through whole while the "&amp;" after it
    // becomes "&".
    const Case cases[] = {
        {"<n>plain</n>", "plain"},
        {"<n>&amp;amp;</n>", "&amp;"},
        {"<n>&lt;&gt;&amp;&apos;&quot;</n>", "<>&'\""},
        {"<n>&#65;&#x42;&#xe9;&#x1F600;</n>", "AB\xC3\xA9\xF0\x9F\x98\x80"},
        {"<n>&#0; &#xD800; &#1114112; &bogus; & alone &#x;</n>", "&#0; &#xD800; &#1114112; &bogus; & alone &#x;"},
        {"<n>x<![CDATA[a<b]]>y</n>", "xa<by"},
        {"<n>x<![CDATA[&amp;]] ]>]]>&amp;</n>", "x&amp;]] ]>&"},
        {"<n>open<![CDATA[never closed", "opennever closed"},
        {"<n>to the end", "to the end"},
        // A comment ends nothing: the text around it is joined, a comment's own "<", ">" and
        // "--" included; one never closed ends the text.
        {"<n>Summit <!-- x --> Hut</n>", "Summit  Hut"},
        {"<n>a<!-- <b> -- > -->&amp;<!---->c</n>", "a&c"},
        {"<n>a<![CDATA[<!--b-->]]><!--c-->d</n>", "a<!--b-->d"},
        {"<n>kept<!-- never closed", "kept"},
        {"<n></n>", ""},
    };
    for (const Case& c : cases) {
        XmlScanner x;
        x.setDocument(c.doc);
        ASSERT_TRUE(x.nextTag());
        EXPECT_EQ(x.readElementText(), c.text) << c.doc;
        // Reading takes in sections and comments but stops before the closing tag, so the next tag
        // must be "/n" and not something inside the text. Rows without a closing tag have nothing
        // to find here.
        if (c.doc.find("</n>") != std::string::npos) {
            ASSERT_TRUE(x.nextTag()) << c.doc;
            EXPECT_EQ(x.elementName(), "/n") << c.doc;
        }
    }
}

TEST_F(XmlScannerTest, LargeTextGrows)
{
    // Far more than the length at which tag text is cut, so that limit must not apply to element
    // text.
    const std::string big(300000, 'z');
    XmlScanner x;
    x.setDocument("<n>" + big + "</n>");
    x.nextTag();
    EXPECT_EQ(x.readElementText(), big);
}

TEST_F(XmlScannerTest, OwnClosingTagIsPassedOnlyWhenTheTextRunsIntoIt)
{
    struct Case {
        const char* document;
        bool skipped;
        const char* next; // the tag nextTag finds afterwards; "" for none
    };
    // The closing name has to match byte for byte, prefix and case included, with ">" right after
    // it. A blank, a longer or shorter name, a comment or a child element in between all make the
    // call decline.
    const Case cases[] = {
        {"<a>12</a><b>", true, "b"},
        {"<a></a><b>", true, "b"},
        {"<ns:a> 12 </ns:a><b>", true, "b"},
        {"<a>12</a ><b>", false, "/a"},
        {"<a>12</ab><b>", false, "/ab"},
        {"<a>12</b><c>", false, "/b"},
        {"<ab>12</a><b>", false, "/a"},
        {"<a>12<!-- c --></a>", false, "!--"},
        {"<a>12<b></a>", false, "b"},
        {"<a>12</A><b>", false, "/A"},
        {"<a>12</a", false, ""},
        {"<a>12", false, ""},
    };
    for (const Case& c : cases) {
        XmlScanner x;
        x.setDocument(c.document);
        ASSERT_TRUE(x.nextTag()) << c.document;
        // After a refusal the cursor must be where it was, so that the caller can go on with
        // nextTag and meet the tag that was in the way.
        const size_t before = x.cursor();
        EXPECT_EQ(x.skipOwnClosingTag(), c.skipped) << c.document;
        if (!c.skipped) {
            EXPECT_EQ(x.cursor(), before) << c.document;
        }
        EXPECT_EQ(x.nextTag() ? std::string(x.elementName()) : std::string(), c.next) << c.document;
    }
}

TEST_F(XmlScannerTest, NumbersAtTheCursorIgnoreTheLocale)
{
    struct Case {
        const char* text;
        bool ok;
        double d;
        long long i;
        long long hex;
    };
    // Each reader stops at the first character it cannot use: "12.5" is 12 as an integer and 0x12
    // as hex, and "0x1A" is 26 as a double but 0 as an integer, which ends at the "x". Twenty
    // nines do not fit 64 bits, so both integer readers give the largest value instead of
    // wrapping.
    const Case cases[] = {
        {"  12.5</e>", true, 12.5, 12, 0x12},
        {"-3.25e2<", true, -325, -3, -3},
        {"+7<", true, 7, 7, 7},
        {"ff8000<", false, 0, 0, 0xff8000},
        {"0x1A<", true, 26, 0, 0x1A},
        {"99999999999999999999<", true, 1e20, INT64_MAX, INT64_MAX},
        {"</e>", false, 0, 0, 0},
        {"", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        XmlScanner x;
        x.setDocument(std::string("<e>") + c.text);
        x.nextTag();
        // No row expects -99, so finding it afterwards proves that a failed read did not write to
        // its argument.
        double d = -99;
        long long i = -99, h = -99;
        EXPECT_EQ(x.readDouble(d), c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(d, c.d) << c.text;
        } else {
            EXPECT_EQ(d, -99) << "untouched: " << c.text;
        }
        // The integer and hex columns are compared only when the reader reports success; for a
        // text it declines, the table's value plays no part.
        if (x.readInt(i)) {
            EXPECT_EQ(i, c.i) << c.text;
        }
        if (x.readHex(h)) {
            EXPECT_EQ(h, c.hex) << c.text;
        }
        // Offset 3 is just past "<e>".
        EXPECT_EQ(x.cursor(), 3u) << "value readers leave the cursor";
    }
    XmlScanner x;
    // Leading blanks count towards the limit, so 120 of them use it up before the 5 is reached.
    x.setDocument("<e>" + std::string(120, ' ') + "5</e>");
    x.nextTag();
    double d = 0;
    EXPECT_FALSE(x.readDouble(d)) << "no more than 100 characters are looked at";
}

// A comment before or inside a value is no part of it, wherever the value is read: the 100
// characters looked at are those of the value's text.
TEST_F(XmlScannerTest, ValuesReadAroundComments)
{
    struct Case {
        std::string document;
        double number;
        int64_t time;
    };
    // With the 7 this makes 96 characters of text, inside the limit of 100, although the comment
    // before it is 300 long. If comments counted, the number would be out of reach.
    const std::string far(95, ' ');
    // A comment inside a value joins the two halves, so "41" and "2.5" read as 412.5. A date read
    // as a number stops at its first "-" and gives 2021.
    const Case cases[] = {
        {"<v><!-- m -->412.5</v>", 412.5, -1},
        {"<v>41<!-- x -->2.5</v>", 412.5, -1},
        {"<v>\n  <!-- a --><!----> 412.5<!-- after --></v>", 412.5, -1},
        {"<v><!-- <b> -- > -->412.5</v>", 412.5, -1},
        {"<v><!--" + std::string(300, 'c') + "-->" + far + "7</v>", 7, -1},
        {"<v><!-- never closed 412.5", 0, -1},
        {"<v><!-- UTC -->2021-06-01T10:00:00Z</v>", 2021, 1622541600},
        {"<v>2021-06-01T10:<!-- min -->11:00Z</v>", 2021, 1622542260},
        {"<v>2021-06-01T10:11:00<!-- zone -->+01:00</v>", 2021, 1622542260 - 3600},
    };
    for (const Case& c : cases) {
        XmlScanner x;
        x.setDocument(c.document);
        ASSERT_TRUE(x.nextTag());
        double number = 0;
        // A number of 0 in the table stands for a read that must fail.
        EXPECT_EQ(x.readDouble(number), c.number != 0) << c.document;
        EXPECT_EQ(number, c.number) << c.document;
        float fraction = 0;
        EXPECT_EQ(x.readIsoTime(fraction), c.time) << c.document;
        EXPECT_EQ(x.readTimeAt(), c.time) << c.document;
        EXPECT_EQ(x.cursor(), 3u) << "value readers leave the cursor";
    }
}

TEST_F(XmlScannerTest, TimesAtTheCursor)
{
    XmlScanner x;
    x.setDocument("<t>2010-06-01T12:30:45+02:00</t><t>2010-06-01 12:30:45</t><t>2010-06-01T12:30:45.25Z</t>");
    float fraction = -1;
    x.nextTag();
    // The local time is two hours ahead of UTC, so 7200 seconds come off.
    EXPECT_EQ(x.readIsoTime(fraction), 1275395445 - 7200);
    EXPECT_EQ(x.readTimeAt(), 1275395445 - 7200);
    // One call reaches "</t>" and the second the next "<t>", since reading the time did not move
    // the cursor.
    x.nextTag();
    x.nextTag();
    EXPECT_EQ(x.readIsoTime(fraction), -1) << "readIsoTime needs the T";
    // A time without a zone counts as UTC: the result equals the one for the same time written
    // with "Z".
    EXPECT_EQ(x.readTimeAt(), 1275395445);
    x.nextTag();
    x.nextTag();
    EXPECT_EQ(x.readIsoTime(fraction), 1275395445);
    EXPECT_FLOAT_EQ(fraction, 0.25f);
    EXPECT_EQ(x.readTimeAt(), 1275395445);
}

TEST_F(XmlScannerTest, CountingStartTagsUpToAClosingTag)
{
    struct Row {
        const char* name;
        std::string document;
        size_t expected;
    };
    // The two shapes alternate and differ in length, which keeps shifting where a start tag falls
    // within a block.
    const std::string many = [] {
        std::string text;
        for (int i = 0; i < 1000; ++i)
            text += i % 2 ? "<trkpt lat=\"1\">\n<ele>1</ele></trkpt>" : "<trkpt>\t<time>x</time></trkpt>";
        return text;
    }();
    // Only a whole name counts. "<trkpts>" is longer, "</trkpt>" is a closing tag, and in
    // "<trkpt/>" the slash belongs to the name, so none of the three is counted.
    const Row rows[] = {
        {"none", "<trk><name>x</name></trk>", 0},
        {"blank or > after the name", "<trk><trkpt a='1'><trkpt>\n<trkpt\n></trk>", 3},
        {"other names and closings", "<trk><trkpts><trkpt/></trkpt><trk2><trkseg></trk >", 0},
        {"stops at the first closing tag", "<trk><trkpt></trk><trkpt></trk>", 1},
        {"to the end without one", "<trk><trkpt><trkpt>", 2},
        {"a name cut by the end", "<trk><trkpt", 0},
        {"across many blocks", "<trk>" + many + "</trk><trkpt>", 1000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        XmlScanner x;
        x.setDocument(row.document);
        ASSERT_TRUE(x.nextTag());
        const size_t at = x.cursor();
        EXPECT_EQ(x.countTagsUntil("trkpt", "/trk"), row.expected);
        EXPECT_EQ(x.cursor(), at) << "the cursor stays";
        // Two stretches counted apart add up to the same, wherever the text is cut.
        const size_t length = row.document.size();
        // Short documents are cut at every byte from the cursor on; long ones move by a 97th of
        // their length to keep the run short. Cuts inside a tag matter most, as that tag must be
        // counted exactly once.
        for (size_t cut = at; cut <= length; cut += std::max<size_t>(1, length / 97)) {
            std::vector<XmlScanner::TagMark> marks;
            bool closed = false;
            size_t count = x.countTagsBetween(at, cut, "trkpt", "/trk", "/trkseg", 64, marks, closed);
            // Once the closing tag has been met, the rest must not be counted: in
            // "<trk><trkpt></trk><trkpt></trk>" a second call would add the later point and give 2
            // instead of 1.
            if (!closed)
                count += x.countTagsBetween(cut, length, "trkpt", "/trk", "/trkseg", 64, marks, closed);
            EXPECT_EQ(count, row.expected) << "cut at " << cut;
        }
        EXPECT_EQ(x.cursor(), at) << "the cursor stays";
    }
}

TEST_F(XmlScannerTest, CountingNotesSegmentEndsAndPieceStarts)
{
    std::string document = "<trk><trkseg>";
    for (int i = 0; i < 10; ++i)
        document += "<trkpt lat='1'><ele>2</ele></trkpt>"; // 35 bytes a point
    document += "</trkseg><trkseg><trkpt /></trkseg ><trkseg><trksegment></trkseg></trk><trkpt></trkseg>";
    XmlScanner x;
    x.setDocument(document);
    std::vector<XmlScanner::TagMark> marks;
    bool closed = false;
    // Offset 5 is just past "<trk>". The eleven are the ten points and "<trkpt />"; the last
    // "<trkpt>" stands after "</trk>" and is left out, as is the "</trkseg>" behind it.
    EXPECT_EQ(x.countTagsBetween(5, document.size(), "trkpt", "/trk", "/trkseg", 100, marks, closed), 11u);
    EXPECT_TRUE(closed);
    const size_t firstPoint = document.find("<trkpt");
    // The first match is the closing tag after the ten points.
    const size_t secondSegment = document.find("</trkseg>");
    // Each row holds the offset, the start tags counted before it and whether it is a segment's
    // end. Points are 35 bytes apart, so two steps make 70 and only the third, at 105, reaches the
    // piece size of 100. The last two rows share the count 11 because the segment between them
    // holds no point.
    const std::vector<std::tuple<size_t, size_t, bool>> expected = {
        {firstPoint, 0, false},
        {firstPoint + 3 * 35, 3, false}, // the first start tag 100 bytes after the last piece's
        {firstPoint + 6 * 35, 6, false},
        {firstPoint + 9 * 35, 9, false},
        {secondSegment, 10, true},
        {document.find("<trkpt />"), 10, false}, // the first after a segment's end
        {document.find("</trkseg >"), 11, true},
        {document.find("</trkseg></trk>"), 11, true},
    };
    // Stops the test on a wrong size, so the loop cannot index past the shorter list.
    ASSERT_EQ(marks.size(), expected.size());
    for (size_t i = 0; i < marks.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(marks[i].offset, std::get<0>(expected[i]));
        EXPECT_EQ(marks[i].before, std::get<1>(expected[i]));
        EXPECT_EQ(marks[i].boundary, std::get<2>(expected[i]));
    }
}

TEST_F(XmlScannerTest, LoadingFilesAndEncodings)
{
    testing_support::TempDir dir;
    XmlScanner x;
    EXPECT_EQ(x.loadFile(dir.file("missing.xml")), XmlLoadResult::CannotOpen);
    // A directory is refused just like a missing file, and the same scanner still loads the files
    // below.
    EXPECT_EQ(x.loadFile(dir.path()), XmlLoadResult::CannotOpen);

    testing_support::writeFile(dir.file("w.xml"), "<?xml version='1.0' encoding='windows-1252'?><n>\x80 \xe9</n>");
    ASSERT_EQ(x.loadFile(dir.file("w.xml")), XmlLoadResult::Loaded);
    // The first tag is the declaration and the second is "<n>".
    x.nextTag();
    x.nextTag();
    // The text comes out as UTF-8: byte 0x80 in windows-1252 is the euro sign, written in three
    // bytes, and 0xE9 takes two.
    EXPECT_EQ(x.readElementText(), "\xE2\x82\xAC \xC3\xA9");

    testing_support::writeFile(dir.file("u.xml"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?><n>\xC3\xA9</n>");
    ASSERT_EQ(x.loadFile(dir.file("u.xml")), XmlLoadResult::Loaded);
    x.nextTag();
    x.nextTag();
    EXPECT_EQ(x.readElementText(), "\xC3\xA9");
    x.release();
    EXPECT_FALSE(x.nextTag());
}

} // namespace
