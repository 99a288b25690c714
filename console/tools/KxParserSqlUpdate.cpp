#include "console/tools/KxParserSqlUpdate.h"

TFormSQLUpdate::TFormSQLUpdate(TFormSQLConnectADO* connection)
    : TFormCustom("FormSQLUpdate"), FConnection(connection)
{
    Caption = kCaption;
    // A window among the others; the connection dialog it opens is the one that stays on top.
    StayOnTop = false;
    // The dialog it opens belongs to its window.
    if (FConnection)
        FConnection->PopupParent = this;
}

void TFormSQLUpdate::FormShow()
{
    if (FShown)
        return;
    FShown = true;
    ButtonSQLConnectionClick();
}

void TFormSQLUpdate::ButtonSQLConnectionClick()
{
    if (FConnection)
        FConnection->Show();
}
