// The program's windows on a virtual screen, with a window manager and without one, read as
// an operator sees them: by their frames, title bars included, through the X tools. Every
// window lies on the screen and leaves the main window's menus uncovered; a window reopened
// at the start lies beside the main window where the screen has room; the error log is
// centred on the main window and the SQL connection dialog on the screen, above the error
// log and transient for the SQL form; started again, the main window comes back where it
// was. Places kept on a larger screen open whole on a smaller one, a start after a window
// was closed with its file picker up shows every window listed, and a stop ends a start that
// failed while its box waits. A question stands above the windows that stay on top and takes
// the keys; a window opened after Download Masters stands above it; after a restart the main
// window stands above the windows reopened, none over its menus, and every window keeps its
// place over two restarts. The browser's window is a process of its own that ends with the
// server, however the server ends, and one held by a page is ended, said and replaced while
// the server runs on.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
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
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/KxUtilsDate.h"
#include "platform/xbase/XbTable.h"
#include "tests/console/KxServerProcess.h"
#include "tests/foundation/KxSpawn.h"
#include "tests/foundation/KxTestFolder.h"
#include "tests/platform_qt/KxFreePort.h"

namespace {

using namespace std::chrono_literals;

struct TRect {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    int Right() const { return Left + Width; }
    int Bottom() const { return Top + Height; }
    bool operator==(const TRect&) const = default;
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

// A virtual screen of that size on a display number the X server chooses itself.
class TScreen {
public:
    TScreen(int width, int height)
    {
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0)
            return;
        const std::string size = std::to_string(width) + "x" + std::to_string(height) + "x24";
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

// The program's top-level windows from the bottom of the stack to its top, by id: the window
// manager's list, else the X server's own order of the screen's windows (which xwininfo
// prints from the top).
std::vector<unsigned long> Stacking(int display, bool manager)
{
    std::vector<unsigned long> ids;
    const std::regex id(R"(0x[0-9a-fA-F]+)");
    const std::string text = manager ? Output({"xprop", "-root", "_NET_CLIENT_LIST_STACKING"}, display)
                                     : Output({"xwininfo", "-root", "-children"}, display);
    for (std::sregex_iterator m(text.begin(), text.end(), id), end; m != end; ++m)
        ids.push_back(std::stoul(m->str(), nullptr, 16));
    if (!manager)
        std::reverse(ids.begin(), ids.end());
    return ids;
}

// Opens the main window's first menu with a click, walks the menus with the keys, and waits
// for the window of that title; tried again (after Esc closed what opened) when a loaded
// machine had the popup up too late for the keys.
std::optional<TWindow> UseMenus(int display, const TRect& menus, std::vector<std::string> keys, const char* opens,
                                bool framed)
{
    keys.insert(keys.begin(), {"xdotool", "key"});
    std::optional<TWindow> w;
    for (int attempt = 0; attempt < 3 && !w; ++attempt) {
        if (attempt > 0)
            Output({"xdotool", "key", "Escape"}, display);
        Output({"xdotool", "mousemove", std::to_string(menus.Left + 15),
                std::to_string(menus.Top + menus.Height / 2), "click", "1"},
               display);
        std::this_thread::sleep_for(1s);
        Output(keys, display);
        WaitUntil([&] { return (w = FindWindow(display, opens, framed)).has_value(); }, 20s);
    }
    return w;
}

// Whether the X server's input focus is on that window.
bool HasFocus(int display, const TWindow& w)
{
    std::stringstream focus(Output({"xdotool", "getwindowfocus"}, display));
    std::string id;
    return focus >> id && id == w.Id;
}

// From the first menu, five to the left (round past the last) is "File", its first item
// chosen.
const std::vector<std::string> kFileExit = {"Left", "Left", "Left", "Left", "Left", "Up", "Return"};
const std::vector<std::string> kFileConvert = {"Left", "Left", "Left", "Left", "Left", "Down", "Down", "Return"};

// Where that window stands in the stacking order, from the bottom; -1 when it is not there.
long StackAt(const std::vector<unsigned long>& stack, const std::string& id)
{
    const auto at = std::find(stack.begin(), stack.end(), std::stoul(id));
    return at == stack.end() ? -1 : at - stack.begin();
}

constexpr const char* kMainTitle = "^ZiDEZozizu \\[Live Mode\\]$";
constexpr const char* kErrorLog = "^Error Log$";
constexpr const char* kSqlDialog = "^Quenta Database Connection$";

// Reopened at the start: the error log, the converter, the SQL form (which opens the SQL
// connection dialog), the memory store and the client server.
constexpr const char* kToolForms = "[Parent-Application]\nFormName-1=FormErrorLog\nFormName-2=FormConvertT2toT13\n"
                                   "FormName-3=FormSQLUpdate\nFormName-4=FormKeyDataCBNew\n"
                                   "[Parent-MainForm]\nFormName-1=FormTCPServer\n";
const std::vector<std::string> kTools = {"^Convert T2 File$", "^Update in SQL Database$", "^Real-time Data \\( CB \\)$",
                                         "^VOVoderoC1 started on [0-9]+$"};

// A virtual screen of that size, with openbox on it or without a window manager, and the
// server on a volume of its own showing its windows there.
class TDesktop {
public:
    TDesktop(int width, int height, bool manager)
        : FWidth(width), FHeight(height), FManager(manager), FScreen(width, height)
    {
        FServer.SetInt("VOVoderoC1ServerPort", FreeLoopbackPort(SOCK_STREAM));
        FServer.SetInt("AutoDownloadMastersOnStart", 0);
    }

