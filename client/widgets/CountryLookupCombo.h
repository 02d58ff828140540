#pragma once
// The country box of the main window: a drop-down over the data module's
// country list source whose list shows the columns Country and Code, sizes
// itself to its content, and whose value is the dialling code (digits, no "+").
#include <QComboBox>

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
    // Chooses the first country with this code; no choice when none has it.
    void setCode(const QString& code);

    void showPopup() override;

private:
    void fitPopup();

    TCountryCodeSource* m_source = nullptr;
};

} // namespace corvane::shell
