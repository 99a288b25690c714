// The program's windows on a virtual screen, with a window manager and without one, read as
// an operator sees them: by their frames, title bars included, through the X tools. Every
// window lies on the screen and leaves the main window's menus uncovered; a window reopened
// at the start lies beside the main window where the screen has room; the error log is
// centred on the main window and the SQL connection dialog on the screen; started again,
// the main window comes back where it was.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/console/KxServerProcess.h"
#include "tests/foundation/KxSpawn.h"
#include "tests/foundation/KxTestFolder.h"
#include "tests/platform_qt/KxFreePort.h"

namespace {

using namespace std::chrono_literals;

constexpr int kScreenWidth = 1600;
constexpr int kScreenHeight = 1000;

struct TRect {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    int Right() const { return Left + Width; }
    int Bottom() const { return Top + Height; }
    bool Intersects(const TRect& r) const
    {
        return Left < r.Right() && r.Left < Right() && Top < r.Bottom() && r.Top < Bottom();
    }
};

std::ostream& operator<<(std::ostream& out, const TRect& r)
{
    return out << r.Width << "x" << r.Height << "+" << r.Left << "+" << r.Top;
}

// The test's environment, DISPLAY naming that display when there is one.
std::vector<std::string> WithDisplay(std::optional<int> display)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "DISPLAY=", 8) != 0)
            env.emplace_back(*e);
    if (display)
        env.push_back("DISPLAY=:" + std::to_string(*display));
    return env;
}

// A process of the test's own (the X server, the window manager), ended and reaped when it
// goes. `outFd`, when given, becomes the child's descriptor 3.
class TChild {
public:
    TChild(std::vector<std::string> argv, std::vector<std::string> env, int outFd = -1)
    {
        TSpawnFiles files;
        files.Quiet();
        if (outFd >= 0)
            files.Dup(outFd, 3);
        FPid = SpawnProgram(std::move(argv), files, &env);
    }
    ~TChild()
    {
        if (FPid <= 0)
            return;
        ::kill(FPid, SIGTERM);
        for (int i = 0; i < 500; ++i) {
            if (::waitpid(FPid, nullptr, WNOHANG) == FPid)
                return;
            std::this_thread::sleep_for(20ms);
        }
        ::kill(FPid, SIGKILL);
        ::waitpid(FPid, nullptr, 0);
    }
    TChild(const TChild&) = delete;
    TChild& operator=(const TChild&) = delete;

private:
    pid_t FPid = -1;
};

