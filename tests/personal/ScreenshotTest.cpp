// Pictures of the personalisation windows for a person to look at: set
// CORVANE_SCREENSHOT_DIR to a folder and run this test; without it the test
// is skipped. Each window is drawn without a skin and with every built-in skin.
#include "client/personal/AboutDialog.h"
#include "client/personal/OptionsDialog.h"
#include "client/personal/SkinEngine.h"
#include "tests/compose/MemorySettings.h"
#include "tests/personal/FakeOptionsHost.h"
#include "tests/personal/SampleWindow.h"

#include <QDir>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Shows the widget, waits 100 ms so pending layout and paint events run, then writes the grabbed
// picture to dir as name plus ".png". A failed save ends only this helper, because ASSERT returns
// from the void function it is in, and the test goes on.
void save(QWidget* widget, const QString& dir, const QString& name)
{
    widget->show();
    QTest::qWait(100);
    const QPixmap picture = widget->grab();
    ASSERT_TRUE(picture.save(QDir(dir).filePath(name + u".png"_s)));
}

} // namespace

TEST(Screenshots, personalisationWindowsInEverySkin)
{
    const QString dir = qEnvironmentVariable("CORVANE_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "CORVANE_SCREENSHOT_DIR is not set";
    // mkpath creates any missing parent folders; its result is not checked, so an unusable folder
    // shows up as a failed save.
    QDir().mkpath(dir);

    // The two skin files go into a Skins folder under a temporary program folder, which is removed
    // when programDir goes out of scope.
    QTemporaryDir programDir;
    QDir(programDir.path()).mkpath(u"Skins"_s);
    for (const char* name : { "Ocean.skn", "Sunset.skn" }) {
        QFile f(QDir(programDir.path()).filePath(u"Skins/"_s + QLatin1StringView(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("QDialog, QMainWindow { background: #cde; }");
    }
    TSkinManager skins(programDir.path());
    corvane::test::MemorySettings settings;
    settings.WriteSetting(u"Options"_s, u"Signature"_s, u"Ann Example\nCorvane Ltd"_s);
    settings.WriteSetting(u"Options"_s, u"AutoLogin"_s, u"T"_s);
    settings.WriteSetting(u"Options"_s, u"Custom1"_s, u"Company"_s);
    settings.WriteSetting(u"Options"_s, u"Phrase0"_s, u"See you soon"_s);
    settings.WriteSetting(u"Options"_s, u"Msg0"_s, u"Meeting moved to Thursday at ten.\nRoom four."_s);

    corvane::test::SampleWindow main;
    main.show();
    // First a number above the last skin: the engine shows its designed skin.
    for (int skin : { TSkinStore::Count + 1, 0, 1, 2, 3, 4, 5 }) {
        skins.ApplyBuiltInSkin(skin);
        // For example, skin 3 gives "-skin3" and the files "sample-skin3.png", "menu-skin3.png"
        // and so on, while Count + 1 gives "-designed".
        const QString suffix = skin > TSkinStore::Count ? u"-designed"_s : u"-skin"_s + QString::number(skin);
        save(&main, dir, u"sample"_s + suffix);
        // The point is mapped from window to screen coordinates so the menu opens over the window;
        // hiding it afterwards means each pass opens it from closed.
        main.menu->popup(main.mapToGlobal(QPoint(200, 60)));
        save(main.menu, dir, u"menu"_s + suffix);
        main.menu->hide();

        // A new host and options dialog are made on each pass, with the host holding the skin
        // number and skins folder just applied.
        corvane::test::FakeOptionsHost host;
        host.builtIn = skin;
        host.skinsFolder = skins.SkinsFolder();
        TfrmOptions options(settings, host, &main);
        save(&options, dir, u"options"_s + suffix);
        // The second options picture is taken at the dialog's minimum size hint.
        options.resize(options.minimumSizeHint());
        save(&options, dir, u"options-min"_s + suffix);

        TfrmAbout about({ {}, u"www.corvane.example"_s, u"https://www.corvane.example/help"_s,
                            u"support@corvane.example"_s, u"+44 20 7946 0000"_s },
            &main);
        // Calling the timer handler 30 times directly moves the dialog on without waiting for a
        // real timer.
        for (int i = 0; i < 30; ++i)
            about.Timer1Timer();
        save(&about, dir, u"about"_s + suffix);
    }
}
