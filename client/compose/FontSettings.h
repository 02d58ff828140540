#pragma once
// The message font as the settings file keeps it: the style set as text such
// as "[fsBold,fsItalic]" and the colour as a 0x00BBGGRR integer.
#include <QColor>
#include <QFlags>
#include <QFont>
#include <QString>

enum class TFontStyle
{
    fsBold = 0x1,
    fsItalic = 0x2,
    fsUnderline = 0x4,
    fsStrikeOut = 0x8,
};
Q_DECLARE_FLAGS(TFontStyles, TFontStyle)
Q_DECLARE_OPERATORS_FOR_FLAGS(TFontStyles)

// "[" + the names of the set styles in the order fsBold, fsItalic, fsUnderline,
// fsStrikeOut, separated by "," + "]"; no style gives "[]".
QString FontStyleToText(TFontStyles styles);
// A text of one character or less gives no style. Otherwise one leading "[" and
// one trailing "]" are dropped and the rest is split at commas and blanks
// (text in double quotes stays one part); each part naming a style sets it and
// any other part is skipped.
TFontStyles TextToFontStyle(const QString& text);

TFontStyles FontStylesOf(const QFont& font);
void SetFontStyles(QFont& font, TFontStyles styles);

// Colour <-> the stored integer. An explicit colour is 0x00BBGGRR; a negative
// value names a system colour, mapped to the matching palette colour.
int ColorToInt(const QColor& color);
QColor IntToColor(int value);
