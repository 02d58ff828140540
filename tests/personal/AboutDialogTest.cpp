// The about box: the version of the running program file, the scrolling
// credits, the links, and that no skin ever reaches it.
#include "client/personal/AboutDialog.h"

#include "client/personal/SkinEngine.h"
#include "platform/ui/Shell.h"
#include "tests/compose/QtPrinters.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextFragment>

#include <cmath>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Gives the website, help page, email and telephone that the tests look for.
TAboutInfo info()
{
    return { {}, u"www.corvane.example"_s, u"https://www.corvane.example/help"_s,
        u"support@corvane.example"_s, u"+44 20 7946 0000"_s };
}

// Stops the scroll timer and fixes the credits at offset 40. Two dialogs grabbed with it are then
// compared at the same scroll state.
QImage picture(TfrmAbout& about)
{
    about.findChild<QTimer*>(u"Timer1"_s)->stop();
    about.findChild<QTextBrowser*>(u"rchvwAbout"_s)->verticalScrollBar()->setValue(40);
    return about.grab().toImage();
}

} // namespace

TEST(AboutDialog, showsTheVersionOfTheRunningProgramFile)
{
    // This test program is stamped 2.1.0.37 by its build.
    TfrmAbout about(info());
    EXPECT_EQ(about.findChild<QLabel*>(u"lblVersion"_s)->text(), u"2.1.0.37"_s);

    QTemporaryFile unstamped;
    ASSERT_TRUE(unstamped.open());
    unstamped.write("no version in here");
    unstamped.close();
    TAboutInfo other = info();
    other.programFile = unstamped.fileName();
    // A program file with no version stamp gives the label 0.0.0.0.
    TfrmAbout plain(other);
    EXPECT_EQ(plain.findChild<QLabel*>(u"lblVersion"_s)->text(), u"0.0.0.0"_s);
}

TEST(AboutDialog, boxHasItsPartsAndContactLines)
{
    TfrmAbout about(info());
    // The box keeps a fixed size and has no window frame.
    EXPECT_EQ(about.size(), QSize(398, 258));
    EXPECT_TRUE(about.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(about.findChild<QLabel*>(u"lblWebSite"_s)->text(), u"W : www.corvane.example"_s);
    EXPECT_EQ(about.findChild<QLabel*>(u"lblEmail"_s)->text(), u"E : support@corvane.example"_s);
    EXPECT_EQ(about.findChild<QLabel*>(u"lblTel"_s)->text(), u"T : +44 20 7946 0000"_s);
    EXPECT_EQ(about.findChild<QPushButton*>(u"btnOK"_s)->text(), u"OK"_s);
    const QString credits = about.findChild<QTextBrowser*>(u"rchvwAbout"_s)->toPlainText();
    for (const QString& part : { u"Corvane SMS"_s, u"Architect & Developer"_s, u"Translators"_s,
             u"Danish - "_s, u"Portuguese (Brazilian) - "_s, u"Swedish - "_s })
        EXPECT_TRUE(credits.contains(part)) << qPrintable(part);
}

TEST(AboutDialog, creditsScrollUpAndStartAgainFromTheTop)
{
    TfrmAbout about(info());
    about.show();
    auto* timer = about.findChild<QTimer*>(u"Timer1"_s);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 50);
    timer->stop();
    QScrollBar* bar = about.findChild<QTextBrowser*>(u"rchvwAbout"_s)->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(0);
    // Each call to Timer1Timer scrolls one single step, so two calls from 0 land on twice the
    // step.
    about.Timer1Timer();
    about.Timer1Timer();
    EXPECT_EQ(bar->value(), 2 * bar->singleStep());
    bar->setValue(bar->maximum() - 1);
    // From one below the maximum, a step stops at the maximum. The next step at the maximum starts
    // again at 0.
    about.Timer1Timer();
    EXPECT_EQ(bar->value(), bar->maximum());
    about.Timer1Timer();
    EXPECT_EQ(bar->value(), 0);
}