// What a command prints on the display; empty when it cannot run.
std::string Output(std::vector<std::string> argv, int display)
{
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return {};
    std::vector<std::string> env = WithDisplay(display);
    const pid_t pid =
        SpawnProgram(std::move(argv), TSpawnFiles().Dup(out[1], 1).Open(2, "/dev/null", O_WRONLY), &env);
    const bool started = pid > 0;
    ::close(out[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; started && (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(n));
    ::close(out[0]);
    if (started)
        ::waitpid(pid, nullptr, 0);
    return text;
}

bool OnPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');)
        if (!folder.empty() && ::access((folder + "/" + program).c_str(), X_OK) == 0)
            return true;
    return false;
}

// A virtual screen on a display number the X server chooses itself.
class TScreen {
public:
    TScreen()
    {
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0)
            return;
        const std::string size = std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24";
        FServer.emplace(std::vector<std::string>{"Xvfb", "-displayfd", "3", "-screen", "0", size, "-nolisten", "tcp"},
                        WithDisplay(std::nullopt), ready[1]);
        ::close(ready[1]);
        // It writes its number once it accepts clients.
        std::string number;
        pollfd p{ready[0], POLLIN, 0};
        char c;
        while (::poll(&p, 1, 30000) == 1 && ::read(ready[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(ready[0]);
        if (!number.empty())
            FDisplay = std::stoi(number);
    }
    int Display() const { return FDisplay; }

private:
    std::optional<TChild> FServer;
    int FDisplay = -1;
};

// Waits until done() holds; false when the time passed first.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds within)
{
    const auto until = std::chrono::steady_clock::now() + within;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

int Number(const std::string& text, const char* label)
{
    const size_t at = text.find(label);
    return at == std::string::npos ? 0 : std::atoi(text.c_str() + at + std::strlen(label));
}

// A window as the X server has it: its client area and its frame.
struct TWindow {
    std::string Id;
    TRect Client;
    TRect Frame;
};

// The viewable window of that title (a regular expression); nullopt while there is none, or
// while the window manager has not framed it yet.
std::optional<TWindow> FindWindow(int display, const std::string& title, bool framed)
{
    std::stringstream ids(Output({"xdotool", "search", "--onlyvisible", "--name", title}, display));
    TWindow w;
    if (!(ids >> w.Id))
        return std::nullopt;
    const std::string info = Output({"xwininfo", "-id", w.Id}, display);
    w.Client = {Number(info, "Absolute upper-left X:"), Number(info, "Absolute upper-left Y:"), Number(info, "Width:"),
                Number(info, "Height:")};
    // Left, right, top and bottom widths of the frame.
    const std::string extents = Output({"xprop", "-id", w.Id, "_NET_FRAME_EXTENTS"}, display);
    int l = 0, r = 0, t = 0, b = 0;
    const size_t equals = extents.find('=');
    if (equals != std::string::npos)
        std::sscanf(extents.c_str() + equals + 1, "%d , %d , %d , %d", &l, &r, &t, &b);
    else if (framed)
        return std::nullopt;
    w.Frame = {w.Client.Left - l, w.Client.Top - t, w.Client.Width + l + r, w.Client.Height + t + b};
    return w;
}

// The main window's menu bar: its child window at its top left, as wide as it is.
std::optional<TRect> MenuBar(int display, const TWindow& main)
{
    std::stringstream lines(Output({"xwininfo", "-children", "-id", main.Id}, display));
    const std::regex child(R"((\d+)x(\d+)\+0\+0\s+\+(-?\d+)\+(-?\d+)\s*$)");
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_search(line, m, child) && std::stoi(m[1]) == main.Client.Width &&
            std::stoi(m[2]) < main.Client.Height)
            return TRect{std::stoi(m[3]), std::stoi(m[4]), std::stoi(m[1]), std::stoi(m[2])};
    }
    return std::nullopt;
}

// Whether a frame of that size would fit on some side of the main window's frame.
bool FitsBeside(const TRect& frame, const TRect& main)
{
    return frame.Width <= std::max(main.Left, kScreenWidth - main.Right()) ||
           frame.Height <= std::max(main.Top, kScreenHeight - main.Bottom());
}

// Centred on that rectangle as far as the screen allows, or moved down to the menus' foot.
// A few pixels' leeway: the main window may still grow by a few once it shows.
bool CentredOn(const TRect& r, const TRect& on, int menusFoot)
{
    const auto inside = [](int start, int size, int screen) { return std::max(0, std::min(start, screen - size)); };
    const int left = inside(on.Left + (on.Width - r.Width) / 2, r.Width, kScreenWidth);
    const int top = inside(on.Top + (on.Height - r.Height) / 2, r.Height, kScreenHeight);
    return std::abs(r.Left - left) <= 4 && (std::abs(r.Top - top) <= 4 || r.Top == menusFoot);
}

TEST(Desktop, EveryWindowLiesOnTheScreenClearOfTheMainWindowsMenus)
{
    for (const char* program : {"Xvfb", "openbox", "xdotool", "xwininfo", "xprop"})
        ASSERT_TRUE(OnPath(program)) << program
                                     << " is missing: install the Debian packages xvfb, openbox, xdotool and x11-utils "
                                        "(scripts/debian-packages.txt)";
    const std::string tcpServer = "^VOVoderoC1 started on [0-9]+$";
    const std::string errorLog = "^Error Log$";
    const std::string sqlDialog = "^Quenta Database Connection$";
    // Reopened at the start: the error log, the converter, the SQL form (which opens the SQL
    // connection dialog), the memory store and the client server.
    const std::vector<std::string> tools = {"^Convert T2 File$", "^Update in SQL Database$",
                                            "^Real-time Data \\( CB \\)$", tcpServer};
    for (const bool manager : {true, false}) {
        SCOPED_TRACE(manager ? "under openbox" : "without a window manager");
        TScreen screen;
        ASSERT_NE(screen.Display(), -1) << "Xvfb did not start";
        const int display = screen.Display();
        std::optional<TChild> openbox;
        if (manager) {
            openbox.emplace(std::vector<std::string>{"openbox"}, WithDisplay(display));
            ASSERT_TRUE(WaitUntil(
                [&] {
                    return Output({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, display).find("window id") !=
                           std::string::npos;
                },
                30s))
                << "openbox did not start";
        }
        TTestFolder volume;
        TServerProcess server(volume.Path());
        server.SetInt("VOVoderoC1ServerPort", FreeLoopbackPort(SOCK_STREAM));
        server.SetInt("AutoDownloadMastersOnStart", 0);
        volume.Write("bin/LastOpenedForms.ini", "[Parent-Application]\nFormName-1=FormErrorLog\n"
                                                "FormName-2=FormConvertT2toT13\nFormName-3=FormSQLUpdate\n"
                                                "FormName-4=FormKeyDataCBNew\n"
                                                "[Parent-MainForm]\nFormName-1=FormTCPServer\n");
        // Every widget gets an X window of its own, so that the X tools see the menu bar.
        const std::vector<std::string> environment = {"DISPLAY=:" + std::to_string(display), "ZIDEZOZIZU_HEADLESS=0",
                                                      "QT_USE_NATIVE_WINDOWS=1", "ASAN_OPTIONS=detect_leaks=0"};
        ASSERT_TRUE(server.Start(environment));

        std::map<std::string, TWindow> windows;
        std::vector<std::string> titles = tools;
        titles.insert(titles.end(), {"^ZiDEZozizu \\[Live Mode\\]$", errorLog, sqlDialog});
        const bool shown = WaitUntil(
            [&] {
                if (server.WaitForExit(0ms) != -1)
                    return true;
                for (const std::string& title : titles) {
                    const std::optional<TWindow> w = FindWindow(display, title, manager);
                    if (!w)
                        return false;
                    windows[title] = *w;
                }
                return true;
            },
            90s);
        ASSERT_TRUE(shown && server.Running()) << server.Log();
        const TWindow& main = windows["^ZiDEZozizu \\[Live Mode\\]$"];
        const std::optional<TRect> menus = MenuBar(display, main);
        ASSERT_TRUE(menus) << "no menu bar in " << main.Client;
        EXPECT_EQ(menus->Top, main.Client.Top);

        const TRect onScreen{0, 0, kScreenWidth, kScreenHeight};
        for (const auto& [title, w] : windows) {
            SCOPED_TRACE(title);
            EXPECT_TRUE(w.Frame.Left >= 0 && w.Frame.Top >= 0 && w.Frame.Right() <= onScreen.Right() &&
                        w.Frame.Bottom() <= onScreen.Bottom())
                << w.Frame << " runs past the screen";
            if (&w == &main)
                continue;
            EXPECT_FALSE(w.Frame.Intersects(*menus)) << w.Frame << " covers the menus at " << *menus;
        }
        for (const std::string& title : tools) {
            const TWindow& w = windows[title];
            if (FitsBeside(w.Frame, main.Frame)) {
                EXPECT_FALSE(w.Frame.Intersects(main.Frame)) << title << " at " << w.Frame << " covers the main window "
                                                             << main.Frame << " though it fits beside it";
            }
        }
        EXPECT_TRUE(CentredOn(windows[errorLog].Frame, main.Frame, menus->Bottom()))
            << windows[errorLog].Frame << " is not centred on " << main.Frame;
        EXPECT_TRUE(CentredOn(windows[sqlDialog].Frame, onScreen, menus->Bottom()))
            << windows[sqlDialog].Frame << " is not centred on the screen";

        // Closed and started again, the main window comes back where it was, its frame where
        // the frame was (a window placed by its client area would climb by its title bar).
        ASSERT_EQ(server.Stop(), 0) << server.Log();
        ASSERT_TRUE(server.Start(environment));
        std::optional<TWindow> again;
        EXPECT_TRUE(WaitUntil(
            [&] {
                again = FindWindow(display, "^ZiDEZozizu \\[Live Mode\\]$", manager);
                return again && again->Frame.Left == main.Frame.Left && again->Frame.Top == main.Frame.Top;
            },
            90s))
            << (again ? again->Frame : TRect{}) << " after the restart, " << main.Frame << " before";
    }
}

} // namespace
