// Entry of the window program: the launcher at the head of every eBook carries it and starts it when
// the system can load Qt WebEngine and Multimedia.
#include "viewer/app/window_mode.h"

int main(int argc, char** argv) {
    return quillary::viewer::runWindow(argc, argv);
}
