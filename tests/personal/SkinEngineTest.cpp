// The skin engine: built-in skins and skin files, the start-up rule, which
// windows take the skin, and skin files that cannot be used.
#include "client/personal/SkinEngine.h"

#include "tests/compose/MemorySettings.h"
#include "tests/compose/QtPrinters.h"
#include "tests/personal/SampleWindow.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Name of the settings section that the start-up rule reads its skin keys from and writes them to.
const QString kOptions = u"Options"_s;

class SkinEngineTest : public ::testing::Test
{
protected:
    // Each test starts with a Skins folder holding one usable file, Ocean.skn.
    SkinEngineTest()
    {
        QDir(programDir.path()).mkpath(u"Skins"_s);
        writeSkin(u"Ocean.skn"_s, "QMainWindow, QDialog { background: #123456; }");
    }

    // Overwrites any file of the same name; a failed open ends only this helper, because ASSERT
    // returns from the void function.
    void writeSkin(const QString& name, const QByteArray& content)
    {
        QFile file(QDir(programDir.path()).filePath(u"Skins/"_s + name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // A snapshot of everything the tests compare: file name, built-in number, whether skinning is
    // on, and the sheet in use. The defaulted == compares all four fields.
    struct State
    {
        QString file;
        int builtIn;
        bool active;
        QString sheet;
        bool operator==(const State&) const = default;
    };
    State state() const
    {
        return { skins.CurrentSkinFile(), skins.CurrentBuiltInSkin(), skins.SkinData().Active(),
            skins.SkinData().StyleSheet() };
    }

    QTemporaryDir programDir;
    // programDir is declared before skins, so the folder exists when the manager is given its
    // path.
    TSkinManager skins { programDir.path() };
    corvane::test::MemorySettings settings;
};

} // namespace

TEST_F(SkinEngineTest, builtInSkinsAreFiveDistinctSheetsThatQtParses)
{
    // Qt reports a sheet it cannot parse as a warning when a widget is polished.
    static QStringList warnings;
    // The list is static because only a lambda without captures converts to a QtMessageHandler;
    // clearing it drops entries left from an earlier run in the same process.
    warnings.clear();
    const QtMessageHandler previous
        = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
              // Only warnings that mention parsing are collected; other warnings are dropped.
              if (type == QtWarningMsg && text.contains(u"parse"_s, Qt::CaseInsensitive))
                  warnings << text;
          });

    // The designed sheet plus sheets 0 to Count - 1; built-in skin n uses sheet n - 1.
    QStringList sheets { TSkinStore::DefaultStyleSheet() };
    for (int i = 0; i < TSkinStore::Count; ++i)
        sheets << TSkinStore::StyleSheet(i);
    corvane::test::SampleWindow window;
    for (const QString& sheet : sheets) {
        EXPECT_GT(sheet.size(), 1000);
        // count equal to 1 means no other sheet in the list has the same text.
        EXPECT_EQ(sheets.count(sheet), 1) << "each skin looks different";
        window.setStyleSheet(sheet);
        for (QWidget* w : window.findChildren<QWidget*>())
            w->ensurePolished();
        window.grab(); // paints every control once with the sheet
    }
    // The previous handler is put back before the checks so failures are reported through it.
    qInstallMessageHandler(previous);
    EXPECT_TRUE(warnings.isEmpty()) << qPrintable(warnings.join(u'\n'));
    // Index Count is one past the last sheet and yields an empty string.
    EXPECT_TRUE(TSkinStore::StyleSheet(TSkinStore::Count).isEmpty());

    // Names take skin numbers, 0 to 5, with 0 meaning no skin, unlike StyleSheet, which starts at
    // the first real skin.
    EXPECT_EQ(TSkinStore::Name(0), u"< None >"_s);
    EXPECT_EQ(TSkinStore::Name(1), u"Blue Fold"_s);
    EXPECT_EQ(TSkinStore::Name(2), u"iTunes"_s);
    EXPECT_EQ(TSkinStore::Name(3), u"MacOS"_s);
    EXPECT_EQ(TSkinStore::Name(4), u"XP Blue Steel Square"_s);
    EXPECT_EQ(TSkinStore::Name(5), u"X-Box"_s);
}

TEST_F(SkinEngineTest, firstStartShowsXPBlueSteelSquareAndStoresIt)
{
    EXPECT_FALSE(skins.SkinData().Active());
    EXPECT_EQ(skins.SkinData().StyleSheet(), TSkinStore::DefaultStyleSheet());
    // true marks a first start: the call returns an empty error, stores "4" under Skin, and
    // switches on skin 4, which uses sheet 3.
    EXPECT_EQ(skins.ApplyStartupSkin(settings, true), QString());
    EXPECT_EQ(settings.ReadSetting(kOptions, u"Skin"_s), u"4"_s);
    EXPECT_EQ(state(), (State { u"< None >"_s, 4, true, TSkinStore::StyleSheet(3) }));
}

