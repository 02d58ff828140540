// The application-wide error box: an exception that escapes any handler is
// caught at the event dispatch, shown, and the program goes on. This binary
// runs under the client's own application object.
#include "client/shell/ShellApplication.h"
#include "client/shell/TfrmMain.h"
#include "platform/Exception.h"
#include "platform/ui/DialogScript.h"
#include "tests/shell/ShellTestSupport.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Qt::StringLiterals;
using corvane::shell::ShellApplication;

namespace {

// The slot throws a different kind of value on each click. The project's exception shows its own
// message, a standard exception shows its what() text, and any other value shows a fixed text. The
// click count of three proves that the guard catches each one and the event loop keeps
// dispatching.
TEST(ApplicationErrorBox, AnErrorEscapingAHandlerIsShownAndTheNextEventStillRuns)
{
    corvane::ui::DialogScript script;
    QPushButton button(u"Go"_s);
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, &button, [&clicks] {
        ++clicks;
        if (clicks == 1)
            throw corvane::Exception(u"Could not find the data file Contact.cds. Cannot open form."_s);
        if (clicks == 2)
            throw std::runtime_error("low-level failure");
        throw 42;
    });
    button.show();
    // QTest delivers each click through the event loop, so every throw passes through the
    // application's dispatch.
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(&button, Qt::LeftButton);

    EXPECT_EQ(clicks, 3);
    ASSERT_EQ(script.messages().size(), 3);
    EXPECT_EQ(script.messages()[0].icon, QMessageBox::Critical);
    EXPECT_EQ(script.messages()[0].text, u"Could not find the data file Contact.cds. Cannot open form."_s);
    EXPECT_EQ(script.messages()[1].text, u"low-level failure"_s);
    EXPECT_EQ(script.messages()[2].text, u"An unexpected error occurred."_s);
}

// The handler is set to the window's own exception method, and the script's callback records
// whether the window is already visible at the moment the box appears. The handler is cleared at
// the end so later tests use the default box.
TEST(ApplicationErrorBox, TheMainWindowShowsItselfBeforeTheError)
{
    corvane::ui::DialogScript script;
    corvane::test::ShellFixture fx;
    TfrmMain& w = fx.window();
    ShellApplication* app = ShellApplication::instance();
    ASSERT_NE(app, nullptr);
    app->setExceptionHandler([&w](const QString& message) { w.ApplicationEvents1Exception(message); });
    bool visibleWhenShown = false;
    script.onMessage([&](const corvane::ui::ShownMessage&) {
        visibleWhenShown = w.isVisible();
        return QMessageBox::Ok;
    });

    // The throw runs from a queued call in the event loop, outside the test's own code; the wait
    // lets the loop run it.
    QTimer::singleShot(0, &w, [] { throw corvane::Exception(u"Unable to write to CVSMS.ini"_s); });
    QTest::qWait(20);

    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_EQ(script.messages()[0].text, u"Unable to write to CVSMS.ini"_s);
    EXPECT_TRUE(visibleWhenShown);
    app->setExceptionHandler({});
}

// runGuarded returns true when the callable finishes, and false after showing the error of one
// that throws.
TEST(ApplicationErrorBox, StartUpCodeRunsUnderTheSameGuard)
{
    corvane::ui::DialogScript script;
    ShellApplication* app = ShellApplication::instance();
    EXPECT_TRUE(app->runGuarded([] {}));
    EXPECT_FALSE(app->runGuarded([] { throw corvane::Exception(u"No data"_s); }));
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_EQ(script.messages()[0].text, u"No data"_s);
}

// A damaged journal of the sent-message log is reported once its background
// read ends, at start-up, in the program's own error box naming the file.
TEST(ApplicationErrorBox, ADamagedLogJournalIsShownAtStartUp)
{
    // Two hundred bytes of one character make a journal that cannot be read. The wait allows up to
    // 30 seconds because the read runs in the background, and the box must carry the program's
    // title and name the file.
    corvane::ui::DialogScript script;
    corvane::test::ShellFixture fx;
    QFile journal(QDir(fx.programDir()).filePath(u"SentMessage.cds.journal"_s));
    ASSERT_TRUE(journal.open(QIODevice::WriteOnly));
    journal.write(QByteArray(200, 'x'));
    journal.close();
    fx.window();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !script.messages().isEmpty(); }, 30000));
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_EQ(script.messages()[0].title, u"Corvane SMS"_s);
    EXPECT_EQ(script.messages()[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(script.messages()[0].text.contains(u"SentMessage.cds.journal"_s)) << qPrintable(script.messages()[0].text);
}

} // namespace

int main(int argc, char** argv)
{
    // Test mode sends the standard locations to test folders, so runs do not touch the user's real
    // settings.
    QStandardPaths::setTestModeEnabled(true);
    // The client's application object is built before any test runs, so every test runs under its
    // guarded event dispatch.
    ShellApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
