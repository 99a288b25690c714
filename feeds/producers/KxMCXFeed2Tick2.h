// TFormMCXFeed2Tick2 ("MCXFeed 2 Tick2"): the form of the older MCX path. The program makes it
// and nothing feeds it: it keeps its empty symbol list and its one setting, "Process Only
// Today's data?".
#pragma once

#include "feeds/masters/KxSymbol2ScripNo.h"
#include "foundation/KxCustomForm.h"

class TFormMCXFeed2Tick2 : public TFormCustom {
public:
    // Window state under the executable's drive + "-MCXFeed2Tick2"; the box from its setting.
    TFormMCXFeed2Tick2();
    ~TFormMCXFeed2Tick2() override;

    // "Process Only Today's data?": saved as the drive + "MCXFeedParser-ProcessOnlyTodayData".
    void CheckBoxProcessTodayClick(bool checked);
    bool CheckBoxProcessToday = true;

    TSymbol2ScripNo Symbols;
};
