#include "store/KxDModuleCB.h"

TDataModuleCodeBase::TDataModuleCodeBase()
{
    // FoxPro 3.0 files opened for writing, one opener at a time. The engine never waits
    // for a lock and reports every failure to its caller, so there are no lock attempts,
    // delays or message boxes to set.
    CBEngine.Settings.CodePage = kXbCodePageAnsi;
    CBEngine.Settings.ReadOnly = false;
    CBEngine.Settings.AccessMode = kXbAccessExclusive;
}

TDataModuleCodeBase::~TDataModuleCodeBase() { CBEngine.CloseAll(); }
