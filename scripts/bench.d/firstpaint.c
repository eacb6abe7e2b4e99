// Starts a picture viewer under X and tells, from screen grabs of the root window, when its
// picture is on screen. Built and run by scripts/bench.d/ds9.
//
//   firstpaint [-c FILE] [-p PIXELS] [-t SECONDS] -- COMMAND [ARG ...]
//
// Without -c the command is expected to show the frame it was given by itself. With -c the
// command is peerlux: once its main window takes keys, Ctrl+O opens its "Open Fits..."
// dialog, FILE is typed there and Return pressed (the file's choice); every message
// dialog that comes up after is answered with Return (its default button).
//
// The picture is on screen when at least PIXELS pixels of the grab (default 20000) are
// grey and differ from both their left and upper neighbours by 12 levels or more: the
// noise frame the benchmark writes looks like that in both programs' default scaling,
// flat window parts and text do not.
//
// Prints one line: seconds from the start to the picture, from the file's choice to the
// picture (- without -c), processor seconds of the command's processes at the picture,
// the largest peak resident memory (KiB) of one of them, and the seconds spent waiting on
// its message dialogs (between a dialog's mapping and its answer) after the choice.
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double Now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

static void Pause(double seconds) {
    struct timespec t = {(time_t)seconds, (long)((seconds - (double)(time_t)seconds) * 1e9)};
    nanosleep(&t, NULL);
}

// xdotool, waited for.
static void Xdo(const char* a, const char* b, const char* c, const char* d, const char* e, const char* f) {
    const pid_t p = fork();
    if (p == 0) {
        execlp("xdotool", "xdotool", a, b, c, d, e, f, (char*)NULL);
        _exit(127);
    }
    int status = 0;
    waitpid(p, &status, 0);
}

static long Texture(XImage* im) {
    long n = 0;
    for (int y = 1; y < im->height; ++y)
        for (int x = 1; x < im->width; ++x) {
            const unsigned long p = XGetPixel(im, x, y);
            const int r = (int)(p >> 16 & 255), g = (int)(p >> 8 & 255), b = (int)(p & 255);
            if (abs(r - g) > 2 || abs(g - b) > 2) continue;
            const int left = (int)(XGetPixel(im, x - 1, y) >> 8 & 255);
            const int up = (int)(XGetPixel(im, x, y - 1) >> 8 & 255);
            n += abs(g - left) >= 12 && abs(g - up) >= 12;
        }
    return n;
}

// Processor seconds and the largest peak resident memory of the processes in group `group`.
static void Usage(pid_t group, double* cpu, long* peakKiB) {
    *cpu = 0;
    *peakKiB = 0;
    const double tick = (double)sysconf(_SC_CLK_TCK);
    DIR* d = opendir("/proc");
    if (!d) return;
    for (struct dirent* e; (e = readdir(d));) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
        char path[300], text[4096];
        snprintf(path, sizeof path, "/proc/%s/stat", e->d_name);
        FILE* f = fopen(path, "r");
        if (!f) continue;
        const size_t len = fread(text, 1, sizeof text - 1, f);
        fclose(f);
        text[len] = 0;
        const char* close = strrchr(text, ')');
        if (!close) continue;
        // After the name: state ppid pgrp session tty tpgid flags minflt cminflt majflt cmajflt utime stime
        char state;
        int ppid, pgrp;
        unsigned long skip, utime, stime;
        if (sscanf(close + 2, "%c %d %d %lu %lu %lu %lu %lu %lu %lu %lu %lu %lu", &state, &ppid, &pgrp, &skip, &skip,
                   &skip, &skip, &skip, &skip, &skip, &skip, &utime, &stime) != 13 ||
            pgrp != group)
            continue;
        *cpu += (double)(utime + stime) / tick;
        snprintf(path, sizeof path, "/proc/%s/status", e->d_name);
        if ((f = fopen(path, "r"))) {
            char line[256];
            long kib = 0;
            while (fgets(line, sizeof line, f))
                if (sscanf(line, "VmHWM: %ld", &kib) == 1 && kib > *peakKiB) *peakKiB = kib;
            fclose(f);
        }
    }
    closedir(d);
}

// A viewable top-level window whose name holds `part`, other than the ones in `skip`.
static Window Find(Display* dpy, const char* part, const Window* skip, int skipCount) {
    Window rootRet, parent, *kids = NULL, found = 0;
    unsigned int n = 0;
    if (!XQueryTree(dpy, DefaultRootWindow(dpy), &rootRet, &parent, &kids, &n)) return 0;
    for (unsigned int i = n; i-- > 0 && !found;) {
        int skipped = 0;
        for (int k = 0; k < skipCount; ++k) skipped |= skip[k] == kids[i];
        if (skipped) continue;
        XWindowAttributes a;
        if (!XGetWindowAttributes(dpy, kids[i], &a) || a.map_state != IsViewable || a.override_redirect) continue;
        char* name = NULL;
        if (XFetchName(dpy, kids[i], &name) && name) {
            if (strstr(name, part)) found = kids[i];
            XFree(name);
        }
    }
    if (kids) XFree(kids);
    return found;
}

