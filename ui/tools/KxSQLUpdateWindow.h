// The window "Update in SQL Database": its button "SQL Connection" opens the connection
// dialog. The form must outlive the window.
#pragma once

#include "console/tools/KxParserSqlUpdate.h"
#include "ui/KxCustomFormWindow.h"

class TFormSQLUpdateWindow : public TFormCustomWindow {
public:
    explicit TFormSQLUpdateWindow(TFormSQLUpdate& form, QWidget* parent = nullptr);
};
