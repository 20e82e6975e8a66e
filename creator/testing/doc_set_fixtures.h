/*
 * Supplies complete HTML pages as constant strings, put together at compile time. Macros hold the
 * repeated chrome, adjacent string literals join it to a page's own text, and kDocPages stores the
 * results as rows. The macros have to be defined above that table, which expands them, and the
 * #undef lines at the end keep them out of the files that include this header. kChromeWords is
 * tied to the table: a page's own text must not use one of its entries in the same letter case.
 * Both arrays are inline constants, so several source files can include the header and share one
 * copy.
 */
#pragma once
// Small documentation sets in the shapes their generators write: Sphinx (the classic theme, as Python's
// and CMake's manuals use it), rustdoc, mdBook, Doxygen and DocBook. Each page carries its theme's
// chrome (navigation bars, side bars, "¶" and "§" heading links, menus), which the search must leave out.

namespace docsets {

// One row of kDocPages. The three members point to string literals, which live as long as the
// program, so a row owns nothing and can be copied freely. Rows are filled by position as set,
// path, html; because the members have the same type, two swapped values still compile and show up
// only as wrong data. Compare members by content, through a string class or strcmp, since == on
// two const char pointers compares addresses.
struct DocPage {
    // Groups the rows that belong to one body of documentation. It names the documentation and not
    // the tool behind it: the "python" rows use the same SPHINX_TOP and SPHINX_BOTTOM chrome as
    // the "sphinx" rows, yet form a set of their own. The rows of a set stand next to each other
    // in the table. A set may be a single page, as "mdbook", "doxygen" and "docbook" are, so code
    // that picks rows by this name has to cope with one result.
    const char* set;
    // The page's place inside its set, starting with a slash at the set's root, as in
    // "/library/os.path.html". Letter case is kept as written: "/classEigen_1_1Matrix.html" has
    // capitals, while "/std/vec/struct.vec.html" is lower case although its page is titled Vec. No
    // two rows share a path. Links inside the chrome need not lead to a row: SPHINX_TOP links to
    // genindex.html, for which the table has no page.
    const char* path;
    // The whole document from the opening html tag to the closing one, ended by a null byte.
    // Characters beyond ASCII are UTF-8 bytes written as escapes, such as \xe2\x80\x94 for a long
    // dash, and the pages declare no charset, so the reader has to assume UTF-8. A hex escape goes
    // on for as long as hex digits follow. Text after an escape that begins with a digit or a
    // letter from a to f must therefore start a new literal, or it would be swallowed into the
    // escape.
    const char* html;
};

// Sphinx's classic theme: a related bar and a side bar with role="navigation", "¶" heading links.
#define SPHINX_TOP                                                                                                     \
    "<div class=\"related\" role=\"navigation\" aria-label=\"related navigation\"><h3>Navigation</h3><ul>"             \
    "<li class=\"right\"><a href=\"genindex.html\">index</a></li><li><a href=\"index.html\">Sphinx home</a> "          \
    "&#187;</li></ul></div><div class=\"document\"><div class=\"documentwrapper\"><div class=\"bodywrapper\">"         \
    "<div class=\"body\" role=\"main\">"
#define SPHINX_BOTTOM                                                                                                  \
    "</div></div></div><div class=\"sphinxsidebar\" role=\"navigation\" aria-label=\"main navigation\">"               \
    "<div class=\"sphinxsidebarwrapper\"><div><h3><a href=\"index.html\">Table of Contents</a></h3><ul><li>"           \
    "<a href=\"#\">Overview</a></li></ul></div><div role=\"note\" aria-label=\"source link\"><h3>This Page</h3>"       \
    "<ul class=\"this-page-menu\"><li><a href=\"_sources/x.rst.txt\" rel=\"nofollow\">Show Source</a></li></ul>"       \
    "</div></div></div></div><div class=\"footer\" role=\"contentinfo\">&#169; Copyright 2007-2024, the authors. "     \
    "Created using Sphinx.</div>"

// rustdoc: a side bar and a search bar as <nav>, "§" anchors, a "Source" link, the copy-path button.
#define RUST_TOP(kind, path, name)                                                                                     \
    "<nav class=\"mobile-topbar\"><a class=\"logo-container\" href=\"../index.html\">std</a></nav>"                    \
    "<nav class=\"sidebar\"><div class=\"sidebar-crate\"><h2><a href=\"../index.html\">std</a></h2></div>"             \
    "<h2 class=\"location\"><a href=\"#\">" name "</a></h2><h3><a href=\"#implementations\">Methods</a></h3><ul>"      \
    "<li><a href=\"#method.contains\">contains</a></li><li><a href=\"#method.is_empty\">is_empty</a></li></ul>"        \
    "</nav><main><div class=\"width-limiter\"><rustdoc-search></rustdoc-search><section id=\"main-content\" "          \
    "class=\"content\"><div class=\"main-heading\"><h1>" kind " <a href=\"index.html\">" path                          \
    "</a>::<wbr><a class=\"struct\" href=\"#\">" name "</a><button id=\"copy-path\" title=\"Copy item path to "        \
    "clipboard\">Copy item path</button></h1><span class=\"sub-heading\"><a class=\"src\" "                            \
    "href=\"../../src/core/x.rs.html#1\">Source</a></span></div>"
// Closes the section, the width-limiter div and the main element that RUST_TOP leaves open, in
// that order. RUST_TOP already contains the page's h1, so text between the two macros comes after
// the heading. Its arguments must be string literals, since they are joined to their neighbours:
// ("Struct", "core::ops", "Range") gives the heading "Struct core::ops::Range". The copy-path
// button sits inside that h1, so a heading read whole would also carry "Copy item path". The name
// appears a second time in the side bar's nav.
#define RUST_BOTTOM "</section></div></main>"

// mdBook: the chapter list as <nav>, the menu bar with its theme list, the previous and next arrows.
#define MDBOOK_TOP                                                                                                     \
    "<nav id=\"sidebar\" class=\"sidebar\" aria-label=\"Table of contents\"><div class=\"sidebar-scrollbox\">"         \
    "<ol class=\"chapter\"><li class=\"chapter-item\"><a href=\"ch01-00-getting-started.html\">Getting "               \
    "Started</a></li><li class=\"chapter-item\"><a href=\"ch03-02-data-types.html\">Data Types</a></li></ol>"          \
    "</div></nav><div id=\"page-wrapper\" class=\"page-wrapper\"><div class=\"page\"><div id=\"menu-bar\" "            \
    "class=\"menu-bar sticky\"><div class=\"left-buttons\"><button id=\"theme-toggle\" class=\"icon-button\" "         \
    "type=\"button\" title=\"Change theme\">Theme</button><ul id=\"theme-list\" class=\"theme-popup\" "                \
    "aria-label=\"Themes\" role=\"menu\"><li role=\"none\"><button role=\"menuitem\" class=\"theme\" "                 \
    "id=\"light\">Light</button></li><li role=\"none\"><button role=\"menuitem\" class=\"theme\" "                     \
    "id=\"coal\">Coal</button></li><li role=\"none\"><button role=\"menuitem\" class=\"theme\" "                       \
    "id=\"navy\">Navy</button></li></ul></div><h1 class=\"menu-title\">The Rust Programming Language</h1></div>"       \
    "<div id=\"content\" class=\"content\"><main>"
// Ends the main element first and only then adds the arrow, so the arrow's nav lies beside the
// main text and not in it. The three closing div tags match content, page and page-wrapper, which
// MDBOOK_TOP left open. The arrow is written as &#8592; here and as the bytes \xe2\x86\x90 in
// kChromeWords, so the two match only after entities are decoded. MDBOOK_TOP also holds an h1 with
// the book's name, which makes the page's own h1 the second one in the document.
#define MDBOOK_BOTTOM                                                                                                  \
    "</main><nav class=\"nav-wrapper\" aria-label=\"Page navigation\"><a rel=\"prev\" href=\"a.html\" "                \
    "class=\"mobile-nav-chapters previous\" title=\"Previous chapter\">&#8592;</a></nav></div></div></div>"

// Doxygen: the title area and the tab rows on top, the path and "Generated by" below.
#define DOXYGEN_TOP                                                                                                    \
    "<div id=\"top\"><div id=\"titlearea\"><table><tr><td id=\"projectalign\"><div id=\"projectname\">Eigen "          \
    "<span id=\"projectnumber\">3.4.0</span></div></td></tr></table></div><div id=\"navrow1\" class=\"tabs\">"         \
    "<ul class=\"tablist\"><li><a href=\"index.html\"><span>Main&#160;Page</span></a></li><li><a "                     \
    "href=\"pages.html\"><span>Related&#160;Pages</span></a></li></ul></div></div><div class=\"header\">"              \
    "<div class=\"headertitle\"><div class=\"title\">"
// Balanced in itself, unlike the other closing macros: it ends nothing that DOXYGEN_TOP opened.
// That macro stops inside the title div, so a page must write its title text first, close title,
// headertitle and header with three closing div tags, and then open and close its own contents div
// before this macro. The tab labels in DOXYGEN_TOP use &#160;, as in "Main&#160;Page", while
// kChromeWords has a plain space there, so comparing them needs decoded text with no-break spaces
// treated as spaces.
#define DOXYGEN_BOTTOM                                                                                                 \
    "<div id=\"nav-path\" class=\"navpath\"><ul><li class=\"navelem\"><a href=\"namespaceEigen.html\">Eigen</a>"       \
    "</li></ul></div><hr class=\"footer\"/><address class=\"footer\"><small>Generated by&#160;<a "                     \
    "href=\"https://www.doxygen.org/index.html\">doxygen</a> 1.9.4</small></address>"

// DocBook's HTML (Debian's reference, PostgreSQL): a navigation table above and below.
#define DOCBOOK_NAV(where)                                                                                             \
    "<div class=\"nav" where "\"><table width=\"100%\" summary=\"Navigation\"><tr><td><a accesskey=\"p\" "             \
    "href=\"ch01.html\">Prev</a></td><td><a accesskey=\"u\" href=\"index.html\">Up</a></td><td><a "                    \
    "accesskey=\"h\" href=\"index.html\">Home</a></td><td><a accesskey=\"n\" href=\"ch03.html\">Next</a></td>"         \
    "</tr></table><hr></div>"

// Many rows compete for the same word, and the page about it is not the one that repeats it most.
// The text of directives.html says "toctree" twice, while changes.html and the source listing say
// it over a dozen times; What's New has "f-string" six times against two in the lexical analysis
// page. Keep these proportions when editing, or the contrast is lost. DOCBOOK_NAV joins its
// argument to "nav", so "header" and "footer" give the classes navheader and navfooter. The array
// has no end marker; take its size from the type or use a range-based for loop.
inline const DocPage kDocPages[] = {
    // Sphinx's own manual: the directive's page, its source listing and the change log all say "toctree".
    {"sphinx", "/_modules/sphinx/directives/other.html",
     "<html><head><title>sphinx.directives.other \xe2\x80\x94 Sphinx documentation</title></head><body>" SPHINX_TOP
     "<h1>Source code for sphinx.directives.other</h1><div class=\"highlight\"><pre>class TocTree(SphinxDirective):"
     " toctree toctree toctree toctree toctree toctree toctree toctree toctree toctree toctree toctree toctree "
     "toctree toctree toctree toctree toctree</pre></div>" SPHINX_BOTTOM "</body></html>"},
    {"sphinx", "/changes.html",
     "<html><head><title>Changelog \xe2\x80\x94 Sphinx documentation</title></head><body>" SPHINX_TOP
     "<section id=\"changelog\"><h1>Changelog<a class=\"headerlink\" href=\"#changelog\" title=\"Link to this "
     "heading\">\xc2\xb6</a></h1><p>toctree: fix toctree captions; toctree glob; toctree hidden; toctree maxdepth; "
     "toctree numbered; toctree reversed; toctree titlesonly; toctree includehidden; toctree toctree toctree "
     "toctree toctree toctree toctree toctree toctree.</p></section>" SPHINX_BOTTOM "</body></html>"},
    {"sphinx", "/usage/restructuredtext/directives.html",
     "<html><head><title>Directives \xe2\x80\x94 Sphinx documentation</title></head><body>" SPHINX_TOP
     "<section id=\"directives\"><h1>Directives<a class=\"headerlink\" href=\"#directives\" title=\"Link to this "
     "heading\">\xc2\xb6</a></h1><p>A directive is a generic block of explicit markup.</p><section "
     "id=\"table-of-contents\"><h2>Table of contents<a class=\"headerlink\" href=\"#table-of-contents\" "
     "title=\"Link to this heading\">\xc2\xb6</a></h2><dl class=\"rst directive\"><dt class=\"sig sig-object rst\" "
     "id=\"directive-toctree\"><span class=\"sig-name descname\">.. toctree::</span><a class=\"headerlink\" "
     "href=\"#directive-toctree\" title=\"Link to this definition\">\xc2\xb6</a></dt><dd><p>This directive "
     "inserts a tree of contents at the current location; the toctree's entries are the documents "
     "listed in its body.</p></dd></dl></section></section>" SPHINX_BOTTOM "</body></html>"},
    {"sphinx", "/usage/quickstart.html",
     "<html><head><title>Getting started \xe2\x80\x94 Sphinx documentation</title></head><body>" SPHINX_TOP
     "<section id=\"getting-started\"><h1>Getting started<a class=\"headerlink\" href=\"#getting-started\" "
     "title=\"Link to this heading\">\xc2\xb6</a></h1><p>The index page holds a toctree "
     "directive.</p></section>" SPHINX_BOTTOM "</body></html>"},

    // Python's manual: f-strings, os.path beside os, and What's New, which names everything.
    {"python", "/library/os.html",
     "<html><head><title>os \xe2\x80\x94 Miscellaneous operating system interfaces \xe2\x80\x94 Python 3.11.2 "
     "documentation</title></head><body>" SPHINX_TOP
     "<section id=\"module-os\"><h1><code>os</code> \xe2\x80\x94 Miscellaneous operating system interfaces<a "
     "class=\"headerlink\" href=\"#module-os\">\xc2\xb6</a></h1><p>To manipulate paths, see the os.path module; "
     "os.path works on strings; os.path.join joins; os.path.split splits; os.path again and os.path.</p>"
     "</section>" SPHINX_BOTTOM "</body></html>"},
    {"python", "/library/os.path.html",
     "<html><head><title>os.path \xe2\x80\x94 Common pathname manipulations \xe2\x80\x94 Python 3.11.2 "
     "documentation</title></head><body>" SPHINX_TOP
     "<section id=\"module-os.path\"><h1><code>os.path</code> \xe2\x80\x94 Common pathname manipulations<a "
     "class=\"headerlink\" href=\"#module-os.path\">\xc2\xb6</a></h1><p>This module implements some useful "
     "functions on pathnames.</p></section>" SPHINX_BOTTOM "</body></html>"},
    {"python", "/library/string.html",
     "<html><head><title>string \xe2\x80\x94 Common string operations \xe2\x80\x94 Python 3.11.2 "
     "documentation</title></head><body>" SPHINX_TOP
     "<section id=\"module-string\"><h1><code>string</code> \xe2\x80\x94 Common string operations<a "
     "class=\"headerlink\" href=\"#module-string\">\xc2\xb6</a></h1><p>string string string string string string "
     "string string string string string string string string string string.</p></section>" SPHINX_BOTTOM
     "</body></html>"},
    {"python", "/reference/lexical_analysis.html",
     "<html><head><title>2. Lexical analysis \xe2\x80\x94 Python 3.11.2 documentation</title></head><body>" SPHINX_TOP
     "<section id=\"f-strings\"><h2>2.4.3. Formatted string literals<a class=\"headerlink\" "
     "href=\"#f-strings\">\xc2\xb6</a></h2><p>A formatted string literal or f-string is a string literal that is "
     "prefixed with 'f'. An f-string may hold replacement fields.</p></section>" SPHINX_BOTTOM "</body></html>"},
    {"python", "/whatsnew/3.6.html",
     "<html><head><title>What\xe2\x80\x99s New In Python 3.6 \xe2\x80\x94 Python 3.11.2 documentation</title>"
     "</head><body>" SPHINX_TOP "<section><h1>What\xe2\x80\x99s New In Python 3.6</h1><p>PEP 498: f-string, "
     "f-string, f-string, f-string, f-string, f-string: formatted string literals.</p></section>" SPHINX_BOTTOM
     "</body></html>"},

    // The Rust standard library: two crates with the same items, wider types that name the narrower ones
    // over and over, and a source listing.
    {"rust", "/core/ops/struct.rangeinclusive.html",
     "<html><head><title>RangeInclusive in core::ops - Rust</title></head><body>" RUST_TOP(
         "Struct", "core::ops", "RangeInclusive") "<p>A range bounded inclusively below and above. Range "
                                                  "Range Range Range Range Range Range Range Range Range Range Range "
                                                  "Range Range Range Range Range.</p>" RUST_BOTTOM "</body></html>"},
    {"rust", "/core/ops/index.html",
     "<html><head><title>core::ops - Rust</title></head><body>" RUST_TOP(
         "Module", "core", "ops") "<p>Overloadable operators. Range RangeFrom RangeTo Range Range Range Range Range "
                                  "Range Range Range Range "
                                  "Range Range Range Range Range.</p>" RUST_BOTTOM "</body></html>"},
    {"rust", "/core/ops/struct.range.html",
     "<html><head><title>Range in core::ops - Rust</title></head><body>" RUST_TOP(
         "Struct", "core::ops", "Range") "<p>A (half-open) range bounded inclusively below and exclusively "
                                         "above.</p><h2 id=\"implementations\" "
                                         "class=\"section-header\">Implementations<a href=\"#implementations\" "
                                         "class=\"anchor\">\xc2\xa7</a></h2>" RUST_BOTTOM "</body></html>"},
    {"rust", "/src/alloc/vec/mod.rs.html",
     "<html><head><title>mod.rs - source</title></head><body><main><pre>pub struct Vec Vec Vec Vec Vec Vec Vec Vec "
     "Vec Vec Vec Vec Vec Vec Vec Vec Vec Vec Vec</pre></main></body></html>"},
    {"rust", "/std/collections/struct.vecdeque.html",
     "<html><head><title>VecDeque in std::collections - Rust</title></head><body>" RUST_TOP(
         "Struct", "std::collections",
         "VecDeque") "<p>A double-ended queue implemented with a growable ring "
                     "buffer, like a Vec. Vec Vec Vec Vec Vec Vec Vec Vec Vec Vec Vec Vec Vec Vec Vec.</p>" RUST_BOTTOM
                     "</body></html>"},
    {"rust", "/std/vec/index.html",
     "<html><head><title>std::vec - Rust</title></head><body>" RUST_TOP(
         "Module", "std", "vec") "<p>A contiguous growable array type with heap-allocated contents, written "
                                 "Vec&lt;T&gt;.</p>" RUST_BOTTOM "</body></html>"},
    {"rust", "/std/vec/struct.vec.html",
     "<html><head><title>Vec in std::vec - Rust</title></head><body>" RUST_TOP(
         "Struct", "std::vec", "Vec") "<p>A contiguous growable array type, written as Vec&lt;T&gt;, short for "
                                      "\xe2\x80\x98vector\xe2\x80\x99.</p>" RUST_BOTTOM "</body></html>"},

    // The Rust book, made by mdBook.
    {"mdbook", "/ch03-02-data-types.html",
     "<html><head><title>Data Types - The Rust Programming Language</title></head><body>" MDBOOK_TOP
     "<h1 id=\"data-types\"><a class=\"header\" href=\"#data-types\">Data Types</a></h1><p>Every value in Rust "
     "is of a certain data type. A tuple groups values.</p><h3 id=\"the-tuple-type\"><a class=\"header\" "
     "href=\"#the-tuple-type\">The Tuple Type</a></h3><p>Tuples have a fixed length.</p>" MDBOOK_BOTTOM
     "</body></html>"},

    // Eigen's reference, made by Doxygen.
    {"doxygen", "/classEigen_1_1Matrix.html",
     "<html><head><title>Eigen: Eigen::Matrix&lt; Scalar_, Rows_, Cols_ &gt; Class Template Reference</title>"
     "</head><body>" DOXYGEN_TOP "Eigen::Matrix&lt; Scalar_, Rows_, Cols_ &gt; Class Template Reference</div>"
     "</div></div><div class=\"contents\"><p>The matrix class, also used for vectors and "
     "row-vectors.</p></div>" DOXYGEN_BOTTOM "</body></html>"},

    // Debian's reference, made by DocBook.
    {"docbook", "/ch02.en.html",
     "<html><head><title>Chapter 2. Debian package management</title></head><body>" DOCBOOK_NAV(
         "header") "<div class=\"chapter\"><div class=\"titlepage\"><h1 class=\"title\">Chapter 2. Debian package "
                   "management</h1></div><p>Aptitude and apt-get install packages.</p></div>" DOCBOOK_NAV(
                       "footer") "</body></html>"},
};

// Words that only the fixtures' chrome holds (compared in their letter case).
inline const char* const kChromeWords[] = {"Navigation",  "This Page",     "Table of Contents",
                                           "Show Source", "Copyright",     "Copy item path",
                                           "Methods",     "Light",         "Coal",
                                           "Navy",        "Theme",         "Getting Started",
                                           "Main Page",   "Related Pages", "Generated by",
                                           "Prev",        "Home",          "Next",
                                           "\xc2\xb6",    "\xc2\xa7",      "\xe2\x86\x90",
                                           "Sphinx home"};

#undef SPHINX_TOP
#undef SPHINX_BOTTOM
#undef RUST_TOP
#undef RUST_BOTTOM
#undef MDBOOK_TOP
#undef MDBOOK_BOTTOM
#undef DOXYGEN_TOP
#undef DOXYGEN_BOTTOM
#undef DOCBOOK_NAV

} // namespace docsets
