// quirepane_tap_bench: a tap on Next to the next page painted on the X
// server, for the quirepane program against MuPDF's X11 viewer, on the same
// documents in the same run (a program, not a test).
//
//   quirepane_tap_bench [--repeat N] [--turns N] [document.pdf ...]
//
// It starts an Xvfb server of its own on a free display, and stops it by its
// process id at the end. Each round starts each viewer on the document (in
// alternating order), waits until its first page is painted and it is idle,
// then turns pages forward: quirepane by a press and release of the pointer
// on its next-page button (where the preloaded paint probe says it is),
// MuPDF by the key that turns its page ("."), both sent through the XTest
// extension. A turn is timed from the press to the last drawing of at least
// 200 by 200 pixels into the viewer's window that the X server reports
// (XDamage) before the window stays unchanged for 100 ms: the new page on
// the screen. Between turns each viewer is left idle for 700 ms (quirepane
// draws its neighbours ahead then). MuPDF draws at 158 dpi, the resolution
// of quirepane's starting zoom.
//
// With no document named it takes the corpus texts and the prefilled form
// beside the project. Without Xvfb or MuPDF's X11 viewer it says so and ends.
// Rows: the median turn of each viewer per document, and their ratio
// (target <= 1.0: no slower than MuPDF). QUIREPANE_TAP_BENCH_DAMAGE=1 prints
// each damage report (size, place, time) on standard error.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

const char *const xvfbProgram = "/usr/bin/Xvfb";
const char *const mupdfProgram = "/usr/lib/mupdf/mupdf-x11";
const int quietMs = 100;
const int settleMs = 700;
const int turnLimitMs = 3000;
const int bigArea = 200 * 200;

double nowMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

void sleepMs(int ms)
{
    usleep(useconds_t(ms) * 1000);
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

bool executable(const char *path)
{
    return access(path, X_OK) == 0;
}

// A child process with its standard output on a pipe (when asked), ended
// by its process id.
struct Child
{
    pid_t pid = -1;
    int output = -1;
    std::string seen;

    bool start(const std::vector<std::string> &arguments, const std::vector<std::string> &environment,
               bool readOutput)
    {
        std::vector<char *> argv;
        for (const std::string &a : arguments)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<std::string> env;
        for (char **e = environ; *e; ++e)
            env.emplace_back(*e);
        for (const std::string &setting : environment) {
            const std::string key = setting.substr(0, setting.find('=') + 1);
            env.erase(std::remove_if(env.begin(), env.end(),
                                     [&](const std::string &e) { return e.compare(0, key.size(), key) == 0; }),
                      env.end());
            env.push_back(setting);
        }
        std::vector<char *> envp;
        for (const std::string &e : env)
            envp.push_back(const_cast<char *>(e.c_str()));
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        int pipeFds[2] = {-1, -1};
        if (readOutput) {
            if (pipe2(pipeFds, O_CLOEXEC) != 0)
                return false;
            posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
        } else {
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        }
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (readOutput) {
            close(pipeFds[1]);
            output = pipeFds[0];
        }
        if (failed != 0) {
            pid = -1;
            return false;
        }
        return true;
    }

    // Waits until the output holds a line starting with prefix; returns it.
    std::string waitForLine(const std::string &prefix, int ms)
    {
        const double end = nowMs() + ms;
        while (nowMs() < end) {
            size_t at = 0;
            while (at < seen.size()) {
                const size_t lineEnd = seen.find('\n', at);
                if (lineEnd == std::string::npos)
                    break;
                const std::string line = seen.substr(at, lineEnd - at);
                if (line.compare(0, prefix.size(), prefix) == 0)
                    return line;
                at = lineEnd + 1;
            }
            pollfd p{output, POLLIN, 0};
            if (output < 0 || poll(&p, 1, 50) < 0)
                return std::string();
            if (p.revents & (POLLIN | POLLHUP)) {
                char buffer[4096];
                const ssize_t got = read(output, buffer, sizeof buffer);
                if (got <= 0)
                    return std::string();
                seen.append(buffer, size_t(got));
            }
        }
        return std::string();
    }

    void stop()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            for (int i = 0; i < 100; ++i) {
                if (waitpid(pid, nullptr, WNOHANG) == pid) {
                    pid = -1;
                    break;
                }
                sleepMs(20);
            }
            if (pid > 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
                pid = -1;
            }
        }
        if (output >= 0)
            close(output);
        output = -1;
        seen.clear();
    }

    ~Child() { stop(); }
};

// The X server of the run.
struct Server
{
    Child xvfb;
    std::string display;
    Display *x = nullptr;
    int damageEvent = 0;

