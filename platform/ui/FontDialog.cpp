/*
 * Offers a font and colour choice, either answered by the active DialogScript or through a modal
 * dialog that embeds Qt's font dialog above a colour drop-down list. The list holds sixteen named
 * colours, then any colour that was chosen from outside them, then an "Other..." entry that opens
 * Qt's colour dialog. m_color keeps the last valid colour selected in the list, and getFont
 * returns it with the embedded dialog's current font when OK is pressed, nullopt otherwise.
 */
#include "platform/ui/FontDialog.h"

#include "platform/ui/DialogScript.h"

#include <QColorDialog>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

namespace corvane::ui {

namespace {

// Qt's font dialog, embedded, with a colour list below it: the font dialog of
// Windows chooses a colour too, and the programs store the two together.
class FontColorDialog : public QDialog
{
    Q_DECLARE_TR_FUNCTIONS(FontColorDialog)

public:
    FontColorDialog(QWidget* parent, const FontChoice& initial, const QString& title)
        : QDialog(parent)
    {
        setObjectName(QStringLiteral("FontColorDialog"));
        setWindowTitle(title.isEmpty() ? tr("Font") : title);

        m_fonts = new QFontDialog(initial.font, this);
        m_fonts->setObjectName(QStringLiteral("fonts"));
        // Qt::Widget turns the font dialog into a child laid out inside this dialog instead of a
        // window of its own; NoButtons hides its OK and Cancel so that only this dialog's buttons
        // end it.
        m_fonts->setWindowFlags(Qt::Widget);
        m_fonts->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);

        m_colors = new QComboBox(this);
        m_colors->setObjectName(QStringLiteral("colors"));
        const struct
        {
            const char* name;
            QRgb rgb;
        } basic[] = {
            { QT_TR_NOOP("Black"), 0x000000 },
            { QT_TR_NOOP("Maroon"), 0x800000 },
            { QT_TR_NOOP("Green"), 0x008000 },
            { QT_TR_NOOP("Olive"), 0x808000 },
            { QT_TR_NOOP("Navy"), 0x000080 },
            { QT_TR_NOOP("Purple"), 0x800080 },
            { QT_TR_NOOP("Teal"), 0x008080 },
            { QT_TR_NOOP("Gray"), 0x808080 },
            { QT_TR_NOOP("Silver"), 0xC0C0C0 },
            { QT_TR_NOOP("Red"), 0xFF0000 },
            { QT_TR_NOOP("Lime"), 0x00FF00 },
            { QT_TR_NOOP("Yellow"), 0xFFFF00 },
            { QT_TR_NOOP("Blue"), 0x0000FF },
            { QT_TR_NOOP("Fuchsia"), 0xFF00FF },
            { QT_TR_NOOP("Aqua"), 0x00FFFF },
            { QT_TR_NOOP("White"), 0xFFFFFF },
        };
        for (const auto& color : basic)
            addColor(tr(color.name), QColor::fromRgb(color.rgb));
        // The row of "Other..."; every colour selectColor inserts goes just before it and moves it
        // down one, e.g. 16 basic colours put it at 16 and one extra colour at 17.
        m_otherIndex = m_colors->count();
        m_colors->addItem(tr("Other..."));
        // A default-constructed colour is invalid; black stands in so the list opens on a real
        // entry.
        selectColor(initial.color.isValid() ? initial.color : QColor(Qt::black));
        // "Other..." carries no colour data, so its invalid QColor leaves m_color as it was; any
        // swatch row updates it.
        connect(m_colors, &QComboBox::currentIndexChanged, this, [this](int index) {
            const QColor color = m_colors->itemData(index).value<QColor>();
            if (color.isValid())
                m_color = color;
        });
        // activated comes only from the user, so the setCurrentIndex inside selectColor cannot
        // open the colour dialog again.
        connect(m_colors, &QComboBox::activated, this, [this](int index) {
            if (index != m_otherIndex)
                return;
            const QColor chosen = QColorDialog::getColor(m_color, this, tr("Colour"));
            // A cancelled colour dialog gives an invalid colour; selecting m_color again moves the
            // list off "Other..." back to the previous colour.
            selectColor(chosen.isValid() ? chosen : m_color);
        });

        auto* colorRow = new QHBoxLayout;
        auto* colorLabel = new QLabel(tr("&Colour:"), this);
        colorLabel->setBuddy(m_colors);
        colorRow->addWidget(colorLabel);
        colorRow->addWidget(m_colors, 1);

        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        buttons->setObjectName(QStringLiteral("buttons"));
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

        auto* layout = new QVBoxLayout(this);
        layout->addWidget(m_fonts);
        layout->addLayout(colorRow);
        layout->addWidget(buttons);
    }

    // Read after exec; the font is whatever the embedded dialog shows at that moment.
    FontChoice choice() const { return { m_fonts->currentFont(), m_color }; }

private:
    void addColor(const QString& name, const QColor& color)
    {
        QPixmap swatch(16, 16);
        swatch.fill(color);
        m_colors->addItem(QIcon(swatch), name, color);
    }

    void selectColor(const QColor& color)
    {
        m_color = color;
        // findData looks for a row whose stored colour compares equal. For example, #123456
        // matches no basic colour, so it is inserted at row 16 under its "#rrggbb" name, becomes
        // current, and "Other..." moves to row 17.
        int index = m_colors->findData(color);
        if (index < 0) {
            // A colour outside the list gets an entry of its own before "Other...".
            QPixmap swatch(16, 16);
            swatch.fill(color);
            m_colors->insertItem(m_otherIndex, QIcon(swatch), color.name(), color);
            index = m_otherIndex++;
        }
        m_colors->setCurrentIndex(index);
    }

    QFontDialog* m_fonts = nullptr;
    QComboBox* m_colors = nullptr;
    QColor m_color;
    int m_otherIndex = 0;
};

} // namespace

std::optional<FontChoice> FontDialog::getFont(
    QWidget* parent, const FontChoice& initial, const QString& title)
{
    // With a script in place no window opens; the script's answer is returned as it stands.
    if (DialogScript* script = DialogScript::current())
        return script->fontDialog({ title, initial, parent, std::nullopt });
    FontColorDialog dialog(parent, initial, title);
    // Cancel, Escape and the close box all end without Accepted and give nullopt.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.choice();
}

} // namespace corvane::ui
