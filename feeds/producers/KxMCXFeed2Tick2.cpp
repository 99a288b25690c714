#include "feeds/producers/KxMCXFeed2Tick2.h"

#include "foundation/KxUtilsDir.h"
#include "foundation/KxUtilsRegistry.h"

namespace {

std::string ProcessTodayKey() { return GetExeDrive() + "MCXFeedParser-ProcessOnlyTodayData"; }

} // namespace

TFormMCXFeed2Tick2::TFormMCXFeed2Tick2() : TFormCustom("FormMCXFeed2Tick2")
{
    Caption = "MCXFeed 2 Tick2";
    WindowStateKey = GetExeDrive() + "-MCXFeed2Tick2";
    RestoreWindowState();
    CheckBoxProcessToday = ReadUserInt(ProcessTodayKey(), 1) != 0;
}

TFormMCXFeed2Tick2::~TFormMCXFeed2Tick2() { Symbols.Clear(); }

void TFormMCXFeed2Tick2::CheckBoxProcessTodayClick(bool checked)
{
    CheckBoxProcessToday = checked;
    WriteUserInt(ProcessTodayKey(), checked ? 1 : 0);
}
