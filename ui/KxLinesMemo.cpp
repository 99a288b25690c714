#include "ui/KxLinesMemo.h"

TLinesMemo::TLinesMemo(const std::vector<std::string>& lines, const QColor& background,
                       const QColor& text, QWidget* parent)
    : QPlainTextEdit(parent), FLines(lines)
{
    setReadOnly(true);
    QPalette p = palette();
    p.setColor(QPalette::Base, background);
    p.setColor(QPalette::Text, text);
    setPalette(p);
    Rebuild();
}

void TLinesMemo::Follow(TMemoChange change)
{
    if (!isVisible()) {
        FStale = true;
        return;
    }
    if (change == TMemoChange::Cleared)
        clear();
    else if (!FLines.empty())
        appendPlainText(QString::fromStdString(FLines.back()));
}

void TLinesMemo::Rebuild()
{
    QStringList text;
    text.reserve(static_cast<qsizetype>(FLines.size()));
    for (const std::string& line : FLines)
        text << QString::fromStdString(line);
    setPlainText(text.join('\n'));
    FStale = false;
}

void TLinesMemo::showEvent(QShowEvent* event)
{
    if (FStale)
        Rebuild();
    QPlainTextEdit::showEvent(event);
}
