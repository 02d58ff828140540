#include "client/compose/FontSettings.h"

#include <QGuiApplication>
#include <QPalette>
#include <QStringList>

#include <array>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

const std::array<std::pair<TFontStyle, QLatin1StringView>, 4> kStyleNames { {
    { TFontStyle::fsBold, "fsBold"_L1 },
    { TFontStyle::fsItalic, "fsItalic"_L1 },
    { TFontStyle::fsUnderline, "fsUnderline"_L1 },
    { TFontStyle::fsStrikeOut, "fsStrikeOut"_L1 },
} };

// Splits a list the way the settings file's list text is read: items end at a
// comma or a blank (any character up to U+0020); an item that starts with a
// double quote runs to the closing quote, and two quotes inside stand for one.
QStringList splitListText(QStringView text)
{
    QStringList parts;
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto skipBlanks = [&] {
        while (i < n && text.at(i).unicode() <= 0x20)
            ++i;
    };
    skipBlanks();
    while (i < n) {
        QString item;
        if (text.at(i) == u'"') {
            ++i;
            while (i < n) {
                if (text.at(i) == u'"') {
                    if (i + 1 < n && text.at(i + 1) == u'"') {
                        item.append(u'"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item.append(text.at(i++));
            }
            // Anything glued to the closing quote up to the next separator is dropped.
            while (i < n && text.at(i) != u',' && text.at(i).unicode() > 0x20)
                ++i;
        } else {
            while (i < n && text.at(i) != u',' && text.at(i).unicode() > 0x20)
                item.append(text.at(i++));
        }
        parts.append(item);
        skipBlanks();
        if (i < n && text.at(i) == u',') {
            ++i;
            skipBlanks();
            if (i >= n)
                parts.append(QString()); // a trailing comma ends with an empty item
        }
    }
    return parts;
}

} // namespace

QString FontStyleToText(TFontStyles styles)
{
    QStringList names;
    for (const auto& [style, name] : kStyleNames) {
        if (styles.testFlag(style))
            names.append(QString(name));
    }
    return u"["_s + names.join(u',') + u"]"_s;
}

TFontStyles TextToFontStyle(const QString& text)
{
    TFontStyles styles;
    if (text.size() <= 1)
        return styles;
    QStringView rest(text);
    if (rest.startsWith(u'['))
        rest = rest.mid(1);
    if (rest.endsWith(u']'))
        rest.chop(1);
    const QStringList parts = splitListText(rest);
    for (const QString& part : parts) {
        for (const auto& [style, name] : kStyleNames) {
            if (part == name)
                styles |= style;
        }
    }
    return styles;
}

TFontStyles FontStylesOf(const QFont& font)
{
    TFontStyles styles;
    if (font.bold())
        styles |= TFontStyle::fsBold;
    if (font.italic())
        styles |= TFontStyle::fsItalic;
    if (font.underline())
        styles |= TFontStyle::fsUnderline;
    if (font.strikeOut())
        styles |= TFontStyle::fsStrikeOut;
    return styles;
}

void SetFontStyles(QFont& font, TFontStyles styles)
{
    font.setBold(styles.testFlag(TFontStyle::fsBold));
    font.setItalic(styles.testFlag(TFontStyle::fsItalic));
    font.setUnderline(styles.testFlag(TFontStyle::fsUnderline));
    font.setStrikeOut(styles.testFlag(TFontStyle::fsStrikeOut));
}

int ColorToInt(const QColor& color)
{
    const QColor rgb = color.toRgb();
    return (rgb.blue() << 16) | (rgb.green() << 8) | rgb.red();
}

QColor IntToColor(int value)
{
    if (value >= 0) {
        const auto v = static_cast<unsigned>(value);
        return QColor(static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF),
            static_cast<int>((v >> 16) & 0xFF));
    }
    // A system colour: the high byte is set and the low byte holds the
    // system colour index. Map the ones a text colour can sensibly be to the
    // palette; anything else is the ordinary text colour.
    const QPalette palette = QGuiApplication::palette();
    switch (static_cast<unsigned>(value) & 0xFF) {
    case 5: // window background
        return palette.color(QPalette::Base);
    case 9: // caption text
    case 18: // button text
        return palette.color(QPalette::ButtonText);
    case 13: // highlight
        return palette.color(QPalette::Highlight);
    case 14: // highlighted text
        return palette.color(QPalette::HighlightedText);
    case 15: // button face
        return palette.color(QPalette::Button);
    case 17: // grey text
        return palette.color(QPalette::Disabled, QPalette::Text);
    default: // 8, window text, and the rest
        return palette.color(QPalette::Text);
    }
}
