#include "foundation/KxCustomForm.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "KxTestFolder.h"
#include "KxTestPipe.h"
#include "foundation/KxCustomMainForm.h"
#include "foundation/KxIniFile.h"
#include "foundation/KxRegistryFile.h"
#include "foundation/KxUtilsDate.h"

namespace {

// A tool form that records its close and may refuse it.
struct ToolForm : TFormCustom {
    using TFormCustom::TFormCustom;
    bool allowClose = true;
    int closes = 0;
    bool FormCloseQuery() override { return allowClose; }
    void FormClose() override { ++closes; }
};

using Section = std::vector<std::pair<std::string, std::string>>;

} // namespace

TEST(CustomForm, ActivationMovesTheLeftEdgeElseTheTopEdgeInside)
{
    struct Case { TWindowBounds window; TWindowBounds moved; };
    const TWindowBounds monitor{0, 0, 1920, 1080};
    const Case cases[] = {
        {{-50, -20, 300, 200}, {0, -20, 300, 200}}, // only the left edge, once
        {{10, -20, 300, 200}, {10, 0, 300, 200}},
        {{10, 20, 300, 200}, {10, 20, 300, 200}},
        {{1800, 1000, 300, 200}, {1800, 1000, 300, 200}}, // past the far edges: left alone
    };
    for (const Case& c : cases) {
        ToolForm form("Tool");
        int moves = 0;
        form.OnBoundsChanged = [&] { ++moves; };
        form.Bounds = c.window;
        form.FormActivate(monitor);
        EXPECT_EQ(form.Bounds, c.moved);
        EXPECT_EQ(moves, c.moved == c.window ? 0 : 1);
    }
    ToolForm second("Tool2");
    second.Bounds = {100, 50, 300, 200};
    second.FormActivate({1920, 100, 1280, 1024}); // a second monitor to the right
    EXPECT_EQ(second.Bounds, (TWindowBounds{1920, 50, 300, 200}));
}