    bool start()
    {
        for (int number = 91; number < 140; ++number) {
            const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
            struct stat st;
            if (stat(lock.c_str(), &st) == 0 || stat(socket.c_str(), &st) == 0)
                continue;
            display = ":" + std::to_string(number);
            if (!xvfb.start({xvfbProgram, display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"},
                            {}, false))
                return false;
            for (int i = 0; i < 250 && !x; ++i) {
                sleepMs(20);
                x = XOpenDisplay(display.c_str());
            }
            if (!x) {
                xvfb.stop();
                continue;
            }
            int base = 0, error = 0, major = 0, minor = 0;
            if (!XTestQueryExtension(x, &base, &error, &major, &minor) || !XDamageQueryExtension(x, &damageEvent, &error))
                return false;
            return true;
        }
        return false;
    }

    ~Server()
    {
        if (x)
            XCloseDisplay(x);
        xvfb.stop();
    }

    // A mapped top-level window of at least 200 by 200 pixels that was not
    // in before; 0 when none came within ms.
    Window waitForWindow(const std::vector<Window> &before, int ms)
    {
        const double end = nowMs() + ms;
        while (nowMs() < end) {
            Window root = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;
            if (XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count)) {
                Window found = 0;
                for (unsigned int i = 0; i < count && !found; ++i) {
                    if (std::find(before.begin(), before.end(), children[i]) != before.end())
                        continue;
                    XWindowAttributes a;
                    if (XGetWindowAttributes(x, children[i], &a) && a.map_state == IsViewable && a.width >= 200
                        && a.height >= 200)
                        found = children[i];
                }
                if (children)
                    XFree(children);
                if (found)
                    return found;
            }
            sleepMs(20);
        }
        return 0;
    }

    std::vector<Window> topLevels()
    {
        std::vector<Window> windows;
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count)) {
            windows.assign(children, children + count);
            if (children)
                XFree(children);
        }
        return windows;
    }

    // Reads the damage reports of the window until it has stayed unchanged
    // for quietMs (or limitMs passed); returns the time of the last report
    // of at least bigArea pixels, -1 when none came.
    double lastBigDrawing(int limitMs)
    {
        const double end = nowMs() + limitMs;
        double last = -1.0;
        double lastAny = nowMs();
        while (nowMs() < end) {
            while (XPending(x)) {
                XEvent event;
                XNextEvent(x, &event);
                if (event.type == damageEvent + XDamageNotify) {
                    const auto *damage = reinterpret_cast<XDamageNotifyEvent *>(&event);
                    const double at = nowMs();
                    lastAny = at;
                    if (int(damage->area.width) * int(damage->area.height) >= bigArea)
                        last = at;
                    if (std::getenv("QUIREPANE_TAP_BENCH_DAMAGE"))
                        std::fprintf(stderr, "  damage %dx%d+%d+%d at %.2f\n", damage->area.width, damage->area.height, damage->area.x, damage->area.y, at);
                }
            }
            if (nowMs() - lastAny >= quietMs && last >= 0)
                break;
            pollfd p{ConnectionNumber(x), POLLIN, 0};
            poll(&p, 1, 5);
        }
        return last;
    }
};

struct Viewer
{
    std::string label;
    std::vector<double> turns;
};

// One viewer process on the document: started, settled, turned `turns`
// times; the turn times go to viewer.turns. False when it did not come up.
// quirepane tells the page count: turns is cut to the pages after the first.
bool runViewer(Server &server, bool quirepane, const std::string &document, int &turns, const std::string &folder,
               Viewer &viewer)
{
    const std::vector<Window> before = server.topLevels();
    Child child;
    bool started = false;
    if (quirepane) {
        started = child.start({QUIREPANE_PROGRAM, "--kvtestmode", document},
                              {"DISPLAY=" + server.display, "QT_QPA_PLATFORM=xcb", "LD_PRELOAD=" PAINT_PROBE,
                               "QUIREPANE_PAINT_PROBE=1", "QUIREPANE_PAINT_PROBE_STAY=1",
                               "KV_LOG_FILE=" + folder + "/quirepane.log",
                               "KV_ANALYTICS_FILE=" + folder + "/hits.jsonl", "KV_PRINT_SPOOL=" + folder + "/spool"},
                              true);
    } else {
        started = child.start({mupdfProgram, "-r", "158", document}, {"DISPLAY=" + server.display}, false);
    }
    if (!started)
        return false;
    const Window window = server.waitForWindow(before, 20000);
    if (!window)
        return false;
    int tapX = 0, tapY = 0;
    if (quirepane) {
        const std::string line = child.waitForLine("next-button ", 20000);
        int pages = 0;
        if (std::sscanf(child.waitForLine("pages ", 1000).c_str(), "pages %d", &pages) == 1 && pages > 0)
            turns = std::min(turns, pages - 1);
        if (line.empty() || std::sscanf(line.c_str(), "next-button %d %d", &tapX, &tapY) != 2)
            return false;
    }
    const Damage damage = XDamageCreate(server.x, window, XDamageReportRawRectangles);
    XSync(server.x, False);
    // Idle after the first page.
    server.lastBigDrawing(2000);
    sleepMs(settleMs);
    const KeyCode nextKey = XKeysymToKeycode(server.x, XK_period);
    if (quirepane) {
        XTestFakeMotionEvent(server.x, DefaultScreen(server.x), tapX, tapY, 0);
        XSync(server.x, False);
        sleepMs(50);
    }
    bool ok = true;
    for (int turn = 0; turn < turns; ++turn) {
        XSync(server.x, False);
        while (XPending(server.x)) {
            XEvent event;
            XNextEvent(server.x, &event);
        }
        const double pressed = nowMs();
        if (quirepane) {
            XTestFakeButtonEvent(server.x, 1, True, 0);
            XTestFakeButtonEvent(server.x, 1, False, 0);
        } else {
            XTestFakeKeyEvent(server.x, nextKey, True, 0);
            XTestFakeKeyEvent(server.x, nextKey, False, 0);
        }
        XFlush(server.x);
        const double painted = server.lastBigDrawing(turnLimitMs);
        if (painted < 0) {
            std::fprintf(stderr, "tap bench: %s drew no page after turn %d of %s\n", viewer.label.c_str(), turn + 1,
                         document.c_str());
            ok = false;
            break;
        }
        viewer.turns.push_back(painted - pressed);
        sleepMs(settleMs);
    }
    XDamageDestroy(server.x, damage);
    XSync(server.x, False);
    child.stop();
    // The window gone before the next viewer comes.
    sleepMs(200);
    return ok;
}

