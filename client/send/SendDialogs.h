#pragma once
// Small pieces shared by the sending windows: their message boxes (through the
// platform's message box seam), centring, help contexts, the dialog frame
// without a maximise button, and the country boxes over the country table.
#include <QString>

#include <functional>

class QComboBox;
class QWidget;
class TCountryCodeSource;

namespace corvane::send {

void showError(QWidget* parent, const QString& text);
void showWarning(QWidget* parent, const QString& text);
void showInformation(QWidget* parent, const QString& text);
// Warning with OK and Cancel; true for OK.
bool confirmWarning(QWidget* parent, const QString& text);

// A modal dialog's frame: title bar with a close box and no maximise button.
void setDialogFrame(QWidget* dialog);
void setHelpContext(QWidget* window, int context);
// Moves the window to the middle of `over` (of its screen when null).
void centreOver(QWidget* window, const QWidget* over);

// The pages of the installation that open in the user's browser.
enum class InstallationPage
{
    BuyCredit, // the credit purchase page (Buy More)
    Help, // the online help page (More help)
};
// Finds the help topic installed with the program for a help context (the
// index when the context has none); the main window hands in its rule.
using HelpTopicLocator = std::function<QString(int context)>;
void setHelpTopicLocator(HelpTopicLocator locator);
// Opens the page at `address`. When no address is set, or the page cannot be
// opened, the user is told what happened and the installed help topic of
// `parent` (its help context, or its window's) is opened instead, and the
// user told if that fails too. True when the page itself was opened.
bool openInstallationPage(QWidget* parent, InstallationPage page, const QString& address);

// Makes a country box: the main window hands in its own kind of box so that
// every country box looks alike; without one a plain drop-down is made.
using CountryBoxFactory = std::function<QComboBox*(QWidget* parent, TCountryCodeSource* source)>;
void setCountryBoxFactory(CountryBoxFactory factory);
QComboBox* makeCountryBox(QWidget* parent, TCountryCodeSource* source);
// The dialling code a country box holds; empty when it holds none.
QString countryBoxCode(const QComboBox* box);
// Chooses the first row with the code; no choice for an empty code. A code
// that the table does not list stays the value of a country look-up box.
void setCountryBoxCode(QComboBox* box, const QString& code);

} // namespace corvane::send
