// Pictures of the updater for a look by eye: the progress window during a
// download, and the popups at the corner of the screen. Not run by default; to
// take them, set CORVANE_SCREENSHOT_DIR to a folder and run updater_tests
// (under a window system, e.g. xvfb-run, QT_QPA_PLATFORM=xcb; QT_SCALE_FACTOR=2
// for scale 2) with --gtest_also_run_disabled_tests --gtest_filter='UpdaterScreenshots.*'
#include "platform/ui/DialogScript.h"
#include "tests/updater/UpdaterTestSupport.h"
#include "updater/TfrmMain.h"
#include "updater/TfrmPopup.h"
#include "updater/UpdateFiles.h"

#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace corvane::updater::test;

namespace {

void save(const QPixmap& picture, const QString& name)
{
    const QString folder = qEnvironmentVariable("CORVANE_SCREENSHOT_DIR");
    ASSERT_TRUE(picture.save(QDir(folder).filePath(name + u".png"_s)));
}

QPixmap screen()
{
    return QGuiApplication::primaryScreen()->grabWindow(0);
}

TEST(UpdaterScreenshots, DISABLED_ProgressWindowAndPopups)
{
    if (qEnvironmentVariableIsEmpty("CORVANE_SCREENSHOT_DIR"))
        GTEST_SKIP() << "CORVANE_SCREENSHOT_DIR is not set";
    corvane::ui::DialogScript dialogs;
    UpdateFixture fx;
    const QByteArray release = stampedProgram({ 1, 5, 0, 0 }, 400000);
    fx.publish(release);
    fx.startService([](corvane::server::ServerConfig& c) { c.http.release.bytesPerSecond = 100000; });

    corvane::updater::UpdaterOptions options;
    options.programDir = fx.programDir();
    options.arguments = { fx.downloadUrl() };
    corvane::updater::TfrmMain updater(options);
    QList<QPointer<corvane::updater::TfrmPopup>> popups;
    QObject::connect(&updater, &corvane::updater::TfrmMain::popupShown, &updater,
        [&popups](corvane::updater::TfrmPopup* p) { popups.append(p); });
    updater.FormCreate();
    QTest::qWait(900); // the popup has risen
    save(popups.constLast()->grab(), u"updater-popup-available"_s);
    save(screen(), u"updater-screen-available"_s);

    bool taken = false;
    QObject::connect(updater.IdHTTP1, &corvane::updater::HttpDownload::work, &updater, [&](qint64 bytes) {
        if (taken || bytes < release.size() / 2)
            return;
        taken = true;
        updater.ShowProgressWindow();
        QTest::qWait(100);
        save(updater.grab(), u"updater-progress"_s);
        save(screen(), u"updater-screen-progress"_s);
    });
    popups.constLast()->lblMessageClick();
    ASSERT_TRUE(taken);
    QTest::qWait(900);
    save(popups.constLast()->grab(), u"updater-popup-apply"_s);
    updater.ShowProgressWindow();
    QTest::qWait(100);
    save(updater.grab(), u"updater-progress-done"_s);
    save(screen(), u"updater-screen-apply"_s);

    // A notice without action, and a long one that makes the popup taller.
    updater.ShowPopup(u"Cannot find update file"_s);
    updater.ShowPopup(
        u"Cannot update CVSMS.\r\nThe program file could not be replaced; the current version was kept."_s);
    QTest::qWait(900);
    save(popups[popups.size() - 2]->grab(), u"updater-popup-plain"_s);
    save(popups.constLast()->grab(), u"updater-popup-long"_s);
    for (const QPointer<corvane::updater::TfrmPopup>& p : popups)
        delete p.data();
}

} // namespace
