// Start-up time of the client with large data files.
//
// Measures, in one run, the time from the start of the client's process to the
// login dialog being shown (offscreen), once with 100,000 contacts and
// 1,000,000 sent-message records in the program folder and once with empty
// tables, and prints both and their ratio (the target is at most 1.5).
//
//   startup_bench [--runs N] [--contacts N] [--messages N] [--folder DIR]
//
// The program folders are made under DIR (a temporary folder by default; with
// --folder they are kept and reused by the next run). Each measured start is a
// fresh process running the client's own program entry: this program started
// again with "--child FOLDER", which prints the elapsed time when the login
// dialog shows and ends at once.
#include "client/shell/ClientProgram.h"
#include "client/shell/InstallSettings.h"
#include "client/shell/ShellApplication.h"
#include "client/store/DataFiles.h"
#include "platform/dataset/Cursor.h"
#include "platform/dataset/Table.h"
#include "platform/system/IniFile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include <unistd.h>

using namespace Qt::StringLiterals;
using corvane::dataset::Cursor;
using corvane::dataset::Table;

namespace {

// ---- Child: one start of the client -----------------------------------------------------

// Ends the process as soon as the login dialog is on screen.
class LoginShownProbe : public QObject
{
public:
    explicit LoginShownProbe(QElapsedTimer started)
        : m_started(started)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->objectName() == u"frmLogin") {
            std::printf("shown %lld\n", static_cast<long long>(m_started.elapsed()));
            std::fflush(stdout);
            ::_exit(0);
        }
        return false;
    }

private:
    QElapsedTimer m_started;
};

int runChild(int argc, char** argv, const QString& folder)
{
    QElapsedTimer started;
    started.start();
    corvane::shell::ShellApplication app(argc, argv);
    corvane::shell::initialiseApplication(app);
    LoginShownProbe probe(started);
    app.installEventFilter(&probe);
    corvane::shell::ClientStartOptions options;
    options.programDir = folder;
    corvane::shell::runClient(app, options);
    std::fprintf(stderr, "the login dialog was never shown\n");
    return 3;
}

// ---- Parent: the program folders ----------------------------------------------------------

const TDataFileLayout& layoutOf(const QString& fileName)
{
    for (const TDataFileLayout& layout : RequiredDataFiles()) {
        if (layout.fileName == fileName)
            return layout;
    }
    std::fprintf(stderr, "no layout for %s\n", qPrintable(fileName));
    std::exit(2);
}

void writeContacts(const QString& folder, int count)
{
    auto table = std::make_shared<Table>(layoutOf(u"Contact.cds"_s).fields);
    Cursor cursor(table);
    static const char* const forenames[] = { "Anna", "Ben", "Chloe", "David", "Emma", "Femi", "Grace", "Hugo" };
    static const char* const surnames[] = { "Adams", "Baker", "Clarke", "Dlamini", "Evans", "Fischer", "Green" };
    cursor.disableControls();
    for (int i = 1; i <= count; ++i) {
        cursor.append();
        cursor.setFieldValue(u"ContactID"_s, i);
        cursor.setFieldValue(u"Title"_s, i % 2 ? u"Ms"_s : u"Mr"_s);
        cursor.setFieldValue(u"Forename"_s, QString::fromLatin1(forenames[i % 8]));
        cursor.setFieldValue(u"Surname"_s, QString(QString::fromLatin1(surnames[i % 7]) + QString::number(i)));
        cursor.setFieldValue(u"Country"_s, u"44"_s);
        cursor.setFieldValue(u"Cell"_s, QString(u"07700"_s + QString::number(900000 + i % 100000)));
        cursor.setFieldValue(u"Custom1"_s, u"Customer"_s);
        cursor.post();
    }
    cursor.enableControls();
    table->saveToFile(QDir(folder).filePath(u"Contact.cds"_s));
}

void writeSentMessages(const QString& folder, int count)
{
    auto table = std::make_shared<Table>(layoutOf(u"SentMessage.cds"_s).fields);
    Cursor cursor(table);
    const QDateTime base(QDate(2024, 1, 1), QTime(9, 0), Qt::UTC);
    cursor.disableControls();
    for (int i = 1; i <= count; ++i) {
        cursor.append();
        cursor.setFieldValue(u"SentMessageID"_s, i);
        cursor.setFieldValue(u"Sender"_s, u"CorvaneSMS"_s);
        cursor.setFieldValue(u"RNumber"_s, QString(u"4477009"_s + QString::number(10000 + i % 90000)));
        cursor.setFieldValue(u"DTSent"_s, base.addSecs(qint64(i) * 60));
        cursor.setFieldValue(u"Msg"_s, u"Your appointment is confirmed for tomorrow at 10:00. Reply STOP to opt out. "_s);
        cursor.setFieldValue(u"MsgStatus"_s, i % 10 ? u"004"_s : u"003"_s);
        cursor.post();
    }
    cursor.enableControls();
    table->saveToFile(QDir(folder).filePath(u"SentMessage.cds"_s));
}

