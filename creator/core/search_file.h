#pragma once
// The book's search page as one more file of a compile.
#include "creator/core/ebook_compiler.h"

#include <QTemporaryFile>

#include <memory>

namespace quillary {

class SearchFile {
public:
    // Reads the pages among `job`'s chosen files, writes the search page (search_index.h) to a private
    // temporary file and adds it to the chosen files under its reserved book path, with one status
    // line saying what it holds. Adds nothing when the job asks for no search, when an author's file
    // already has that book path (a warning says so: the author's file wins) or when the page cannot
    // be written (a line says why; the book is made without it).
    SearchFile(CompileJob& job, CompileObserver& observer);
    // Takes the page out of the chosen files again and deletes its temporary file.
    ~SearchFile();

    SearchFile(const SearchFile&) = delete;
    SearchFile& operator=(const SearchFile&) = delete;

private:
    CompileJob& m_job;
    std::unique_ptr<QTemporaryFile> m_file;
};

} // namespace quillary
