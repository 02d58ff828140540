// Where the client keeps its data: the rule as a table of cases over a small
// file tree (a program folder, its shared folder, a home folder and the
// system's settings folder), then the making of the data folder.
#include "platform/Exception.h"
#include "platform/system/DataFolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using corvane::sys::DataFolder;
using corvane::sys::DataFolderEnvironment;

namespace {

void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << qPrintable(path);
    file.write("[Installation]\n");
}

QStringList filesUnder(const QString& root)
{
    QStringList found;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next().mid(root.size());
    found.sort();
    return found;
}

class DataFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The temporary folder's path is resolved to its canonical form first, so every expected
        // path built from it below names the same folders without any symbolic links in the
        // temporary path.
        root = QDir(tree.path()).canonicalPath();
        portable = root + u"/portable"_s;
        installed = root + u"/usr/bin"_s;
        shared = root + u"/usr/share/cvsms"_s;
        home = root + u"/home/anna"_s;
        for (const QString& dir : { portable, installed, shared, home })
            QDir().mkpath(dir);
        // A settings file beside the program marks this folder as a portable layout; the installed
        // folder gets none, so it is read as an installed layout.
        touch(portable + u"/CVSMS.install.ini"_s);
        // The system-wide settings file sits under the folder that environment() gives as the
        // configuration search path, so installed layouts find it inside the tree.
        touch(root + u"/etc/xdg/Corvane/CVSMS/CVSMS.install.ini"_s);
    }

    // Each case starts from this environment, which has a home folder and a configuration search
    // path but no data home, user configuration folder or data-folder variable.
    DataFolderEnvironment environment() const
    {
        DataFolderEnvironment e;
        e.home = home;
        e.xdgConfigDirs = root + u"/etc/xdg"_s;
        return e;
    }

    QTemporaryDir tree;
    QString root;
    QString portable;
    QString installed;
    QString shared;
    QString home;
};

TEST_F(DataFolderTest, RuleChoosesTheFoldersOfEachLayout)
{
    // Used by the last case: a program folder reported as not writable falls back to the installed
    // layout's data folder but keeps its own settings file and shared folder.
    const auto readOnly = [](const QString&) { return false; };
    struct Case
    {
        const char* name;
        QString programDir;
        QString option; // --data-dir
        std::function<void(DataFolderEnvironment&)> adjust;
        DataFolder::Layout layout;
        QString dataDir;
        QString installSettings;
        QString sharedDir;
    };
    // The data folder that installed layouts get when no usable data home is set, and the fallback
    // when a relative one is given.
    const QString homeData = home + u"/.local/share/Corvane/CVSMS"_s;
    const QString systemSettings = root + u"/etc/xdg/Corvane/CVSMS/CVSMS.install.ini"_s;
    // The cases fix the order of precedence: the option before the variable, a chosen folder's own
    // settings file before the user's, the user's settings before the system's, and a portable
    // folder's files only while it is writable.
    const Case cases[] = {
        { "portable folder", portable, {}, {}, DataFolder::Layout::Portable, portable,
            portable + u"/CVSMS.install.ini"_s, portable },
        { "installed, default data home", installed, {}, {}, DataFolder::Layout::Installed, homeData,
            systemSettings, shared },
        { "installed, XDG_DATA_HOME", installed, {},
            [&](DataFolderEnvironment& e) { e.xdgDataHome = root + u"/data"_s; },
            DataFolder::Layout::Installed, root + u"/data/Corvane/CVSMS"_s, systemSettings, shared },
        { "installed, relative XDG_DATA_HOME is ignored", installed, {},
            [](DataFolderEnvironment& e) { e.xdgDataHome = u"data"_s; }, DataFolder::Layout::Installed,
            homeData, systemSettings, shared },
        { "installed, the user's own settings first", installed, {},
            [&](DataFolderEnvironment& e) {
                e.xdgConfigHome = root + u"/config"_s;
                touch(root + u"/config/Corvane/CVSMS/CVSMS.install.ini"_s);
            },
            DataFolder::Layout::Installed, homeData, root + u"/config/Corvane/CVSMS/CVSMS.install.ini"_s,
            shared },
        { "--data-dir", installed, root + u"/chosen"_s, {}, DataFolder::Layout::Chosen, root + u"/chosen"_s,
            systemSettings, shared },
        { "--data-dir in a portable folder", portable, root + u"/chosen"_s, {}, DataFolder::Layout::Chosen,
            root + u"/chosen"_s, portable + u"/CVSMS.install.ini"_s, portable },
        { "CVSMS_DATA_DIR", installed, {},
            [&](DataFolderEnvironment& e) { e.dataDirVariable = root + u"/variable"_s; },
            DataFolder::Layout::Chosen, root + u"/variable"_s, systemSettings, shared },
        { "--data-dir before CVSMS_DATA_DIR", installed, root + u"/chosen"_s,
            [&](DataFolderEnvironment& e) { e.dataDirVariable = root + u"/variable"_s; },
            DataFolder::Layout::Chosen, root + u"/chosen"_s, systemSettings, shared },
        { "--data-dir with its own settings, before the user's", installed, root + u"/own"_s,
            [&](DataFolderEnvironment& e) {
                e.xdgConfigHome = root + u"/config"_s;
                touch(root + u"/config/Corvane/CVSMS/CVSMS.install.ini"_s);
                touch(root + u"/own/CVSMS.install.ini"_s);
            },
            DataFolder::Layout::Chosen, root + u"/own"_s, root + u"/own/CVSMS.install.ini"_s, shared },
        { "CVSMS_DATA_DIR with its own settings", portable, {},
            [&](DataFolderEnvironment& e) {
                e.dataDirVariable = root + u"/own"_s;
                touch(root + u"/own/CVSMS.install.ini"_s);
            },
            DataFolder::Layout::Chosen, root + u"/own"_s, root + u"/own/CVSMS.install.ini"_s, portable },
        { "--data-dir whose settings file is another user's", installed, root + u"/shared"_s,
            [&](DataFolderEnvironment&) {
                const QString file = root + u"/shared/CVSMS.install.ini"_s;
                // Run as root, the test cannot make a file it does not own unreadable to itself,
                // so it hands the file to another user and group id; otherwise a link to a system
                // file that the test user does not own serves the same purpose. In both cases the
                // system settings file is expected instead.
                if (::geteuid() == 0) {
                    touch(file);
                    ASSERT_EQ(::chown(QFile::encodeName(file).constData(), 65534, 65534), 0);
                } else {
                    QDir().mkpath(root + u"/shared"_s);
                    QFile::link(u"/etc/passwd"_s, file);
                }
            },
            DataFolder::Layout::Chosen, root + u"/shared"_s, systemSettings, shared },
        { "read-only program folder", portable, {}, [&](DataFolderEnvironment& e) { e.isWritable = readOnly; },
            DataFolder::Layout::Installed, homeData, portable + u"/CVSMS.install.ini"_s, portable },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataFolderEnvironment e = environment();
        // The adjustment may create files, so it runs before the snapshot; only what locate does
        // is compared against it.
        if (c.adjust)
            c.adjust(e);
        const QStringList before = filesUnder(root);
        const DataFolder f = DataFolder::locate(c.programDir, c.option, e);
        EXPECT_EQ(f.layout(), c.layout);
        EXPECT_EQ(f.dataDir(), c.dataDir);
        EXPECT_EQ(f.installSettingsFile(), c.installSettings);
        EXPECT_EQ(f.sharedDir(), c.sharedDir);
        EXPECT_EQ(f.programDir(), c.programDir);
        // locate must only read the tree, while create in the next test is the step that writes.
        EXPECT_EQ(filesUnder(root), before) << "locating touches nothing";
    }
}

