#pragma once
// A page's markup read in one pass, as a browser's tokenizer splits it: start tags with their attributes,
// end tags and text. No tree is built: what a reader needs of the nesting it keeps itself, so memory
// stays bounded by the page and one tag. Works on UTF-8 (page_encoding.h gives it).
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quillary {

// How a stretch of text is read, as the element it stands in asks.
enum class HtmlText {
    Data,       // ordinary content: tags and character references
    RcData,     // <title>, <textarea>: character references but no tags
    RawText,    // <style>, <xmp>, <iframe>, <noembed>, <noframes>: text as written up to the end tag
    ScriptData, // <script>: as raw text, with the old "<!--" hiding rules
    PlainText,  // <plaintext>: the rest of the page
    CData,      // a <![CDATA[...]]> section in SVG or MathML
};

struct HtmlAttribute {
    std::string_view name; // lower case
    std::string_view raw;  // the value as written, quotes included; empty when the attribute has no value
    std::size_t rawAt = 0; // where `raw` (or, without a value, the name) starts in the page

    bool quoted() const { return !raw.empty() && (raw.front() == '"' || raw.front() == '\''); }
    // The value as written, without its quotes; character references not decoded.
    std::string_view written() const;
};

class HtmlTokenizer {
public:
    enum class Token { StartTag, EndTag, Text, End };

    // `wantData`: whether ordinary text between tags is handed out (a reader after links needs none of
    // it, and skips it at memchr speed). Text in the other states is always handed out.
    explicit HtmlTokenizer(std::string_view html, bool wantData = true);

    Token next();

    // The last tag: its name in lower case, its attributes (the first of each name, as written order;
    // later ones of the same name are dropped, as browsers drop them), how many were written (the
    // dropped ones included) and whether it ends in "/>".
    std::string_view name() const { return m_name; }
    const std::vector<HtmlAttribute>& attributes() const { return m_attributes; }
    const HtmlAttribute* attribute(std::string_view name) const;
    int attributesWritten() const { return m_written; }
    bool selfClosing() const { return m_selfClosing; }
    // Where the last token starts in the page.
    std::size_t tokenAt() const { return m_tokenAt; }
    // The last text, as written, and how it is read.
    std::string_view text() const { return m_text; }
    HtmlText textKind() const { return m_textKind; }

    // Called after a start tag: its content is text of `kind` (RcData, RawText, ScriptData or
    // PlainText) up to its end tag. Deciding is the reader's part, as it is the tree builder's in a
    // browser: inside SVG and MathML a <style> or <script> holds markup.
    void readContentAs(HtmlText kind);
    // Inside SVG or MathML, where <![CDATA[ starts text rather than a comment.
    void setForeign(bool foreign) { m_foreign = foreign; }
    // Whether ordinary text is handed out from here on.
    void setWantData(bool want) { m_wantData = want; }
    // Attributes past this many are counted, not kept: a tag with 40,000 of them costs no more than
    // one with this many.
    void setMostAttributes(int most) { m_mostKept = most; }

private:
    bool tag(bool end);
    void skipToTagEnd();
    bool rawContent();
    std::size_t findEndTag(std::size_t from) const;
    std::size_t scriptEnd(std::size_t from) const;
    bool isEndTagAt(std::size_t at) const;
    void addAttribute(std::size_t nameStart, std::size_t nameEnd, std::size_t rawStart, std::size_t rawEnd);
    std::string_view nameOf(std::size_t kept) const;

    std::string_view m_html;
    std::size_t m_i = 0;
    bool m_wantData;
    bool m_foreign = false;
    int m_mostKept = 1 << 30;

    HtmlText m_content = HtmlText::Data; // what follows the last start tag, when not Data
    std::string m_contentName;           // the element whose end tag ends it

    std::size_t m_tokenAt = 0;
    std::string_view m_name;
    std::string m_nameBuffer;
    std::vector<HtmlAttribute> m_attributes;
    // Per kept attribute, where its lower-case name is: in the page, or (when written with capitals)
    // in m_loweredNames; the views are made once the tag is read, as the buffer may move until then.
    struct NameAt {
        bool lowered = false;
        std::size_t start = 0;
        std::size_t end = 0;
    };
    std::vector<NameAt> m_namesAt;
    std::string m_loweredNames;
    int m_written = 0;
    bool m_selfClosing = false;
    std::string_view m_text;
    HtmlText m_textKind = HtmlText::Data;
};

// Appends `written` to `out` as UTF-8 with its character references decoded, as HTML decodes them in
// an attribute value (`inAttribute`: a name without ";" followed by "=" or a letter or digit stays as
// written) or in text.
void appendDecoded(std::string_view written, bool inAttribute, std::string& out);

} // namespace quillary