// A program folder in which the client goes straight to its login dialog:
// the data files, a settings file without automatic login, and installation
// settings that point at a closed port (no call is made before the login).
void prepareFolder(const QString& folder, int contacts, int messages)
{
    QDir().mkpath(folder);
    const QString marker = QDir(folder).filePath(u"prepared"_s);
    const QString expected = u"%1 %2"_s.arg(contacts).arg(messages);
    QFile markerFile(marker);
    if (markerFile.open(QIODevice::ReadOnly) && QString::fromLatin1(markerFile.readAll()) == expected)
        return;
    markerFile.close();
    for (const QString& name : { u"Contact.cds"_s, u"SentMessage.cds"_s, u"Group.cds"_s, u"ContactGroup.cds"_s,
                                 u"CountryCode.cds"_s })
        QFile::remove(QDir(folder).filePath(name));
    std::printf("Preparing %s: %d contacts, %d sent messages...\n", qPrintable(folder), contacts, messages);
    std::fflush(stdout);
    if (contacts > 0)
        writeContacts(folder, contacts);
    if (messages > 0)
        writeSentMessages(folder, messages);
    CreateMissingDataFiles(folder);

    corvane::sys::IniFile settings(QDir(folder).filePath(u"CVSMS.ini"_s));
    settings.writeString(u"Options"_s, u"AutoLogin"_s, u"F"_s);
    settings.writeInt(u"Options"_s, u"Skin"_s, 4);
    corvane::sys::IniFile install(QDir(folder).filePath(QLatin1String(corvane::shell::InstallSettings::FileName)));
    install.writeString(QLatin1String(corvane::shell::InstallSettings::Section), u"ServiceURL"_s,
                        u"http://127.0.0.1:9/bin"_s);
    if (markerFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
        markerFile.write(expected.toLatin1());
}

// One start: milliseconds from launching the process to the dialog showing.
double measureStart(const QString& self, const QString& folder)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    child.start(self, { u"--child"_s, folder });
    QByteArray output;
    while (!output.contains('\n')) {
        if (!child.waitForReadyRead(120000))
            break;
        output += child.readAllStandardOutput();
    }
    const double elapsed = double(timer.nsecsElapsed()) / 1e6;
    child.waitForFinished(30000);
    if (!output.startsWith("shown")) {
        std::fprintf(stderr, "the client did not reach its login dialog in %s\n", qPrintable(folder));
        std::exit(1);
    }
    return elapsed;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string_view(argv[1]) == "--child")
        return runChild(argc, argv, QString::fromLocal8Bit(argv[2]));

    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const auto option = [&args](const QString& name, const QString& fallback) {
        const qsizetype i = args.indexOf(name);
        return i >= 0 && i + 1 < args.size() ? args.at(i + 1) : fallback;
    };
    const int runs = std::max(1, option(u"--runs"_s, u"5"_s).toInt());
    const int contacts = option(u"--contacts"_s, u"100000"_s).toInt();
    const int messages = option(u"--messages"_s, u"1000000"_s).toInt();
    QTemporaryDir temporary;
    const QString root = option(u"--folder"_s, temporary.path());

    const QString emptyFolder = QDir(root).filePath(u"empty"_s);
    const QString fullFolder = QDir(root).filePath(u"full"_s);
    prepareFolder(emptyFolder, 0, 0);
    prepareFolder(fullFolder, contacts, messages);

    const QString self = QCoreApplication::applicationFilePath();
    // One start of each first, so that the files are in the page cache for both.
    measureStart(self, emptyFolder);
    measureStart(self, fullFolder);
    std::vector<double> empty;
    std::vector<double> full;
    for (int i = 0; i < runs; ++i) {
        empty.push_back(measureStart(self, emptyFolder));
        full.push_back(measureStart(self, fullFolder));
    }
    const double emptyMs = median(empty);
    const double fullMs = median(full);
    std::printf("Start to login dialog, median of %d starts (offscreen):\n", runs);
    std::printf("  empty tables:                                %8.1f ms\n", emptyMs);
    std::printf("  %d contacts, %d sent messages:      %8.1f ms\n", contacts, messages, fullMs);
    std::printf("  ratio: %.2f (target at most 1.5)\n", fullMs / emptyMs);
    return 0;
}
