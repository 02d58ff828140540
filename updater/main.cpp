// CVSMSUpdater: downloads and applies a new version of the Corvane SMS client.
//   CVSMSUpdater URL            download mode: offers the new client at URL
//   CVSMSUpdater -ApplyUpdate   apply mode: puts the downloaded client in place
#include "platform/ui/Translations.h"
#include "updater/TfrmMain.h"

#include <QApplication>

using namespace Qt::StringLiterals;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(u"Corvane"_s);
    QCoreApplication::setApplicationName(u"CVSMSUpdater"_s);
    QCoreApplication::setApplicationVersion(QStringLiteral(CORVANE_VERSION_STRING));
    // The user's language, or the one the client passed on.
    corvane::ui::Translations::install(u"CVSMSUpdater"_s, corvane::ui::Translations::chosenLocale({}));
    QGuiApplication::setApplicationDisplayName(QCoreApplication::translate("TfrmMain", "CVSMS Updater"));
    // The program lives in the notification area: its window is hidden most
    // of the time, and popups come and go.
    QApplication::setQuitOnLastWindowClosed(false);

    corvane::updater::UpdaterOptions options;
    options.arguments = QCoreApplication::arguments().mid(1);
    corvane::updater::TfrmMain frmMain(options);
    QObject::connect(&frmMain, &corvane::updater::TfrmMain::terminateRequested, &app, &QCoreApplication::quit,
        Qt::QueuedConnection);
    frmMain.FormCreate();
    if (frmMain.Ended())
        return 0;
    return app.exec();
}
