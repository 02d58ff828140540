/*
 * Shared helpers for the sending windows. Message boxes go through the platform's MessageBox
 * wrapper and use the main window's translated titles. Two replaceable hooks, a country box
 * factory and a help topic locator, live in function-local statics: the setters overwrite them,
 * and makeCountryBox and openInstallationPage read them. When no hook is set, a plain country
 * look-up box is made and no installed help topic is found.
 */
#include "client/send/SendDialogs.h"

#include "client/store/CountryCodeSource.h"
#include "client/widgets/CountryLookupCombo.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Shell.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QUrl>
#include <QWidget>

namespace corvane::send {

namespace {

CountryBoxFactory& factory()
{
    static CountryBoxFactory instance;
    return instance;
}

HelpTopicLocator& helpTopics()
{
    static HelpTopicLocator instance;
    return instance;
}

// Strings here are translated under the "corvane::send" context; the box titles below use
// "TfrmMain" instead, so they share the main window's translations.
QString tr(const char* text)
{
    return QCoreApplication::translate("corvane::send", text);
}

QString appTitle()
{
    return QCoreApplication::translate("TfrmMain", "Corvane SMS");
}

} // namespace

void showError(QWidget* parent, const QString& text)
{
    corvane::ui::MessageBox::show(QMessageBox::Critical, parent, appTitle(), text, QMessageBox::Ok, QMessageBox::Ok);
}

void showWarning(QWidget* parent, const QString& text)
{
    corvane::ui::MessageBox::show(QMessageBox::Warning, parent, QCoreApplication::translate("TfrmMain", "Warning"),
        text, QMessageBox::Ok, QMessageBox::Ok);
}

void showInformation(QWidget* parent, const QString& text)
{
    corvane::ui::MessageBox::show(QMessageBox::Information, parent,
        QCoreApplication::translate("TfrmMain", "Information"), text, QMessageBox::Ok, QMessageBox::Ok);
}

bool confirmWarning(QWidget* parent, const QString& text)
{
    return corvane::ui::MessageBox::show(QMessageBox::Warning, parent,
               QCoreApplication::translate("TfrmMain", "Warning"), text, QMessageBox::Ok | QMessageBox::Cancel,
               QMessageBox::Ok)
        == QMessageBox::Ok;
}

void setDialogFrame(QWidget* dialog)
{
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
        | Qt::WindowCloseButtonHint);
}

void setHelpContext(QWidget* window, int context)
{
    window->setProperty("helpContext", context);
}

void centreOver(QWidget* window, const QWidget* over)
{
    // Sizing first makes width() and height() those of the laid-out content, so the centre is
    // worked out on the real size. Example: a frame at (0,0) sized 1000×800 has its centre at
    // (499,399), so a 400×300 window moves to (299,249).
    window->adjustSize();
    QRect area;
    if (over && over->isVisible())
        area = over->frameGeometry();
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    // With no visible owner and no primary screen the area stays invalid, and the window is left
    // where it is.
    if (area.isValid())
        window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
}

void setHelpTopicLocator(HelpTopicLocator locator)
{
    helpTopics() = std::move(locator);
}

bool openInstallationPage(QWidget* parent, InstallationPage page, const QString& address)
{
    const QString trimmed = address.trimmed();
    QString what;
    if (trimmed.isEmpty()) {
        what = page == InstallationPage::BuyCredit
            ? tr("No address of a credit purchase page is set for this installation.")
            : tr("No address of a help page is set for this installation.");
    } else {
        // fromUserInput also accepts a bare host name or a local path, not only a full URL.
        const QUrl url = QUrl::fromUserInput(trimmed);
        if (url.isValid() && corvane::ui::Shell::openUrl(url))
            return true;
        what = tr("The page %1 could not be opened.").arg(trimmed);
    }
    // Walks up from parent to the first widget with a positive help context; when none is set, 0
    // stays and is handed to the locator.
    int helpContext = 0;
    for (const QWidget* w = parent; w && helpContext <= 0; w = w->parentWidget())
        helpContext = w->property("helpContext").toInt();
    // Without a locator the topic is empty, and the user gets only the second warning.
    const QString topic = helpTopics() ? helpTopics()(helpContext) : QString();
    if (!topic.isEmpty() && corvane::ui::Shell::openUrl(QUrl::fromLocalFile(topic))) {
        showWarning(parent, what + u' ' + tr("The help topics installed with the program are shown instead."));
    } else {
        showWarning(parent,
            what + u' ' + tr("The help topics installed with the program could not be opened either."));
    }
    // Reached only when the page itself did not open, whether or not the help topic did.
    return false;
}

void setCountryBoxFactory(CountryBoxFactory newFactory)
{
    factory() = std::move(newFactory);
}

QComboBox* makeCountryBox(QWidget* parent, TCountryCodeSource* source)
{
    if (factory())
        return factory()(parent, source);
    auto* box = new corvane::shell::CountryLookupCombo(parent);
    box->setSource(source);
    return box;
}

QString countryBoxCode(const QComboBox* box)
{
    // qobject_cast gives null for a null box, so a null box falls through to the empty result
    // below.
    if (const auto* lookup = qobject_cast<const corvane::shell::CountryLookupCombo*>(box))
        return lookup->code();
    if (!box || box->currentIndex() < 0)
        return {};
    return box->currentData(TCountryCodeSource::KeyRole).toString();
}

void setCountryBoxCode(QComboBox* box, const QString& code)
{
    if (auto* lookup = qobject_cast<corvane::shell::CountryLookupCombo*>(box)) {
        lookup->setCode(code);
        return;
    }
    // This path reads box->model(), so box must not be null here. A model that is not the country
    // table, or an empty code, leaves the box with no choice.
    auto* source = qobject_cast<TCountryCodeSource*>(box->model());
    box->setCurrentIndex(source && !code.isEmpty() ? source->RowOfCode(code) : -1);
}

} // namespace corvane::send