TEST_F(SkinEngineTest, startUpRuleStoredFileWinsOverBuiltInNumber)
{
    const QString ocean = u"QMainWindow, QDialog { background: #123456; }"_s;
    const struct
    {
        const char* skinFile;
        const char* skin;
        State expected;
    } cases[] = {
        { "Ocean.skn", "2", { u"Ocean.skn"_s, 0, true, ocean } },
        { "", "0", { u"< None >"_s, 0, false, TSkinStore::DefaultStyleSheet() } },
        { "", "", { u"< None >"_s, 0, false, TSkinStore::DefaultStyleSheet() } },
        { "", "5", { u"< None >"_s, 5, true, TSkinStore::StyleSheet(4) } },
        { "", "0x2", { u"< None >"_s, 2, true, TSkinStore::StyleSheet(1) } },
        { "", "-1", { u"< None >"_s, -1, false, TSkinStore::DefaultStyleSheet() } },
        // Above the last skin: the engine keeps what it holds and skins with it.
        { "", "7", { u"< None >"_s, 7, true, TSkinStore::DefaultStyleSheet() } },
        // A skin file that is gone: the designed skin, switched on.
        { "Gone.skn", "3", { u"Gone.skn"_s, 0, true, TSkinStore::DefaultStyleSheet() } },
    };
    for (const auto& c : cases) {
        // A new manager per case keeps state from carrying over; the shared settings are safe
        // because both keys are rewritten each time.
        TSkinManager fresh(programDir.path());
        settings.WriteSetting(kOptions, u"SkinFile"_s, QString::fromLatin1(c.skinFile));
        settings.WriteSetting(kOptions, u"Skin"_s, QString::fromLatin1(c.skin));
        EXPECT_EQ(fresh.ApplyStartupSkin(settings, false), QString());
        const State got { fresh.CurrentSkinFile(), fresh.CurrentBuiltInSkin(), fresh.SkinData().Active(),
            fresh.SkinData().StyleSheet() };
        EXPECT_EQ(got.file, c.expected.file) << c.skinFile << "/" << c.skin;
        EXPECT_EQ(got.builtIn, c.expected.builtIn) << c.skinFile << "/" << c.skin;
        EXPECT_EQ(got.active, c.expected.active) << c.skinFile << "/" << c.skin;
        // EXPECT_TRUE on == keeps the long sheets out of the failure message.
        EXPECT_TRUE(got.sheet == c.expected.sheet) << c.skinFile << "/" << c.skin;
    }
}

TEST_F(SkinEngineTest, operationsKeepTheSkinState)
{
    skins.ApplyBuiltInSkin(2);
    EXPECT_EQ(state(), (State { u"< None >"_s, 2, true, TSkinStore::StyleSheet(1) }));
    // Loading a file resets the built-in number to 0.
    skins.ApplySkinFile(u"Ocean.skn"_s);
    EXPECT_EQ(skins.CurrentSkinFile(), u"Ocean.skn"_s);
    EXPECT_EQ(skins.CurrentBuiltInSkin(), 0);
    // "< None >" falls back to the current built-in number: none after a file.
    skins.ApplySkinFile(u"< None >"_s);
    EXPECT_EQ(skins.CurrentSkinFile(), u"< None >"_s);
    EXPECT_FALSE(skins.SkinData().Active());
    skins.ApplyBuiltInSkin(3);
    // An empty name acts like "< None >", so the current built-in 3 is applied again.
    skins.ApplySkinFile(QString());
    EXPECT_EQ(state(), (State { u"< None >"_s, 3, true, TSkinStore::StyleSheet(2) }));
    skins.ApplyBuiltInSkin(0);
    EXPECT_FALSE(skins.SkinData().Active());
}

