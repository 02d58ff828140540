// Sending benchmarks, run by hand (offscreen is fine:
// QT_QPA_PLATFORM=offscreen bench_send). Prints each figure with its reference
// and their ratio; --json prints a JSON list of {measure, ours, reference,
// ratio, unit} instead.
//
// 1. With 100,000 contacts, 10,000 picked, a template message: the time per
//    message to build the batch (personalise each text, test it, log it as a
//    record of the sent-message dataset, make the log durable) and encode it
//    for SendMsgs, against encoding the same batch alone. Target: at most 3.
//    The batch then really goes to a reference service on loopback.
// 2. One message dispatched with a sent-message log of 1,000,000 records
//    against an empty log: the user-interface thread's time apart from the
//    wait for the service. Target: at most 1.5.
//
// 3. The send preview for 10,000 of 100,000 contacts and a template: from the
//    command to the window shown with its table (the same batch building
//    without logging, each row's figures, the window), against building the
//    batch alone (personalise, test, log). Target: at most 1.5, and the
//    preview open within 200 ms. The headline is the first opening; the
//    later ones are reported apart.
//
// Usage: bench_send [--runs N] [--json] [--only batch|log|preview]
// (bench_send --first-opening preview|reference is the bench's own child.)
#include "client/compose/MsgEditor.h"
#include "client/compose/MsgRules.h"
#include "client/send/SendController.h"
#include "client/send/TextMsgList.h"
#include "client/send/TfrmPreview.h"
#include "contract/CVSMSLibrary_Intf.h"
#include "client/service/RORemoteService.h"
#include "client/status/LocalToUTCAndBack.h"
#include "client/store/CVSMSDM.h"
#include "client/store/DataFiles.h"
#include "platform/dataset/Cursor.h"
#include "platform/dataset/Table.h"
#include "platform/rpc/BinMessage.h"
#include "platform/system/SettingsAccess.h"
#include "platform/system/SettingsFile.h"
#include "platform/ui/DialogScript.h"
#include "server/ServiceHost.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHash>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;
using corvane::dataset::Cursor;
using corvane::dataset::Table;

namespace {

constexpr int kContacts = 100000;
constexpr int kPicked = 10000;
constexpr int kLargeLog = 1000000;

struct Row
{
    QString measure;
    double ours;
    double reference;
    QString unit;
    QString note;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The same batch encoded alone, as the proxy encodes it: the reference.
double encodeSeconds(const TMsgBatch& batch)
{
    corvane::rpc::BinMessage message;
    QElapsedTimer t;
    t.start();
    corvane::rpc::OutgoingMessage request = message.createRequest(QString::fromLatin1(CVSMSLibrary::LibraryName),
        QString::fromLatin1(CVSMSLibrary::SessionServiceName), u"SendMsgs"_s);
    corvane::rpc::writeComplex(request.writer(), &batch);
    const QByteArray bytes = request.finish();
    const double seconds = double(t.nsecsElapsed()) / 1e9;
    if (bytes.isEmpty())
        std::fprintf(stderr, "empty request\n");
    return seconds;
}

// Forwards to the real proxy; keeps the time spent inside the call (encoding,
// network and the service) and the encoding of the batch alone.
class TimedSession : public ISessionService
{
public:
    explicit TimedSession(std::shared_ptr<ISessionService> real)
        : m_real(std::move(real))
    {
    }
    std::unique_ptr<TStatusUpdateArray> CheckForStatusUpdates() override { return m_real->CheckForStatusUpdates(); }
    qint32 SendMsgs(const TMsgBatch* batch, QString& serverMsg) override
    {
        encodeAlone = encodeSeconds(*batch);
        messages = batch->MsgArray().Count();
        QElapsedTimer t;
        t.start();
        const qint32 credit = m_real->SendMsgs(batch, serverMsg);
        inCall = double(t.nsecsElapsed()) / 1e9;
        return credit;
    }
    qint32 CurrentCredit() override { return creditAnswer ? *creditAnswer : m_real->CurrentCredit(); }
    bool NewVersionAvailable(const QString& n, const TVersionNumber* v) override
    {
        return m_real->NewVersionAvailable(n, v);
    }

