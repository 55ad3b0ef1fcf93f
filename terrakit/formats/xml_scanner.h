#pragma once
// The engine's small XML scanner. A reader loads one whole document and walks it tag by tag,
// comparing element names exactly as written (prefix included, case-sensitive) and pulling
// attribute values, element texts, numbers and times at the cursor. It does not check
// well-formedness, track nesting or know namespaces.
//
// One scanner per read: several threads read files at the same time, so no state is shared.
// Texts handed out are UTF-8: a document that declares ISO-8859-1 or windows-1252 is transcoded
// when it is loaded.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace terrakit {

enum class XmlLoadResult { Loaded, CannotOpen, CannotRead };
// How loadFile takes a file in: read whole into memory, or, for a large file, mapped.
enum class XmlLoadMode { Read, MapLarge };
// Runs part(i) for every i below parts, perhaps on several threads, and answers for each whether
// it ran to its end: a part on another thread that faults (a mapped file cut short) or throws is
// run again by the caller on its own thread, where the fault is met as it always was.
using XmlPartRunner = std::function<std::vector<char>(size_t parts, const std::function<void(size_t)>& part)>;

class XmlScanner {
public:
    // The longest tag text kept; a longer tag is cut there and the cursor stays inside it.
    static constexpr size_t kMaxTagText = 65536;
    // The most attributes one tag may carry; more make parseAttributes fail.
    static constexpr int kMaxAttributes = 24;

    XmlScanner() = default;
    XmlScanner(const XmlScanner&) = delete;
    XmlScanner& operator=(const XmlScanner&) = delete;

    // Reads the whole file; the cursor starts at 0. CannotRead when fewer bytes arrive than the
    // file's size. MapLarge maps a large file rather than reading it: only the pages near the
    // cursor stay resident, and a file cut short while it is mapped faults when the missing
    // bytes are reached (only for a thread whose faults are translated; guardMappedRead turns
    // that into a read failure).
    // A runner looks for the zero byte that ends the text in parts side by side.
    XmlLoadResult loadFile(
        const std::string& path, XmlLoadMode mode = XmlLoadMode::Read, const XmlPartRunner& runner = {});
    // The document is a mapped file, and the address lies in the mapping.
    bool isMapped() const { return mappedSize_ != 0; }
    bool mapHolds(uintptr_t address) const;
    // The offset of an address in the document.
    size_t offsetOf(uintptr_t address) const;
    // Bytes the last loadFile read before it stopped.
    size_t bytesLoaded() const { return loaded_; }
    // Uses a copy of a document already in memory (a KMZ member, a downloaded answer).
    void setDocument(std::string_view text);
    // Reads owner's document, without a copy, from position on: one scanner per thread can then
    // read a part of it. Owner keeps the document until this scanner is done; a borrowing scanner
    // never hands pages back.
    void borrowDocument(const XmlScanner& owner, size_t position);
    // Hands back the mapped pages wholly inside [from, to) that a reader is done with; they come
    // back from the file if they are read again. Nothing for a document in memory.
    void handBack(size_t from, size_t to) const;
    // Frees the document.
    void release();

    std::string_view document() const { return std::string_view(doc_.get(), length_); }
    size_t cursor() const { return cursor_; }
    void setCursor(size_t position)
    {
        cursor_ = position < length_ ? position : length_;
        forgotten_ = std::min(forgotten_, cursor_);
    }
    void rewind() { setCursor(0); }

    // The start tags named name (prefix included) from the cursor up to the first closing tag
    // named closing ("/trk"), found by their text alone (a commented-out tag counts too); the
    // cursor does not move.
    size_t countTagsUntil(std::string_view name, std::string_view closing);

    // A place countTagsUntil noted: where a tag starts and how many start tags came before it.
    struct TagMark {
        size_t offset = 0;
        size_t before = 0;
        bool boundary = false; // a tag named boundary; otherwise a start tag that begins a piece
    };
    // Counts as above the start tags that open in [from, to), up to a closing tag there (closed
    // tells), and notes in marks every tag named boundary ("/trkseg") and the start tags that cut
    // the text into pieces of about spacing bytes: the first in the stretch and the first after
    // each boundary tag begin a piece too; a mark's count starts at from. Neither the cursor nor
    // the pages change, so that threads can count stretches side by side. A boundary name shares
    // its first two characters with name or closing, or the count looks at every "<".
    size_t countTagsBetween(size_t from, size_t to, std::string_view name, std::string_view closing,
        std::string_view boundary, size_t spacing, std::vector<TagMark>& marks, bool& closed) const;