TEST_F(SkinEngineTest, unusableSkinFileRaisesAndChangesNothing)
{
    // Each entry breaks a different rule: unbalanced brace, extra brace, unclosed comment,
    // unclosed quote, an embedded NUL kept by the explicit length of 11, a byte that is not valid
    // UTF-8, and 1048577 bytes, one more than 1 MiB.
    const std::pair<QString, QByteArray> broken[] = {
        { u"Brace.skn"_s, "QDialog { background: red; " },
        { u"Extra.skn"_s, "QDialog { background: red; } }" },
        { u"Comment.skn"_s, "/* never closed QDialog { color: red; }" },
        { u"Quote.skn"_s, "QLabel { font-family: \"Arial; }" },
        { u"Binary.skn"_s, QByteArray("QDialog {\0}", 11) },
        { u"Latin1.skn"_s, "QLabel { qproperty-text: \"caf\xe9\"; }" },
        { u"Huge.skn"_s, QByteArray(1024 * 1024 + 1, ' ') },
    };
    skins.ApplyBuiltInSkin(2);
    const State before = state();
    for (const auto& [name, content] : broken) {
        writeSkin(name, content);
        // Each name must raise ESkinError naming the file and must leave the snapshot exactly as
        // before.
        try {
            skins.ApplySkinFile(name);
            ADD_FAILURE() << qPrintable(name) << " was accepted";
        } catch (const ESkinError& e) {
            EXPECT_TRUE(e.message().contains(name)) << qPrintable(e.message());
        }
        EXPECT_TRUE(state() == before) << qPrintable(name);
    }
    // Names that lead out of the Skins folder are refused before anything is read.
    for (const QString& name : { u"../CVSMS.ini"_s, u"/etc/passwd"_s, u"sub\\x.skn"_s, u".."_s })
        EXPECT_THROW(skins.ApplySkinFile(name), ESkinError) << qPrintable(name);
    EXPECT_TRUE(state() == before);

    // At start-up the error is handed back and the designed skin is shown.
    TSkinManager fresh(programDir.path());
    settings.WriteSetting(kOptions, u"SkinFile"_s, u"Brace.skn"_s);
    const QString error = fresh.ApplyStartupSkin(settings, false);
    EXPECT_TRUE(error.contains(u"Brace.skn"_s)) << qPrintable(error);
    EXPECT_TRUE(fresh.SkinData().Active());
    EXPECT_TRUE(fresh.SkinData().StyleSheet() == TSkinStore::DefaultStyleSheet());
}

TEST_F(SkinEngineTest, windowsTakeTheSkinExceptThoseTaggedNinetyNine)
{
    QWidget main;
    QDialog child(&main); // a dialog of the main window inherits its sheet
    QWidget later;
    QWidget unskinned;
    // A window with the tag property set to 99 is left out when the engine applies a sheet.
    unskinned.setProperty("tag", 99);
    main.show();

    skins.ApplyBuiltInSkin(5);
    const QString xbox = TSkinStore::StyleSheet(4);
    EXPECT_EQ(main.styleSheet(), xbox);
    EXPECT_EQ(child.styleSheet(), QString());
    EXPECT_EQ(unskinned.styleSheet(), QString());
    // A window of a plain widget class gets the skin's window background too.
    EXPECT_LT(main.grab().toImage().pixelColor(2, 2).lightness(), 80);

    // Both windows are shown after the skin was applied; only the untagged one receives the sheet.
    later.show(); // a window that shows after the skin was applied
    unskinned.show();
    EXPECT_EQ(later.styleSheet(), xbox);
    EXPECT_EQ(unskinned.styleSheet(), QString());

    // Switching to another skin and then off updates and clears only what the engine set.
    skins.ApplyBuiltInSkin(1);
    EXPECT_EQ(main.styleSheet(), TSkinStore::StyleSheet(0));
    EXPECT_EQ(later.styleSheet(), TSkinStore::StyleSheet(0));
    QWidget own;
    own.setStyleSheet(u"QWidget { color: red; }"_s);
    // This window has its own sheet and the tag 99, so turning skinning off must leave its sheet
    // as it is.
    own.setProperty("tag", 99);
    own.show();
    skins.ApplyBuiltInSkin(0);
    EXPECT_EQ(main.styleSheet(), QString());
    EXPECT_EQ(later.styleSheet(), QString());
    EXPECT_EQ(own.styleSheet(), u"QWidget { color: red; }"_s);
}

TEST_F(SkinEngineTest, findSkinFilesListsOnlySknFilesByName)
{
    writeSkin(u"alpha.skn"_s, "");
    writeSkin(u"Zulu.SKN"_s, "");
    writeSkin(u"notes.txt"_s, "");
    QDir(programDir.path()).mkpath(u"Skins/folder.skn"_s);
    // Only regular files ending in .skn, in any case, are listed, sorted by name without regard to
    // case; notes.txt and the folder are skipped, and a missing folder gives an empty list.
    EXPECT_EQ(
        FindSkinFiles(skins.SkinsFolder()), (QStringList { u"alpha.skn"_s, u"Ocean.skn"_s, u"Zulu.SKN"_s }));
    EXPECT_TRUE(FindSkinFiles(QDir(programDir.path()).filePath(u"NoSuchFolder"_s)).isEmpty());
}