    double encodeAlone = 0;
    double inCall = 0;
    int messages = 0;
    // When set, the service's answer to a credit question: a dispatch that
    // asks before refusing a batch over the credit is refused all the same.
    std::optional<qint32> creditAnswer;

private:
    std::shared_ptr<ISessionService> m_real;
};

// A program folder, a reference service, a logged-in data module and a send
// controller over a few bare controls.
class Rig
{
public:
    Rig(int contacts, int logRecords)
    {
        const QString dir = m_dir.path();
        CreateMissingDataFiles(dir);
        if (contacts > 0)
            writeContacts(dir, contacts);
        if (logRecords > 0)
            writeLog(dir, logRecords);

        corvane::server::ServerConfig config;
        config.http.httpPort = 0;
        config.databasePath = m_serviceDir.path() + u"/bench.db"_s;
        config.passwordLimits = corvane::server::PasswordHasher::minimumLimits();
        config.service.startingCredit = 100000000;
        m_service = std::make_unique<corvane::server::ServiceHost>(config);
        QString error;
        if (!m_service->start(&error))
            throw corvane::Exception(error);

        m_dm = std::make_unique<TDM>(dir);
        m_dm->DataModuleCreate();
        m_dm->SetServiceEndpoint(m_service->httpUrl());
        auto login = m_dm->RORemoteServiceLogin().asLoginService();
        QString serverMsg, errMsg;
        login->RegisterNewUser(u"Bench"_s, u"User"_s, u"bench"_s, u"bench password"_s, u"b@example.org"_s,
            u"0770"_s, serverMsg, errMsg);
        qint32 credit = 0;
        bool demo = false;
        if (!login->Login(u"bench"_s, u"bench password"_s, credit, demo, serverMsg))
            throw corvane::Exception(u"login refused"_s);
        m_credit = credit;
        // The background read of the log ends before anything is timed.
        m_dm->cdsSentMessage();

        m_settings.WriteSetting(u"Options"_s, u"Signature"_s, u"Depot team"_s);
        m_widgets = CreateMsgEditorWidgets(&m_window);
        m_editor = std::make_unique<TMsgEditor>(m_settings, m_widgets);
        m_editor->SetFormFieldNames(DefaultFormFieldNames());
        m_country = new QComboBox(&m_window);
        m_edtTo = new QLineEdit(&m_window);
        m_fromName = new QRadioButton(&m_window);
        m_fromName->setChecked(true);
        m_edtFromName = new QLineEdit(u"Bench"_s, &m_window);
        m_edtFromNumber = new QLineEdit(&m_window);
        TSendHost host;
        host.window = &m_window;
        host.moMsg = m_widgets.moMsg;
        host.cxlucbCountry = m_country;
        host.edtTo = m_edtTo;
        host.rdbtnFromName = m_fromName;
        host.edtFromName = m_edtFromName;
        host.edtFromNumber = m_edtFromNumber;
        host.availableCredit = [this] { return m_credit; };
        host.setCredit = [this](int c) { m_credit = c; };
        host.showServerMsg = [this](bool isError, const QString& text) {
            if (isError && !quiet)
                std::fprintf(stderr, "error: %s\n", qPrintable(text));
        };
        host.localeCountryCode = [] { return u"44"_s; };
        host.defaultSender = u"Bench"_s;
        m_controller = std::make_unique<TSendController>(
            *m_dm, *m_editor, m_settings, m_converter, m_chosen, std::move(host));
        m_session = std::make_shared<TimedSession>(m_dm->GetSessionService());
        m_controller->TextMsgList().SessionProxy = m_session;
        // Time spent making the log durable, kept apart.
        auto durable = m_controller->TextMsgList().MakeDurable;
        m_controller->TextMsgList().MakeDurable = [this, durable] {
            QElapsedTimer t;
            t.start();
            durable();
            durableSeconds += double(t.nsecsElapsed()) / 1e9;
        };
    }

