// Internet settings: the file, the dialog's rules, and what reaches the HTTP clients.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "console/tools/KxDownloadSettings.h"
#include "foundation/KxIniFile.h"
#include "foundation/KxUtilsCrypto.h"
#include "tests/console/tools/KxToolsFixture.h"
#include "tests/foundation/KxTestErrorLog.h"
#include "tests/foundation/KxTestPipe.h"

namespace {

struct DownloadSettingsTest : testing::Test, TToolsFixture {
    void WriteFile(const std::string& text) { Volume.Folder().Write("bin/ProxySettings.ini", text); }
    TFormDownlaodSettigns Form;
};

TEST_F(DownloadSettingsTest, NoInternetDisablesEverythingAndIsKeptOnSave)
{
    WriteFile("[ProxySettings]\r\nConType=2\r\nServer=proxy.lan\r\nPort=3128\r\n");
    TProxySettings s;
    Form.LoadSettings(s);
    EXPECT_EQ(s.ConnectionType, kConnectionNoInternet);
    EXPECT_TRUE(Form.chkNoInternet);
    EXPECT_FALSE(Form.cmbConnectionTypeEnabled);
    EXPECT_FALSE(Form.EditsEnabled);
    bool ok = false;
    Form.ShowModal([&](TModalResult r) { ok = r == TModalResult::mrOk; });
    Form.btnSaveClick();
    EXPECT_TRUE(ok);
    EXPECT_EQ(Form.Settings().ConnectionType, kConnectionNoInternet);
    THttpProxy proxy;
    std::string reason;
    EXPECT_FALSE(ProxyOf(Form.Settings(), proxy, reason));
}

TEST_F(DownloadSettingsTest, TheDialogsRules)
{
    WriteFile("[ProxySettings]\r\nConType=1\r\nServer=proxy.lan\r\nPort=3128\r\nUserName=u\r\nPassword=old\r\n");
    TProxySettings s;
    Form.LoadSettings(s);
    EXPECT_EQ(s.Password, "old"); // written in the clear by an older run
    EXPECT_TRUE(Form.EditsEnabled);
    EXPECT_EQ(Form.edtPort, "3128");

    // "0-Direct" empties the fields and sets the port to 80.
    Form.cmbConnectionType = 0;
    Form.cmbConnectionTypeChange();
    EXPECT_EQ(Form.edtServer, "");
    EXPECT_EQ(Form.edtPort, "80");
    EXPECT_FALSE(Form.EditsEnabled);

    // Only digits and backspace reach the port.
    EXPECT_FALSE(TFormDownlaodSettigns::edtPortKeyPress('a'));
    EXPECT_TRUE(TFormDownlaodSettigns::edtPortKeyPress('7'));
    EXPECT_TRUE(TFormDownlaodSettigns::edtPortKeyPress('\b'));

    struct TCase {
        std::string Port;
        bool Saved;
        int32_t Expected;
    };
    for (const TCase& c : {TCase{"", true, 80}, TCase{"70000", false, 0}, TCase{"0", false, 0},
                           TCase{"8080", true, 8080}}) {
        Form.ShowModal({});
        Form.cmbConnectionType = 1;
        Form.edtServer = " proxy.lan ";
        Form.edtPort = c.Port;
        Form.edtPassword = "pa;ss";
        Dialogs.Texts.clear();
        Form.btnSaveClick();
        EXPECT_EQ(Form.Visible(), !c.Saved) << c.Port;
        if (c.Saved)
            EXPECT_EQ(Form.Settings().Port, c.Expected);
        else
            EXPECT_FALSE(Dialogs.Texts.empty()) << c.Port;
        Form.Close();
    }

    // The password is sealed in the file and reads back the same.
    const std::string stored = TIniFile(Form.FileName()).ReadString("ProxySettings", "Password", "");
    EXPECT_EQ(stored.find("pa;ss"), std::string::npos);
    TProxySettings again;
    Form.LoadSettings(again);
    EXPECT_EQ(again.Password, "pa;ss");
    EXPECT_EQ(again.Server, "proxy.lan");
}

// What cannot be read is said, never waited on: the machine key of a sealed password, or the
// file itself.
TEST_F(DownloadSettingsTest, APipeAtTheKeyOrTheFileIsSaid)
{
    WriteFile("[ProxySettings]\r\nConType=1\r\nServer=proxy.lan\r\nPassword=" + ProtectSecret("pa;ss") + "\r\n");
    TProxySettings s;
    EXPECT_EQ(Form.LoadSettings(s), "");
    EXPECT_EQ(s.Password, "pa;ss");

    const TCapturedErrorLog errorLog;
    ASSERT_EQ(::unlink(SecretKeyFileName().c_str()), 0);
    TTestPipe key(SecretKeyFileName());
    ASSERT_TRUE(key.Made());
    EXPECT_EQ(Form.LoadSettings(s),
              "the proxy password cannot be opened: " + SecretKeyFileName() + ": a named pipe, not a regular file");
    EXPECT_EQ(s.Password, "");
    EXPECT_EQ(s.Server, "proxy.lan");

    ASSERT_EQ(::unlink(Form.FileName().c_str()), 0);
    TTestPipe file(Form.FileName());
    ASSERT_TRUE(file.Made());
    TProxySettings defaults;
    EXPECT_EQ(Form.LoadSettings(defaults), Form.FileName() + ": a named pipe, not a regular file; the defaults are used");
    EXPECT_EQ(defaults.Server, "");
    EXPECT_EQ(errorLog.Entries,
              (std::vector<std::string>{
                  Form.Name + "|Error|Proxy password not used: " + ExtractFileName(SecretKeyFileName()) +
                      ": a named pipe, not a regular file; in " + ExtractFilePath(SecretKeyFileName()),
                  Form.Name + "|Error|" + ExtractFileName(Form.FileName()) + ": a named pipe, not a regular file; in " +
                      ExtractFilePath(Form.FileName())}));
    EXPECT_FALSE(key.Opened());
    EXPECT_FALSE(file.Opened());
}

// A file that cannot be read is said once for each read: the menu reads it before it shows
// the dialog, whose first showing then leaves it; a dialog shown with nothing read before (a
// window reopened at the start) reads it itself.
TEST_F(DownloadSettingsTest, AFileThatCannotBeReadIsSaidOnceForEachRead)
{
    std::filesystem::create_directories(ExtractFilePath(Form.FileName()));
    TTestPipe file(Form.FileName());
    ASSERT_TRUE(file.Made());
    const TCapturedErrorLog errorLog;
    TProxySettings s;
    EXPECT_NE(Form.LoadSettings(s), "");
    Form.ShowModal({});
    EXPECT_EQ(errorLog.Entries.size(), 1u);
    Form.Close();

    TFormDownlaodSettigns reopened;
    reopened.Show();
    EXPECT_EQ(errorLog.Entries.size(), 2u);
    EXPECT_FALSE(file.Opened());
}

TEST_F(DownloadSettingsTest, WhatTheClientsGet)
{
    THttpProxy proxy;
    std::string reason;
    EXPECT_TRUE(ProxyOf({kConnectionDirect, "ignored", 3128, "u", "p"}, proxy, reason));
    EXPECT_TRUE(proxy.Host.empty());
    EXPECT_TRUE(ProxyOf({kConnectionProxy, "proxy.lan", 3128, "u", "p"}, proxy, reason));
    EXPECT_EQ(proxy.Host, "proxy.lan");
    EXPECT_EQ(proxy.Port, 3128);
    EXPECT_FALSE(ProxyOf({kConnectionProxy, "proxy.lan", 0, "", ""}, proxy, reason));
    EXPECT_FALSE(ProxyOf({kConnectionProxy, "proxy.lan", 65536, "", ""}, proxy, reason));
}

} // namespace
