#include "platform/xbase/XbEngine.h"

#include <algorithm>

#include "platform/xbase/XbTable.h"

TXbEngine::~TXbEngine() { CloseAll(); }

void TXbEngine::CloseAll()
{
    // Close() unregisters, so take from the back until none is left.
    while (!FOpen.empty())
        FOpen.back()->Close();
}

void TXbEngine::Register(TXbTable* table) { FOpen.push_back(table); }

void TXbEngine::Unregister(TXbTable* table)
{
    FOpen.erase(std::remove(FOpen.begin(), FOpen.end(), table), FOpen.end());
}
