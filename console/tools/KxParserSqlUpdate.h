// TFormSQLUpdate ("Update in SQL Database"): opens the SQL connection dialog, at its first
// showing and from its button "SQL Connection"; the dialog's window belongs to its own.
#pragma once

#include "console/tools/KxSQLConnectADO.h"
#include "foundation/KxCustomForm.h"

class TFormSQLUpdate : public TFormCustom {
public:
    static constexpr const char* kCaption = "Update in SQL Database";

    explicit TFormSQLUpdate(TFormSQLConnectADO* connection);

    void FormShow() override;
    void ButtonSQLConnectionClick();

private:
    TFormSQLConnectADO* FConnection;
    bool FShown = false;
};
