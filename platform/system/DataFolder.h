#pragma once
// Where the client keeps its data, and where it reads its installation
// settings and read-only defaults from. One rule, in this order:
//
// 1. Chosen: "--data-dir FOLDER" on the command line, else the environment
//    variable CVSMS_DATA_DIR, names the data folder.
// 2. Portable: "CVSMS.install.ini" lies beside the program and the program
//    folder may be written. Everything stays in the program folder, as in a
//    build or an unpacked archive.
// 3. Installed: the data (tables, "CVSMS.ini", logs) go to the user's data
//    folder "$XDG_DATA_HOME/Corvane/CVSMS" (by default
//    "~/.local/share/Corvane/CVSMS").
//
// Outside the portable layout the installation settings are the first that
// exists of "CVSMS.install.ini" in a chosen data folder (when that file is the
// user's own: the folder brings its own settings, as a portable folder does),
// "$XDG_CONFIG_HOME/Corvane/CVSMS/CVSMS.install.ini" (by default under
// "~/.config"), "CVSMS.install.ini" beside the program, and
// "Corvane/CVSMS/CVSMS.install.ini" in each of $XDG_CONFIG_DIRS (by default
// "/etc/xdg"). Every program that opens a data folder (the client,
// cvsms-send) reads the file this rule names, and no other. The read-only defaults (help topics, the country table) are in
// "../share/cvsms" beside the program when that folder exists, else in the
// program folder.
//
// The data folder is created with mode 0700 when missing; a folder that
// cannot be created, or that is not a folder of the user, is refused with an
// error and nothing is written anywhere else.
#include <QString>
#include <QStringList>

#include <functional>

namespace corvane::sys {

// What the rule looks at besides the program folder. current() reads the
// process environment; tests give their own.
struct DataFolderEnvironment
{
    QString home; // $HOME
    QString xdgDataHome; // $XDG_DATA_HOME
    QString xdgConfigHome; // $XDG_CONFIG_HOME
    QString xdgConfigDirs; // $XDG_CONFIG_DIRS, colon-separated
    QString dataDirVariable; // $CVSMS_DATA_DIR
    // Whether the program may write into a folder; empty: ask the system.
    std::function<bool(const QString&)> isWritable;

    static DataFolderEnvironment current();
};

class DataFolder
{
public:
    enum class Layout
    {
        Portable,
        Installed,
        Chosen
    };

    static constexpr const char* InstallSettingsFileName = "CVSMS.install.ini";
    static constexpr const char* DataDirOption = "--data-dir";
    static constexpr const char* DataDirVariable = "CVSMS_DATA_DIR";

    // Applies the rule for the program in `programDir`; `dataDirOption` is the
    // value of "--data-dir" (empty when not given). Touches nothing.
    static DataFolder locate(const QString& programDir, const QString& dataDirOption = {},
        const DataFolderEnvironment& environment = DataFolderEnvironment::current());

    // The value of "--data-dir FOLDER" or "--data-dir=FOLDER" in `arguments`
    // (the program name first); empty when absent.
    static QString dataDirArgument(const QStringList& arguments);

    Layout layout() const { return m_layout; }
    bool isPortable() const { return m_layout == Layout::Portable; }
    // The folder of the program file (and of the updater, in a portable folder).
    const QString& programDir() const { return m_programDir; }
    // The folder of the tables, "CVSMS.ini" and the logs.
    const QString& dataDir() const { return m_dataDir; }
    // The installation settings file to read (it may not exist).
    const QString& installSettingsFile() const { return m_installSettingsFile; }
    // The folder of the read-only defaults.
    const QString& sharedDir() const { return m_sharedDir; }

    // Creates the data folder (mode 0700) when missing and checks that it is
    // the user's own. Raises corvane::Exception with a message for the user.
    void create() const;

private:
    Layout m_layout = Layout::Portable;
    QString m_programDir;
    QString m_dataDir;
    QString m_installSettingsFile;
    QString m_sharedDir;
};

} // namespace corvane::sys
