// A row of captioned, sunken panels that show a decoder's counters, and the texts of the
// common statistics (TFeedStats) in their order.
#pragma once

#include <QString>
#include <QWidget>
#include <initializer_list>
#include <vector>

#include "foundation/KxUtilsDump.h"

class QLabel;

class TFeedPanels : public QWidget {
public:
    // Each panel is named "Panel" + its caption.
    TFeedPanels(std::initializer_list<const char*> captions, QWidget* parent);

    void SetTexts(const std::vector<QString>& texts);
    QLabel* Panel(int i) const { return FPanels[static_cast<size_t>(i)]; }
    int Count() const { return static_cast<int>(FPanels.size()); }

private:
    std::vector<QLabel*> FPanels;
};

// The captions of the common statistics' panels, and their texts in that order.
inline constexpr std::initializer_list<const char*> kFeedStatsCaptions = {
    "PacketNo", "BytesRecd", "Rejected", "MsgCount", "PCount", "DataTime", "DataSize", "MsgName"};
std::vector<QString> FeedStatsTexts(const TFeedStats& s);
