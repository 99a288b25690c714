// The server's forms as the program makes and wires them (main form, tick store chain, the
// producer and the UDP sender when given), on whatever volume, clock and sockets the caller
// installed; and a free loopback port. Shared by the console tests, the request fuzz target
// and the benchmarks.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

#include "console/KxVOVoderoMain.h"
#include "tests/platform_qt/KxFreePort.h"
#include "store/KxDModuleCB.h"
#include "store/KxKeyDataCBNew.h"
#include "store/KxKeyDataMem.h"
#include "store/KxTick2Builder.h"

struct TServerParts {
    ~TServerParts() { Close(); }

    // Makes the forms in the program's order, plants them and runs the first activation.
    void Open(TAppForms others = {})
    {
        Main = std::make_unique<TFormVOVoderoMain>();
        Module = std::make_unique<TDataModuleCodeBase>();
        KeyData = std::make_unique<TFormKeyDataCBNew>(*Module);
        Mem = std::make_unique<TFormKeyDataMem>(KeyData.get());
        KeyData->KeyDataMem = Mem.get();
        Builder = std::make_unique<TFormTick2Builder>();
        KeyData->Tick2Builder = Builder.get();
        others.KeyData = KeyData.get();
        others.KeyDataMem = Mem.get();
        others.Tick2Builder = Builder.get();
        Main->AppForms = others;
        Main->Headless = Headless;
        Main->FormActivate();
    }
    // The main form first, as the program frees them.
    void Close()
    {
        Main.reset();
        Builder.reset();
        Mem.reset();
        KeyData.reset();
        Module.reset();
    }

    // The main form runs without windows.
    bool Headless = false;
    std::unique_ptr<TFormVOVoderoMain> Main;
    std::unique_ptr<TDataModuleCodeBase> Module;
    std::unique_ptr<TFormKeyDataCBNew> KeyData;
    std::unique_ptr<TFormKeyDataMem> Mem;
    std::unique_ptr<TFormTick2Builder> Builder;
};