    // The display and its window manager are up; the X tools are there.
    ::testing::AssertionResult Ready()
    {
        for (const char* program : {"Xvfb", "openbox", "xdotool", "xwininfo", "xprop"})
            if (!OnPath(program))
                return ::testing::AssertionFailure()
                       << program << " is missing: install the Debian packages xvfb, openbox, xdotool and x11-utils "
                                     "(scripts/debian-packages.txt)";
        if (FScreen.Display() == -1)
            return ::testing::AssertionFailure() << "Xvfb did not start";
        if (!FManager)
            return ::testing::AssertionSuccess();
        FOpenbox.emplace(std::vector<std::string>{"openbox"}, WithDisplay(FScreen.Display()));
        const auto managing = [&] {
            return Output({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, Display()).find("window id") !=
                   std::string::npos;
        };
        if (!WaitUntil(managing, 30s))
            return ::testing::AssertionFailure() << "openbox did not start";
        return ::testing::AssertionSuccess();
    }

    int Display() const { return FScreen.Display(); }
    bool Manager() const { return FManager; }
    TRect Screen() const { return {0, 0, FWidth, FHeight}; }
    TTestFolder& Volume() { return FVolume; }
    TServerProcess& Server() { return FServer; }

    bool Start()
    {
        // Every widget gets an X window of its own, so that the X tools see the menu bar.
        return FServer.Start({"DISPLAY=:" + std::to_string(Display()), "ZIDEZOZIZU_HEADLESS=0",
                              "QT_USE_NATIVE_WINDOWS=1", "ASAN_OPTIONS=detect_leaks=0"});
    }

    // Waits until every window of these titles is shown (framed, under a window manager)
    // and fills `windows`; false when one is missing after a generous time or the server ended.
    bool WaitForWindows(const std::vector<std::string>& titles, std::map<std::string, TWindow>& windows)
    {
        return WaitUntil(
                   [&] {
                       if (FServer.WaitForExit(0ms) != -1)
                           return true;
                       for (const std::string& title : titles) {
                           const std::optional<TWindow> w = FindWindow(Display(), title, FManager);
                           if (!w)
                               return false;
                           windows[title] = *w;
                       }
                       return true;
                   },
                   90s) &&
               FServer.Running();
    }

    // Every frame lies on the screen, and none but the main window's covers its menus; the
    // menu bar is returned.
    std::optional<TRect> ExpectOnTheScreenClearOfTheMenus(const std::map<std::string, TWindow>& windows)
    {
        const TWindow& main = windows.at(kMainTitle);
        const std::optional<TRect> menus = MenuBar(Display(), main);
        EXPECT_TRUE(menus) << "no menu bar in " << main.Client;
        if (!menus)
            return menus;
        EXPECT_EQ(menus->Top, main.Client.Top);
        for (const auto& [title, w] : windows) {
            SCOPED_TRACE(title);
            EXPECT_TRUE(w.Frame.Left >= 0 && w.Frame.Top >= 0 && w.Frame.Right() <= FWidth &&
                        w.Frame.Bottom() <= FHeight)
                << w.Frame << " runs past the screen";
            if (&w != &main) {
                EXPECT_FALSE(w.Frame.Intersects(*menus)) << w.Frame << " covers the menus at " << *menus;
            }
        }
        return menus;
    }

    // Whether a frame of that size would fit on some side of the main window's frame.
    bool FitsBeside(const TRect& frame, const TRect& main) const
    {
        return frame.Width <= std::max(main.Left, FWidth - main.Right()) ||
               frame.Height <= std::max(main.Top, FHeight - main.Bottom());
    }

    // Centred on that rectangle as far as the screen allows, or moved down to the menus' foot.
    // A few pixels' leeway: the main window may still grow by a few once it shows.
    bool CentredOn(const TRect& r, const TRect& on, int menusFoot) const
    {
        const auto inside = [](int start, int size, int screen) { return std::max(0, std::min(start, screen - size)); };
        const int left = inside(on.Left + (on.Width - r.Width) / 2, r.Width, FWidth);
        const int top = inside(on.Top + (on.Height - r.Height) / 2, r.Height, FHeight);
        return std::abs(r.Left - left) <= 4 && (std::abs(r.Top - top) <= 4 || r.Top == menusFoot);
    }

private:
    int FWidth;
    int FHeight;
    bool FManager;
    TScreen FScreen;
    std::optional<TChild> FOpenbox;
    TTestFolder FVolume;
    TServerProcess FServer{FVolume.Path()};
};

std::vector<std::string> WithMainAnd(std::vector<std::string> titles, std::initializer_list<const char*> more)
{
    titles.push_back(kMainTitle);
    titles.insert(titles.end(), more.begin(), more.end());
    return titles;
}

// Runs the check on a fresh desktop of that size under openbox, then on one without a window
// manager.
void OnBothDesktops(int width, int height, const std::function<void(TDesktop&)>& check)
{
    for (const bool manager : {true, false}) {
        SCOPED_TRACE(manager ? "under openbox" : "without a window manager");
        TDesktop desktop(width, height, manager);
        ASSERT_TRUE(desktop.Ready());
        check(desktop);
    }
}

TEST(Desktop, EveryWindowLiesOnTheScreenClearOfTheMainWindowsMenus)
{
    OnBothDesktops(1600, 1000, [](TDesktop& desktop) {
        const bool manager = desktop.Manager();
        desktop.Volume().Write("bin/LastOpenedForms.ini", kToolForms);
        ASSERT_TRUE(desktop.Start());

        std::map<std::string, TWindow> windows;
        ASSERT_TRUE(desktop.WaitForWindows(WithMainAnd(kTools, {kErrorLog, kSqlDialog}), windows))
            << desktop.Server().Log();
        const std::optional<TRect> menus = desktop.ExpectOnTheScreenClearOfTheMenus(windows);
        ASSERT_TRUE(menus);
        const TWindow& main = windows[kMainTitle];
        for (const std::string& title : kTools) {
            const TWindow& w = windows[title];
            if (desktop.FitsBeside(w.Frame, main.Frame)) {
                EXPECT_FALSE(w.Frame.Intersects(main.Frame)) << title << " at " << w.Frame << " covers the main window "
                                                             << main.Frame << " though it fits beside it";
            }
        }
        EXPECT_TRUE(desktop.CentredOn(windows[kErrorLog].Frame, main.Frame, menus->Bottom()))
            << windows[kErrorLog].Frame << " is not centred on " << main.Frame;
        EXPECT_TRUE(desktop.CentredOn(windows[kSqlDialog].Frame, desktop.Screen(), menus->Bottom()))
            << windows[kSqlDialog].Frame << " is not centred on the screen";

        // The SQL connection dialog, centred on the screen as the error log is on the main
        // window, stands above it; it belongs to the SQL form's window.
        const unsigned long dialog = std::stoul(windows[kSqlDialog].Id);
        const unsigned long log = std::stoul(windows[kErrorLog].Id);
        std::vector<unsigned long> stack;
        EXPECT_TRUE(WaitUntil(
            [&] {
                stack = Stacking(desktop.Display(), manager);
                const auto at = [&stack](unsigned long id) { return std::find(stack.begin(), stack.end(), id); };
                return at(log) != stack.end() && at(dialog) > at(log);
            },
            10s))
            << "the error log is above the SQL connection dialog";
        char form[32];
        std::snprintf(form, sizeof form, "# 0x%lx", std::stoul(windows["^Update in SQL Database$"].Id));
        const std::string transient =
            Output({"xprop", "-id", windows[kSqlDialog].Id, "WM_TRANSIENT_FOR"}, desktop.Display());
        EXPECT_NE(transient.find(form), std::string::npos) << transient;

        // Closed and started again, the main window comes back where it was, its frame where
        // the frame was (a window placed by its client area would climb by its title bar).
        ASSERT_EQ(desktop.Server().Stop(), 0) << desktop.Server().Log();
        ASSERT_TRUE(desktop.Start());
        std::optional<TWindow> again;
        EXPECT_TRUE(WaitUntil(
            [&] {
                again = FindWindow(desktop.Display(), kMainTitle, manager);
                return again && again->Frame.Left == main.Frame.Left && again->Frame.Top == main.Frame.Top;
            },
            90s))
            << (again ? again->Frame : TRect{}) << " after the restart, " << main.Frame << " before";
    });
}

TEST(Desktop, PlacesKeptOnALargerScreenOpenWholeOnASmallerOne)
{
    OnBothDesktops(1024, 768, [](TDesktop& desktop) {
        desktop.Volume().Write("bin/LastOpenedForms.ini", kToolForms);
        // Frames kept on a 1920x1080 screen at its right and bottom.
        desktop.Volume().Write(".ZiDEZozizu-registry.ini", "[HKEY_CURRENT_USER\\Software\\ZiDEZozizu\\WindowState]\n"
                                                           "C:-VOVoderoMain=1259,580,664,480,0\n"
                                                           "FormTCPServer=1156,343,762,376,0\n"
                                                           "FormErrorLog=1100,700,760,320,0\n");
        ASSERT_TRUE(desktop.Start());
        std::map<std::string, TWindow> windows;
        ASSERT_TRUE(desktop.WaitForWindows(WithMainAnd(kTools, {kErrorLog, kSqlDialog}), windows))
            << desktop.Server().Log();
        desktop.ExpectOnTheScreenClearOfTheMenus(windows);
    });
}

TEST(Desktop, AStartAfterAWindowWasClosedWithItsPickerUpShowsEveryListedWindow)
{
    const char* picker = "^Load a File$";
    const char* browser = "^Internal Browser$";
    OnBothDesktops(1600, 1000, [&](TDesktop& desktop) {
        desktop.Volume().Write("bin/LastOpenedForms.ini", "[Parent-Application]\nFormName-1=FormErrorLog\n"
                                                          "FormName-2=FormLoadFile\n"
                                                          "[Parent-MainForm]\nFormName-1=FormBrowser\n");
        ASSERT_TRUE(desktop.Start());
        std::map<std::string, TWindow> windows;
        ASSERT_TRUE(desktop.WaitForWindows({kMainTitle, kErrorLog, picker, browser}, windows))
            << desktop.Server().Log();

        // Esc in the error log while its file picker is up closes the error log alone.
        const std::string log = windows[kErrorLog].Id;
        Output({"xdotool", desktop.Manager() ? "windowactivate" : "windowfocus", "--sync", log}, desktop.Display());
        Output({"xdotool", "key", "Escape"}, desktop.Display());
        ASSERT_TRUE(WaitUntil([&] { return !FindWindow(desktop.Display(), kErrorLog, false); }, 30s))
            << "the error log did not close";
        ASSERT_EQ(desktop.Server().Stop(), 0) << desktop.Server().Log();
        const std::string list = desktop.Volume().Read("bin/LastOpenedForms.ini");
        EXPECT_NE(list.find("FormLoadFile"), std::string::npos) << list;
        EXPECT_NE(list.find("FormBrowser"), std::string::npos) << list;
        EXPECT_EQ(list.find("FormErrorLog"), std::string::npos) << list;

        ASSERT_TRUE(desktop.Start());
        windows.clear();
        EXPECT_TRUE(desktop.WaitForWindows({kMainTitle, picker, browser}, windows)) << desktop.Server().Log();
        ASSERT_EQ(desktop.Server().Stop(), 0) << desktop.Server().Log();
        EXPECT_EQ(desktop.Volume().Read("bin/LastOpenedForms.ini"), list) << "the list is kept as it was";
    });
}

// A start that cannot go on (its day table held by a server already running on the volume)
// shows why in a box and waits for OK; a stop ends it meanwhile, as a failed start.
TEST(Desktop, AStopEndsAStartThatFailedWhileItsBoxWaits)
{
    TDesktop desktop(1024, 768, true);
    ASSERT_TRUE(desktop.Ready());
    const std::string folder = desktop.Volume() / ("VarnholtSoftware/Data/ServerData/" + FormatDateTime("yymmdd", Now()));
    std::filesystem::create_directories(folder);
    TXbEngine engine;
    TXbTable held(engine);
    ASSERT_TRUE(held.Create(folder + "/RTData.dbf", {{"Key", 'Z', 6}, {"SeqNo", 'I', 4}, {"Data", 'Z', 24}}));

    ASSERT_TRUE(desktop.Start());
    std::map<std::string, TWindow> windows;
    ASSERT_TRUE(desktop.WaitForWindows({"^Information$"}, windows)) << desktop.Server().Log();
    EXPECT_NE(desktop.Server().Log().find("RTData.dbf is in use by another opener"), std::string::npos)
        << desktop.Server().Log();
    desktop.Server().Signal(SIGTERM);
    EXPECT_EQ(desktop.Server().WaitForExit(10s), 1) << desktop.Server().Log();
}

// The browser process of the server on that volume; 0 when none runs (a zombie runs not).
int BrowserPid(const std::string& volume)
{
    const std::string wanted = volume + "/bin/ZiDEZozizu" + std::string(1, '\0') + "--browser" + std::string(1, '\0');
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream cmdline(entry.path() / "cmdline");
        const std::string args((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const size_t paren = line.rfind(')');
        if (args == wanted && paren != std::string::npos && line.size() > paren + 2 && line[paren + 2] != 'Z')
            return std::stoi(name);
    }
    return 0;
}

TEST(Desktop, TheBrowserIsAProcessOfItsOwnThatEndsWithTheServer)
{
    TDesktop desktop(1600, 1000, true);
    ASSERT_TRUE(desktop.Ready());
    const std::string volume = desktop.Volume().Path();
    desktop.Volume().Write("bin/LastOpenedForms.ini", "[Parent-MainForm]\nFormName-1=FormBrowser\n");
    for (const int sig : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(sig == SIGTERM ? "SIGTERM" : "SIGKILL");
        ASSERT_TRUE(desktop.Start());
        std::map<std::string, TWindow> windows;
        ASSERT_TRUE(desktop.WaitForWindows({kMainTitle, "^Internal Browser$"}, windows)) << desktop.Server().Log();
        int browser = 0;
        ASSERT_TRUE(WaitUntil([&] { return (browser = BrowserPid(volume)) > 0; }, 30s));
        desktop.Server().Signal(sig);
        EXPECT_NE(desktop.Server().WaitForExit(30s), -1);
        EXPECT_TRUE(WaitUntil([&] { return BrowserPid(volume) == 0; }, 30s)) << "browser " << browser << " outlived the server";
    }
}

// A loopback web server on a thread of its own answering every request with one page.
class TOnePageServer {
public:
    explicit TOnePageServer(std::string page) : FPage(std::move(page))
    {
        FListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof at;
        if (::bind(FListener, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 && ::listen(FListener, 4) == 0 &&
            ::getsockname(FListener, reinterpret_cast<sockaddr*>(&at), &length) == 0)
            FPort = ntohs(at.sin_port);
        FThread = std::thread([this] { Serve(); });
    }
    ~TOnePageServer()
    {
        ::shutdown(FListener, SHUT_RDWR);
        FThread.join();
        ::close(FListener);
    }
    int Port() const { return FPort; }

private:
    void Serve()
    {
        for (int c; (c = ::accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC)) >= 0; ::close(c)) {
            char request[4096];
            pollfd in{c, POLLIN, 0};
            if (::poll(&in, 1, 5000) != 1 || ::recv(c, request, sizeof request, 0) <= 0)
                continue;
            const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                                      std::to_string(FPage.size()) + "\r\nConnection: close\r\n\r\n" + FPage;
            [[maybe_unused]] const ssize_t n = ::send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
        }
    }

    std::string FPage;
    int FListener = -1;
    int FPort = 0;
    std::thread FThread;
};

// A table of 400 rows each spanning all of them: Qt lays it out for many seconds.
TEST(Desktop, ABrowserHeldByAPageIsEndedSaidAndReplacedWhileTheServerRunsOn)
{
    std::string rows;
    for (int i = 0; i < 400; ++i)
        rows += "<tr><td rowspan=400>x</td></tr>";
    TOnePageServer web("<html><body><table>" + rows + "</table></body></html>");
    ASSERT_GT(web.Port(), 0);
    const std::string address = "http://127.0.0.1:" + std::to_string(web.Port()) + "/rowspan.html";
    TDesktop desktop(1600, 1000, true);
    ASSERT_TRUE(desktop.Ready());
    const std::string volume = desktop.Volume().Path();
    desktop.Volume().Write("bin/LastOpenedForms.ini", "[Parent-MainForm]\nFormName-1=FormBrowser\n");
    ASSERT_TRUE(desktop.Start());
    std::map<std::string, TWindow> windows;
    const char* browserTitle = "^Internal Browser$";
    ASSERT_TRUE(desktop.WaitForWindows({kMainTitle, browserTitle}, windows)) << desktop.Server().Log();
    int held = 0;
    ASSERT_TRUE(WaitUntil([&] { return (held = BrowserPid(volume)) > 0; }, 30s));

    Output({"xdotool", "windowactivate", "--sync", windows[browserTitle].Id}, desktop.Display());
    Output({"xdotool", "key", "ctrl+a"}, desktop.Display());
    Output({"xdotool", "type", "--delay", "5", address}, desktop.Display());
    Output({"xdotool", "key", "Return"}, desktop.Display());

    const std::string said = "Page too costly to show: " + address + "; the Internal Browser did not answer";
    EXPECT_TRUE(WaitUntil([&] { return desktop.Server().Log().find(said) != std::string::npos; }, 60s))
        << desktop.Server().Log();
    int fresh = 0;
    EXPECT_TRUE(WaitUntil([&] { return (fresh = BrowserPid(volume)) > 0 && fresh != held; }, 30s));
    EXPECT_TRUE(WaitUntil([&] { return FindWindow(desktop.Display(), browserTitle, true).has_value(); }, 30s));
    EXPECT_EQ(desktop.Server().WaitForExit(0ms), -1) << "the server runs on";
    const std::string errors = [&] {
        std::string all;
        for (const auto& e : std::filesystem::recursive_directory_iterator(volume))
            if (e.path().extension() == ".err")
                all += desktop.Volume().Read(std::filesystem::relative(e.path(), volume).string());
        return all;
    }();
    EXPECT_NE(errors.find("Page too costly to show: " + address), std::string::npos) << "in the error log";
    EXPECT_EQ(desktop.Server().Stop(), 0) << desktop.Server().Log();
}

TEST(Desktop, AQuestionStandsAboveTheWindowsOnTopAndTakesTheKeysAndANewWindowOpensAboveDownloadMasters)
{
    const char* masters = "^Download Masters$";
    const char* converter = "^Convert T2 File$";
    const char* confirm = "^Confirm$";
    OnBothDesktops(1920, 1080, [&](TDesktop& desktop) {
        const bool manager = desktop.Manager();
        desktop.Volume().Write("bin/LastOpenedForms.ini",
                               "[Parent-Application]\nFormName-1=FormErrorLog\nFormName-2=FormDownloadMasters\n");
        ASSERT_TRUE(desktop.Start());
        std::map<std::string, TWindow> windows;
        ASSERT_TRUE(desktop.WaitForWindows({kMainTitle, kErrorLog, masters}, windows)) << desktop.Server().Log();
        const std::optional<TRect> menus = MenuBar(desktop.Display(), windows[kMainTitle]);
        ASSERT_TRUE(menus);
        const auto above = [&](const TWindow& upper, const char* lower) {
            return WaitUntil(
                [&] {
                    const std::vector<unsigned long> stack = Stacking(desktop.Display(), manager);
                    const long under = StackAt(stack, windows[lower].Id);
                    return under >= 0 && StackAt(stack, upper.Id) > under;
                },
                30s);
        };

        const std::optional<TWindow> convert = UseMenus(desktop.Display(), *menus, kFileConvert, converter, manager);
        ASSERT_TRUE(convert) << "File > Convert T2 File opened no window";
        EXPECT_TRUE(above(*convert, masters)) << "the converter opened under Download Masters";

        // With the focus, the box takes the keys: Esc says no and the server runs on.
        for (const char* answer : {"Escape", "Return"}) {
            const std::optional<TWindow> box = UseMenus(desktop.Display(), *menus, kFileExit, confirm, manager);
            ASSERT_TRUE(box) << "File > Exit asked nothing";
            EXPECT_TRUE(above(*box, kErrorLog)) << "\"Confirm\" waits under the error log";
            ASSERT_TRUE(WaitUntil([&] { return HasFocus(desktop.Display(), *box); }, 30s)) << "\"Confirm\" has no focus";
            Output({"xdotool", "key", answer}, desktop.Display());
            if (std::strcmp(answer, "Escape") == 0) {
                EXPECT_TRUE(WaitUntil([&] { return !FindWindow(desktop.Display(), confirm, false); }, 30s));
                EXPECT_EQ(desktop.Server().WaitForExit(500ms), -1) << desktop.Server().Log();
            }
        }
        EXPECT_EQ(desktop.Server().WaitForExit(60s), 0) << desktop.Server().Log();
    });
}

// The browser runs in a process of its own and stays on top: a click on it while "Confirm" is up
// must not cover the box, which would wait unseen; after the box the browser is on top again.
TEST(Desktop, AClickOnTheBrowserLeavesTheServersQuestionAboveIt)
{
    TDesktop desktop(800, 600, true);
    ASSERT_TRUE(desktop.Ready());
    const char* browser = "^Internal Browser$";
    const char* confirm = "^Confirm$";
    desktop.Volume().Write("bin/LastOpenedForms.ini", "[Parent-MainForm]\nFormName-1=FormBrowser\n");
    ASSERT_TRUE(desktop.Start());
    std::map<std::string, TWindow> windows;
    ASSERT_TRUE(desktop.WaitForWindows({kMainTitle, browser}, windows)) << desktop.Server().Log();
    const std::optional<TRect> menus = MenuBar(desktop.Display(), windows[kMainTitle]);
    ASSERT_TRUE(menus);
    const auto onTop = [&](bool wanted) {
        return WaitUntil(
            [&] {
                const std::optional<TWindow> w = FindWindow(desktop.Display(), browser, true);
                return w && (Output({"xprop", "-id", w->Id, "_NET_WM_STATE"}, desktop.Display())
                                 .find("_NET_WM_STATE_ABOVE") != std::string::npos) == wanted;
            },
            30s);
    };
    ASSERT_TRUE(onTop(true));

    const std::optional<TWindow> box = UseMenus(desktop.Display(), *menus, kFileExit, confirm, true);
    ASSERT_TRUE(box) << "File > Exit asked nothing";
    EXPECT_TRUE(onTop(false)) << "the browser stays in the layer above the box";
    std::optional<TWindow> shown;
    ASSERT_TRUE(WaitUntil([&] { return (shown = FindWindow(desktop.Display(), browser, true)).has_value(); }, 30s));
    // Its left edge: the main window, raised with its box, covers the browser's middle.
    const TRect main = windows[kMainTitle].Frame;
    const int x = shown->Client.Left + 4, y = shown->Client.Top + shown->Client.Height / 2;
    ASSERT_FALSE(x >= main.Left && x < main.Right() && y >= main.Top && y < main.Bottom()) << main;
    Output({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"}, desktop.Display());
    std::this_thread::sleep_for(1s);
    const std::vector<unsigned long> stack = Stacking(desktop.Display(), true);
    const long under = StackAt(stack, FindWindow(desktop.Display(), browser, true)->Id);
    EXPECT_GT(StackAt(stack, box->Id), under) << "\"Confirm\" waits under the browser";

    Output({"xdotool", "windowactivate", "--sync", box->Id}, desktop.Display());
    Output({"xdotool", "key", "Escape"}, desktop.Display());
    EXPECT_TRUE(WaitUntil([&] { return !FindWindow(desktop.Display(), confirm, false); }, 30s));
    EXPECT_TRUE(onTop(true)) << "the browser took its layer back";
    const std::optional<TWindow> after = FindWindow(desktop.Display(), browser, true);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->Client, shown->Client) << "the browser came back where it stood";
}

TEST(Desktop, AfterARestartTheMainWindowStandsAboveTheWindowsReopenedAndEveryPlaceIsKept)
{
    // Windows among the others, two at the screen's corner, and one that stays on top.
    const std::vector<std::string> normal = {"^Convert T2 File$",      "^Real-time Data \\( CB \\)$",
                                             "^VOVoderoC1 started on [0-9]+$", "^NSECM 2 Tick2$",
                                             "^NSEFO 2 Tick2$",        "^Download Masters$"};
    OnBothDesktops(800, 600, [&](TDesktop& desktop) {
        const bool manager = desktop.Manager();
        desktop.Volume().Write("bin/LastOpenedForms.ini",
                               "[Parent-Application]\nFormName-1=FormConvertT2toT13\nFormName-2=FormKeyDataCBNew\n"
                               "FormName-3=FormNseCM2Tick2\nFormName-4=FormNseFO2Tick2\n"
                               "FormName-5=FormDownloadMasters\nFormName-6=FormErrorLog\n"
                               "[Parent-MainForm]\nFormName-1=FormTCPServer\n");
        std::map<std::string, TWindow> first;
        for (int start = 0; start < 3; ++start) {
            SCOPED_TRACE(start == 0 ? "first start" : "restart " + std::to_string(start));
            ASSERT_TRUE(desktop.Start());
            std::map<std::string, TWindow> windows;
            ASSERT_TRUE(desktop.WaitForWindows(WithMainAnd(normal, {kErrorLog}), windows)) << desktop.Server().Log();
            desktop.ExpectOnTheScreenClearOfTheMenus(windows);
            const std::string& main = windows[kMainTitle].Id;
            EXPECT_TRUE(WaitUntil(
                [&] {
                    const std::vector<unsigned long> stack = Stacking(desktop.Display(), manager);
                    return std::all_of(normal.begin(), normal.end(), [&](const std::string& title) {
                        return StackAt(stack, main) > StackAt(stack, windows[title].Id);
                    });
                },
                30s))
                << "a window reopened stands above the main window";
            if (start == 0) {
                first = windows;
            } else {
                for (const auto& [title, w] : windows) {
                    const TRect& was = first[title].Frame;
                    EXPECT_TRUE(w.Frame.Left == was.Left && w.Frame.Top == was.Top)
                        << title << " at " << w.Frame << ", at the first start " << was;
                }
            }
            ASSERT_EQ(desktop.Server().Stop(), 0) << desktop.Server().Log();
        }
    });
}

} // namespace
