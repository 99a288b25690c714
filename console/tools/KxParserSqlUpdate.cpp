#include "console/tools/KxParserSqlUpdate.h"

TFormSQLUpdate::TFormSQLUpdate(TFormSQLConnectADO* connection)
    : TFormCustom("FormSQLUpdate"), FConnection(connection)
{
    Caption = kCaption;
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