    double durableSeconds = 0;
    bool quiet = false;
    void setCredit(int credit) { m_credit = credit; }

    TSendController& controller() { return *m_controller; }
    TimedSession& session() { return *m_session; }
    QPlainTextEdit* editor() { return m_widgets.moMsg; }
    QList<int>& chosen() { return m_chosen; }
    TDM& dm() { return *m_dm; }

private:
    static void writeContacts(const QString& dir, int count)
    {
        auto table = std::make_shared<Table>(DataFileLayout(u"Contact.cds"_s)->fields);
        Cursor c(table);
        static const char* const forenames[] = { "John", "Mary", "Anna", "Peter", "Zoe", "Liam", "Emma", "Noah" };
        for (int i = 1; i <= count; ++i) {
            c.append();
            c.fieldByName(u"ContactID"_s).setAsInteger(i);
            c.fieldByName(u"Forename"_s).setAsString(QLatin1String(forenames[i % 8]));
            c.fieldByName(u"Surname"_s).setAsString(u"Surname%1"_s.arg(i, 6, 10, QChar(u'0')));
            c.fieldByName(u"Country"_s).setAsString(u"44"_s);
            c.fieldByName(u"Cell"_s).setAsString(u"077%1"_s.arg(i, 8, 10, QChar(u'0')));
            c.post();
        }
        table->saveToFile(dir + u"/Contact.cds"_s);
    }

    static void writeLog(const QString& dir, int count)
    {
        auto table = std::make_shared<Table>(DataFileLayout(u"SentMessage.cds"_s)->fields);
        Cursor c(table);
        const QDateTime sent(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC);
        for (int i = 1; i <= count; ++i) {
            c.append();
            c.fieldByName(u"SentMessageID"_s).setAsInteger(i);
            c.fieldByName(u"Sender"_s).setAsString(u"Bench"_s);
            c.fieldByName(u"RNumber"_s).setAsString(u"44770%1"_s.arg(i, 7, 10, QChar(u'0')));
            c.fieldByName(u"DTSent"_s).setAsDateTime(sent);
            c.fieldByName(u"Msg"_s).setAsString(u"A message of an ordinary length, sent some time ago. Bench"_s);
            c.fieldByName(u"MsgStatus"_s).setAsString(u"004"_s);
            c.post();
        }
        table->saveToFile(dir + u"/SentMessage.cds"_s);
    }

