#include "console/tools/KxParserSqlUpdate.h"

TFormSQLUpdate::TFormSQLUpdate(TFormSQLConnectADO* connection)
    : TFormCustom("FormSQLUpdate"), FConnection(connection)
{
    Caption = kCaption;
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
