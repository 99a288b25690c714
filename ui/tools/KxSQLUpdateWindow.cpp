#include "ui/tools/KxSQLUpdateWindow.h"

#include <QFontMetrics>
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
    // Its one button leaves it narrower than its title, which a window manager draws in bold
    // beside the window's icon and its three buttons.
    constexpr int kTitleBarButtons = 100;
    QFont bold = font();
    bold.setBold(true);
    setMinimumWidth(QFontMetrics(bold).horizontalAdvance(windowTitle()) + kTitleBarButtons);
}