    QTemporaryDir m_dir;
    QTemporaryDir m_serviceDir;
    std::unique_ptr<corvane::server::ServiceHost> m_service;
    std::unique_ptr<TDM> m_dm;
    corvane::sys::TSettingsFile m_settings { m_dir.path() + u"/CVSMS.ini"_s };
    QWidget m_window;
    TMsgEditorWidgets m_widgets;
    std::unique_ptr<TMsgEditor> m_editor;
    QComboBox* m_country = nullptr;
    QLineEdit* m_edtTo = nullptr;
    QRadioButton* m_fromName = nullptr;
    QLineEdit* m_edtFromName = nullptr;
    QLineEdit* m_edtFromNumber = nullptr;
    TLocalToUTCAndBack m_converter;
    QList<int> m_chosen;
    int m_credit = 0;
    std::unique_ptr<TSendController> m_controller;
    std::shared_ptr<TimedSession> m_session;
};

std::vector<Row> templateBatch(int runs)
{
    std::fprintf(stderr, "preparing %d contacts...\n", kContacts);
    Rig rig(kContacts, 0);
    std::vector<double> build, encode, call, durable;
    for (int run = 0; run < runs; ++run) {
        rig.durableSeconds = 0;
        rig.chosen().clear();
        for (int i = 0; i < kPicked; ++i)
            rig.chosen().append(1 + i * (kContacts / kPicked));
        rig.editor()->setPlainText(u"Dear #Title# #Forename# #Surname#, your parcel is ready at the depot."_s);
        QElapsedTimer t;
        t.start();
        rig.controller().SendMsgAt(QDateTime::currentDateTime());
        const double total = double(t.nsecsElapsed()) / 1e9;
        if (rig.session().messages != kPicked)
            std::fprintf(stderr, "sent %d messages, not %d\n", rig.session().messages, kPicked);
        // The encoding measured on the side ran inside the total: take it out.
        build.push_back(total - rig.session().inCall - rig.session().encodeAlone);
        encode.push_back(rig.session().encodeAlone);
        call.push_back(rig.session().inCall);
        durable.push_back(rig.durableSeconds);
    }
    // The dataset's own share: appending as many log records with the same
    // values, through the module's sent-message cursor, and nothing else.
    std::vector<double> appendOnly;
    for (int run = 0; run < runs; ++run) {
        Cursor* log = rig.dm().cdsSentMessage();
        const int sender = log->fieldIndex(u"Sender"_s);
        const int number = log->fieldIndex(u"RNumber"_s);
        const int msg = log->fieldIndex(u"Msg"_s);
        const QString text = u"Dear  John Surname000001, your parcel is ready at the depot. Depot team"_s;
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < kPicked; ++i) {
            log->append();
            log->field(sender).setAsString(u"Bench"_s);
            log->field(number).setAsString(u"447700000001"_s);
            log->field(msg).setAsString(text);
            log->post();
        }
        appendOnly.push_back(double(t.nsecsElapsed()) / 1e9);
    }
    const double appendS = median(appendOnly);
    // And the personalisation's own share: finding each contact and filling
    // the three placeholders, nothing else.
    std::vector<double> personaliseOnly;
    for (int run = 0; run < runs; ++run) {
        Cursor contacts(rig.dm().cdsContact()->table());
        contacts.setIndexFieldNames(u"ContactID"_s);
        const int title = contacts.fieldIndex(u"Title"_s);
        const int forename = contacts.fieldIndex(u"Forename"_s);
        const int surname = contacts.fieldIndex(u"Surname"_s);
        const QString text = u"Dear #Title# #Forename# #Surname#, your parcel is ready at the depot."_s;
        qsizetype total = 0;
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < kPicked; ++i) {
            if (!contacts.findKey({ 1 + i * (kContacts / kPicked) }))
                continue;
            QString personal = text;
            personal.replace(u"#Title#"_s, contacts.field(title).asString(), Qt::CaseInsensitive);
            personal.replace(u"#Forename#"_s, contacts.field(forename).asString(), Qt::CaseInsensitive);
            personal.replace(u"#Surname#"_s, contacts.field(surname).asString(), Qt::CaseInsensitive);
            total += personal.size();
        }
        personaliseOnly.push_back(double(t.nsecsElapsed()) / 1e9);
        if (total == 0)
            std::fprintf(stderr, "no contacts found\n");
    }
    const double personaliseS = median(personaliseOnly);
    const double durableS = median(durable);
    const double buildS = median(build);
    const double encodeS = median(encode);
    const double callS = median(call);
    return {
        { u"template batch for 10,000 of 100,000 contacts: build, log and encode, per message"_s,
            (buildS + encodeS) / kPicked * 1e6, encodeS / kPicked * 1e6, u"us"_s,
            u"reference: encoding the same batch alone (target ratio at most 3)"_s },
        { u"  of which build and log (personalise, test, log record, durable write), per message"_s,
            buildS / kPicked * 1e6, encodeS / kPicked * 1e6, u"us"_s, u"against encoding alone"_s },
        { u"  of which making the log durable (two writes of the log), per message"_s, durableS / kPicked * 1e6,
            encodeS / kPicked * 1e6, u"us"_s, u"against encoding alone"_s },
        { u"  for comparison: appending the log records alone (dataset append and post), per message"_s,
            appendS / kPicked * 1e6, encodeS / kPicked * 1e6, u"us"_s, u"against encoding alone"_s },
        { u"  for comparison: finding the contacts and filling the placeholders alone, per message"_s,
            personaliseS / kPicked * 1e6, encodeS / kPicked * 1e6, u"us"_s, u"against encoding alone"_s },
        { u"  SendMsgs of the batch to the reference service on loopback, per message"_s, callS / kPicked * 1e6,
            encodeS / kPicked * 1e6, u"us"_s, u"encode, HTTP, service, reply; against encoding alone"_s },
    };
}

