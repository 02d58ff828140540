// The shell "open": recorded in tests, really started otherwise.
#include "platform/ui/Shell.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using corvane::ui::Shell;
using corvane::ui::ShellRecorder;
using corvane::ui::ShellRequest;

namespace {

TEST(Shell, RecorderTakesTheRequests)
{
    // While the recorder exists, each Shell call returns the recorder's current result instead of
    // the real outcome, and each request is kept in call order.
    ShellRecorder recorder(false);
    EXPECT_FALSE(Shell::startProgram(u"/opt/cvsms/CVSMSUpdater"_s, { u"-ApplyUpdate"_s }));
    EXPECT_FALSE(Shell::openUrl(QUrl(u"https://example.org/help"_s)));
    recorder.setResult(true);
    // A document is kept as its file URL, so the last entry is checked by its url only.
    EXPECT_TRUE(Shell::openDocument(u"/opt/cvsms/readme.txt"_s));

    ASSERT_EQ(recorder.requests().size(), 3);
    EXPECT_EQ(recorder.requests().at(0).kind, ShellRequest::StartProgram);
    EXPECT_EQ(recorder.requests().at(0).program, u"/opt/cvsms/CVSMSUpdater"_s);
    EXPECT_EQ(recorder.requests().at(0).arguments, QStringList { u"-ApplyUpdate"_s });
    EXPECT_EQ(recorder.requests().at(1).kind, ShellRequest::OpenUrl);
    EXPECT_EQ(recorder.requests().at(1).url, QUrl(u"https://example.org/help"_s));
    EXPECT_EQ(recorder.requests().at(2).url, QUrl::fromLocalFile(u"/opt/cvsms/readme.txt"_s));
}

TEST(Shell, StartsProgramsDetachedInTheirFolder)
{
    QTemporaryDir dir;
    const QString script = dir.filePath(u"marker.sh"_s);
    {
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The script writes its first argument into a file called started in its working
        // directory, so the marker's place shows the folder the program ran in and its content
        // shows the argument arrived.
        file.write("#!/bin/sh\necho \"$1\" > started\n");
    }
    QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    EXPECT_TRUE(Shell::startProgram(script, { u"-ApplyUpdate"_s }));
    const QString marker = dir.filePath(u"started"_s);
    // The program runs detached, so the test cannot wait for it; it polls for up to ten seconds
    // until the marker has content.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile(marker).size() > 0; }, 10000));
    QFile result(marker);
    ASSERT_TRUE(result.open(QIODevice::ReadOnly));
    EXPECT_EQ(result.readAll(), QByteArray("-ApplyUpdate\n"));

    // A path to no file and an empty path both give false.
    EXPECT_FALSE(Shell::startProgram(dir.filePath(u"missing"_s)));
    EXPECT_FALSE(Shell::startProgram(QString()));
}

} // namespace
