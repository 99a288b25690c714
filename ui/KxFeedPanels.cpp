#include "ui/KxFeedPanels.h"

#include <QGridLayout>
#include <QLabel>

#include "foundation/KxUtilsDate.h"
#include "ui/KxPlainText.h"

TFeedPanels::TFeedPanels(std::initializer_list<const char*> captions, QWidget* parent) : QWidget(parent)
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    int column = 0;
    for (const char* caption : captions) {
        auto* value = NewPlainLabel(this);
        value->setObjectName(QString("Panel") + caption);
        value->setFrameShape(QFrame::Panel);
        value->setFrameShadow(QFrame::Sunken);
        value->setMinimumWidth(70);
        grid->addWidget(NewPlainLabel(this, caption), 0, column);
        grid->addWidget(value, 1, column);
        FPanels.push_back(value);
        ++column;
    }
}

void TFeedPanels::SetTexts(const std::vector<QString>& texts)
{
    for (size_t i = 0; i < texts.size() && i < FPanels.size(); ++i)
        FPanels[i]->setText(texts[i]);
}

std::vector<QString> FeedStatsTexts(const TFeedStats& s)
{
    return {QString::number(s.PacketNo),
            QString::number(s.BytesRecd),
            QString::number(s.RejectBytes),
            QString::number(s.MsgNo),
            QString::number(s.PCount),
            QString::fromStdString(FormatDateTime("hh:nn:ss", s.DataTime)),
            QString::number(s.DataSize),
            QString::number(s.MsgName)};
}
