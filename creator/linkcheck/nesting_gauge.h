#pragma once
// NestingGauge: how deep a page nests, as the browser's tree would, without building the tree: the
// link check refuses a page nested deeper than its limit, as a browser would not show it. It follows the
// tags as tree building does in outline: void elements open nothing, an end tag closes the nearest open
// element of its name with everything inside it, and the start tags that close an open element of their
// kind (a paragraph before a block, list items, table cells, links) do so. Each element is popped once,
// so the whole walk stays linear however the page nests. It is called for every tag of every page, so it
// lives here whole, where the page reader's loop inlines it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quillary {

class NestingGauge {
public:
    NestingGauge() {
        for (std::string_view name : kKnownNames)
            idOf(name);
    }

    // A start tag read; returns the depth the page has reached.
    int start(std::string_view name, bool selfClosing) {
        const int id = idOf(name);
        const unsigned traits = m_traits[std::size_t(id)];
        // "/>" closes an element in SVG and MathML only; an HTML "<div/>" stays open.
        if (!(traits & kVoid) && !(selfClosing && foreign()))
            startTag(id, traits);
        return m_deepest;
    }

    void end(std::string_view name) {
        const int id = idOf(name);
        if (id != Html && id != Body) // content after them still goes into the body
            closeNearest(id);
    }

    // Inside SVG or MathML.
    bool foreign() const { return isOpen(Svg) || isOpen(Math); }
    // The innermost open element is a <style>.
    bool inStyle() const { return !m_open.empty() && m_open.back() == Style; }

private:
    // What the gauge needs to know of a tag name, looked up once per name.
    enum TagTrait : unsigned {
        kVoid = 1,           // opens no element
        kClosesParagraph = 4 // closes an open paragraph
    };
    static unsigned tagTraits(std::string_view name);

    // The names the rules below speak of, numbered in this order before any other.
    enum Known : int {
        P,
        Li,
        Ul,
        Ol,
        A,
        Button,
        Nobr,
        Option,
        Optgroup,
        Dd,
        Dt,
        Td,
        Th,
        Tr,
        Tbody,
        Thead,
        Tfoot,
        Table,
        Caption,
        Template,
        Applet,
        Marquee,
        Object,
        Svg,
        Math,
        Html,
        Head,
        Body,
        Form,
        H1,
        H2,
        H3,
        H4,
        H5,
        H6,
        Base,
        Style,
        Other
    };
    static constexpr std::string_view kKnownNames[] = {
        "p",      "li",      "ul",     "ol",  "a",     "button", "nobr",  "option",   "optgroup", "dd",
        "dt",     "td",      "th",     "tr",  "tbody", "thead",  "tfoot", "table",    "caption",  "template",
        "applet", "marquee", "object", "svg", "math",  "html",   "head",  "body",     "form",     "h1",
        "h2",     "h3",      "h4",     "h5",  "h6",    "base",   "style", "\x01other"};
    // Names past this many share one number: a page of made-up names cannot grow the table.
    static constexpr std::size_t kMostNames = 4096;

    int idOf(std::string_view name) {
        // Names of up to seven letters (nearly all) are first looked for in a small table keyed by the
        // name's bytes and length as one number, which costs a few instructions where hashing a string
        // costs tens.
        std::uint64_t key = 0;
        const bool shortName = !name.empty() && name.size() <= 7;
        if (shortName) {
            std::memcpy(&key, name.data(), name.size());
            key |= std::uint64_t(name.size()) << 56;
            const Recent& recent = m_recent[(key * 0x9E3779B97F4A7C15ull) >> 56];
            if (recent.key == key)
                return recent.id;
        }
        const int id = lookUp(name);
        if (shortName)
            m_recent[(key * 0x9E3779B97F4A7C15ull) >> 56] = Recent{key, id};
        return id;
    }

    int lookUp(std::string_view name) {
        if (const auto it = m_ids.find(name); it != m_ids.end())
            return it->second;
        if (m_ids.size() >= kMostNames)
            return Other;
        const int id = int(m_ids.size());
        m_ids.emplace(std::string(name), id);
        m_traits.push_back(tagTraits(name));
        m_at.emplace_back();
        return id;
    }

    bool isOpen(int id) const { return !m_at[std::size_t(id)].empty(); }

    // Where the nearest open element numbered `id` stands in the open elements, or -1.
    long nearest(int id) const {
        const auto& at = m_at[std::size_t(id)];
        return at.empty() ? -1 : long(at.back());
    }

    // Closes the nearest open element numbered `id` and everything opened inside it, unless one of
    // `boundaries` was opened inside it (a cell closes the cell before it, never one of an outer table).
    // The elements popped pay for the work, so the whole walk stays linear.
    void closeNearest(int id, std::initializer_list<Known> boundaries = {}) {
        const long at = nearest(id);
        if (at < 0)
            return;
        for (const Known boundary : boundaries)
            if (nearest(boundary) > at)
                return;
        while (long(m_open.size()) > at) {
            m_at[std::size_t(m_open.back())].pop_back();
            m_open.pop_back();
        }
    }

    static bool isHeading(int id) { return id >= H1 && id <= H6; }

    void startTag(int id, unsigned traits) {
        if ((id == Html || id == Head || id == Body || id == Form) && isOpen(id))
            return; // merged into the open one, or ignored
        const std::initializer_list<Known> scope{Table, Td, Th, Caption, Template, Applet, Marquee, Object};
        if (traits & kClosesParagraph)
            closeNearest(P, {Button, Table, Td, Th, Caption, Template, Applet, Marquee, Object});
        if (id == Li) {
            closeNearest(Li, {Ul, Ol, Table, Td, Th, Caption, Template});
        } else if (id == A || id == Button || id == Nobr) {
            closeNearest(id, scope);
        } else if (id == Option || id == Optgroup) {
            closeNearest(Option, scope);
            if (id == Optgroup)
                closeNearest(Optgroup, scope);
        } else if (id == Dd || id == Dt) {
            closeNearest(Dd, scope);
            closeNearest(Dt, scope);
        } else if (id == Td || id == Th || id == Tr || id == Tbody || id == Thead || id == Tfoot) {
            // A cell closes the cell before it, a row the row before it with its cells, a row group
            // the group before it with its rows.
            closeNearest(Td, {Table, Template});
            closeNearest(Th, {Table, Template});
            if (id != Td && id != Th)
                closeNearest(Tr, {Table, Template});
            if (id == Tbody || id == Thead || id == Tfoot)
                for (const Known group : {Tbody, Thead, Tfoot})
                    closeNearest(group, {Table, Template});
        } else if (isHeading(id) && !m_open.empty() && isHeading(m_open.back())) {
            closeNearest(m_open.back());
        }
        m_at[std::size_t(id)].push_back(m_open.size());
        m_open.push_back(id);
        m_deepest = std::max(m_deepest, int(m_open.size()));
    }

    int m_deepest = 0;
    // Looked up by a view of the page, without making a string of each tag's name.
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
    };
    std::unordered_map<std::string, int, NameHash, std::equal_to<>> m_ids; // tag name -> its number
    struct Recent {
        std::uint64_t key = 0; // every key holds its name's length, so 0 never matches
        int id = 0;
    };
    std::array<Recent, 256> m_recent{};
    std::vector<unsigned> m_traits;             // by number
    std::vector<std::vector<std::size_t>> m_at; // by number: where such elements stand in m_open
    std::vector<int> m_open;                    // the open elements' numbers, outermost first
};

} // namespace quillary
