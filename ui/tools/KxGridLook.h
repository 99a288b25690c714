// The grids' colours and fonts as Qt's.
#pragma once

#include <QColor>
#include <QFont>

#include "console/tools/KxColors.h"
#include "foundation/KxDataFile.h"

QColor ToQColor(TColor color);
TColor FromQColor(const QColor& color);
// An empty name keeps the application's family.
QFont ToQFont(const TFontData& font);
TFontData FromQFont(const QFont& font, TColor color);
