/*
 * Splits a page of HTML into start tags, end tags and stretches of text, and turns character
 * references into UTF-8. The caller repeats next() until it returns End; calls move m_i forward
 * through the page and leave the token in members that later calls overwrite. Tokens point into
 * the page itself, or into buffers for names that had to be lower-cased, so the page must outlive
 * them. Which elements hold raw text is the caller's knowledge: it calls readContentAs() between a
 * start tag and the following next(). Text and values come out undecoded, and appendDecoded() is a
 * separate step.
 */
#include "creator/linkcheck/html_tokens.h"

#include <QByteArray>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace quillary {

namespace {

#include "creator/linkcheck/html_entities.inc"

// The vertical tab is not a space here, unlike in std::isspace, and the locale plays no part.
[[gnu::always_inline]] inline bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

[[gnu::always_inline]] inline bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

[[gnu::always_inline]] inline bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

[[gnu::always_inline]] inline char lower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Folds ASCII letters only; other bytes must match exactly. The sizes are compared first because
// std::equal reads as many bytes of b as a has.
bool equalsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

// Where an end tag's name may stop.
bool endsTagName(std::string_view html, std::size_t at) {
    // The end of the page is no stop: "</script" as the last bytes does not close a script, and
    // neither does "</scripts>".
    return at < html.size() && (isSpace(html[at]) || html[at] == '/' || html[at] == '>');
}

// Both views point into the bytes that entities() keeps unpacked, so an entry is valid only as
// long as that table.
struct Entity {
    std::string_view name; // without its ";"
    std::string_view value;
    bool withoutSemicolon = false; // the old names that also stand without ";"
};

// The named references, unpacked once and kept for the program's life; sorted by name.
const std::vector<Entity>& entities() {
    // A function-local static is built on first use, and by one thread only. The views in list
    // point into bytes, so bytes must never be changed or replaced after the constructor has run.
    static const struct Table {
        QByteArray bytes;
        std::vector<Entity> list;
        Table() : bytes(qUncompress(kPackedEntities, int(sizeof kPackedEntities))) {
            const char* p = bytes.constData();
            const char* const end = p + bytes.size();
            while (p < end) {
                // A record is a name, one mark byte of at most 2, the value and a closing zero
                // byte. The cast keeps bytes from 0x80 up from counting as negative, which would
                // end a name early where char is signed.
                const char* mark = p;
                while (mark<end&& static_cast<unsigned char>(*mark)> 2)
                    ++mark;
                const char* valueEnd = static_cast<const char*>(std::memchr(mark, 0, std::size_t(end - mark)));
                // A record cut short ends the loading and the entries before it stay. If unpacking
                // yields nothing the list is empty, and named references are then left as text.
                if (mark >= end || !valueEnd)
                    break;
                list.push_back(Entity{std::string_view(p, std::size_t(mark - p)),
                                      std::string_view(mark + 1, std::size_t(valueEnd - mark - 1)), *mark == 2});
                p = valueEnd + 1;
            }
        }
    } table;
    return table.list;
}

// The binary search relies on the list being in byte order of its names. Case counts, and the name
// is passed without "&" and ";". The pointer stays valid because the list never changes once
// built.
const Entity* findEntity(std::string_view name) {
    const std::vector<Entity>& list = entities();
    const auto it = std::lower_bound(list.begin(), list.end(), name,
                                     [](const Entity& e, std::string_view n) { return e.name < n; });
    return it != list.end() && it->name == name ? &*it : nullptr;
}

// Does not check its input: surrogates and values above 0x10FFFF must be replaced beforehand, as
// referencedCharacter() does. For example 0x20AC takes the three-byte branch and becomes E2 82 AC.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// What a numeric reference stands for: the old pages' Windows-1252 numbers for 0x80 to 0x9F, and the
// replacement character for what can be no character.
char32_t referencedCharacter(std::uint32_t code) {
    // Indexed by code - 0x80: "&#150;" is 0x96, entry 22, which gives 0x2013, the en dash. The
    // five entries below 0x100 are numbers that map to themselves.
    static constexpr char16_t kWindows1252[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                                  0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0xFFFD;
    if (code >= 0x80 && code <= 0x9F)
        return kWindows1252[code - 0x80];
    return char32_t(code);
}

} // namespace

// Removes the quotes but leaves character references as they are. The closing quote is cut only if
// it is there and is not the opening one itself, so a lone quote gives an empty value.
std::string_view HtmlAttribute::written() const {
    return quoted() ? raw.substr(1, raw.size() >= 2 && raw.back() == raw.front() ? raw.size() - 2 : raw.size() - 1)
                    : raw;
}

// With wantData false, ordinary text is skipped without a token, but raw content and CDATA
// sections are still returned.
HtmlTokenizer::HtmlTokenizer(std::string_view html, bool wantData) : m_html(html), m_wantData(wantData) {}

// The stored names are lower-case and the comparison is exact, so the name asked for must be
// lower-case too. The pointer holds until the next tag is read, which clears the list.
const HtmlAttribute* HtmlTokenizer::attribute(std::string_view name) const {
    for (const HtmlAttribute& a : m_attributes)
        if (a.name == name)
            return &a;
    return nullptr;
}

// Applies to the content that starts at m_i, so it belongs right after the start tag. The name is
// copied because m_name is overwritten by later tags, while the search for the end tag still needs
// it.
void HtmlTokenizer::readContentAs(HtmlText kind) {
    m_content = kind;
    m_contentName.assign(m_name);
}

HtmlTokenizer::Token HtmlTokenizer::next() {
    const std::string_view html = m_html;
    const std::size_t n = html.size();
    // Empty raw content gives no token: rawContent() has then already switched back to Data, and
    // the loop goes on at the same place, normally with the end tag.
    if (m_content != HtmlText::Data && rawContent())
        return Token::Text;
    while (m_i < n) {
        const std::size_t at = m_i;
        if (html[at] != '<') {
            const void* lt = std::memchr(html.data() + at, '<', n - at);
            m_i = lt ? std::size_t(static_cast<const char*>(lt) - html.data()) : n;
            if (m_wantData) {
                m_tokenAt = at;
                m_text = html.substr(at, m_i - at);
                m_textKind = HtmlText::Data;
                return Token::Text;
            }
            continue;
        }
        const char c = at + 1 < n ? html[at + 1] : '\0';
        m_tokenAt = at;
        if (isLetter(c)) {
            // tag() expects m_i on the first letter of the name. When it fails it has moved m_i to
            // the end of the page, so the loop stops and End is returned.
            m_i = at + 1;
            if (tag(false))
                return Token::StartTag;
        } else if (c == '/' && at + 2 < n && isLetter(html[at + 2])) {
            m_i = at + 2;
            if (tag(true))
                return Token::EndTag;
        } else if (c == '/' && at + 2 < n && html[at + 2] == '>') {
            m_i = at + 3; // "</>" is dropped
        } else if (html.substr(at, 4) == "<!--") {
            std::size_t from = at + 4;
            // "<!-->" and "<!--->" end where they start.
            if (from < n && html[from] == '>') {
                m_i = from + 1;
                continue;
            }
            if (html.substr(from, 2) == "->") {
                m_i = from + 2;
                continue;
            }
            // Steps on by one byte rather than two, so that in "--->" the second dash can start
            // the closing "-->". "--!>" closes as well, and a comment that is never closed takes
            // the rest of the page.
            const std::size_t close = html.find("--", from);
            std::size_t end = n;
            for (std::size_t d = close; d != std::string_view::npos; d = html.find("--", d + 1)) {
                if (d + 2 < n && html[d + 2] == '>') {
                    end = d + 3;
                    break;
                }
                if (html.substr(d + 2, 2) == "!>") {
                    end = d + 4;
                    break;
                }
            }
            // Outside foreign content "<![CDATA[" falls through to the bogus comments below and
            // ends at the first ">". The section is returned even when empty, with its own kind
            // because its text holds no references to decode.
            m_i = end;
        } else if (m_foreign && html.substr(at, 9) == "<![CDATA[") {
            const std::size_t close = html.find("]]>", at + 9);
            m_text = html.substr(at + 9, (close == std::string_view::npos ? n : close) - at - 9);
            m_textKind = HtmlText::CData;
            m_tokenAt = at + 9;
            m_i = close == std::string_view::npos ? n : close + 3;
            return Token::Text;
        } else if (c == '!' || c == '?' || c == '/') {
            // Doctypes, processing instructions and other bogus comments end at the first ">".
            const std::size_t gt = html.find('>', at + 2);
            m_i = gt == std::string_view::npos ? n : gt + 1;
        } else {
            // A "<" that starts nothing is text.
            const void* lt = at + 1 < n ? std::memchr(html.data() + at + 1, '<', n - at - 1) : nullptr;
            // The search starts behind this "<", or it would find the same one again. "a < b"
            // therefore arrives as two texts, "a " and "< b".
            m_i = lt ? std::size_t(static_cast<const char*>(lt) - html.data()) : n;
            if (m_wantData) {
                m_text = html.substr(at, m_i - at);
                m_textKind = HtmlText::Data;
                return Token::Text;
            }
        }
    }
    return Token::End;
}

// Reads one tag from its name to its ">" and leaves m_i behind it. False means that the page ended
// first. Attributes of an end tag are parsed, so that a ">" inside quotes does not end it, but are
// not kept.
bool HtmlTokenizer::tag(bool end) {
    const std::string_view html = m_html;
    const std::size_t n = html.size();
    std::size_t i = m_i;
    const std::size_t nameStart = i;
    bool capitals = false;
    while (i < n && !isSpace(html[i]) && html[i] != '/' && html[i] != '>') {
        capitals = capitals || (html[i] >= 'A' && html[i] <= 'Z');
        ++i;
    }
    // Only a name with capitals is copied; others stay a view into the page.
    if (capitals) {
        m_nameBuffer.assign(html.substr(nameStart, i - nameStart));
        for (char& ch : m_nameBuffer)
            ch = lower(ch);
        m_name = m_nameBuffer;
    } else {
        m_name = html.substr(nameStart, i - nameStart);
    }
    m_attributes.clear();
    m_namesAt.clear();
    m_loweredNames.clear();
    m_written = 0;
    m_selfClosing = false;
    while (true) {
        while (i < n && isSpace(html[i]))
            ++i;
        if (i >= n) {
            m_i = n; // a tag the page ends inside is no tag
            return false;
        }
        // A "/" counts as self-closing only directly before ">"; elsewhere it merely separates, as
        // in "<br/class=x>".
        if (html[i] == '/') {
            ++i;
            if (i < n && html[i] == '>') {
                m_selfClosing = true;
                ++i;
                break;
            }
            continue;
        }
        if (html[i] == '>') {
            ++i;
            break;
        }
        const std::size_t attributeStart = i;
        ++i; // the first character belongs to the name, even a "="
        while (i < n && !isSpace(html[i]) && html[i] != '/' && html[i] != '>' && html[i] != '=')
            ++i;
        const std::size_t attributeEnd = i;
        std::size_t j = i;
        while (j < n && isSpace(html[j]))
            ++j;
        if (j >= n || html[j] != '=') {
            // Equal start and end give an empty raw value, and addAttribute() then uses the name's
            // position.
            if (!end)
                addAttribute(attributeStart, attributeEnd, attributeStart, attributeStart);
            i = j;
            continue;
        }
        i = j + 1;
        while (i < n && isSpace(html[i]))
            ++i;
        if (i >= n) {
            m_i = n;
            return false;
        }
        const std::size_t rawStart = i;
        if (html[i] == '"' || html[i] == '\'') {
            const std::size_t close = html.find(html[i], i + 1);
            if (close == std::string_view::npos) {
                m_i = n;
                return false;
            }
            i = close + 1;
        } else {
            // A "/" belongs to an unquoted value: "<a href=b/>" has the value "b/" and is not
            // self-closing. For "href=>" the loop takes nothing and the value is empty.
            while (i < n && !isSpace(html[i]) && html[i] != '>')
                ++i;
        }
        if (!end)
            addAttribute(attributeStart, attributeEnd, rawStart, i);
    }
    m_i = i;
    // The names that had capitals live in a buffer that may have moved while the tag was read.
    for (std::size_t k = 0; k < m_attributes.size(); ++k)
        m_attributes[k].name = nameOf(k);
    return true;
}

// Offsets are stored instead of views because m_loweredNames may reallocate as it grows. The
// result is good only until the next name is added there.
std::string_view HtmlTokenizer::nameOf(std::size_t kept) const {
    const NameAt& at = m_namesAt[kept];
    return at.lowered ? std::string_view(m_loweredNames).substr(at.start, at.end - at.start)
                      : m_html.substr(at.start, at.end - at.start);
}

// m_namesAt and m_attributes stay parallel, since a name is either added to both or to neither;
// tag() relies on this when it fills in the names.
void HtmlTokenizer::addAttribute(std::size_t nameStart, std::size_t nameEnd, std::size_t rawStart, std::size_t rawEnd) {
    ++m_written;
    // The limit counts attributes as written, repeated ones included. It also bounds the
    // comparison below, which checks each new name against all kept ones.
    if (m_written > m_mostKept)
        return;
    const std::string_view written = m_html.substr(nameStart, nameEnd - nameStart);
    NameAt at{false, nameStart, nameEnd};
    if (std::any_of(written.begin(), written.end(), [](char ch) { return ch >= 'A' && ch <= 'Z'; })) {
        at = NameAt{true, m_loweredNames.size(), m_loweredNames.size() + written.size()};
        for (char ch : written)
            m_loweredNames += lower(ch);
    }
    m_namesAt.push_back(at);
    const std::string_view name = nameOf(m_namesAt.size() - 1);
    // A name written twice keeps its first value, as browsers do.
    for (std::size_t k = 0; k + 1 < m_namesAt.size(); ++k) {
        if (nameOf(k) == name) {
            // Takes back the name just added along with its lowered letters: in "<img SRC=a
            // src=b>" the second is dropped and "a" stays.
            m_namesAt.pop_back();
            if (at.lowered)
                m_loweredNames.resize(at.start);
            return;
        }
    }
    m_attributes.push_back(
        HtmlAttribute{{}, m_html.substr(rawStart, rawEnd - rawStart), rawEnd > rawStart ? rawStart : nameStart});
}

// Needs at to be no greater than the page's size, because substr throws beyond it.
bool HtmlTokenizer::isEndTagAt(std::size_t at) const {
    const std::size_t size = m_contentName.size();
    return m_html.substr(at, 2) == "</" && equalsNoCase(m_html.substr(at + 2, size), m_contentName) &&
           endsTagName(m_html, at + 2 + size);
}

std::size_t HtmlTokenizer::findEndTag(std::size_t from) const {
    while (true) {
        const std::size_t at = m_html.find("</", from);
        if (at == std::string_view::npos)
            return m_html.size();
        if (isEndTagAt(at))
            return at;
        from = at + 2;
    }
}

// A script's end: its end tag, except inside "<!--" ... "-->" where a "<script" opens a stretch in
// which "</script>" does not end it.
std::size_t HtmlTokenizer::scriptEnd(std::size_t from) const {
    const std::string_view html = m_html;
    enum { Plain, Escaped, DoubleEscaped } state = Plain;
    std::size_t i = from;
    while (true) {
        // Dashes matter only once "<!--" has been seen, so plain script text is searched for "<"
        // alone.
        const std::size_t at = state == Plain ? html.find('<', i) : html.find_first_of("<-", i);
        if (at == std::string_view::npos)
            return html.size();
        if (html[at] == '-') {
            i = at + 1;
            if (html.substr(at, 3) == "-->") {
                state = Plain;
                i = at + 3;
            }
        } else if (isEndTagAt(at)) {
            if (state != DoubleEscaped)
                return at;
            // In "<!-- <script> </script> --> </script>" the first end tag only leads back to
            // Escaped, "-->" then to Plain, and the last one ends the script. The 8 is the length
            // of "</script".
            state = Escaped;
            i = at + 8;
        } else if (state == Plain && html.substr(at, 4) == "<!--") {
            state = Escaped;
            i = at + 2; // its dashes may already close it: "<!-->"
        } else if (state == Escaped && equalsNoCase(html.substr(at + 1, 6), "script") && endsTagName(html, at + 7)) {
            state = DoubleEscaped;
            i = at + 7;
        } else {
            i = at + 1;
        }
    }
}

bool HtmlTokenizer::rawContent() {
    const std::size_t start = m_i;
    std::size_t end = m_html.size();
    if (m_content == HtmlText::ScriptData)
        end = scriptEnd(start);
    else if (m_content != HtmlText::PlainText)
        end = findEndTag(start);
    m_textKind = m_content;
    // Raw mode lasts for one stretch. The end tag is not consumed, so next() reads it as an
    // ordinary tag.
    m_content = HtmlText::Data;
    m_i = end;
    m_tokenAt = start;
    m_text = m_html.substr(start, end - start);
    return end > start;
}

// Adds to out without clearing it. inAttribute applies the stricter rule for names without ";".
void appendDecoded(std::string_view written, bool inAttribute, std::string& out) {
    const std::size_t n = written.size();
    std::size_t i = 0;
    while (i < n) {
        const std::size_t amp = written.find('&', i);
        if (amp == std::string_view::npos) {
            out.append(written.substr(i));
            return;
        }
        out.append(written.substr(i, amp - i));
        std::size_t j = amp + 1;
        // By default reading resumes right behind the "&". A branch that decodes nothing writes
        // the "&" itself, and the next round copies what follows as text.
        i = j;
        if (j < n && written[j] == '#') {
            std::size_t k = j + 1;
            const bool hex = k < n && (written[k] == 'x' || written[k] == 'X');
            if (hex)
                ++k;
            const std::size_t digits = k;
            std::uint32_t code = 0;
            for (; k < n; ++k) {
                const char c = written[k];
                int d = -1;
                if (isDigit(c))
                    d = c - '0';
                else if (hex && lower(c) >= 'a' && lower(c) <= 'f')
                    d = lower(c) - 'a' + 10;
                if (d < 0)
                    break;
                // The cap keeps long digit runs from overflowing: 0x110000 times 16 still fits in
                // 32 bits, and once reached the value stays there and becomes the replacement
                // character.
                code = std::min<std::uint32_t>(code * (hex ? 16 : 10) + std::uint32_t(d), 0x110000);
            }
            if (k == digits) {
                out += '&'; // "&#" without digits is text
                continue;
            }
            if (k < n && written[k] == ';')
                ++k;
            appendUtf8(out, referencedCharacter(code));
            i = k;
            continue;
        }
        std::size_t k = j;
        // A run of more than 32 letters and digits is cut, so the test for ";" below fails and
        // only its beginning can still match.
        while (k < n && k - j < 32 && (isLetter(written[k]) || isDigit(written[k])))
            ++k;
        const std::string_view name = written.substr(j, k - j);
        if (name.empty()) {
            out += '&';
            continue;
        }
        if (k < n && written[k] == ';') {
            if (const Entity* e = findEntity(name)) {
                out.append(e->value);
                i = k + 1;
                continue;
            }
        }
        // The longest of the old names that need no ";".
        bool decoded = false;
        for (std::size_t size = std::min<std::size_t>(name.size(), 6); size >= 2 && !decoded; --size) {
            const Entity* e = findEntity(name.substr(0, size));
            if (!e || !e->withoutSemicolon)
                continue;
            const std::size_t after = j + size;
            if (inAttribute && after < n &&
                (written[after] == '=' || isLetter(written[after]) || isDigit(written[after])))
                break; // "?a=1&copy=2" keeps its "&copy"
            out.append(e->value);
            i = after;
            decoded = true;
        }
        if (!decoded)
            out += '&';
    }
}

} // namespace quillary
