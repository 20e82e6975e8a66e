/*
 * Checks an opening tag against fixed word lists, starting with its name alone and going on to its
 * role, id and classes, which a small attribute reader takes from the raw tag text. The first
 * match decides. PageScanner calls this for opening tags and, on a match, skips to the element's
 * end. The same lists are also written out as JSON for the search page's script, so a word added
 * to one of them reaches both sides, while a new list needs its own entry there too.
 */
#include "creator/search/page_chrome.h"

#include <algorithm>
#include <span>

namespace quillary {

namespace {

// Found in the sets themselves: Sphinx (classic, alabaster, Read the Docs), rustdoc, mdBook, Doxygen and
// DocBook's HTML.
constexpr std::string_view kTags[] = {"nav", "button", "rustdoc-toolbar", "rustdoc-search"};
// Header and footer bars: only outside the page's article or main part, where they hold its title.
constexpr std::string_view kOutsideContent[] = {"header", "footer"};
constexpr std::string_view kRoles[] = {"navigation", "banner", "contentinfo", "search", "menubar"};
// Not "sidebar" nor "related": Sphinx's sidebar directive and many a page's own boxes use them for text.
constexpr std::string_view kClasses[] = {"sphinxsidebar", "navheader",  "navfooter",   "menu-bar", "sidebar-elems",
                                         "navpath",       "breadcrumb", "breadcrumbs", "footer",   "theme-popup"};
// On links only: "¶" and "§" after headings, and rustdoc's "Source" links.
constexpr std::string_view kLinkClasses[] = {"headerlink", "anchor", "src", "srclink"};
constexpr std::string_view kIds[] = {"titlearea",  "side-nav", "nav-tree",      "nav-path",
                                     "MSearchBox", "menu-bar", "search-wrapper"};
constexpr std::string_view kIdPrefixes[] = {"navrow"};
// Elements without content are never chrome to skip: nothing would close them.
constexpr std::string_view kVoid[] = {"area",  "base", "br",   "col",    "embed", "hr", "img",
                                      "input", "link", "meta", "source", "track", "wbr"};

// Whole words only, and case counts: "Footer" does not match "footer".
bool among(std::span<const std::string_view> list, std::string_view word) {
    return std::find(list.begin(), list.end(), word) != list.end();
}

// HTML's own white space, tested without the locale that std::isspace depends on.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

} // namespace

// The result is a view into `attributes`, so it must not outlive that text. An attribute with an
// empty value looks the same as an absent one.
std::string_view attributeValue(std::string_view attributes, std::string_view name) {
    std::size_t at = 0;
    while ((at = attributes.find(name, at)) != std::string_view::npos) {
        // Keeps a name from matching the tail of a longer one: looking for "id" in `data-id="x"`
        // finds it after a "-" and goes on.
        const bool startsWord =
            at == 0 || isBlank(attributes[at - 1]) || attributes[at - 1] == '"' || attributes[at - 1] == '\'';
        std::size_t i = at + name.size();
        // Moved on before any `continue`, so that a rejected match is not found again forever.
        at = i;
        if (!startsWord)
            continue;
        while (i < attributes.size() && isBlank(attributes[i]))
            ++i;
        // Another character here means a longer name, such as "identity" for "id", or an attribute
        // without a value.
        if (i >= attributes.size() || attributes[i] != '=')
            continue;
        ++i;
        while (i < attributes.size() && isBlank(attributes[i]))
            ++i;
        if (i >= attributes.size())
            return {};
        const char quote = attributes[i];
        if (quote == '"' || quote == '\'') {
            const std::size_t close = attributes.find(quote, i + 1);
            // Without a closing quote the value is all the rest.
            return attributes.substr(i + 1, close == std::string_view::npos ? std::string_view::npos : close - i - 1);
        }
        std::size_t e = i;
        while (e < attributes.size() && !isBlank(attributes[e]) && attributes[e] != '>' && attributes[e] != '/')
            ++e;
        return attributes.substr(i, e - i);
    }
    return {};
}

bool isChromeElement(std::string_view tagName, std::string_view attributes, bool insideContent) {
    if (among(kTags, tagName))
        return true;
    if (!insideContent && among(kOutsideContent, tagName))
        return true;
    // Most tags carry none of the attributes that matter.
    if (attributes.find('=') == std::string_view::npos || among(kVoid, tagName))
        return false;
    // The role is compared as a whole, so a list of several roles matches none.
    if (const std::string_view role = attributeValue(attributes, "role"); !role.empty() && among(kRoles, role))
        return true;
    if (const std::string_view id = attributeValue(attributes, "id"); !id.empty()) {
        // The prefixes cover numbered ids: "navrow1" and "navrow2" both match "navrow".
        if (among(kIds, id) || std::any_of(std::begin(kIdPrefixes), std::end(kIdPrefixes),
                                           [&](std::string_view p) { return id.starts_with(p); }))
            return true;
    }
    std::string_view classes = attributeValue(attributes, "class");
    const bool link = tagName == "a";
    // Takes one class a round. With "note footer" the first round reads "note" and leaves "
    // footer"; the second skips the blank and matches.
    while (!classes.empty()) {
        std::size_t start = 0;
        while (start < classes.size() && isBlank(classes[start]))
            ++start;
        std::size_t end = start;
        while (end < classes.size() && !isBlank(classes[end]))
            ++end;
        const std::string_view one = classes.substr(start, end - start);
        if (!one.empty() && (among(kClasses, one) || (link && among(kLinkClasses, one))))
            return true;
        // `end` is at least 1 here, as a blank or a letter was passed, so the loop ends.
        classes.remove_prefix(end);
    }
    return false;
}

// SearchIndexBuilder::page inserts this after it has escaped "<" in the rest of its JSON, so the
// words must hold no "<" either.
QByteArray chromeRulesJson() {
    const struct {
        const char* key;
        std::span<const std::string_view> words;
    } lists[] = {{"tags", kTags},
                 {"outsideContent", kOutsideContent},
                 {"roles", kRoles},
                 {"classes", kClasses},
                 {"linkClasses", kLinkClasses},
                 {"ids", kIds},
                 {"idPrefixes", kIdPrefixes},
                 {"voids", kVoid},
                 {"hidden", kHiddenTextTags},
                 {"inline", kInlineTags}};
    // Plain names: nothing in them needs escaping in JSON.
    QByteArray json("{");
    for (const auto& list : lists) {
        // Only the opening brace is there before the first list, so a size above 1 means a comma
        // is due.
        json.append(json.size() > 1 ? ",\"" : "\"").append(list.key).append("\":[");
        for (std::size_t i = 0; i < list.words.size(); ++i)
            json.append(i ? ",\"" : "\"").append(list.words[i].data(), qsizetype(list.words[i].size())).append('"');
        json.append(']');
    }
    return json.append('}');
}

} // namespace quillary
