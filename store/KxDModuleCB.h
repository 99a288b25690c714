// TDataModuleCodeBase: the engine and the database component through which the tick
// store opens its day table (the trade and OHLC tables have their own handle, TCbData).
#pragma once

#include "platform/xbase/CBTable.h"
#include "platform/xbase/XbEngine.h"

class TDataModuleCodeBase {
public:
    TDataModuleCodeBase();
    // Closes every table of the database, then the engine.
    ~TDataModuleCodeBase();
    TDataModuleCodeBase(const TDataModuleCodeBase&) = delete;
    TDataModuleCodeBase& operator=(const TDataModuleCodeBase&) = delete;

    TXbEngine CBEngine;
    TCBDataBase CBDataBase{CBEngine};
};