TEST(AboutDialog, linksOpenTheHelpPageAndANewEmail)
{
    // The recorder keeps the URLs the dialog asks the shell to open, so the test can read them
    // without opening anything.
    corvane::ui::ShellRecorder shell;
    TfrmAbout about(info());
    about.show();
    QTest::mouseClick(about.findChild<QLabel*>(u"lblWebSite"_s), Qt::LeftButton);
    QTest::mouseClick(about.findChild<QLabel*>(u"lblEmail"_s), Qt::LeftButton);
    ASSERT_EQ(shell.requests().size(), 2);
    // The website label opens the help URL, not the site shown on it. The email label opens a new
    // mail to the support address.
    EXPECT_EQ(shell.requests().at(0).url, QUrl(u"https://www.corvane.example/help"_s));
    EXPECT_EQ(shell.requests().at(1).url, QUrl(u"mailto:support@corvane.example"_s));
}

TEST(AboutDialog, isNeverSkinned)
{
    QTemporaryDir programDir;
    TSkinManager skins(programDir.path());
    QWidget owner;
    owner.show();

    TfrmAbout plain(info(), &owner);
    plain.show();
    const QImage unskinned = picture(plain);

    // Each built-in skin styles the owner. The about box it owns must still carry tag 99, have an
    // empty style sheet and look pixel-for-pixel like the unskinned one.
    for (int skin = 1; skin <= TSkinStore::Count; ++skin) {
        skins.ApplyBuiltInSkin(skin);
        ASSERT_FALSE(owner.styleSheet().isEmpty());
        TfrmAbout about(info(), &owner);
        about.show();
        EXPECT_EQ(about.property("tag").toInt(), 99);
        EXPECT_EQ(about.styleSheet(), QString());
        EXPECT_EQ(picture(about), unskinned) << "skin " << skin;
    }
}

TEST(AboutDialog, showAboutIsModalAndOkCloses)
{
    QWidget owner;
    // The single-shot fires inside the modal loop that ShowAbout runs, so the OK click ends that
    // loop and ShowAbout returns Accepted.
    QTimer::singleShot(0, &owner, [] {
        auto* about = qobject_cast<TfrmAbout*>(QApplication::activeModalWidget());
        ASSERT_NE(about, nullptr);
        about->findChild<QPushButton*>(u"btnOK"_s)->click();
    });
    EXPECT_EQ(TfrmAbout::ShowAbout(&owner, info()), QDialog::Accepted);
}

TEST(AboutDialog, rightsLineIsCentredWithinThePanelAndEveryCreditReadsOnWhite)
{
    TfrmAbout about(info());
    about.show();
    const auto* rights = about.findChild<QLabel*>(u"lblRights"_s);
    ASSERT_NE(rights, nullptr);
    EXPECT_TRUE(rights->alignment().testFlag(Qt::AlignHCenter));
    const int textWidth = QFontMetrics(rights->font()).horizontalAdvance(rights->text());
    // The text must leave the margin free on both sides of the label.
    EXPECT_LE(textWidth, rights->width() - 2 * TfrmAbout::RightsMargin) << "the rights line runs to the edge";
    EXPECT_LE(rights->geometry().right(), rights->parentWidget()->contentsRect().right());

    // Every piece of credit text has at least the contrast of 4.5 to 1 that
    // text on white needs.
    const auto luminance = [](const QColor& c) {
        // Relative luminance: each sRGB channel is linearised, then weighted.
        const auto channel
            = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const QTextDocument* credits = about.findChild<QTextBrowser*>(u"rchvwAbout"_s)->document();
    int checked = 0;
    for (QTextBlock block = credits->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid() || fragment.text().trimmed().isEmpty()
                || fragment.charFormat().isImageFormat())
                continue;
            const QColor color = fragment.charFormat().foreground().color();
            // Contrast against white, whose luminance is 1, is (1 + 0.05) / (L + 0.05). Black
            // gives 21, and a ratio of 4.5 allows a luminance of at most about 0.183.
            const double ratio = 1.05 / (luminance(color) + 0.05);
            EXPECT_GE(ratio, 4.5) << qPrintable(fragment.text()) << " in " << qPrintable(color.name());
            ++checked;
        }
    }
    // More than ten checked fragments shows the loop really examined the credits.
    EXPECT_GT(checked, 10);
}
