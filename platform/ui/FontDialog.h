#pragma once
// The font dialog: a font with its colour, as the programs store them.
// Through the same test seam as the message boxes (DialogScript).
#include <QColor>
#include <QFont>
#include <QString>

#include <optional>

class QWidget;

namespace corvane::ui {

struct FontChoice
{
    QFont font;
    QColor color;
};

class FontDialog
{
public:
    // The chosen font and colour; nullopt when cancelled.
    static std::optional<FontChoice> getFont(
        QWidget* parent, const FontChoice& initial, const QString& title = {});
};

} // namespace corvane::ui
