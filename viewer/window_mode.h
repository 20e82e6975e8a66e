#pragma once
#include "restriction_store.h"

#include "container/book_index.h"

#include <memory>

namespace bookview {

class TForm1;
class TForm2;
class TForm5;

// The eBook's three windows, made in their order: the main window (which loads nothing itself: it is
// given the book), the info box and the splash window. Destroyed in the reverse order.
class ViewerWindows {
public:
    ViewerWindows(quillary::container::BookIndex book, RestrictionStore restrictions);
    ~ViewerWindows();

    TForm1& main() { return *m_main; }
    TForm2& infoBox() { return *m_infoBox; }
    TForm5& splash() { return *m_splash; }

private:
    std::unique_ptr<TForm1> m_main;
    std::unique_ptr<TForm2> m_infoBox;
    std::unique_ptr<TForm5> m_splash;
};

// Opens the eBook's window over the book behind the running program and runs until it ends. Returns
// the process exit code; a file that cannot be read or a port that cannot be had ends with 1.
int runWindow(int argc, char** argv);

} // namespace bookview
