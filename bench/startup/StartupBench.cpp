// Start-up time of the client with large data files.
//
// Measures, in one run, two moments of a start of the client's process, once
// with 100,000 contacts and 1,000,000 sent-message records in the program
// folder and once with empty tables:
//   - the login dialog is shown (offscreen): target full/empty at most 1.2;
//   - the sent-message log has been read (in the background, after the first
//     windows are up) and taken over by the data module: reported; the read
//     itself is held to SQLite by dataset_bench's "load SentMessage.cds" row;
//   - the stalls of the user-interface thread from the login dialog showing
//     until the contacts and the log are taken over and 300 ms more: the gaps
//     between the ticks of a 4 ms timer, less the interval; the 99th
//     percentile of every run's gaps is held to 16 ms (one frame).
// A third start with the same large files in the installed layout (a
// program folder without installation settings, the data in the user's XDG
// data folder, the installation settings in the XDG configuration folder)
// against the portable folder: the login dialog, target at most 1.05.
// The starts alternate between the full and the empty folder; each figure is
// the median of the runs, with the lowest and highest beside it.
//
//   startup_bench [--runs N] [--contacts N] [--messages N] [--folder DIR] [--json]
//
// The program folders are made under DIR (a temporary folder by default; with
// --folder they are kept and reused by the next run). Each measured start is a
// fresh process running the client's own program entry: this program started
// again with "--child FOLDER", which prints the elapsed time when the login
// dialog shows and when the log is loaded, and then ends.
#include "client/shell/ClientProgram.h"
#include "client/shell/InstallSettings.h"
#include "client/shell/ShellApplication.h"
#include "client/store/CVSMSDM.h"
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
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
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

