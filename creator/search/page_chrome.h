#pragma once
// Theme chrome: the parts of a documentation page that a reader would call the site's navigation rather
// than the page's text (navigation bars and side bars, header and footer bars, breadcrumbs, "¶" and "§"
// heading links, menus of themes). They repeat on every page, so the search leaves them out of its
// index, its contents and its snippets. One rule, used by the page scanner in C++ and, through the
// tables handed to it, by the search page's script.
#include <QByteArray>

#include <string_view>

namespace quillary {

// True when an opening tag named `tagName` (lower case) with `attributes` (the text between the name and
// the ">") starts chrome: the whole element is left out, up to its closing tag. `insideContent`: the tag
// stands inside an <article> or <main>, where <header> and <footer> belong to the text.
bool isChromeElement(std::string_view tagName, std::string_view attributes, bool insideContent);

// Elements whose content is never page text (scripts, styles, frames, a text area's raw text): left out
// up to their closing tag, chrome or not.
inline constexpr std::string_view kHiddenTextTags[] = {"script", "style",  "noscript", "template",
                                                       "iframe", "object", "textarea"};
// Inline elements join the words on both sides of their tags; every other tag parts them.
inline constexpr std::string_view kInlineTags[] = {"b",      "code", "em",  "i",  "small", "span",
                                                   "strong", "sub",  "sup", "tt", "u"};

// The page-text rules' tables for the search page's script, which reads a page's text for its snippets
// as the scanner read it for the index, as a JSON object: {"tags": [...], "outsideContent", "roles",
// "classes", "linkClasses", "ids", "idPrefixes", "voids", "hidden", "inline"}.
QByteArray chromeRulesJson();

// The value of attribute `name` (lower case) in `attributes`, quotes removed; empty when absent.
std::string_view attributeValue(std::string_view attributes, std::string_view name);

} // namespace quillary