// UI-thread seconds apart from the service wait; `durable` gets the part
// spent making the log durable.
double oneDispatch(Rig& rig, double* durable = nullptr)
{
    rig.editor()->setPlainText(u"Running late, be there at ten."_s);
    rig.durableSeconds = 0;
    QElapsedTimer t;
    t.start();
    rig.controller().SendToNumbers(u"07700900123"_s, u"44"_s, QDateTime::currentDateTimeUtc());
    if (durable)
        *durable = rig.durableSeconds;
    return double(t.nsecsElapsed()) / 1e9 - rig.session().inCall;
}

std::vector<Row> largeLog(int runs)
{
    std::fprintf(stderr, "preparing a log of %d records...\n", kLargeLog);
    Rig empty(0, 0);
    Rig large(0, kLargeLog);
    std::vector<double> e, l, eRest, lRest;
    oneDispatch(empty);
    oneDispatch(large);
    for (int run = 0; run < runs; ++run) {
        double durable = 0;
        e.push_back(oneDispatch(empty, &durable));
        eRest.push_back(e.back() - durable);
        l.push_back(oneDispatch(large, &durable));
        lRest.push_back(l.back() - durable);
    }
    return {
        { u"one message dispatched, 1,000,000-record log vs empty: UI thread apart from the service wait"_s,
            median(l) * 1e3, median(e) * 1e3, u"ms"_s,
            u"reference: the same dispatch with an empty log (target at most 1.5)"_s },
        { u"  the same without the two durable writes of the log"_s, median(lRest) * 1e3, median(eRest) * 1e3,
            u"ms"_s, u"what the dispatch costs besides writing the log file"_s },
    };
}

