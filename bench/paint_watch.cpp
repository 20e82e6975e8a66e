/* Starts a program and times it to the first frame in which the screen shows a large patch of pure green
 * (#00ff00), the colour of the benchmark's start page. The screen is read through shared memory (MIT-SHM):
 * the X server copies its frame into our memory without a round trip through the socket, so looking every
 * few milliseconds costs the server well under a millisecond each time and the program under test hardly
 * notices. Then the program is asked to end (SIGTERM) and waited for.
 *
 * Usage: paint_watch [--every MS] [--timeout S] PROGRAM [ARGUMENTS...]
 * Prints "launch_to_paint MS" on standard output, and "monotonic START GREEN" (CLOCK_MONOTONIC
 * milliseconds, the clock of QUILLARY_TRACE_START's lines) on standard error. Exit 0 when green came,
 * 1 on time-out or when the program ended before it, 2 for a usage or display error. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

static double nowMs() {
    struct timespec at;
    clock_gettime(CLOCK_MONOTONIC, &at);
    return at.tv_sec * 1000.0 + at.tv_nsec / 1e6;
}

/* Every 8th pixel of every 8th row; a page of pure green fills thousands of these, nothing else any. */
static int greenSamples(const XImage* image) {
    int count = 0;
    for (int y = 4; y < image->height; y += 8) {
        const unsigned char* row =
            reinterpret_cast<const unsigned char*>(image->data) + static_cast<size_t>(y) * image->bytes_per_line;
        for (int x = 4; x < image->width; x += 8) {
            const unsigned int pixel = reinterpret_cast<const unsigned int*>(row)[x] & 0xffffff;
            count += pixel == 0x00ff00;
        }
    }
    return count;
}

static void endChild(pid_t child) {
    kill(child, SIGTERM);
    for (int i = 0; i < 500; ++i) {
        if (waitpid(child, nullptr, WNOHANG) == child)
            return;
        usleep(10000);
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

int main(int argc, char** argv) {
    int everyMs = 4;
    double timeoutS = 30;
    int first = 1;
    while (first < argc && strncmp(argv[first], "--", 2) == 0) {
        if (strcmp(argv[first], "--every") == 0 && first + 1 < argc)
            everyMs = atoi(argv[first + 1]);
        else if (strcmp(argv[first], "--timeout") == 0 && first + 1 < argc)
            timeoutS = atof(argv[first + 1]);
        else
            break;
        first += 2;
    }
    if (first >= argc || everyMs < 1) {
        fprintf(stderr, "Usage: %s [--every MS] [--timeout S] PROGRAM [ARGUMENTS...]\n", argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display || !XShmQueryExtension(display)) {
        fprintf(stderr, "paint_watch: no X display with shared memory (run under xvfb-run)\n");
        return 2;
    }
    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    XWindowAttributes attributes;
    XGetWindowAttributes(display, root, &attributes);
    if (attributes.depth != 24) {
        fprintf(stderr, "paint_watch: the screen must be 24 bits deep (xvfb-run -s \"-screen 0 1280x1024x24\")\n");
        return 2;
    }
    XShmSegmentInfo segment;
    XImage* image = XShmCreateImage(display, DefaultVisual(display, screen), 24, ZPixmap, nullptr, &segment,
                                    static_cast<unsigned>(attributes.width), static_cast<unsigned>(attributes.height));
    segment.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * image->height, IPC_CREAT | 0600);
    segment.shmaddr = image->data = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
    segment.readOnly = False;
    if (segment.shmid < 0 || segment.shmaddr == reinterpret_cast<char*>(-1) || !XShmAttach(display, &segment)) {
        fprintf(stderr, "paint_watch: cannot share memory with the X server\n");
        return 2;
    }
    XSync(display, False);
    shmctl(segment.shmid, IPC_RMID, nullptr); /* gone with the last detach, also if we are killed */

    /* A patch the size of a small page: 200 samples are some 12,800 pixels. */
    const int enough = 200;
    XShmGetImage(display, root, image, 0, 0, AllPlanes);
    if (greenSamples(image) >= enough) {
        fprintf(stderr, "paint_watch: the screen is green before the program starts\n");
        return 2;
    }

    const double start = nowMs();
    const pid_t child = fork();
    if (child == 0) {
        close(ConnectionNumber(display));
        execvp(argv[first], argv + first);
        perror(argv[first]);
        _exit(127);
    }
    int result = 1;
    for (;;) {
        XShmGetImage(display, root, image, 0, 0, AllPlanes);
        const double at = nowMs();
        if (greenSamples(image) >= enough) {
            printf("launch_to_paint %.1f\n", at - start);
            fprintf(stderr, "monotonic %.1f %.1f\n", start, at);
            result = 0;
            break;
        }
        if (waitpid(child, nullptr, WNOHANG) == child) {
            fprintf(stderr, "paint_watch: %s ended before it showed green\n", argv[first]);
            return 1;
        }
        if (at - start > timeoutS * 1000) {
            fprintf(stderr, "paint_watch: no green within %.0f s\n", timeoutS);
            break;
        }
        usleep(static_cast<useconds_t>(everyMs) * 1000);
    }
    fflush(stdout);
    endChild(child);
    XShmDetach(display, &segment);
    shmdt(segment.shmaddr);
    XCloseDisplay(display);
    return result;
}
