#include "ui/tools/KxSQLUpdateWindow.h"

#include <QPushButton>
#include <QVBoxLayout>

TFormSQLUpdateWindow::TFormSQLUpdateWindow(TFormSQLUpdate& form, QWidget* parent) : TFormCustomWindow(form, parent)
{
    auto* button = new QPushButton("SQL Connection", this);
    button->setObjectName("ButtonSQLConnection");
    connect(button, &QPushButton::clicked, this, [&form] { form.ButtonSQLConnectionClick(); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(button);
    layout->addStretch(1);
    setWindowTitle(QString::fromStdString(form.Caption));
}