// Processor time of the whole process: under load, wall time also counts the
// time other programs had the cores.
double processSeconds()
{
    timespec ts {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

struct Turn
{
    double wall = 0;
    double cpu = 0;
    double rows = 0; // the preview's rows alone (wall)
};

// No dialog may wait for a user in the preview rows: each one is answered
// and recorded, and one the bench does not expect ends it with its text.
class PreviewTurns
{
public:
    explicit PreviewTurns(Rig& rig)
        : m_rig(rig)
    {
    }

    // The reference: the batch building of a dispatch alone: personalise,
    // test and log every message, then the credit check refuses it (the
    // service, asked once, confirms there is none: nothing is sent).
    Turn reference()
    {
        prepare();
        m_rig.setCredit(0);
        m_rig.session().creditAnswer = 0;
        m_rig.session().messages = 0;
        m_rig.quiet = true;
        Turn turn;
        const double cpu = processSeconds();
        QElapsedTimer t;
        t.start();
        m_rig.controller().SendMsgAt(QDateTime::currentDateTime());
        turn.wall = double(t.nsecsElapsed()) / 1e9;
        turn.cpu = processSeconds() - cpu;
        m_rig.quiet = false;
        m_rig.session().creditAnswer.reset();
        m_rig.setCredit(100000000);
        // The refusal's message box, and nothing went out.
        expectMessages("after the reference", 1);
        if (m_rig.session().messages != 0 || m_rig.controller().TextMsgList().Total() != 0)
            throw corvane::Exception(u"the reference batch was sent or kept"_s);
        return turn;
    }

    // From the command to the window shown with its table.
    Turn preview()
    {
        prepare();
        Turn turn;
        const double cpu = processSeconds();
        QElapsedTimer t;
        t.start();
        const std::optional<TSendPreview> built = m_rig.controller().BuildPreview();
        if (!built)
            throw corvane::Exception(u"no preview was built"_s);
        turn.rows = double(t.nsecsElapsed()) / 1e9;
        {
            TfrmPreview window(*built, nullptr);
            window.show();
            // Shown: laid out and painted once.
            QCoreApplication::processEvents();
            turn.wall = double(t.nsecsElapsed()) / 1e9;
            turn.cpu = processSeconds() - cpu;
            if (built->rows.size() != kPicked)
                throw corvane::Exception(u"the preview has %1 rows, not %2"_s.arg(built->rows.size()).arg(kPicked));
            window.close();
        }
        expectMessages("in the preview", 0);
        return turn;
    }

private:
    void prepare()
    {
        m_rig.chosen().clear();
        for (int i = 0; i < kPicked; ++i)
            m_rig.chosen().append(1 + i * (kContacts / kPicked));
        m_rig.editor()->setPlainText(u"Dear #Title# #Forename# #Surname#, your parcel is ready at the depot."_s);
        m_dialogs.clearShown();
    }

    void expectMessages(const char* when, int expected)
    {
        if (m_dialogs.messages().size() == expected)
            return;
        for (const corvane::ui::ShownMessage& shown : m_dialogs.messages())
            std::fprintf(stderr, "%s: %s\n", when, qPrintable(shown.text));
        throw corvane::Exception(u"unexpected message box %1"_s.arg(QString::fromLatin1(when)));
    }

    Rig& m_rig;
    corvane::ui::DialogScript m_dialogs;
};

// One first opening in a process of its own (what a user meets first after
// the start): prints its wall and processor milliseconds.
int firstOpening(const QString& side)
{
    Rig rig(kContacts, 0);
    PreviewTurns turns(rig);
    const Turn turn = side == u"preview"_s ? turns.preview() : turns.reference();
    std::printf("%.3f %.3f\n", turn.wall * 1e3, turn.cpu * 1e3);
    return 0;
}

Turn firstOpeningChild(const QString& side)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), { u"--first-opening"_s, side });
    if (!child.waitForFinished(120000) || child.exitCode() != 0)
        throw corvane::Exception(u"the first opening of the %1 failed"_s.arg(side));
    const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
    if (figures.size() != 2)
        throw corvane::Exception(u"the first opening of the %1 printed no figures"_s.arg(side));
    return { figures[0].toDouble() / 1e3, figures[1].toDouble() / 1e3, 0 };
}

