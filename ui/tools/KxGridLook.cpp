#include "ui/tools/KxGridLook.h"

#include <QApplication>

QColor ToQColor(TColor color) { return QColor(RedOf(color), GreenOf(color), BlueOf(color)); }

TColor FromQColor(const QColor& color) { return RGB(color.red(), color.green(), color.blue()); }

QFont ToQFont(const TFontData& font)
{
    QFont f = QApplication::font();
    if (!font.Name.empty())
        f.setFamily(QString::fromStdString(font.Name));
    if (font.Size > 0)
        f.setPointSize(font.Size);
    f.setBold(font.Style & kFontBold);
    f.setItalic(font.Style & kFontItalic);
    f.setUnderline(font.Style & kFontUnderline);
    f.setStrikeOut(font.Style & kFontStrikeOut);
    return f;
}

TFontData FromQFont(const QFont& font, TColor color)
{
    TFontData f;
    f.Name = font.family().toStdString();
    f.Size = static_cast<int16_t>(font.pointSize() > 0 ? font.pointSize() : 8);
    f.Color = color;
    f.Style = static_cast<uint8_t>((font.bold() ? kFontBold : 0) | (font.italic() ? kFontItalic : 0) |
                                   (font.underline() ? kFontUnderline : 0) | (font.strikeOut() ? kFontStrikeOut : 0));
    f.Pitch = font.fixedPitch() ? 2 : 0;
    return f;
}