int main(int argc, char** argv) {
    const char* file = NULL;
    long pixels = 20000;
    double limit = 60;
    int i = 1;
    for (; i < argc && strcmp(argv[i], "--") != 0; ++i) {
        if (!strcmp(argv[i], "-c") && i + 1 < argc) file = argv[++i];
        else if (!strcmp(argv[i], "-p") && i + 1 < argc) pixels = atol(argv[++i]);
        else if (!strcmp(argv[i], "-t") && i + 1 < argc) limit = atof(argv[++i]);
    }
    if (i + 1 >= argc) {
        fprintf(stderr, "usage: firstpaint [-c FILE] [-p PIXELS] [-t SECONDS] -- COMMAND [ARG ...]\n");
        return 2;
    }
    Display* dpy = XOpenDisplay(NULL);
    if (!dpy) {
        fprintf(stderr, "firstpaint: no display\n");
        return 2;
    }
    const Window root = DefaultRootWindow(dpy);
    XWindowAttributes ra;
    XGetWindowAttributes(dpy, root, &ra);

    const double start = Now();
    const pid_t child = fork();
    if (child == 0) {
        setpgid(0, 0);
        execvp(argv[i + 1], argv + i + 1);
        _exit(127);
    }
    setpgid(child, child);

    double choice = -1, picture = -1, dialogWait = 0, cpu = 0, lastKey = 0;
    long peak = 0;
    Window main = 0, open = 0, answered[64];
    int answeredCount = 0;
    int status = 0;
    while (Now() - start < limit) {
        if (waitpid(child, &status, WNOHANG) == child) {
            fprintf(stderr, "firstpaint: the command ended before its picture (status %d)\n", status);
            XCloseDisplay(dpy);
            return 1;
        }
        if (file && choice < 0) {
            // The file dialog; until it shows, Ctrl+O to the main window now and then (the
            // splash takes no keys).
            if (!main) main = Find(dpy, "peerlux - ", NULL, 0);
            if (main && !open) open = Find(dpy, "Open Fits", NULL, 0);
            if (main && !open && Now() - lastKey > 0.2) {
                char id[32];
                snprintf(id, sizeof id, "%lu", (unsigned long)main);
                Xdo("windowfocus", "--sync", id, "key", "ctrl+o", NULL);
                lastKey = Now();
            } else if (open) {
                char id[32];
                snprintf(id, sizeof id, "%lu", (unsigned long)open);
                Pause(0.3);  // the dialog lists its folder first
                Xdo("windowfocus", "--sync", id, "type", file, NULL);
                answered[answeredCount++] = main;
                answered[answeredCount++] = open;
                choice = Now();
                Xdo("key", "Return", NULL, NULL, NULL, NULL);
            }
            Pause(0.01);
            continue;
        }
        if (file) {
            // A message dialog: answered at once with its default button.
            // The question whether to show the frame is answered Yes: its focus starts on the
            // last button (Cancel), Yes is two Tabs on. Other messages have one button.
            Window d = 0;
            int question = 0;
            if (answeredCount < 64) {
                d = Find(dpy, "Confirmation", answered, answeredCount);
                question = d != 0;
                if (!d) d = Find(dpy, "Information", answered, answeredCount);
            }
            if (d) {
                const double seen = Now();
                char id[32];
                snprintf(id, sizeof id, "%lu", (unsigned long)d);
                Pause(0.05);  // the dialog sets its focus once shown
                if (question)
                    Xdo("windowfocus", "--sync", id, "key", "Tab", "Tab");
                Xdo("windowfocus", "--sync", id, "key", "Return", NULL);
                answered[answeredCount++] = d;
                dialogWait += Now() - seen;
            }
        }
        XImage* im = XGetImage(dpy, root, 0, 0, (unsigned)ra.width, (unsigned)ra.height, AllPlanes, ZPixmap);
        const double at = Now();
        if (im) {
            const long n = Texture(im);
            XDestroyImage(im);
            if (n >= pixels) {
                picture = at;
                Usage(child, &cpu, &peak);
                break;
            }
        }
    }
    killpg(child, SIGTERM);
    for (int k = 0; k < 300 && waitpid(child, &status, WNOHANG) != child; ++k) Pause(0.01);
    killpg(child, SIGKILL);
    waitpid(child, &status, 0);
    XCloseDisplay(dpy);
    if (picture < 0) {
        fprintf(stderr, "firstpaint: no picture within %.0f s\n", limit);
        return 1;
    }
    if (choice >= 0)
        printf("%.3f %.3f %.3f %ld %.3f\n", picture - start, picture - choice, cpu, peak, dialogWait);
    else
        printf("%.3f - %.3f %ld 0\n", picture - start, cpu, peak);
    return 0;
}
