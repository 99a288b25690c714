#include "ui/tools/KxDownloadSettingsWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/KxConnectionControls.h"

namespace {

// Lets only the keys the form accepts reach the port edit.
class TPortKeyFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        if (text.isEmpty())
            return false; // navigation keys
        return !TFormDownlaodSettigns::edtPortKeyPress(text.size() == 1 ? text[0].toLatin1() : '\0');
    }
};

} // namespace

TFormDownlaodSettignsWindow::TFormDownlaodSettignsWindow(TFormDownlaodSettigns& form, QWidget* parent)
    : TFormCustomWindow(form, parent), FForm(form), FNoInternet(new QCheckBox("No Internet", this)),
      FType(new QComboBox(this)), FSave(new QPushButton("Save", this))
{
    FNoInternet->setObjectName("chkNoInternet");
    FType->setObjectName("cmbConnectionType");
    FType->addItems({TFormDownlaodSettigns::kItemDirect, TFormDownlaodSettigns::kItemProxy});
    auto* server = new TStringEdit("edtServer", form.edtServer, this);
    auto* port = new TStringEdit("edtPort", form.edtPort, this);
    port->installEventFilter(new TPortKeyFilter(port));
    auto* user = new TStringEdit("edtUserName", form.edtUserName, this);
    auto* password = new TStringEdit("edtPassword", form.edtPassword, this);
    password->setEchoMode(QLineEdit::Password);
    FSave->setObjectName("btnSave");
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("btnCancel");

    connect(FNoInternet, &QCheckBox::clicked, this, [this](bool on) {
        FForm.chkNoInternet = on;
        FForm.chkNoInternetClick();
        Refresh();
    });
    connect(FType, &QComboBox::activated, this, [this](int index) {
        FForm.cmbConnectionType = index;
        FForm.cmbConnectionTypeChange();
        Refresh();
    });
    connect(FSave, &QPushButton::clicked, this, [this] { FForm.btnSaveClick(); });
    connect(cancel, &QPushButton::clicked, this, [this] { FForm.btnCancelClick(); });

    auto* fields = new QFormLayout;
    fields->addRow(FNoInternet);
    fields->addRow("Connection", FType);
    fields->addRow("Server", server);
    fields->addRow("Port", port);
    fields->addRow("User Name", user);
    fields->addRow("Password", password);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(FSave);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons);

    form.OnChange = [this] { Refresh(); };
    Refresh();
}

TFormDownlaodSettignsWindow::~TFormDownlaodSettignsWindow() { FForm.OnChange = nullptr; }

QLineEdit* TFormDownlaodSettignsWindow::Edit(const char* name) const { return findChild<QLineEdit*>(name); }

void TFormDownlaodSettignsWindow::Refresh()
{
    setWindowTitle(QString::fromStdString(FForm.Caption));
    FNoInternet->setChecked(FForm.chkNoInternet);
    FType->setCurrentIndex(FForm.cmbConnectionType);
    FType->setEnabled(FForm.cmbConnectionTypeEnabled);
    for (TStringEdit* e : findChildren<TStringEdit*>()) {
        e->Refresh();
        e->setEnabled(FForm.EditsEnabled);
    }
}
