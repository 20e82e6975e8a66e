/*
 * Sorts tag names by one fixed table into void elements and paragraph closers; a gauge asks once
 * for each name it numbers.
 */
#include "creator/linkcheck/nesting_gauge.h"

namespace quillary {

unsigned NestingGauge::tagTraits(std::string_view name) {
    // Built on the first call, which C++ makes thread-safe, and only read afterwards.
    static const std::unordered_map<std::string_view, unsigned> traits = [] {
        std::unordered_map<std::string_view, unsigned> t;
        for (const char* n : {"area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr", "image",
                              "img", "input", "keygen", "link", "meta", "param", "source", "track", "wbr"})
            t[n] |= kVoid;
        // "p" is listed too, so two p start tags in a row reach depth 1, not 2.
        for (const char* n :
             {"address",  "article",    "aside",   "blockquote", "center", "details", "dialog", "dir",  "div", "dl",
              "fieldset", "figcaption", "figure",  "footer",     "header", "hgroup",  "main",   "menu", "nav", "ol",
              "p",        "section",    "summary", "ul",         "h1",     "h2",      "h3",     "h4",   "h5",  "h6",
              "pre",      "listing",    "form",    "table",      "xmp",    "li",      "dd",     "dt"})
            t[n] |= kClosesParagraph;
        return t;
    }();
    // The match is exact, so a name in capitals would get 0.
    const auto it = traits.find(name);
    return it == traits.end() ? 0 : it->second;
}

} // namespace quillary