    // Moves to the next tag after the cursor and makes it current; false at the end of the
    // document or when the document ends inside a tag. The cursor is left after the ">".
    bool nextTag();
    // The current tag from its "<" up to, not including, its ">".
    std::string_view tagText() const { return tag_; }
    // The characters after "<" up to the first white space or the end of the tag text: "/trk"
    // for a closing tag, "!--" for a comment, "trkseg/" for a self-closing tag written without a
    // blank before its slash.
    std::string_view elementName() const { return name_; }
    bool is(std::string_view name) const { return name_ == name; }
    // The same for a name written out: compared in one step of its known length, as readers ask
    // it of every tag.
    template <size_t N>
    bool is(const char (&name)[N]) const
    {
        return name_.size() == N - 1 && std::memcmp(name_.data(), name, N - 1) == 0;
    }
    bool isSelfClosing() const { return selfClosing_; }
    // Moves the cursor past the current element's closing tag when the text at the cursor runs
    // straight into it, written "</name>": a reader done with a value then spares the walk a tag
    // it would only pass over. False, with the cursor unmoved, otherwise.
    bool skipOwnClosingTag();
    // Where the current tag's "<" lies in the document.
    size_t tagOffset() const { return static_cast<size_t>(tag_.data() - doc_.get()); }

    // Fills the attribute table from the current tag: 0 on success (also without attributes),
    // -1 for an unterminated quoted value or more than kMaxAttributes attributes, which leaves
    // none available. A value written as a CDATA section reads as an ordinary value.
    int parseAttributes()
    {
        attributeCount_ = 0;
        // Nothing follows the name: no attributes (closing tags, plain elements).
        return name_.size() + 1 >= tag_.size() ? 0 : parseAttributesAfterName();
    }
    int attributeCount() const { return attributeCount_; }
    // The value as written (no entity decoding); nullopt when the tag has no such attribute.
    std::optional<std::string_view> getAttribute(std::string_view name) const;
    // The value with entities decoded (numeric references included); empty when absent.
    std::string getAttributeText(std::string_view name) const;
    // The value of href with entities and "%20" decoded; empty when absent.
    std::string getAttributeHref() const;
    // The value read as a decimal number (0 for text that is not one), -1 when absent.
    double getAttributeNumber(std::string_view name) const;

    // Gathers the text from the cursor to the next tag, taking CDATA sections as they stand, passing
    // over comments (the text goes on after them) and decoding entities (numeric references
    // included) once, left to right, everywhere else. The cursor is left on the "<" of the next
    // tag. Valid until the next call.
    std::string_view readElementText();

    // Numbers at the cursor as "%lf", "%x" and "%d" read them (leading white space skipped),
    // looking at no more than the next 100 characters, comments not counted (a comment before or
    // inside a number is passed over, as for times below); false, with value untouched, when
    // there is no number. The cursor does not move.
    bool readDouble(double& value) const;
    bool readHex(long long& value) const;
    bool readInt(long long& value) const;

    // A date and time at the cursor, in UTC (a zone designator is applied); -1 when there is
    // none. readTimeAt accepts any separator between date and time and skips a fraction, or
    // gives it; readIsoTime needs the "T" and gives the fraction of a second.
    int64_t readTimeAt() const;
    int64_t readTimeAt(float& fraction) const;
    int64_t readIsoTime(float& fraction) const;

private:
    struct Attribute {
        std::string_view name;
        std::string_view value;
    };

    std::string_view lookAhead(size_t limit) const;
    int parseAttributesAfterName();
    int parseAttributesOf(std::string_view text);

    struct FreeDocument {
        static constexpr size_t kBorrowed = SIZE_MAX; // another scanner's document: nothing to free
        FreeDocument() noexcept : mapped(0) { }
        explicit FreeDocument(size_t mappedSize) noexcept : mapped(mappedSize) { }
        void operator()(char* bytes) const;
        size_t mapped; // the size of the mapping; 0 for allocated bytes
    };
    using DocumentBytes = std::unique_ptr<char[], FreeDocument>;
    static DocumentBytes allocateDocument(size_t length);
    static DocumentBytes mapDocument(int fd, size_t length);
    static char* reserveOnHugePage(size_t size);
    void adoptDocument(DocumentBytes bytes, size_t length, const XmlPartRunner& runner = {});
    size_t documentLength(const char* bytes, size_t length, const XmlPartRunner& runner);
    void populatePiece(const char* at, size_t size) const;
    void forgetBehind(size_t offset);

    DocumentBytes doc_; // the document text, followed by zero bytes
    size_t mappedSize_ = 0;
    size_t forgotten_ = 0;  // mapped pages before this offset were handed back
    size_t forgetNext_ = 0; // where the cursor hands back the pages behind it again
    size_t length_ = 0;
    size_t loaded_ = 0;
    size_t cursor_ = 0;
    std::string_view tag_;
    std::string_view name_;
    bool selfClosing_ = false;
    std::string rewrittenTag_; // the tag text with CDATA-quoted values turned into plain ones
    std::array<Attribute, kMaxAttributes> attributes_{};
    int attributeCount_ = 0;
    std::string text_;              // the last element text, reused from call to call
    mutable std::string valueText_; // a value's text with its comments left out
};

// Decodes "&lt;", "&gt;", "&amp;", "&apos;", "&quot;" and "&#NNN;"/"&#xHHH;" once, left to right,
// appending to out; an unknown or malformed reference stays as written.
void appendDecodedXmlText(std::string& out, std::string_view text);

} // namespace terrakit
