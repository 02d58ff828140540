// The one error guard: whatever a guarded handler throws is reported once,
// through the installed reporter or a plain error box, and never escapes.
#include "platform/ui/ErrorGuard.h"

#include "platform/Exception.h"
#include "platform/ui/DialogScript.h"

#include <QGuiApplication>
#include <QScopeGuard>
#include <QWidget>

#include <gtest/gtest.h>
#include <stdexcept>

using namespace Qt::StringLiterals;

TEST(ErrorGuard, EveryKindOfErrorIsReportedWithItsMessage)
{
    QWidget window;
    QList<QPair<QWidget*, QString>> reported;
    // The reporter keeps each parent and message in a list instead of showing anything, so the
    // test can count the reports and check what reached them.
    corvane::ui::setErrorReporter([&](QWidget* parent, const QString& message) {
        reported.append({ parent, message });
    });
    // Clearing the reporter when the test ends matters because the capturing lambda refers to this
    // test's locals; later tests would otherwise report into a list that no longer exists.
    const auto restore = qScopeGuard([] { corvane::ui::setErrorReporter({}); });

    EXPECT_TRUE(corvane::ui::runGuarded(&window, [] {}));
    EXPECT_FALSE(
        corvane::ui::runGuarded(&window, [] { throw corvane::Exception(u"Unable to write to a.ini"_s); }));
    EXPECT_FALSE(corvane::ui::runGuarded(&window, [] { throw std::runtime_error("disk full"); }));
    // A thrown value that is neither an Exception nor a std::exception still gives exactly one
    // report, with a fixed generic text, and the null parent is passed through as it is.
    EXPECT_FALSE(corvane::ui::runGuarded(nullptr, [] { throw 42; }));
    ASSERT_EQ(reported.size(), 3);
    EXPECT_EQ(reported[0].first, &window);
    EXPECT_EQ(reported[0].second, u"Unable to write to a.ini"_s);
    EXPECT_EQ(reported[1].second, u"disk full"_s);
    EXPECT_EQ(reported[2].first, nullptr);
    EXPECT_EQ(reported[2].second, u"An unexpected error occurred."_s);

    // A reporter that fails itself lets nothing escape either.
    corvane::ui::setErrorReporter([](QWidget*, const QString&) { throw std::runtime_error("no display"); });
    EXPECT_FALSE(corvane::ui::runGuarded(nullptr, [] { throw 1; }));
}

TEST(ErrorGuard, WithoutAReporterAPlainErrorBoxIsShown)
{
    corvane::ui::setErrorReporter({});
    // With no reporter installed, the guard falls back to a message box, and the script's
    // messages() list is where that box is read back.
    corvane::ui::DialogScript script;
    EXPECT_FALSE(corvane::ui::runGuarded(nullptr, [] { throw corvane::Exception(u"No data"_s); }));
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_EQ(script.messages()[0].icon, QMessageBox::Critical);
    EXPECT_EQ(script.messages()[0].title, QGuiApplication::applicationDisplayName());
    EXPECT_EQ(script.messages()[0].text, u"No data"_s);
}