std::vector<Row> previewOpen(int runs)
{
    // First openings, each side in a fresh process, in alternating order.
    const int firstRuns = std::max(3, runs / 2);
    std::fprintf(stderr, "%d first openings of each side, each in its own process with %d contacts...\n",
        firstRuns, kContacts);
    std::vector<double> firstPreview, firstBuild, firstPreviewCpu, firstBuildCpu;
    for (int run = 0; run < firstRuns; ++run) {
        const bool previewFirst = run % 2 == 0;
        const Turn a = firstOpeningChild(previewFirst ? u"preview"_s : u"reference"_s);
        const Turn b = firstOpeningChild(previewFirst ? u"reference"_s : u"preview"_s);
        const Turn& p = previewFirst ? a : b;
        const Turn& r = previewFirst ? b : a;
        firstPreview.push_back(p.wall);
        firstPreviewCpu.push_back(p.cpu);
        firstBuild.push_back(r.wall);
        firstBuildCpu.push_back(r.cpu);
    }

    std::fprintf(stderr, "preparing %d contacts...\n", kContacts);
    QElapsedTimer prepared;
    prepared.start();
    Rig rig(kContacts, 0);
    std::fprintf(stderr, "prepared in %.1f s\n", double(prepared.nsecsElapsed()) / 1e9);
    PreviewTurns turns(rig);
    // Later openings in one process, in alternating turns after a warm-up.
    turns.reference();
    turns.preview();
    std::vector<double> build, preview, rowsPart, buildCpu, previewCpu;
    for (int run = 0; run < runs; ++run) {
        const Turn r = turns.reference();
        const Turn p = turns.preview();
        build.push_back(r.wall);
        buildCpu.push_back(r.cpu);
        preview.push_back(p.wall);
        previewCpu.push_back(p.cpu);
        rowsPart.push_back(p.rows);
    }
    return {
        { u"send preview for 10,000 of 100,000 contacts, template: command to window shown, first opening"_s,
            median(firstPreview) * 1e3, median(firstBuild) * 1e3, u"ms"_s,
            u"reference: building the same batch alone (personalise, test, log each message), each the first "
            "in a fresh process, median of %1; target ratio at most 1.5"_s.arg(firstRuns) },
        { u"  the same first opening against the 200 ms aim"_s, median(firstPreview) * 1e3, 200.0, u"ms"_s,
            u"absolute wall time; target ratio at most 1.0"_s },
        { u"  the same first opening, processor time"_s, median(firstPreviewCpu) * 1e3,
            median(firstBuildCpu) * 1e3, u"ms"_s,
            u"what the opening costs apart from the time other programs had the cores"_s },
        { u"  later openings in the same process (median of %1)"_s.arg(runs), median(preview) * 1e3,
            median(build) * 1e3, u"ms"_s, u"against building the same batch alone (median)"_s },
        { u"  later openings, processor time"_s, median(previewCpu) * 1e3, median(buildCpu) * 1e3, u"ms"_s,
            u"against building the same batch alone (median)"_s },
        { u"    of which the rows (the batch building without logging, each row's figures)"_s,
            median(rowsPart) * 1e3, median(build) * 1e3, u"ms"_s, u"wall time; the rest is the window"_s },
    };
}

QString jsonText(const QString& text)
{
    QString out = text;
    out.replace(u"\\"_s, u"\\\\"_s).replace(u"\""_s, u"\\\""_s);
    return u"\""_s + out + u"\""_s;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    CVSMSLibraryRegistration registration;
    int runs = 3;
    bool json = false;
    QString only; // "batch", "log" or "preview": run one of them
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == u"--first-opening"_s) {
        try {
            return firstOpening(args[2]);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "bench_send: %s\n", e.what());
            return 1;
        }
    }
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == u"--runs"_s && i + 1 < args.size())
            runs = std::max(1, args[++i].toInt());
        else if (args[i] == u"--json"_s)
            json = true;
        else if (args[i] == u"--only"_s && i + 1 < args.size())
            only = args[++i];
    }
    std::vector<Row> rows;
    try {
        if (only.isEmpty() || only == u"batch"_s) {
            for (const Row& r : templateBatch(runs))
                rows.push_back(r);
        }
        if (only.isEmpty() || only == u"log"_s) {
            for (const Row& r : largeLog(std::max(runs, 5)))
                rows.push_back(r);
        }
        if (only.isEmpty() || only == u"preview"_s) {
            for (const Row& r : previewOpen(std::max(runs, 5)))
                rows.push_back(r);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_send: %s\n", e.what());
        return 1;
    }
    if (json) {
        std::printf("[\n");
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const Row& r = rows[i];
            std::printf("  {\"measure\": %s, \"ours\": %.3f, \"reference\": %.3f, \"ratio\": %.3f, \"unit\": %s}%s\n",
                qPrintable(jsonText(r.measure)), r.ours, r.reference, r.ours / r.reference,
                qPrintable(jsonText(r.unit)), i + 1 < rows.size() ? "," : "");
        }
        std::printf("]\n");
        return 0;
    }
    std::printf("%-100s %12s %12s %8s %5s\n", "measure", "ours", "reference", "ratio", "unit");
    for (const Row& r : rows) {
        std::printf("%-100s %12.3f %12.3f %8.2f %5s\n", qPrintable(r.measure), r.ours, r.reference,
            r.ours / r.reference, qPrintable(r.unit));
        std::printf("    %s\n", qPrintable(r.note));
    }
    return 0;
}
