#include "ui/tools/KxGridSettingsWindow.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QFontDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QTabWidget>
#include <QVBoxLayout>

#include "ui/KxFormControls.h"
#include "ui/KxPlainText.h"
#include "ui/tools/KxGridLook.h"

TFormGridSettingsWindow::TFormGridSettingsWindow(TFormGridSettings& form, QWidget* parent)
    : TFormCustomWindow(form, parent), FForm(form), FPages(new QTabWidget(this)), FColors(new QListWidget(this)),
      FFonts(new QListWidget(this))
{
    auto* options = new QWidget(FPages);
    auto* boxes = new QGridLayout(options);
    const auto& captions = TFormGridSettings::OptionBoxCaptions();
    for (int i = 0; i < TFormGridSettings::obCount; ++i) {
        auto* box = new QCheckBox(captions[static_cast<size_t>(i)], options);
        connect(box, &QCheckBox::clicked, this,
                [this, i](bool on) { FForm.SetOptionBox(static_cast<TFormGridSettings::TOptionBox>(i), on); });
        FBoxes[static_cast<size_t>(i)] = box;
        boxes->addWidget(box, i % 6, i / 6);
    }
    FPages->addTab(options, "Options");

    auto* look = new QWidget(FPages);
    auto* lists = new QGridLayout(look);
    lists->addWidget(NewPlainLabel(look, "Colors"), 0, 0);
    lists->addWidget(NewPlainLabel(look, "Fonts"), 0, 1);
    lists->addWidget(FColors, 1, 0);
    lists->addWidget(FFonts, 1, 1);
    FColors->setObjectName("ListColors");
    FFonts->setObjectName("ListFonts");
    for (const std::string& item : TFormGridSettings::ColorItems())
        FColors->addItem(QString::fromStdString(item));
    for (const std::string& item : TFormGridSettings::FontItems())
        FFonts->addItem(QString::fromStdString(item));
    connect(FColors, &QListWidget::itemClicked, this, [this] { FForm.ColorItemClick(FColors->currentRow()); });
    connect(FFonts, &QListWidget::itemClicked, this, [this] { FForm.FontItemClick(FFonts->currentRow()); });
    FPages->addTab(look, "Colors && Font");

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    AddButton(this, buttons, "Save && Close", "SpeedButton3", [this] { FForm.SpeedButton3Click(); });
    AddButton(this, buttons, "Save As", "SpeedButton1", [this] { FForm.SpeedButton1Click(); });
    AddButton(this, buttons, "Load", "SpeedButton2", [this] { FForm.SpeedButton2Click(); });
    connect(FPages, &QTabWidget::currentChanged, this, [this](int page) { FForm.PageIndex = page; });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FPages, 1);
    layout->addLayout(buttons);

    form.OnPickColor = [this](TColor current) -> std::optional<TColor> {
        const QColor c = QColorDialog::getColor(ToQColor(current), this);
        return c.isValid() ? std::optional<TColor>(FromQColor(c)) : std::nullopt;
    };
    form.OnPickFont = [this](const TFontData& current) -> std::optional<TFontData> {
        bool ok = false;
        const QFont f = QFontDialog::getFont(&ok, ToQFont(current), this);
        return ok ? std::optional<TFontData>(FromQFont(f, current.Color)) : std::nullopt;
    };
    form.OnChange = [this] { Refresh(); };
    Refresh();
}

TFormGridSettingsWindow::~TFormGridSettingsWindow()
{
    FForm.OnPickColor = nullptr;
    FForm.OnPickFont = nullptr;
    FForm.OnChange = nullptr;
}

void TFormGridSettingsWindow::Refresh()
{
    setWindowTitle(QString::fromStdString(FForm.Caption));
    for (int i = 0; i < TFormGridSettings::obCount; ++i)
        FBoxes[static_cast<size_t>(i)]->setChecked(FForm.OptionBox(static_cast<TFormGridSettings::TOptionBox>(i)));
    FPages->setCurrentIndex(FForm.PageIndex);
}

