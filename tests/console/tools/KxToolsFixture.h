// The operator's tools over the real platform layers: a test volume with the executable
// in it, the Qt HTTP client and text decoder, libzip and the ODBC connection installed,
// questions answered by the test.
#pragma once

#include "platform/qt/LibZipArchive.h"
#include "platform/qt/CurlHttpClient.h"
#include "platform/qt/QtSqlConnection.h"
#include "platform/qt/QtTextDecoder.h"
#include "tests/foundation/KxTestDialogs.h"
#include "tests/foundation/KxTestFolder.h"
#include "tests/platform_qt/QtTestLoop.h"

struct TToolsFixture {
    TToolsFixture()
    {
        App();
        InstallCurlHttpClientFactory();
        InstallQtTextDecoder();
        InstallLibZipOpener();
        InstallQtSqlConnectionFactory();
    }
    ~TToolsFixture()
    {
        SetHttpClientFactory(nullptr);
        SetTextDecoder(nullptr);
        SetZipOpener(nullptr);
        SetSqlConnectionFactory(nullptr);
    }
    TTestVolume Volume;
    TScriptedDialogs Dialogs{TModalResult::mrOk};
};
