#pragma once
// The country box of the sending windows: a drop-down over the data module's
// country list source whose list shows the columns Country and Code, sizes
// itself to its content, and whose value is the dialling code (digits, no "+").
// The closed box shows the chosen country with its code ("France (+33)"). A
// code that the table does not list is kept as the value and shown as a code
// alone, so that it is never lost for want of a name.
#include <QComboBox>
#include <QFontMetrics>

class TCountryCodeSource;

namespace corvane::shell {

class CountryLookupCombo : public QComboBox
{
    Q_OBJECT

public:
    // Rows the open list shows at a time.
    static constexpr int VisibleRows = 15;

    explicit CountryLookupCombo(QWidget* parent = nullptr);

    void setSource(TCountryCodeSource* source);

    // The dialling code of the chosen country; empty when none is chosen.
    QString code() const;
    // Chooses the first country with this code; a code that no country has
    // stays the value (shown as itself); an empty code is no choice.
    void setCode(const QString& code);
    // The text the closed box shows.
    QString shownText() const;
    // The same within `width` pixels of `metrics`: a long name gives way, the code stays.
    QString shownText(const QFontMetrics& metrics, int width) const;

    void showPopup() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void fitPopup();

    TCountryCodeSource* m_source = nullptr;
    QString m_unlistedCode; // the value while it is a code the table does not list
};

} // namespace corvane::shell
