#pragma once
// The wizard's model: what the pages hand each other. The shell owns the one instance; each page loads
// what it shows from it and saves what the author chose into it.
#include "creator/core/book_choices.h"
#include "creator/core/ebook_compiler.h"

#include <QPoint>
#include <QStringList>

#include <functional>

namespace quillary {

struct WizardModel {
    // Every book from the wizard can be searched unless the author leaves it out.
    WizardModel() { job.searchIndex = true; }

    // ChosenFiles (job.chosenFiles, in check-list order until the build settings page moves picks
    // forward), the product information (job.settings.title … email), the output folder and name.
    CompileJob job;
    QStringList contentFileList;   // ContentFileList: the chosen files that count as pages
    QStringList tickedEntries;     // the file check list's ticked entries at Next, in list order
    QPoint wizardPosition;         // WizardPosition: the screen position the pages share (left, top)
    bool compileRequested = false; // CompileRequested: lets the status window start a compile

    // The output folder: until the author picks one on the build settings page it follows the rule of
    // defaultOutputFolder(), and outputFolderNote says why when it is not the creator's own folder.
    bool outputFolderChosen = false;
    QString outputFolderNote;
    // Whether a folder can take new files (tests replace it).
    std::function<bool(const QString&)> folderTakesNewFiles = quillary::folderTakesNewFiles;
};

} // namespace quillary