TEST(Form, AWindowOpensBesideItsOwnerOrCentredNeverOverItsMenusNorPastTheMonitor)
{
    const TWindowBounds monitor{0, 0, 1280, 1024};
    const TWindowBounds main{0, 0, 686, 460};
    const int32_t menus = 25; // the foot of the main window's menu bar
    struct Case {
        const char* what;
        TFormPosition position;
        TWindowBounds owner;
        TWindowBounds window; // its frame's size, then where the frame opens
        TWindowBounds opens;
    };
    const Case cases[] = {
        {"right", TFormPosition::BesideOwner, main, {0, 0, 500, 400}, {686, 0, 500, 400}},
        {"below: too wide for the right", TFormPosition::BesideOwner, main, {0, 0, 720, 460}, {0, 460, 720, 460}},
        {"below, moved inside", TFormPosition::BesideOwner, {600, 0, 680, 460}, {0, 0, 800, 300}, {480, 460, 800, 300}},
        {"left", TFormPosition::BesideOwner, {700, 0, 580, 1000}, {0, 0, 500, 400}, {200, 0, 500, 400}},
        {"above", TFormPosition::BesideOwner, {0, 600, 1280, 424}, {0, 0, 500, 400}, {0, 200, 500, 400}},
        {"right, lifted inside", TFormPosition::BesideOwner, {0, 800, 400, 224}, {0, 0, 500, 400}, {400, 624, 500, 400}},
        {"no room: below the menus", TFormPosition::BesideOwner, {0, 0, 1280, 900}, {0, 0, 720, 460}, {560, 25, 720, 460}},
        {"centred", TFormPosition::OwnerCenter, main, {0, 0, 400, 200}, {143, 130, 400, 200}},
        {"centred, inside", TFormPosition::OwnerCenter, main, {0, 0, 760, 320}, {0, 70, 760, 320}},
        {"centred, below the menus", TFormPosition::OwnerCenter, {0, 0, 686, 200}, {0, 0, 760, 320}, {0, 25, 760, 320}},
        {"too large: made to fit below the menus", TFormPosition::BesideOwner, main, {0, 0, 1400, 1100},
         {0, 25, 1280, 999}},
        {"centred, shortened below the menus", TFormPosition::OwnerCenter, {0, 0, 1280, 1000}, {0, 0, 600, 1024},
         {340, 25, 600, 999}},
        {"screen centre", TFormPosition::ScreenCenter, main, {0, 0, 400, 200}, {440, 412, 400, 200}},
        {"screen centre, below the menus", TFormPosition::ScreenCenter, {300, 400, 686, 460}, {0, 0, 400, 300},
         {440, 425, 400, 300}},
        // An owner kept on a larger screen: its left side lies off this one, so the window
        // goes above it.
        {"owner off the monitor: nothing off it", TFormPosition::BesideOwner, {1300, 580, 666, 505},
         {0, 0, 430, 537}, {850, 43, 430, 537}},
        {"owner below the monitor: no side, no menus on it", TFormPosition::BesideOwner, {0, 1100, 1280, 400},
         {0, 0, 500, 400}, {780, 0, 500, 400}},
        {"corner, clear of the owner", TFormPosition::ScreenCorner, {440, 282, 686, 460}, {0, 0, 420, 320},
         {0, 0, 420, 320}},
        {"corner, touching the title bar", TFormPosition::ScreenCorner, {420, 320, 686, 460}, {0, 0, 420, 320},
         {0, 0, 420, 320}},
        {"corner over the menus: beside", TFormPosition::ScreenCorner, {169, 144, 686, 460}, {0, 0, 420, 320},
         {855, 144, 420, 320}},
        {"corner over the title bar, no side: below the menus", TFormPosition::ScreenCorner, {410, 310, 686, 460},
         {0, 0, 420, 320}, {860, 335, 420, 320}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OpeningBounds(c.position, c.window, c.owner, monitor, c.owner.Top + menus), c.opens) << c.what;
    // On a second monitor to the right.
    EXPECT_EQ(OpeningBounds(TFormPosition::BesideOwner, {0, 0, 500, 400}, {1280, 100, 686, 460}, {1280, 0, 1920, 1080}, 125),
              (TWindowBounds{1966, 100, 500, 400}));
}

TEST(Form, APlaceIsFittedToTheMonitorWholeFrameIncluded)
{
    const TWindowBounds monitor{0, 0, 1024, 768};
    struct Case {
        const char* what;
        TWindowBounds frame;
        TWindowBounds fitted;
    };
    const Case cases[] = {
        {"inside: unchanged", {10, 20, 300, 200}, {10, 20, 300, 200}},
        {"kept on 1920x1080", {1259, 580, 666, 505}, {358, 263, 666, 505}},
        {"above and left", {-50, -30, 300, 200}, {0, 0, 300, 200}},
        {"larger: made smaller", {100, 100, 1300, 900}, {0, 0, 1024, 768}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FitBounds(c.frame, monitor), c.fitted) << c.what;
    EXPECT_EQ(FitBounds({100, 50, 300, 200}, {1920, 100, 1280, 1024}), (TWindowBounds{1920, 100, 300, 200}))
        << "onto a second monitor";
}

TEST(CustomForm, EscapeClosesUnlessTheFormRefuses)
{
    ToolForm form("Tool");
    std::vector<bool> seen;
    form.OnVisibleChanged = [&](bool v) { seen.push_back(v); };
    form.Show();
    EXPECT_FALSE(form.FormKeyPress('a'));
    EXPECT_TRUE(form.Visible());

    form.allowClose = false;
    EXPECT_TRUE(form.FormKeyPress(TFormCustom::kEscape));
    EXPECT_TRUE(form.Visible());

    form.allowClose = true;
    form.FormKeyPress(TFormCustom::kEscape);
    EXPECT_FALSE(form.Visible());
    EXPECT_EQ(form.closes, 1);
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
}

TEST(CustomForm, WindowStateIsSavedAtDestructionUnderItsKey)
{
    TTestVolume volume;
    {
        ToolForm form("Tool");
        form.WindowStateKey = "C:-Tool";
        form.Bounds = {40, 30, 640, 480};
        form.WindowState = TWindowShowState::Maximized;
    }
    {
        ToolForm never("Never"); // no window, no bounds: nothing saved
    }
    ToolForm again("Other");
    EXPECT_FALSE(again.RestoreWindowState());
    again.WindowStateKey = "C:-Tool";
    int moves = 0;
    again.OnBoundsChanged = [&] { ++moves; };
    ASSERT_TRUE(again.RestoreWindowState());
    EXPECT_EQ(again.Bounds, (TWindowBounds{40, 30, 640, 480}));
    EXPECT_EQ(again.WindowState, TWindowShowState::Maximized);
    EXPECT_EQ(moves, 1);
    ToolForm never("Never");
    EXPECT_FALSE(never.RestoreWindowState());

    // A hand-edited state that is not five integers in range restores nothing.
    for (const char* text : {"1,2,3", "1,2,3,4,0,6", "1,2,x,4,0", "1,2,99999999999,4,0", "1,2,0,4,0", "1,2,3,4,3"}) {
        RegistryWriteValue(TRegistryRoot::CurrentUser, "Software\\ZiDEZozizu\\WindowState", "C:-Tool", text);
        EXPECT_FALSE(again.RestoreWindowState()) << text;
    }
    EXPECT_EQ(again.Bounds, (TWindowBounds{40, 30, 640, 480}));
}

TEST(CustomMainForm, OpenFormsFileListsTheVisibleWindowsOfEachOwner)
{
    TTestVolume volume;
    const std::string file = volume.Folder() / "bin/LastOpenedForms.ini";
    {
        TFormCustomMain main("FormVOVoderoMain");
        main.Show();
        ToolForm hidden("FormErrorLog");
        main.SaveOpenForms(file);
        const TIniFile ini(file);
        EXPECT_EQ(ini.ReadSectionValues("Parent-Application"), (Section{{"FormName-1", ""}}));
        EXPECT_EQ(ini.ReadSectionValues("Parent-MainForm"), (Section{{"FormName-1", ""}}));
        std::string why;
        EXPECT_TRUE(main.RestoreOpenForms(file, why));
        EXPECT_FALSE(hidden.Visible());

        ToolForm log("FormErrorLog");
        ToolForm settings("FormDownlaodSettigns");
        ToolForm server("FormTCPServer", TForm::TOwner::MainForm);
        log.Show();
        settings.Show();
        server.Show();
        // The operator's file, saved by root, stays the operator's (any other process keeps
        // its own), with its mode.
        const bool root = ::geteuid() == 0;
        const uid_t owner = root ? 4321 : ::geteuid();
        const gid_t group = root ? 4322 : ::getegid();
        ASSERT_EQ(::chown(file.c_str(), owner, group), 0);
        ::chmod(file.c_str(), 0600);
        main.SaveOpenForms(file);
        const TIniFile again(file);
        EXPECT_EQ(again.ReadSectionValues("Parent-Application"),
                  (Section{{"FormName-1", "FormErrorLog"}, {"FormName-2", "FormDownlaodSettigns"}}));
        EXPECT_EQ(again.ReadSectionValues("Parent-MainForm"), (Section{{"FormName-1", "FormTCPServer"}}));
        struct stat st{};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, owner);
        EXPECT_EQ(st.st_gid, group);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        // A list shorter than the file's leaves none of the file's names behind.
        settings.Close();
        main.SaveOpenForms(file);
        EXPECT_EQ(TIniFile(file).ReadSectionValues("Parent-Application"), (Section{{"FormName-1", "FormErrorLog"}}));
        // The same windows again: the file is not written (a rewrite renames a new file over
        // it, which would part it from a second link to the old one).
        ASSERT_EQ(::link(file.c_str(), (file + ".link").c_str()), 0);
        main.SaveOpenForms(file);
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_nlink, 2u);
    }

    // The next run: names match without regard to case, by owner; unknown names are skipped.
    volume.Folder().Write("bin/LastOpenedForms.ini",
                          "[Parent-Application]\nFormName-1=formerrorlog\nFormName-2=Gone\n"
                          "FormName-3=FormTCPServer\n[Parent-MainForm]\nFormName-1=FormTCPServer\n");
    TFormCustomMain main("FormVOVoderoMain");
    ToolForm log("FormErrorLog");
    ToolForm settings("FormDownlaodSettigns");
    ToolForm server("FormTCPServer", TForm::TOwner::MainForm);
    std::string why;
    EXPECT_TRUE(main.RestoreOpenForms(file, why));
    EXPECT_TRUE(log.Visible());
    EXPECT_FALSE(settings.Visible());
    EXPECT_TRUE(server.Visible());
    EXPECT_FALSE(main.RestoreOpenForms(volume.Folder() / "missing.ini", why));
    EXPECT_EQ(why, "") << "a missing list is no failure";
    // A pipe at the name is refused at once and said, never waited on.
    const std::string piped = volume.Folder() / "bin/piped.ini";
    TTestPipe pipe(piped);
    ASSERT_TRUE(pipe.Made());
    log.Close();
    EXPECT_FALSE(main.RestoreOpenForms(piped, why));
    EXPECT_EQ(why, "a named pipe, not a regular file");
    EXPECT_FALSE(pipe.Opened());
    EXPECT_FALSE(log.Visible());
}

