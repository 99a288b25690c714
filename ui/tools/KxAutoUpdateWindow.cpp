#include "ui/tools/KxAutoUpdateWindow.h"

#include <QDesktopServices>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "ui/KxFrameMemoView.h"
#include "ui/KxPlainText.h"

TFormAutoUpdateWindow::TFormAutoUpdateWindow(TFormAutoUpdate& form, QWidget* parent)
    : TFormCustomWindow(form, parent), FForm(form), FYours(NewPlainLabel(this)), FPublished(NewPlainLabel(this)),
      FWhatsNew(new QPushButton("Click here to Check What's New", this)), FCheck(new QPushButton("Check Again", this)),
      FDownload(new QPushButton(this)), FProgress(new QProgressBar(this))
{
    FYours->setObjectName("LabelYourVersion");
    FPublished->setObjectName("LabelPublishedVersion");
    FWhatsNew->setObjectName("SpeedButtonRenewURL");
    FWhatsNew->setFlat(true);
    FCheck->setObjectName("ButtonCheckForUpdates");
    FDownload->setObjectName("ButtonDownloadUpdate");
    FProgress->setObjectName("ProgressBar");
    FProgress->setRange(0, 100);
    connect(FWhatsNew, &QPushButton::clicked, this, [this] { FForm.SpeedButtonRenewURLClick(); });
    connect(FCheck, &QPushButton::clicked, this, [this] { FForm.ButtonCheckForUpdatesClick(); });
    connect(FDownload, &QPushButton::clicked, this, [this] { FForm.ButtonDownloadUpdateClick(); });

    auto* versions = new QFormLayout;
    versions->addRow("Your Version : ", FYours);
    versions->addRow("Published Version : ", FPublished);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(FWhatsNew);
    buttons->addStretch(1);
    buttons->addWidget(FCheck);
    buttons->addWidget(FDownload);
    auto* progress = new QFormLayout;
    progress->addRow("Progress : ", FProgress);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(versions);
    layout->addWidget(new TFrameMemoView(form.FrameMemoChanges, this), 1);
    layout->addLayout(buttons);
    layout->addLayout(progress);

    form.OnChange = [this] { Refresh(); };
    form.OnOpenURL = [](const std::string& url) { QDesktopServices::openUrl(QUrl(QString::fromStdString(url))); };
    resize(520, 400);
    Refresh();
}

TFormAutoUpdateWindow::~TFormAutoUpdateWindow()
{
    FForm.OnChange = nullptr;
    FForm.OnOpenURL = nullptr;
}

void TFormAutoUpdateWindow::Refresh()
{
    setWindowTitle(QString::fromStdString(FForm.Caption));
    FYours->setText(QString::fromStdString(FForm.LabelYourVersion));
    FPublished->setText(QString::fromStdString(FForm.LabelPublishedVersion));
    FWhatsNew->setVisible(FForm.SpeedButtonRenewURLVisible);
    FCheck->setEnabled(FForm.ButtonCheckForUpdatesEnabled);
    FDownload->setEnabled(FForm.ButtonDownloadUpdateEnabled);
    FDownload->setText(QString::fromStdString(FForm.ButtonDownloadUpdateCaption));
    FProgress->setValue(FForm.ProgressBar);
}
