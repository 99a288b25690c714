#include "ui/KxDialogBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTimer>

#include "ui/KxPlainText.h"

namespace {

QMessageBox::StandardButton QtButtonOf(TMsgDlgBtn button)
{
    switch (button) {
    case mbYes: return QMessageBox::Yes;
    case mbNo: return QMessageBox::No;
    case mbOK: return QMessageBox::Ok;
    case mbCancel: return QMessageBox::Cancel;
    case mbAbort: return QMessageBox::Abort;
    case mbRetry: return QMessageBox::Retry;
    case mbIgnore: return QMessageBox::Ignore;
    }
    return QMessageBox::NoButton;
}

QMessageBox::Icon TypeIcon(TMsgDlgType type)
{
    switch (type) {
    case TMsgDlgType::mtWarning: return QMessageBox::Warning;
    case TMsgDlgType::mtError: return QMessageBox::Critical;
    case TMsgDlgType::mtInformation: return QMessageBox::Information;
    case TMsgDlgType::mtConfirmation: return QMessageBox::Question;
    case TMsgDlgType::mtCustom: return QMessageBox::NoIcon;
    }
    return QMessageBox::NoIcon;
}

const char* TypeCaption(TMsgDlgType type)
{
    switch (type) {
    case TMsgDlgType::mtWarning: return "Warning";
    case TMsgDlgType::mtError: return "Error";
    case TMsgDlgType::mtInformation: return "Information";
    case TMsgDlgType::mtConfirmation: return "Confirm";
    case TMsgDlgType::mtCustom: break;
    }
    return "ZiDEZozizu";
}

// The window a box belongs to: the active one, else the main window.
QWidget* BoxOwner()
{
    if (QWidget* active = QApplication::activeWindow())
        return active;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(w) && w->isVisible())
            return w;
    return nullptr;
}

// Shows the box as its owner's modal child, above every window, the stay-on-top ones too, and
// with the focus: a question under them would wait unseen.
void ExecAbove(QDialog& box)
{
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.setWindowModality(Qt::ApplicationModal);
    QTimer::singleShot(0, &box, [&box] {
        box.raise();
        box.activateWindow();
    });
    // The browser's process steps down under the box until the last box ends.
    QuestionShown();
    box.exec();
    QuestionEnded();
}

} // namespace

TDialogBox::TDialogBox(const TDialogRequest& request, QWidget* parent) : QMessageBox(parent)
{
    // A title bar without border icons: the box is answered by its buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setIcon(TypeIcon(request.Type));
    setWindowTitle(QString::fromStdString(request.Caption.empty() ? TypeCaption(request.Type)
                                                                  : request.Caption));
    setText(QString::fromStdString(request.Message));
    setTextFormat(Qt::PlainText);

    FKinds = DialogButtons(request.Buttons);
    if (FKinds.empty())
        FKinds.push_back(mbOK);
    for (TMsgDlgBtn kind : FKinds)
        FButtons.push_back(addButton(QtButtonOf(kind)));
    for (size_t i = 0; i < FButtons.size() && i < request.Captions.size(); ++i) {
        const QString caption = QString::fromStdString(request.Captions[i]);
        FButtons[i]->setText(caption);
        FButtons[i]->setFixedWidth(10 * static_cast<int>(caption.size()));
    }
    FEscapeResult = SafeAnswer(request.Buttons ? request.Buttons : mbOK);
}

TModalResult TDialogBox::Result() const
{
    for (size_t i = 0; i < FButtons.size(); ++i)
        if (clickedButton() == FButtons[i])
            return ButtonResult(FKinds[i]);
    return FEscapeResult;
}

TModalResult RunDialogBox(const TDialogRequest& request)
{
    if (request.Input) {
        QInputDialog input(BoxOwner());
        input.setWindowTitle(QString::fromStdString(request.Caption));
        input.setLabelText(PlainAsRichText(QString::fromStdString(request.Message)));
        input.setTextValue(QString::fromStdString(*request.Input));
        ExecAbove(input);
        if (input.result() != QDialog::Accepted)
            return TModalResult::mrCancel;
        *request.Input = input.textValue().toStdString();
        return TModalResult::mrOk;
    }
    TDialogBox box(request, BoxOwner());
    ExecAbove(box);
    return box.Result();
}

void InstallDialogBox() { SetDialogHandler(RunDialogBox); }