TEST(CustomMainForm, AWindowTheFileAsksToReopenStaysListedUntilItIsReopened)
{
    TTestVolume volume;
    const std::string file = volume.Folder() / "bin/LastOpenedForms.ini";
    volume.Folder().Write("bin/LastOpenedForms.ini", "[Parent-Application]\nFormName-1=FormErrorLog\n"
                                                     "FormName-2=Gone\n[Parent-MainForm]\nFormName-1=FormTCPServer\n");
    {
        // A start that ends before the list is restored loses none of it.
        TFormCustomMain main("FormVOVoderoMain");
        ToolForm masters("FormDownloadMasters");
        masters.Show();
        main.SaveOpenForms(file);
        const TIniFile ini(file);
        EXPECT_EQ(ini.ReadSectionValues("Parent-Application"),
                  (Section{{"FormName-1", "FormDownloadMasters"}, {"FormName-2", "FormErrorLog"},
                           {"FormName-3", "Gone"}}));
        EXPECT_EQ(ini.ReadSectionValues("Parent-MainForm"), (Section{{"FormName-1", "FormTCPServer"}}));
    }

    // A restore that fails on the way keeps those after the failure; one reopened and then
    // closed goes.
    struct Failing : ToolForm {
        using ToolForm::ToolForm;
        void FormShow() override { throw std::runtime_error("cannot show"); }
    };
    volume.Folder().Write("bin/LastOpenedForms.ini", "[Parent-Application]\nFormName-1=FormErrorLog\n"
                                                     "FormName-2=FormBroken\nFormName-3=FormLoadFile\n");
    TFormCustomMain main("FormVOVoderoMain");
    ToolForm log("FormErrorLog");
    Failing broken("FormBroken");
    ToolForm picker("FormLoadFile");
    std::string why;
    EXPECT_THROW(main.RestoreOpenForms(file, why), std::runtime_error);
    EXPECT_TRUE(log.Visible());
    EXPECT_FALSE(picker.Visible());
    log.Close();
    main.SaveOpenForms(file);
    EXPECT_EQ(TIniFile(file).ReadSectionValues("Parent-Application"),
              (Section{{"FormName-1", "FormBroken"}, {"FormName-2", "FormLoadFile"}}));
}

TEST(FrameAppInfo, DateTimeLabel)
{
    const TDateTime t = EncodeDate(2026, 12, 12) + EncodeTime(14, 5, 9, 0);
    EXPECT_EQ(TFrameAppInfo::FormatDateTimeLabel(t), "12 Dec, 2026 - 02:05:09 PM [Saturday]");
    TFrameAppInfo info;
    int changes = 0;
    info.OnChange = [&] { ++changes; };
    info.SetValues("/opt/zi/", "2.4", "1.0.0.7", t);
    EXPECT_EQ(info.LabelDeployerVersionNo, "2.4");
    EXPECT_EQ(changes, 1);
}