std::string baseName(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

int main(int argc, char *argv[])
{
    int repeat = 3;
    int turns = 3;
    std::vector<std::string> documents;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--repeat" && i + 1 < argc)
            repeat = std::max(1, std::atoi(argv[++i]));
        else if (argument == "--turns" && i + 1 < argc)
            turns = std::max(1, std::atoi(argv[++i]));
        else
            documents.push_back(argument);
    }
    if (documents.empty()) {
        for (const char *name : {"text/tracemonkey-14p.pdf", "text/geotopo-117p.pdf", "text/sicp-894p.pdf",
                                 "text/latex-4-pages.pdf", "forms/irs-f1040-prefilled.pdf"}) {
            const std::string path = std::string(QUIREPANE_CORPUS_DIR) + "/" + name;
            if (access(path.c_str(), R_OK) == 0)
                documents.push_back(path);
        }
    }
    if (documents.empty()) {
        std::fprintf(stderr, "tap bench: no document (name one, or put the corpus beside the project)\n");
        return 0;
    }
    if (!executable(xvfbProgram) || !executable(mupdfProgram)) {
        std::fprintf(stderr, "tap bench: %s or %s is not installed: nothing measured\n", xvfbProgram, mupdfProgram);
        return 0;
    }
    char folderTemplate[] = "/tmp/quirepane-tap-XXXXXX";
    if (!mkdtemp(folderTemplate)) {
        std::fprintf(stderr, "tap bench: no temporary folder: %s\n", std::strerror(errno));
        return 1;
    }
    const std::string folder = folderTemplate;
    Server server;
    if (!server.start()) {
        std::fprintf(stderr, "tap bench: the X server did not start (or lacks XTest or DAMAGE)\n");
        return 1;
    }
    int problems = 0;
    std::printf("%-28s | %-30s | %3s | %12s | %12s | %6s | %s\n", "measure", "document", "n", "quirepane", "MuPDF",
                "ratio", "note");
    for (const std::string &document : documents) {
        Viewer ours{"quirepane", {}};
        Viewer mupdf{"MuPDF", {}};
        int documentTurns = turns;
        for (int round = 0; round < repeat; ++round) {
            // quirepane first in the first round: it tells the page count.
            const bool oursFirst = round % 2 == 0;
            for (int k = 0; k < 2; ++k) {
                const bool quirepane = (k == 0) == oursFirst;
                Viewer &viewer = quirepane ? ours : mupdf;
                if (!runViewer(server, quirepane, document, documentTurns, folder, viewer)) {
                    std::fprintf(stderr, "tap bench: %s did not run through %s\n", viewer.label.c_str(),
                                 document.c_str());
                    ++problems;
                }
            }
        }
        if (ours.turns.empty() || mupdf.turns.empty())
            continue;
        const double a = median(ours.turns);
        const double b = median(mupdf.turns);
        const double ratio = b > 0 ? a / b : 0.0;
        std::printf("%-28s | %-30s | %3d | %9.2f ms | %9.2f ms | %6.3f | %s\n", "(8b) tap to painted page",
                    baseName(document).c_str(), int(std::min(ours.turns.size(), mupdf.turns.size())), a, b, ratio,
                    "press on Next (quirepane) or \".\" (MuPDF) to the page drawn on the X server; target <= 1.0");
        if (ratio > 1.0) {
            std::printf("problem: %s: a tap to the painted page took %.3f times MuPDF's\n", baseName(document).c_str(),
                        ratio);
            ++problems;
        }
        std::fflush(stdout);
    }
    const std::string cleanup = "rm -rf '" + folder + "'";
    if (std::system(cleanup.c_str()) != 0)
        std::fprintf(stderr, "tap bench: %s left behind\n", folder.c_str());
    return problems ? 1 : 0;
}