TEST_F(DataFolderTest, DataFolderIsMadePrivateOrRefusedWithNothingWrittenElsewhere)
{
    // Made with every missing level, readable by the user only.
    const DataFolder f = DataFolder::locate(installed, {}, environment());
    // An installed layout with no data home gives home/.local/share/Corvane/CVSMS, so create has
    // to make .local, share, Corvane and CVSMS.
    f.create();
    struct stat st
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(f.dataDir()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(QFile::encodeName(home + u"/.local"_s).constData(), &st), 0);
    // Only the group and other bits are checked on the intermediate folder, because its owner bits
    // are not part of the rule.
    EXPECT_EQ(st.st_mode & 0077, 0u);
    EXPECT_NO_THROW(f.create()) << "an existing folder is taken as it is";

    // A data home that cannot hold a folder (a file stands in its place).
    touch(root + u"/blocked"_s);
    DataFolderEnvironment blocked = environment();
    blocked.xdgDataHome = root + u"/blocked"_s;
    // The snapshot is taken after the blocking file exists, so the check below sees only what the
    // refused create would have left.
    const QStringList before = filesUnder(root);
    const DataFolder refused = DataFolder::locate(installed, {}, blocked);
    try {
        refused.create();
        ADD_FAILURE() << "not refused";
    } catch (const corvane::Exception& e) {
        // The error names the folder that could not be made, not the data home.
        EXPECT_TRUE(e.message().contains(root + u"/blocked/Corvane/CVSMS"_s)) << qPrintable(e.message());
    }
    EXPECT_EQ(filesUnder(root), before) << "nothing written elsewhere";

    // A chosen path that is a file.
    touch(root + u"/a-file"_s);
    // A chosen data folder that is an existing file is refused as well.
    EXPECT_THROW(DataFolder::locate(installed, root + u"/a-file"_s, environment()).create(), corvane::Exception);
}

TEST(DataFolderArguments, DataDirOptionIsReadInBothForms)
{
    EXPECT_EQ(DataFolder::dataDirArgument({ u"CVSMS"_s, u"--data-dir"_s, u"/d"_s }), u"/d"_s);
    EXPECT_EQ(DataFolder::dataDirArgument({ u"CVSMS"_s, u"--data-dir=/e"_s }), u"/e"_s);
    EXPECT_EQ(DataFolder::dataDirArgument({ u"CVSMS"_s }), QString());
    // The first element is always skipped as the program name, so an option there is not read.
    EXPECT_EQ(DataFolder::dataDirArgument({ u"--data-dir"_s }), QString()) << "the program name is not an option";
}

} // namespace