// Prints when the login dialog is on screen and when the data module has the
// sent-message log; from the dialog on, a 4 ms timer notes how late each of
// its ticks comes (the thread's stalls). Once the dialog is up and both
// background reads are taken over, it watches 300 ms more, prints the stalls
// and ends the process.
class LoginShownProbe : public QObject
{
public:
    explicit LoginShownProbe(QElapsedTimer started)
        : m_started(started)
    {
        m_ticker.setTimerType(Qt::PreciseTimer);
        m_ticker.setInterval(kTickMs);
        QObject::connect(&m_ticker, &QTimer::timeout, &m_ticker, [this] { tick(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!m_shown && event->type() == QEvent::Show && watched->objectName() == u"frmLogin") {
            m_shown = true;
            std::printf("shown %.3f\n", double(m_started.nsecsElapsed()) / 1e6);
            std::fflush(stdout);
            m_lastTick = m_started.nsecsElapsed();
            m_ticker.start();
        } else if (event->type() == TDM::SentMessagesReadEventType() || event->type() == TDM::ContactsReadEventType()) {
            // The data module takes the table over when it gets this event.
            watched->event(event);
            if (event->type() == TDM::SentMessagesReadEventType()) {
                m_logLoaded = true;
                std::printf("log %.3f\n", double(m_started.nsecsElapsed()) / 1e6);
                std::fflush(stdout);
            } else {
                m_contactsLoaded = true;
            }
            return true;
        }
        if (m_shown && m_logLoaded && m_contactsLoaded && m_doneAt == 0)
            m_doneAt = m_started.nsecsElapsed();
        return false;
    }

private:
    static constexpr int kTickMs = 4;

    void tick()
    {
        const qint64 now = m_started.nsecsElapsed();
        m_gaps.push_back(std::max(0.0, double(now - m_lastTick) / 1e6 - kTickMs));
        m_lastTick = now;
        if (m_doneAt > 0 && now - m_doneAt > 300'000'000) {
            std::sort(m_gaps.begin(), m_gaps.end());
            const double p99 = m_gaps[std::min(m_gaps.size() - 1, size_t(double(m_gaps.size()) * 0.99))];
            std::printf("stall %.3f %.3f\n", p99, m_gaps.back());
            std::fflush(stdout);
            ::_exit(0);
        }
    }

    QElapsedTimer m_started;
    QTimer m_ticker;
    qint64 m_lastTick = 0;
    qint64 m_doneAt = 0;
    std::vector<double> m_gaps;
    bool m_shown = false;
    bool m_logLoaded = false;
    bool m_contactsLoaded = false;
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
    std::fprintf(stderr, "Preparing %s: %d contacts, %d sent messages...\n", qPrintable(folder), contacts, messages);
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

// One start: milliseconds from launching the process to the dialog showing
// and to the log being loaded, and the stalls after the dialog showed.
struct StartTimes
{
    double login = 0;
    double log = 0;
    double stallP99 = -1;
    double stallMax = -1;
};

// The installed layout of the same data: "bin" without installation
// settings, the tables (hard links to the portable folder's, so that both
// read the same cached files) and the settings file in "data/Corvane/CVSMS",
// the installation settings in "config/Corvane/CVSMS".
struct InstalledLayout
{
    QString programDir;
    QString dataHome;
    QString configHome;
};

InstalledLayout prepareInstalled(const QString& root, const QString& portable)
{
    InstalledLayout layout { QDir(root).filePath(u"bin"_s), QDir(root).filePath(u"data"_s),
        QDir(root).filePath(u"config"_s) };
    const QString data = layout.dataHome + u"/Corvane/CVSMS"_s;
    const QString config = layout.configHome + u"/Corvane/CVSMS"_s;
    QDir().mkpath(layout.programDir);
    QDir().mkpath(data);
    QDir().mkpath(config);
    QFile::setPermissions(data, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    for (const QString& name : QDir(portable).entryList({ u"*.cds"_s, u"CVSMS.ini"_s }, QDir::Files)) {
        const QString from = QDir(portable).filePath(name);
        const QString to = QDir(data).filePath(name);
        QFile::remove(to);
        if (!name.endsWith(u".cds"_s)
            || ::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
            QFile::copy(from, to);
    }
    const QString install = QLatin1String(corvane::shell::InstallSettings::FileName);
    QFile::remove(QDir(config).filePath(install));
    QFile::copy(QDir(portable).filePath(install), QDir(config).filePath(install));
    return layout;
}

StartTimes measureStart(const QString& self, const QString& folder, const InstalledLayout* installed = nullptr)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    env.remove(u"CVSMS_DATA_DIR"_s);
    if (installed) {
        env.insert(u"XDG_DATA_HOME"_s, installed->dataHome);
        env.insert(u"XDG_CONFIG_HOME"_s, installed->configHome);
    }
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    child.start(self, { u"--child"_s, folder });
    QByteArray output;
    StartTimes times;
    while (times.login == 0 || times.log == 0 || times.stallP99 < 0) {
        if (!child.waitForReadyRead(120000))
            break;
        output += child.readAllStandardOutput();
        const double now = double(timer.nsecsElapsed()) / 1e6;
        for (const QByteArray& line : output.split('\n')) {
            if (line.startsWith("shown") && times.login == 0)
                times.login = now;
            if (line.startsWith("log") && times.log == 0)
                times.log = now;
            if (line.startsWith("stall ") && times.stallP99 < 0) {
                const QList<QByteArray> parts = line.split(' ');
                times.stallP99 = parts.value(1).toDouble();
                times.stallMax = parts.value(2).toDouble();
            }
        }
    }
    child.waitForFinished(30000);
    if (times.login == 0 || times.log == 0 || times.stallP99 < 0) {
        std::fprintf(stderr, "the client did not reach its login dialog and load its data in %s\n", qPrintable(folder));
        std::exit(1);
    }
    return times;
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
    const InstalledLayout installed = prepareInstalled(QDir(root).filePath(u"installed"_s), fullFolder);

    const bool json = args.contains(u"--json"_s);
    const QString self = QCoreApplication::applicationFilePath();
    // One start of each first, so that the files are in the page cache for both.
    measureStart(self, emptyFolder);
    measureStart(self, fullFolder);
    measureStart(self, installed.programDir, &installed);
    std::vector<double> installedLogin;
    std::vector<double> emptyLogin;
    std::vector<double> fullLogin;
    std::vector<double> emptyLog;
    std::vector<double> fullLog;
    std::vector<double> fullStall;
    std::vector<double> fullStallMax;
    std::vector<double> loginRatios;
    for (int i = 0; i < runs; ++i) {
        const StartTimes e = measureStart(self, emptyFolder);
        const StartTimes f = measureStart(self, fullFolder);
        installedLogin.push_back(measureStart(self, installed.programDir, &installed).login);
        emptyLogin.push_back(e.login);
        emptyLog.push_back(e.log);
        fullLogin.push_back(f.login);
        fullLog.push_back(f.log);
        fullStall.push_back(f.stallP99);
        fullStallMax.push_back(f.stallMax);
        loginRatios.push_back(f.login / e.login);
    }
    struct Row
    {
        QString measure;
        std::vector<double> ours;
        std::vector<double> reference;
        double target;
        QString unit;
    };
    const QString data = u"%1 contacts, %2 sent messages vs empty tables"_s.arg(contacts).arg(messages);
    const Row rows[] = {
        { u"start to the login dialog, "_s + data, fullLogin, emptyLogin, 1.2, u"ms"_s },
        { u"start to the sent-message log loaded, "_s + data, fullLog, emptyLog, 0, u"ms"_s },
        { u"start to the login dialog, installed layout (data in the XDG folder) vs portable folder"_s,
            installedLogin, fullLogin, 1.05, u"ms"_s },
        { u"UI-thread stall after the login dialog, 99th percentile, full tables vs one frame"_s, fullStall,
            std::vector<double>(size_t(runs), 16.0), 1.0, u"ms"_s },
        { u"UI-thread stall after the login dialog, longest, full tables vs one frame"_s, fullStallMax,
            std::vector<double>(size_t(runs), 16.0), 0, u"ms"_s },
    };
    if (json) {
        QJsonArray list;
        for (const Row& r : rows) {
            const double ours = median(r.ours);
            const double reference = median(r.reference);
            QJsonObject o { { u"measure"_s, r.measure }, { u"ours"_s, ours }, { u"reference"_s, reference },
                { u"ratio"_s, ours / reference }, { u"unit"_s, r.unit } };
            if (r.target > 0)
                o.insert(u"target"_s, r.target);
            list.append(o);
        }
        std::printf("%s\n", QJsonDocument(list).toJson(QJsonDocument::Indented).constData());
        return 0;
    }
    std::printf("Median of %d starts of each, full and empty in turns (offscreen); the contacts and the log are read in "
                "the background. Reference: the same start with empty tables (stalls: one 16 ms frame).\n",
        runs);
    std::printf("%-86s %17s %17s %6s\n", "measure", "ours (min-max)", "ref (min-max)", "ratio");
    for (const Row& r : rows) {
        const double ours = median(r.ours);
        const double reference = median(r.reference);
        const auto [oursMin, oursMax] = std::minmax_element(r.ours.begin(), r.ours.end());
        const auto [refMin, refMax] = std::minmax_element(r.reference.begin(), r.reference.end());
        std::printf("%-86s %6.1f (%.0f-%.0f) %6.1f (%.0f-%.0f) %6.2f %s\n", qPrintable(r.measure), ours, *oursMin,
            *oursMax, reference, *refMin, *refMax, ours / reference,
            r.target > 0 ? (ours / reference <= r.target ? "meets target" : "OVER TARGET") : "(reported)");
    }
    const auto [ratioMin, ratioMax] = std::minmax_element(loginRatios.begin(), loginRatios.end());
    std::printf("start to the login dialog: ratio of each pair of starts %.2f-%.2f (target at most 1.2)\n", *ratioMin,
        *ratioMax);
    return 0;
}
