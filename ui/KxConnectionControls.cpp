#include "ui/KxConnectionControls.h"

#include <QHBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QSignalBlocker>

#include "ui/KxFormControls.h"

TStringEdit::TStringEdit(const QString& name, std::string& value, QWidget* parent)
    : QLineEdit(parent), FValue(value)
{
    setObjectName(name);
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) { FValue = text.toStdString(); });
    connect(this, &QLineEdit::editingFinished, this, [this] {
        if (OnExit)
            OnExit();
    });
    Refresh();
}

void TStringEdit::Refresh()
{
    const QString text = QString::fromStdString(FValue);
    if (!hasFocus() && this->text() != text)
        setText(text);
}

TIntEdit::TIntEdit(const QString& name, int32_t& value, int minimum, int maximum, QWidget* parent)
    : QSpinBox(parent), FValue(value)
{
    setObjectName(name);
    setRange(minimum, maximum);
    connect(this, &QSpinBox::valueChanged, this, [this](int v) { FValue = v; });
    connect(this, &QSpinBox::editingFinished, this, [this] {
        if (OnExit)
            OnExit();
    });
    Refresh();
}

void TIntEdit::Refresh()
{
    if (hasFocus() || value() == FValue)
        return;
    const QSignalBlocker quiet(this);
    setValue(FValue);
}

TLogLinesView::TLogLinesView(TLogLines& lines, const QString& name, QWidget* parent)
    : QPlainTextEdit(parent), FLines(lines)
{
    setObjectName(name);
    setReadOnly(true);
    FLines.OnChange = [this] {
        if (isVisible())
            Refresh();
    };
    Refresh();
}

TLogLinesView::~TLogLinesView() { FLines.OnChange = nullptr; }

void TLogLinesView::showEvent(QShowEvent* event)
{
    Refresh();
    QPlainTextEdit::showEvent(event);
}

void TLogLinesView::Refresh()
{
    QStringList text;
    for (const std::string& line : FLines.Lines())
        text << QString::fromStdString(line);
    const QString joined = text.join('\n');
    if (toPlainText() != joined)
        setPlainText(joined);
}

TStatusPanelsView::TStatusPanelsView(const TStatusPanels& panels, const QString& name, QWidget* parent)
    : QWidget(parent), FModel(panels)
{
    setObjectName(name);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const char* names[5] = {"PanelCount", "PanelBytes", "PanelLength", "PanelPeer", "PanelTime"};
    for (int i = 0; i < 5; ++i) {
        FPanels[i] = NewPanel(this, names[i]);
        layout->addWidget(FPanels[i]);
    }
    Refresh();
}

void TStatusPanelsView::Refresh()
{
    const std::string* values[5] = {&FModel.Count, &FModel.Bytes, &FModel.Length, &FModel.Peer, &FModel.Time};
    for (int i = 0; i < 5; ++i)
        FPanels[i]->setText(QString::fromStdString(*values[i]));
}

namespace {

// Runs a window's refresh timer only while the window shows (a hidden window costs no
// wake-ups), and refreshes at once when it appears.
class TShownTimer : public QObject {
public:
    TShownTimer(QWidget* window, QTimer& timer, std::function<void()> refresh)
        : QObject(window), FTimer(&timer), FRefresh(std::move(refresh))
    {
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        // The timer may be a member of the window, gone while the window's base closes.
        if (!FTimer)
            return false;
        if (event->type() == QEvent::Show) {
            FRefresh();
            FTimer->start(500);
        } else if (event->type() == QEvent::Hide) {
            FTimer->stop();
        }
        return false;
    }

private:
    QPointer<QTimer> FTimer;
    std::function<void()> FRefresh;
};

} // namespace

void RefreshWhileShown(QWidget* window, QTimer& timer, std::function<void()> refresh)
{
    QObject::connect(&timer, &QTimer::timeout, window, refresh);
    window->installEventFilter(new TShownTimer(window, timer, std::move(refresh)));
    if (window->isVisible())
        timer.start(500);
}
