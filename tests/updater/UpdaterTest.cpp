// The updater in this process against a reference service on loopback: the
// version and progress rules, signed releases, the download with its progress,
// refusals, errors and cancel, the apply with its swap, and the popups.
#include "platform/system/ReleaseSignature.h"
#include "platform/system/SingleInstance.h"
#include "platform/system/WindowCloseChannel.h"
#include "platform/ui/DialogScript.h"
#include "platform/ui/Shell.h"
#include "tests/updater/UpdaterTestSupport.h"
#include "updater/TfrmMain.h"
#include "updater/TfrmPopup.h"
#include "updater/UpdateFiles.h"
#include "updater/UpdaterIcons.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using corvane::sys::FileVersion;
using corvane::sys::ReleaseSignature;
using corvane::updater::TfrmMain;
using corvane::updater::TfrmPopup;
using namespace corvane::updater::test;

namespace {

// The second field decides the order: kNew has 5 where kOld has 4, so kNew counts as newer even
// though kOld's later fields are larger.
const FileVersion kOld { 1, 4, 9, 9 };
const FileVersion kNew { 1, 5, 0, 0 };

// The expected popup texts use CRLF line breaks. Every comparison passes them through shown(),
// because the label texts that Updater records carry LF breaks instead.
const QString kAvailable = u"An update is available for CVSMS.\r\nTo download it now, click here."_s;
const QString kClickToApply
    = u"Click here to apply the CVSMS update now. This will shutdown CVSMS if it is running"_s;
const QString kRefused = u"The CVSMS update was refused.\r\nIts signature is missing or does not match."_s;
const QString kNoKey
    = u"Cannot update CVSMS.\r\nThis installation has no release key to check the update with."_s;
const QString kOlder = u"Cannot update CVSMS.\r\nNewer file has an older version number."_s;
const QString kSwapFailed
    = u"Cannot update CVSMS.\r\nThe program file could not be replaced; the current version was kept."_s;
// The break in this text falls in the middle of the menu item's name, so shown() turns it into
// "'Apply \n Update'".
const QString kPleaseClose = u"Please close CVSMS and select 'Apply \r\n Update' from the popup menu."_s;

// Turns CRLF pairs into LF. For example, kOlder becomes "Cannot update CVSMS.\nNewer file has an
// older version number.", which is the form the tests expect in a popup label.
QString shown(const QString& text)
{
    return QString(text).replace(u"\r\n"_s, u"\n"_s);
}

// The updater window under test, with the texts of its popups recorded.
struct Updater
{
    // `tray`: whether the desktop has a notification area (a desktop with one
    // unless a test says otherwise).
    Updater(UpdateFixture& fx, QStringList arguments, corvane::updater::RenameFunction rename = {},
        int clientWaitMs = 5000, bool tray = true)
    {
        // Every updater built here works on the fixture's program directory. An empty rename
        // function is passed through unchanged, and only FailedRenamePutsTheOldClientBack passes a
        // real one.
        corvane::updater::UpdaterOptions options;
        options.programDir = fx.programDir();
        options.arguments = std::move(arguments);
        options.rename = std::move(rename);
        options.clientCloseWaitMs = clientWaitMs;
        options.trayAvailable = tray;
        // The window is only built here. The tests call FormCreate themselves, so they can connect
        // spies and handlers before the updater starts its work.
        window = std::make_unique<TfrmMain>(options);
        // The text is read when the popup is shown, not at the end of the test. The list therefore
        // still holds texts of popups that have already freed themselves, whose QPointer is now
        // null.
        QObject::connect(window.get(), &TfrmMain::popupShown, window.get(), [this](TfrmPopup* popup) {
            popups.append(popup);
            texts.append(popup->lblMessage->text());
        });
    }
    // Popups that outlive the test would otherwise stay open. Popups that already freed themselves
    // leave a null QPointer, and deleting a null pointer does nothing.
    ~Updater()
    {
        for (const QPointer<TfrmPopup>& popup : popups)
            delete popup.data();
    }
    TfrmMain* operator->() { return window.get(); }
    // This can return nullptr even when a popup was shown, because the popup may have closed and
    // freed itself since then. The tests call it only while the latest popup is still expected to
    // exist.
    TfrmPopup* lastPopup() const { return popups.isEmpty() ? nullptr : popups.constLast().data(); }
    QString lastText() const { return texts.isEmpty() ? QString() : texts.constLast(); }

    std::unique_ptr<TfrmMain> window;
    QList<QPointer<TfrmPopup>> popups;
    QStringList texts;
};

// Used to show that temporary download files do not outlast a finished, refused or cancelled
// download.
QStringList partFiles(const QString& dir)
{
    return QDir(dir).entryList({ u"*.part"_s }, QDir::Files);
}

// Checks only the owner's execute bit. Group and other bits are tested separately where a test
// needs them.
bool isExecutable(const QString& file)
{
    return QFileInfo(file).permissions().testFlag(QFile::ExeOwner);
}

// ---- Rules ------------------------------------------------------------------------------

TEST(UpdaterRules, VersionComparisonGoesFieldByField)
{
    // Each row gives the candidate, the installed version and whether the candidate must count as
    // newer. The equal rows show that "newer" is strict.
    struct Case
    {
        FileVersion candidate;
        FileVersion current;
        bool newer;
    };
    const Case cases[] = {
        { { 1, 5, 0, 0 }, { 1, 4, 9, 9 }, true },
        { { 1, 4, 9, 9 }, { 1, 5, 0, 0 }, false },
        { { 1, 5, 0, 0 }, { 1, 5, 0, 0 }, false },
        { { 1, 0, 0, 2 }, { 1, 0, 0, 1 }, true },
        { { 2, 0, 0, 0 }, { 1, 65535, 65535, 65535 }, true },
        { { 0, 0, 0, 0 }, { 0, 0, 0, 0 }, false },
    };
    // The failure message prints both versions with versionText, so a failing row can be
    // identified without an index.
    for (const Case& c : cases)
        EXPECT_EQ(corvane::updater::IsNewerVersion(c.candidate, c.current), c.newer)
            << qPrintable(corvane::sys::versionText(c.candidate)) << " vs "
            << qPrintable(corvane::sys::versionText(c.current));
}

TEST(UpdaterRules, FileVersionIsReadWithoutRunningAndIsZeroWithoutStamp)
{
    // The stamped file is never run. GetFileVersion has to find the version by reading the file's
    // bytes.
    const QTemporaryDir dir;
    const QString stamped = dir.filePath(u"stamped"_s);
    const QString plain = dir.filePath(u"plain"_s);
    writeAll(stamped, stampedProgram(kNew, 200000));
    writeAll(plain, QByteArray(5000, 'p'));
    EXPECT_EQ(corvane::updater::GetFileVersion(stamped), kNew);
    // Arbitrary bytes without a stamp, and a file that does not exist, both read as an all-zero
    // FileVersion. In either case the version compares as not newer than any installed client.
    EXPECT_EQ(corvane::updater::GetFileVersion(plain), FileVersion {});
    EXPECT_EQ(corvane::updater::GetFileVersion(dir.filePath(u"missing"_s)), FileVersion {});
}

TEST(UpdaterRules, RemainingTimePercentageAndProgressIcon)
{
    struct Case
    {
        qint64 elapsedMs;
        qint64 bytes;
        qint64 maximum;
        const char* text;
    };
    // Traced through the other rows: 1000000 of 1000000 bytes leaves nothing, so the text is
    // "00:00:00". In the 7261000 row the rate is 1 byte/ms, which leaves 7260000 ms, that is 7260
    // s or 2 h 1 min. With 0 ms elapsed or 0 bytes received there is no rate, and the text is
    // empty.
    const Case cases[] = {
        { 2000, 500000, 1000000, "00:00:02" }, // 250 bytes/ms, 2000 ms left
        { 0, 500000, 1000000, "" }, // nothing measured yet
        { 2000, 0, 1000000, "" },
        { 2000, 900, 1000000, "" }, // slower than half a byte per ms
        { 1000, 2500, 3602500, "00:30:00" }, // 2.5 bytes/ms to the even 2: 1800 s
        { 1000, 1000, 7261000, "02:01:00" },
        { 1000, 1000000, 1000000, "00:00:00" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(TfrmMain::TimeRemainingText(c.elapsedMs, c.bytes, c.maximum), QLatin1String(c.text))
            << c.elapsedMs << " ms, " << c.bytes << " of " << c.maximum;

    // Percentage rounds half to even, as the next two rows show.
    EXPECT_EQ(TfrmMain::Percentage(500000, 1000000), 50);
    EXPECT_EQ(TfrmMain::Percentage(125, 1000), 12); // 12.5 to the even neighbour
    EXPECT_EQ(TfrmMain::Percentage(135, 1000), 14); // 13.5 to the even neighbour
    // These rows fix the icon index at 0, 50 and 100 percent. The download tests rely on the index
    // being 15 when a download completes and 0 after a cancel.
    EXPECT_EQ(TfrmMain::ProgressIconIndex(0), 0);
    EXPECT_EQ(TfrmMain::ProgressIconIndex(50), 8);
    EXPECT_EQ(TfrmMain::ProgressIconIndex(100), 15);
    // The test pins the number of tray icons that makeTrayIcons builds.
    EXPECT_EQ(corvane::updater::makeTrayIcons().size(), 21);
}

TEST(ReleaseSignatureTest, OnlyTheWholeFileSignedWithTheReleaseKeyVerifies)
{
    // A second, unrelated key pair gives a valid signature that was made with the wrong key.
    const corvane::sys::ReleaseKeyPair keys = ReleaseSignature::generateKeyPair();
    const corvane::sys::ReleaseKeyPair foreign = ReleaseSignature::generateKeyPair();
    const QByteArray data = stampedProgram(kNew, 10000);
    const QByteArray signature = ReleaseSignature::sign(data, keys.secretKey);
    // XOR with 1 flips the lowest bit of a single byte. The file keeps its length, so only a check
    // over the content can catch the change.
    QByteArray flipped = data;
    flipped[100] = char(flipped[100] ^ 1);

    EXPECT_TRUE(ReleaseSignature::verify(data, signature, keys.publicKey));
    // Dropping just the last byte must already fail verification, so the whole file is covered and
    // not only a prefix.
    EXPECT_FALSE(ReleaseSignature::verify(data.left(data.size() - 1), signature, keys.publicKey))
        << "cut short";
    EXPECT_FALSE(ReleaseSignature::verify(flipped, signature, keys.publicKey)) << "changed";
    EXPECT_FALSE(
        ReleaseSignature::verify(data, ReleaseSignature::sign(data, foreign.secretKey), keys.publicKey))
        << "foreign key";
    EXPECT_FALSE(ReleaseSignature::verify(data, signature.left(63), keys.publicKey)) << "short signature";
    EXPECT_FALSE(ReleaseSignature::verify(data, {}, keys.publicKey)) << "no signature";
    // The public key can be derived from the secret key alone.
    EXPECT_EQ(ReleaseSignature::publicKeyOf(keys.secretKey), keys.publicKey);
    EXPECT_EQ(ReleaseSignature::parsePublicKey(ReleaseSignature::keyText(keys.publicKey)), keys.publicKey);
    // Text that is not a key makes parsePublicKey throw instead of returning some default key.
    EXPECT_THROW(ReleaseSignature::parsePublicKey(u"not a key"_s), corvane::sys::ReleaseSignatureError);
    // The text form of a secret key is also rejected as a public key, so the two kinds of key
    // cannot be mixed up.
    EXPECT_THROW(ReleaseSignature::parsePublicKey(ReleaseSignature::keyText(keys.secretKey)),
        corvane::sys::ReleaseSignatureError);
}

// ---- Download ---------------------------------------------------------------------------

class UpdaterDownloadTest : public ::testing::Test
{
protected:
    // The release is published before the service starts, so the service has the file and its
    // signature from the first request.
    void SetUp() override
    {
        fx.publish(release);
        fx.startService();
        // The installed client is the older kOld build. The group read and execute bits are set so
        // that a later check can show the downloaded file takes over the client's permissions.
        writeAll(fx.filePath(corvane::updater::clientFileName()), stampedProgram(kOld));
        QFile::setPermissions(fx.filePath(corvane::updater::clientFileName()),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup);
    }

    UpdateFixture fx;
    // fx is declared before release, so it is constructed first. The release bytes do not depend
    // on fx, and publish reads them only in SetUp.
    const QByteArray release = stampedProgram(kNew, 300000, 'n');
    // The tests read the message boxes shown during a test from dialogs. Most tests expect none,
    // and failed transfers expect exactly one.
    corvane::ui::DialogScript dialogs;
};

TEST_F(UpdaterDownloadTest, StartOffersTheDownloadInAPopupAndTheTray)
{
    // A URL as the only argument selects download mode. "-ApplyUpdate" would select apply mode
    // instead.
    Updater u(fx, { fx.downloadUrl() });
    // Start-up itself shows the offer. The window stays hidden, and only the popup and the tray
    // icon appear.
    u->FormCreate();
    ASSERT_FALSE(u->Ended());
    EXPECT_FALSE(u->ApplyMode());
    EXPECT_FALSE(u->isVisible());
    // Exactly one popup is expected at start, and it carries the click action that starts the
    // download.
    ASSERT_EQ(u.texts, QStringList { shown(kAvailable) });
    EXPECT_TRUE(u.lastPopup()->hasClickAction());
    EXPECT_EQ(u->windowTitle(), u"CVSMS Updater"_s);
    EXPECT_EQ(u->trayIcon()->toolTip(), u"CVSMS Updater"_s);
    // Before any download, only "Download Update" is enabled. Cancel, Apply, Show Progress and
    // both window buttons stay disabled.
    EXPECT_TRUE(u->mnuDownloadUpdate->isEnabled());
    EXPECT_FALSE(u->mnuCancelDownload->isEnabled());
    EXPECT_FALSE(u->mnuApplyUpdate->isEnabled());
    EXPECT_FALSE(u->mnuShowProgress->isEnabled());
    EXPECT_FALSE(u->btnApplyUpdate->isEnabled());
    EXPECT_FALSE(u->btnCancel->isEnabled());
    EXPECT_EQ(u->lblProgress->text(), u"Percentage downloaded : "_s);
    EXPECT_EQ(u->lblTimeToGo->text(), u"Download time remaining : "_s);
    // Separators are recorded as "-", so the comparison also fixes where the separators go in the
    // menu.
    QStringList menu;
    for (QAction* action : u->PopupMenu1->actions())
        menu << (action->isSeparator() ? u"-"_s : action->text());
    EXPECT_EQ(menu,
        (QStringList { u"Show Progress"_s, u"-"_s, u"Download Update"_s, u"Cancel Download"_s,
            u"Apply Update"_s, u"-"_s, u"Exit"_s }));
    // The updater's window can be found, as the client finds it to close it.
    EXPECT_TRUE(corvane::sys::WindowCloseChannel::windowExists(u"TfrmMain"_s, u"CVSMS Updater"_s));
}

TEST_F(UpdaterDownloadTest, ClickOnThePopupDownloadsVerifiesAndOffersTheApply)
{
    // The click is the only trigger for the download here. Every assertion that follows relies on
    // lblMessageClick returning only once the download and its check have finished.
    Updater u(fx, { fx.downloadUrl() });
    u->FormCreate();
    QList<qint64> progress;
    // Every byte count from the work signal is kept. The last one must equal the release size.
    QObject::connect(u->IdHTTP1, &corvane::updater::HttpDownload::work, u.window.get(),
        [&progress](qint64 bytes) { progress.append(bytes); });
    // workBegin must fire once, carrying the size that the service announced.
    QSignalSpy begin(u->IdHTTP1, &corvane::updater::HttpDownload::workBegin);

    u.lastPopup()->lblMessageClick();

    // The download lands under the new client's name. The installed client is left alone until the
    // apply.
    const QString newFile = fx.filePath(corvane::updater::newClientFileName());
    ASSERT_TRUE(QFileInfo::exists(newFile)) << qPrintable(u.texts.join(u" | "_s));
    EXPECT_EQ(readAll(newFile), release);
    EXPECT_TRUE(isExecutable(newFile));
    // The installed client had the group execute bit set in SetUp, so this shows its permissions
    // were copied to the new file.
    EXPECT_TRUE(QFileInfo(newFile).permissions().testFlag(QFile::ExeGroup))
        << "the client's permissions kept";
    // The signature is stored next to the download. The apply tests need it to check the file once
    // more before the swap.
    EXPECT_EQ(readAll(fx.filePath(corvane::updater::newClientSignatureFileName())),
        ReleaseSignature::sign(release, fx.keys().secretKey));
    // No temporary .part file may remain once the download has finished.
    EXPECT_TRUE(partFiles(fx.programDir()).isEmpty());
    ASSERT_EQ(begin.size(), 1);
    EXPECT_EQ(begin[0][0].toLongLong(), release.size());
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.constLast(), release.size());
    EXPECT_EQ(u->lblProgress2->text(), u"100%"_s);
    EXPECT_EQ(u->ProgressBar1->value(), u->ProgressBar1->maximum());
    // Index 15 is the tray icon that ProgressIconIndex(100) gives, so the tray shows a full
    // download.
    EXPECT_EQ(u->trayIconIndex(), 15);
    EXPECT_EQ(u.lastText(), shown(kClickToApply));
    EXPECT_TRUE(u.lastPopup()->hasClickAction());
    // After a good download the state turns around: only Apply is offered, and Download, Cancel
    // and Show Progress are disabled.
    EXPECT_FALSE(u->mnuDownloadUpdate->isEnabled());
    EXPECT_FALSE(u->mnuCancelDownload->isEnabled());
    EXPECT_FALSE(u->btnCancel->isEnabled());
    EXPECT_TRUE(u->mnuApplyUpdate->isEnabled());
    EXPECT_TRUE(u->btnApplyUpdate->isEnabled());
    EXPECT_FALSE(u->mnuShowProgress->isEnabled());
    EXPECT_TRUE(dialogs.messages().isEmpty());
    EXPECT_FALSE(u->Ended());
}

// A desktop without a notification area (GNOME by default): the progress
// window with its buttons shows itself while the updater works, and the
// offers stay until the user answers them.
TEST_F(UpdaterDownloadTest, WithoutANotificationAreaTheWindowShowsTheWorkAndOffersStay)
{
    // The final argument, false, stands for a desktop without a notification area.
    Updater u(fx, { fx.downloadUrl() }, {}, 5000, false);
    u->FormCreate();
    // Without a notification area the tray icon is never shown, so the popup and the window must
    // carry the whole interaction.
    EXPECT_FALSE(u->HasTrayIcon());
    EXPECT_FALSE(u->trayIcon()->isVisible());
    ASSERT_EQ(u.texts, QStringList { shown(kAvailable) });
    // The offer's timer is driven by hand. The loop stops early only if the offer starts to fade,
    // which must not happen here.
    TfrmPopup* offer = u.lastPopup();
    // Far more ticks than rising, the pause and fading take together.
    for (int tick = 0; tick < 400 && offer->state() != TfrmPopup::State::Fading; ++tick)
        offer->Timer1Timer();
    // The offer has risen and then stays Waiting at full opacity (255), because it is kept until
    // the user answers it.
    EXPECT_EQ(offer->state(), TfrmPopup::State::Waiting);
    EXPECT_EQ(offer->opacity(), 255);
    EXPECT_TRUE(offer->isVisible());

    // Only the first work signal is recorded, so the result shows the window's state while the
    // transfer runs and not after it.
    QStringList seen;
    QObject::connect(u->IdHTTP1, &corvane::updater::HttpDownload::work, u.window.get(), [&] {
        if (seen.isEmpty())
            seen << (u->isVisible() ? u"shown"_s : u"hidden"_s)
                 << (u->btnCancel->isEnabled() ? u"cancel"_s : u"no cancel"_s)
                 << (u->btnExit->isVisibleTo(u.window.get()) ? u"exit"_s : u"no exit"_s)
                 << (u->btnHide->isVisibleTo(u.window.get()) ? u"minimize"_s : u"no minimize"_s);
    });
    offer->lblMessageClick();
    // During the work the window is shown with Cancel and Exit, and its minimize button is hidden,
    // because there is no tray to minimize to.
    EXPECT_EQ(seen, (QStringList { u"shown"_s, u"cancel"_s, u"exit"_s, u"no minimize"_s }));
    ASSERT_EQ(readAll(fx.filePath(corvane::updater::newClientFileName())), release);
    EXPECT_TRUE(u->isVisible()) << "the window stays with its Apply button";
    EXPECT_TRUE(u->btnApplyUpdate->isEnabled());
    ASSERT_EQ(u.lastText(), shown(kClickToApply));
    // The apply offer is also kept until answered, so the user is never left without a way to
    // apply the download.
    EXPECT_TRUE(u.lastPopup()->keptUntilAnswered());

    // "Exit" on the window ends the updater.
    QSignalSpy terminated(u.window.get(), &TfrmMain::terminateRequested);
    // The window's Exit button ends the updater and emits terminateRequested exactly once.
    u->btnExit->click();
    EXPECT_TRUE(u->Ended());
    EXPECT_EQ(terminated.size(), 1);
}

TEST_F(UpdaterDownloadTest, ReleasesThatDoNotVerifyAreNeverWritten)
{
    // A valid key pair that is not the installation's release key.
    const corvane::sys::ReleaseKeyPair foreign = ReleaseSignature::generateKeyPair();
    struct Case
    {
        const char* name;
        std::function<void()> arrange;
        QString popup;
    };
    // Every case ends in a popup without a click action. Bad signatures give kRefused, and a
    // missing installed key gives kNoKey.
    const QList<Case> cases = {
        { "no signature", [&] { fx.removeSignature(); }, kRefused },
        { "bad signature", [&] { fx.publishSignature(QByteArray(64, 'b')); }, kRefused },
        { "short signature",
            [&] { fx.publishSignature(ReleaseSignature::sign(release, fx.keys().secretKey).left(40)); },
            kRefused },
        { "foreign key", [&] { fx.publish(release, foreign.secretKey); }, kRefused },
        { "file cut short",
            [&] {
                // The release is published with a good signature first, and then the served file
                // is cut short by 1000 bytes. The signature was made over the whole file, so it no
                // longer matches.
                fx.publish(release);
                writeAll(fx.releaseFile(), release.left(release.size() - 1000));
            },
            kRefused },
        { "no release key installed",
            [&] {
                // The release itself is good. Only the installation's settings change, to the form
                // the case name describes.
                fx.publish(release);
                fx.writeInstallSettings({}, false);
            },
            kNoKey },
    };
    // Every iteration restores the published release and the install settings before its own
    // change, so no case inherits an earlier case's state.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fx.publish(release);
        fx.writeInstallSettings();
        c.arrange();
        // An earlier download is deleted when a new one begins.
        writeAll(fx.filePath(corvane::updater::newClientFileName()), "stale");
        // A new updater is built for every case, so menus and popups start fresh.
        Updater u(fx, { fx.downloadUrl() });
        u->FormCreate();
        // The download is started from the menu, not from the start-up popup, so lastText() below
        // is the download's result.
        u->mnuDownloadUpdateClick();
        // The stale file from before the download is gone as well, together with any signature and
        // temporary file.
        EXPECT_FALSE(QFileInfo::exists(fx.filePath(corvane::updater::newClientFileName())));
        EXPECT_FALSE(QFileInfo::exists(fx.filePath(corvane::updater::newClientSignatureFileName())));
        EXPECT_TRUE(partFiles(fx.programDir()).isEmpty());
        EXPECT_EQ(u.lastText(), shown(c.popup));
        // A refusal offers nothing to click, and Download stays enabled for a retry.
        EXPECT_FALSE(u.lastPopup()->hasClickAction());
        EXPECT_TRUE(u->mnuDownloadUpdate->isEnabled());
        EXPECT_FALSE(u->mnuApplyUpdate->isEnabled());
        EXPECT_FALSE(u->mnuCancelDownload->isEnabled());
        // A refused download leaves the progress label empty.
        EXPECT_TRUE(u->lblProgress2->text().isEmpty());
    }
    // Refusals appear only as popups, never as message boxes.
    EXPECT_TRUE(dialogs.messages().isEmpty());
}

// A server of one answer, written by the test: the head, then the body.
class OneAnswerServer : public QTcpServer
{
public:
    // The server answers every request on a connection once, and then closes the connection.
    OneAnswerServer(QByteArray signature, QByteArray head, QByteArray body)
        : m_signature(std::move(signature))
        , m_head(std::move(head))
        , m_body(std::move(body))
    {
        // Port 0 is not given, so the system picks a free loopback port, which url() then reports.
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            // A burst of connections can be queued, so every pending socket is taken before the
            // handler returns.
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // The request can arrive in several reads. Only a complete head, ending in the
                    // blank line, gets an answer.
                    m_request += socket->readAll();
                    // The single buffer is shared by all sockets. It works here because the
                    // updater sends its requests one after another.
                    if (!m_request.contains("\r\n\r\n"))
                        return;
                    // The signature file gets its own fixed answer. Every other path gets the head
                    // and body given to the constructor.
                    const bool forSignature = m_request.startsWith("GET /CVSMS.sig ");
                    // Only the head is kept, without its blank line, so the tests can look at the
                    // request line and headers.
                    requests.append(m_request.left(m_request.indexOf("\r\n\r\n")));
                    m_request.clear();
                    if (forSignature)
                        socket->write("HTTP/1.1 200 OK\r\nContent-Length: 64\r\nConnection: close\r\n\r\n"
                            + m_signature);
                    else
                        socket->write(m_head + m_body);
                    // Closing after the write marks the end of bodies that announce no length.
                    socket->disconnectFromHost();
                });
                // Each socket frees itself once the peer has disconnected.
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    // The path is /CVSMS, so the signature request matches the /CVSMS.sig check above.
    QString url() const { return u"http://127.0.0.1:%1/CVSMS"_s.arg(serverPort()); }
    // The request heads in arrival order. Index 0 is the first request the updater sent.
    QList<QByteArray> requests;

private:
    QByteArray m_signature;
    QByteArray m_head;
    QByteArray m_body;
    QByteArray m_request;
};

TEST_F(UpdaterDownloadTest, SizeNotAnnouncedShowsTheBytesReceived)
{
    // The signature is made with the fixture's release key, so the file passes the check even
    // though another server sends it.
    const QByteArray signature = ReleaseSignature::sign(release, fx.keys().secretKey);
    // The head has no Content-Length. Only the closed connection tells the updater where the body
    // ends.
    OneAnswerServer server(signature, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", release);
    Updater u(fx, { server.url() });
    u->FormCreate();
    QStringList values;
    QObject::connect(u->IdHTTP1, &corvane::updater::HttpDownload::work, u.window.get(),
        [&] { values.append(u->lblProgress2->text() + u'|' + u->lblTimeToGo2->text()); });
    // The transfer runs through OneAnswerServer's URL instead of the fixture's service.
    u->mnuDownloadUpdateClick();

    EXPECT_EQ(readAll(fx.filePath(corvane::updater::newClientFileName())), release);
    ASSERT_FALSE(values.isEmpty());
    for (const QString& value : values) {
        // Without a known size, every progress text is a byte count. The time label stays empty,
        // which the "|" separator followed by nothing shows.
        EXPECT_TRUE(value.endsWith(u" bytes|"_s)) << qPrintable(value);
        EXPECT_FALSE(value.contains(u'%')) << qPrintable(value);
    }
    // The final count is formatted with the current locale's digit grouping.
    EXPECT_EQ(u->lblProgress2->text(), u"%1 bytes"_s.arg(QLocale().toString(qint64(release.size()))));
    EXPECT_EQ(u.lastText(), shown(kClickToApply));

    // The request as the updater sends it: one GET with its Accept and user agent.
    ASSERT_EQ(server.requests.size(), 2);
    // The second request is the file. The signature is therefore fetched before the release.
    const QByteArray& get = server.requests[1];
    EXPECT_TRUE(get.startsWith("GET /CVSMS HTTP/1.1\r\n")) << get.constData();
    EXPECT_TRUE(get.contains("\r\nAccept: text/html, */*")) << get.constData();
    EXPECT_TRUE(get.contains("\r\nUser-Agent: Mozilla/3.0 (compatible; Indy Library)")) << get.constData();
}

TEST_F(UpdaterDownloadTest, FailedTransfersShowTheErrorAndWriteNothing)
{
    // The three servers and the closed port below each fail in a different way.
    const QByteArray signature = ReleaseSignature::sign(release, fx.keys().secretKey);
    // The connection closes before the announced length has come.
    OneAnswerServer cut(signature,
        "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(release.size()) + "\r\n\r\n",
        release.left(release.size() / 2));
    // A 404 with an empty body checks that the HTTP status reaches the error text.
    OneAnswerServer missing(signature, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", {});
    // Listening and then closing reserves a port number that nobody is listening on, so connecting
    // to it fails.
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost);
    const QString unreachable = u"http://127.0.0.1:%1/CVSMS"_s.arg(closed.serverPort());
    closed.close();

    struct Case
    {
        const char* name;
        QString url;
        QString errorPart;
    };
    // Only the 404 case has an error text that the test can know in advance. The others only need
    // a non-empty message.
    const Case cases[] = {
        { "cut short", cut.url(), {} },
        { "not found", missing.url(), u"404 Not Found"_s },
        { "unreachable", unreachable, {} },
        { "no address", {}, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // dialogs lives as long as the fixture, so it is emptied before each case.
        dialogs.clearShown();
        // With no arguments at all there is no address to download from.
        Updater u(fx, c.url.isEmpty() ? QStringList {} : QStringList { c.url });
        u->FormCreate();
        u->mnuDownloadUpdateClick();
        EXPECT_FALSE(QFileInfo::exists(fx.filePath(corvane::updater::newClientFileName())));
        EXPECT_TRUE(partFiles(fx.programDir()).isEmpty());
        // Each failure shows exactly one critical message box. Refusals and cancels show none.
        ASSERT_EQ(dialogs.messages().size(), 1);
        EXPECT_EQ(dialogs.messages()[0].icon, QMessageBox::Critical);
        EXPECT_FALSE(dialogs.messages()[0].text.isEmpty());
        if (!c.errorPart.isEmpty()) {
            EXPECT_TRUE(dialogs.messages()[0].text.contains(c.errorPart))
                << qPrintable(dialogs.messages()[0].text);
        }
        EXPECT_TRUE(u->mnuDownloadUpdate->isEnabled());
        EXPECT_FALSE(u->mnuCancelDownload->isEnabled());
        EXPECT_FALSE(u->mnuApplyUpdate->isEnabled());
    }
}

// Uses a throttled service. This SetUp replaces the base one completely, so no installed client
// file is written here.
class UpdaterSlowDownloadTest : public UpdaterDownloadTest
{
protected:
    void SetUp() override
    {
        fx.publish(release);
        // About ten seconds for the whole file.
        fx.startService([](corvane::server::ServerConfig& c) { c.http.release.bytesPerSecond = 30000; });
    }
};

// At 30000 bytes/s the file takes about ten seconds, which leaves room to cancel in the middle.
TEST_F(UpdaterSlowDownloadTest, CancelMidDownloadClearsEverythingAndOffersItAgain)
{
    Updater u(fx, { fx.downloadUrl() });
    u->FormCreate();
    QStringList seenWhileRunning;
    // The handler acts only once, at the first signal that reports at least 20000 bytes.
    QObject::connect(u->IdHTTP1, &corvane::updater::HttpDownload::work, u.window.get(), [&](qint64 bytes) {
        if (bytes < 20000 || !seenWhileRunning.isEmpty())
            return;
        seenWhileRunning << u->lblProgress2->text() << u->lblTimeToGo2->text();
        u->mnuShowProgressClick();
        seenWhileRunning << (u->isVisible() ? u"shown"_s : u"hidden"_s);
        // The click is queued so that it runs from the event loop after this work handler has
        // returned, and not inside the signal.
        QTimer::singleShot(0, u->btnCancel, &QPushButton::click);
    });
    QElapsedTimer clock;
    clock.start();
    u->mnuDownloadUpdateClick();

    ASSERT_EQ(seenWhileRunning.size(), 3);
    EXPECT_TRUE(seenWhileRunning[0].endsWith(u'%')) << qPrintable(seenWhileRunning[0]);
    EXPECT_EQ(seenWhileRunning[2], u"shown"_s);
    // The 9000 ms limit is below the roughly ten seconds a full transfer needs.
    EXPECT_LT(clock.elapsed(), 9000) << "the cancel ended the transfer";
    EXPECT_FALSE(QFileInfo::exists(fx.filePath(corvane::updater::newClientFileName())));
    EXPECT_TRUE(partFiles(fx.programDir()).isEmpty());
    EXPECT_TRUE(u->lblProgress2->text().isEmpty());
    EXPECT_TRUE(u->lblTimeToGo2->text().isEmpty());
    EXPECT_EQ(u->lblProgress->text(), u"Percentage downloaded : "_s);
    EXPECT_EQ(u->ProgressBar1->value(), u->ProgressBar1->minimum());
    EXPECT_TRUE(u->mnuDownloadUpdate->isEnabled());
    EXPECT_FALSE(u->mnuCancelDownload->isEnabled());
    EXPECT_FALSE(u->btnCancel->isEnabled());
    // The cancel also hides the progress window that Show Progress had opened, and returns the
    // tray icon to index 0.
    EXPECT_FALSE(u->isVisible());
    EXPECT_EQ(u->trayIconIndex(), 0);
    EXPECT_TRUE(dialogs.messages().isEmpty());
    EXPECT_FALSE(u->Ended());
}

TEST_F(UpdaterSlowDownloadTest, ExitDuringTheTransferCancelsItAndEnds)
{
    Updater u(fx, { fx.downloadUrl() });
    u->FormCreate();
    QSignalSpy terminated(u.window.get(), &TfrmMain::terminateRequested);
    // Every work signal before the end queues another Exit. terminateRequested must still fire
    // only once.
    QObject::connect(u->IdHTTP1, &corvane::updater::HttpDownload::work, u.window.get(), [&](qint64 bytes) {
        if (bytes > 0 && !u->Ended())
            QTimer::singleShot(0, u->Exit1, &QAction::trigger);
    });
    // The window shows the progress when the tray icon is double-clicked.
    Q_EMIT u->trayIcon()->activated(QSystemTrayIcon::DoubleClick);
    // A double-click on the tray icon shows the window, as a user would.
    EXPECT_TRUE(u->isVisible());
    u->mnuDownloadUpdateClick();

    EXPECT_TRUE(u->Ended());
    EXPECT_EQ(terminated.size(), 1);
    EXPECT_FALSE(QFileInfo::exists(fx.filePath(corvane::updater::newClientFileName())));
    EXPECT_TRUE(partFiles(fx.programDir()).isEmpty());
    // After the end the updater's window can no longer be found by the client's close channel.
    EXPECT_FALSE(corvane::sys::WindowCloseChannel::windowExists(u"TfrmMain"_s, u"CVSMS Updater"_s));
    EXPECT_TRUE(dialogs.messages().isEmpty());
}

TEST_F(UpdaterSlowDownloadTest, CloseCommandDuringTheTransferEndsOnlyAfterTheFileIsWritten)
{
    // The slow service is replaced by a faster one, at 200000 bytes/s, so the download finishes
    // quickly after the close arrives.
    fx.service().stop();
    fx.startService([](corvane::server::ServerConfig& c) { c.http.release.bytesPerSecond = 200000; });
    Updater u(fx, { fx.downloadUrl() });
    u->FormCreate();
    QSignalSpy terminated(u.window.get(), &TfrmMain::terminateRequested);
    bool asked = false;
    QObject::connect(u->IdHTTP1, &corvane::updater::HttpDownload::work, u.window.get(), [&] {
        // postClose is retried on each work signal until the channel accepts it, because the first
        // attempt may come too early.
        if (!asked)
            asked = corvane::sys::WindowCloseChannel::postClose(u"TfrmMain"_s, u"CVSMS Updater"_s);
    });
    u->mnuDownloadUpdateClick();

    EXPECT_TRUE(asked);
    // The close is held back until the whole file has been written, and the updater ends only
    // after that.
    EXPECT_EQ(readAll(fx.filePath(corvane::updater::newClientFileName())), release);
    EXPECT_TRUE(u->Ended());
    EXPECT_EQ(terminated.size(), 1);
    // Ending releases the single-instance lock, so a later updater can start.
    EXPECT_FALSE(corvane::sys::SingleInstance::isHeld(QLatin1String(corvane::updater::UpdaterLockName)));
}

// ---- Start ------------------------------------------------------------------------------

TEST(UpdaterStart, SecondUpdaterEndsAtOnceTouchingNothing)
{
    UpdateFixture fx;
    // This process takes the lock first and so plays the updater that is already running.
    const auto running
        = corvane::sys::SingleInstance::tryAcquire(QLatin1String(corvane::updater::UpdaterLockName));
    ASSERT_TRUE(running);
    fx.placeNewClient(stampedProgram(kNew));
    writeAll(fx.filePath(corvane::updater::clientFileName()), stampedProgram(kOld));
    // Both modes are tried, download with a URL and apply, and both must give up the same way.
    for (const QStringList& arguments :
        { QStringList { u"http://127.0.0.1:1/CVSMS"_s }, QStringList { u"-ApplyUpdate"_s } }) {
        corvane::ui::ShellRecorder shell;
        Updater u(fx, arguments);
        u->FormCreate();
        EXPECT_TRUE(u->Ended());
        EXPECT_TRUE(u.texts.isEmpty());
        // The second updater neither shows popups nor starts a program.
        EXPECT_TRUE(shell.requests().isEmpty());
        // Neither file is touched, not even in apply mode, where the newer file would otherwise
        // replace the client.
        EXPECT_EQ(corvane::updater::GetFileVersion(fx.filePath(corvane::updater::newClientFileName())), kNew);
        EXPECT_EQ(corvane::updater::GetFileVersion(fx.filePath(corvane::updater::clientFileName())), kOld);
    }
}

// A download cut off by a killed updater leaves its temporary file behind;
// the next start removes it, and nothing else.
TEST(UpdaterStart, StalePartialDownloadsAreRemovedAtStart)
{
    UpdateFixture fx;
    writeAll(fx.filePath(corvane::updater::clientFileName()), stampedProgram(kOld));
    const QString stale = fx.filePath(corvane::updater::newClientFileName() + u".aB3xYz.part"_s);
    // A .part file of another name must survive. Only the new client's temporary files are
    // removed.
    const QString other = fx.filePath(u"notes.part"_s);
    writeAll(stale, QByteArray(70000, 'p'));
    writeAll(other, "kept");
    // Removal happens in both modes, before any download or apply starts.
    for (const QStringList& arguments :
        { QStringList { u"http://127.0.0.1:1/CVSMS"_s }, QStringList { u"-ApplyUpdate"_s } }) {
        // The first pass removes the file, so it is written again before each start.
        writeAll(stale, QByteArray(70000, 'p'));
        corvane::ui::ShellRecorder shell;
        Updater u(fx, arguments);
        u->FormCreate();
        EXPECT_FALSE(QFileInfo::exists(stale)) << qPrintable(arguments.constFirst());
        EXPECT_TRUE(QFileInfo::exists(other));
    }
}

// ---- Apply ------------------------------------------------------------------------------

class UpdaterApplyTest : public ::testing::Test
{
protected:
    // Apply tests need no service. They place the new client directly and check the swap on disk.
    void SetUp() override
    {
        writeAll(fx.filePath(corvane::updater::clientFileName()), oldClient);
        // The client's "other" read and execute bits let a test check that the swapped-in client
        // takes them over.
        QFile::setPermissions(fx.filePath(corvane::updater::clientFileName()),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    }
    QString client() const { return fx.filePath(corvane::updater::clientFileName()); }
    QString newClient() const { return fx.filePath(corvane::updater::newClientFileName()); }
    QString oldCopy() const { return fx.filePath(corvane::updater::oldClientFileName()); }

    UpdateFixture fx;
    // Both builds have the same length and differ in version and filler, so a content comparison
    // shows which build is in place.
    const QByteArray oldClient = stampedProgram(kOld, 4096, 'o');
    const QByteArray newClientData = stampedProgram(kNew, 4096, 'n');
    // The shell recorder lives for the whole fixture, so its requests add up across all updaters
    // in one test.
    corvane::ui::ShellRecorder shell;
    corvane::ui::DialogScript dialogs;
};

TEST_F(UpdaterApplyTest, ApplySwapsTheFilesStartsTheClientAndEnds)
{
    // A copy of an earlier client that must be overwritten, so only one old copy is ever kept.
    writeAll(oldCopy(), "an earlier client");
    fx.placeNewClient(newClientData);
    // The lower-case argument still selects apply mode.
    Updater u(fx, { u"-applyupdate"_s }); // any letter case
    u->FormCreate();

    EXPECT_TRUE(u->ApplyMode());
    EXPECT_TRUE(u->Ended());
    EXPECT_EQ(readAll(client()), newClientData);
    // The old copy now holds the client that was replaced.
    EXPECT_EQ(readAll(oldCopy()), oldClient) << "only the last replaced client is kept";
    EXPECT_FALSE(QFileInfo::exists(newClient()));
    EXPECT_FALSE(QFileInfo::exists(fx.filePath(corvane::updater::newClientSignatureFileName())));
    EXPECT_TRUE(isExecutable(client()));
    // The swapped-in client keeps the installed client's "other" execute bit.
    EXPECT_TRUE(QFileInfo(client()).permissions().testFlag(QFile::ExeOther));
    // One start of the new client with no arguments, then the updater ends with no popup and no
    // tray icon.
    ASSERT_EQ(shell.requests().size(), 1);
    EXPECT_EQ(shell.requests()[0].kind, corvane::ui::ShellRequest::StartProgram);
    EXPECT_EQ(shell.requests()[0].program, client());
    EXPECT_TRUE(shell.requests()[0].arguments.isEmpty());
    EXPECT_TRUE(u.texts.isEmpty());
    EXPECT_FALSE(u->trayIcon()->isVisible());
    EXPECT_FALSE(u->isVisible());
}

TEST_F(UpdaterApplyTest, OlderFileIsDeletedWithAPopupInDownloadModeAndSilentlyInApplyMode)
{
    const QByteArray older = stampedProgram(FileVersion { 1, 4, 9, 8 });
    {
        // In download mode an older file is removed, and a popup explains why.
        fx.placeNewClient(older);
        Updater u(fx, { u"http://127.0.0.1:1/CVSMS"_s });
        u->FormCreate();
        u->mnuApplyUpdateClick();
        EXPECT_FALSE(QFileInfo::exists(newClient()));
        EXPECT_EQ(readAll(client()), oldClient);
        EXPECT_EQ(u.lastText(), shown(kOlder));
        EXPECT_FALSE(u->Ended());
        EXPECT_TRUE(u->mnuDownloadUpdate->isEnabled());
        EXPECT_TRUE(shell.requests().isEmpty());
    }
    {
        // A file with the same version as the installed client does not count as newer, so it is
        // also deleted.
        fx.placeNewClient(stampedProgram(kOld, 4096, 'e')); // equal is not newer
        Updater u(fx, { u"-ApplyUpdate"_s });
        u->FormCreate();
        EXPECT_FALSE(QFileInfo::exists(newClient()));
        EXPECT_EQ(readAll(client()), oldClient);
        EXPECT_TRUE(u.texts.isEmpty());
        EXPECT_TRUE(u->Ended());
        // In apply mode the updater still restarts the client, even though nothing was replaced.
        ASSERT_EQ(shell.requests().size(), 1);
        EXPECT_EQ(shell.requests()[0].program, client());
    }
}

TEST_F(UpdaterApplyTest, TamperedOrUnsignedFileIsNeverApplied)
{
    const struct
    {
        const char* name;
        std::function<void()> arrange;
    } cases[] = {
        { "changed after download", [&] { writeAll(newClient(), stampedProgram(kNew, 4096, 'z')); } },
        { "signature gone",
            [&] { QFile::remove(fx.filePath(corvane::updater::newClientSignatureFileName())); } },
        { "no release key", [&] { fx.writeInstallSettings({}, false); } },
    };
    // Each case is tried in both modes. Only a start with "-ApplyUpdate" applies at once, and the
    // "download" argument needs the menu click.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fx.writeInstallSettings();
        fx.placeNewClient(newClientData);
        c.arrange();
        // "download" is not a URL. The test only needs the updater to stay out of apply mode.
        for (const QString& mode : { u"download"_s, u"-ApplyUpdate"_s }) {
            // A refused file is deleted, so the second mode needs the file placed and the case's
            // change made again.
            if (!QFileInfo::exists(newClient())) {
                fx.placeNewClient(newClientData);
                c.arrange();
            }
            // Starts already recorded by earlier passes are taken away, so each pass counts only
            // its own.
            const qsizetype starts = shell.requests().size();
            Updater u(fx, { mode });
            u->FormCreate();
            if (mode == u"download")
                u->mnuApplyUpdateClick();
            EXPECT_EQ(readAll(client()), oldClient);
            EXPECT_FALSE(QFileInfo::exists(newClient()));
            EXPECT_FALSE(QFileInfo::exists(oldCopy()));
            // Which popup appears depends on the case: the missing install key gives kNoKey, and
            // the other cases give kRefused.
            EXPECT_TRUE(u.lastText() == shown(kRefused) || u.lastText() == shown(kNoKey))
                << qPrintable(u.lastText());
            EXPECT_FALSE(u->Ended());
            // In apply mode the client that handed over is started again.
            EXPECT_EQ(shell.requests().size() - starts, mode == u"download" ? 0 : 1);
        }
    }
}

TEST_F(UpdaterApplyTest, FailedRenamePutsTheOldClientBack)
{
    fx.placeNewClient(newClientData);
    int renames = 0;
    // Only the second rename fails. Every other call goes to the real renameFile.
    const auto failSecond = [&renames](const QString& from, const QString& to) {
        return ++renames == 2 ? false : corvane::updater::renameFile(from, to);
    };
    Updater u(fx, { u"http://127.0.0.1:1/CVSMS"_s }, failSecond);
    u->FormCreate();
    u->mnuApplyUpdateClick();

    // Three calls: the installed client moved aside, the new file failing to take its place, and
    // the client moved back.
    EXPECT_EQ(renames, 3); // away, the failed one, and back
    EXPECT_EQ(readAll(client()), oldClient);
    EXPECT_TRUE(isExecutable(client()));
    // The new file is not deleted after the failed swap, so Apply can be tried again.
    EXPECT_EQ(readAll(newClient()), newClientData) << "the download stays for another try";
    EXPECT_EQ(u.lastText(), shown(kSwapFailed));
    EXPECT_FALSE(u->Ended());
    EXPECT_TRUE(shell.requests().isEmpty());
}

TEST_F(UpdaterApplyTest, ClientThatDoesNotCloseKeepsEveryFile)
{
    fx.placeNewClient(newClientData);
    // A client window that shows a dialog and so does not close.
    corvane::sys::WindowCloseChannel stubborn(u"TfrmMain"_s, u"Corvane SMS"_s);
    ASSERT_TRUE(stubborn.listen());
    QSignalSpy asked(&stubborn, &corvane::sys::WindowCloseChannel::closeRequested);
    // A 1000 ms wait for the client to close keeps the test short.
    Updater u(fx, { u"http://127.0.0.1:1/CVSMS"_s }, {}, 1000);
    u->FormCreate();
    u->mnuApplyUpdateClick();

    // Exactly one close request is sent, and no second attempt is made.
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(u.lastText(), shown(kPleaseClose));
    EXPECT_EQ(readAll(client()), oldClient);
    EXPECT_EQ(readAll(newClient()), newClientData);
    EXPECT_FALSE(QFileInfo::exists(oldCopy()));
    EXPECT_FALSE(u->Ended());
}

TEST_F(UpdaterApplyTest, ClientThatClosesPromptlyIsReplaced)
{
    fx.placeNewClient(newClientData);
    // Plays a client that closes as soon as it is asked to.
    auto client = std::make_unique<corvane::sys::WindowCloseChannel>(u"TfrmMain"_s, u"Corvane SMS"_s);
    ASSERT_TRUE(client->listen());
    // release() hands the channel to deleteLater and empties the unique_ptr. The unique_ptr being
    // empty proves that the close request arrived.
    QObject::connect(client.get(), &corvane::sys::WindowCloseChannel::closeRequested, client.get(),
        [&client] { client.release()->deleteLater(); });
    Updater u(fx, { u"http://127.0.0.1:1/CVSMS"_s });
    u->FormCreate();
    u->mnuApplyUpdateClick();
    // this->client() below is needed because the local variable named client hides the fixture's
    // method.
    EXPECT_FALSE(client);
    EXPECT_EQ(readAll(this->client()), newClientData);
    EXPECT_EQ(readAll(oldCopy()), oldClient);
    EXPECT_TRUE(u->Ended());
    EXPECT_EQ(shell.requests().size(), 1);
}

// No new client is placed, so apply mode finds no file.
TEST_F(UpdaterApplyTest, MissingFileGivesItsPopup)
{
    Updater u(fx, { u"-ApplyUpdate"_s });
    u->FormCreate();
    EXPECT_EQ(u.lastText(), u"Cannot find update file"_s);
    EXPECT_FALSE(u.lastPopup()->hasClickAction());
    EXPECT_FALSE(u->Ended());
    EXPECT_TRUE(shell.requests().isEmpty());
    EXPECT_EQ(readAll(client()), oldClient);
}

// ---- Popups -----------------------------------------------------------------------------

TEST(UpdaterPopup, TextStyleFollowsTheClickAction)
{
    QWidget owner;
    int runs = 0;
    // Both popups belong to owner, so if a test fails early, owner's destructor still frees them.
    auto* actionable = new TfrmPopup(&owner);
    actionable->popUp(u"Click me"_s, [&runs] { ++runs; });
    // A popup with a click action shows its text in blue and underlined. A plain popup shows black
    // text without underline.
    EXPECT_EQ(actionable->lblMessage->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    EXPECT_TRUE(actionable->lblMessage->font().underline());
    auto* plain = new TfrmPopup(&owner);
    plain->popUp(u"Just so you know"_s, {});
    EXPECT_EQ(plain->lblMessage->palette().color(QPalette::WindowText), QColor(Qt::black));
    EXPECT_FALSE(plain->lblMessage->font().underline());
    // Later popups come at the same corner, over the earlier ones.
    EXPECT_EQ(plain->pos(), actionable->pos());

    QPointer<TfrmPopup> a(actionable);
    QPointer<TfrmPopup> p(plain);
    // A click on the plain popup runs nothing. A click on the actionable one runs its action once.
    // Both clicks close their popups.
    QTest::mouseClick(plain->lblMessage, Qt::LeftButton);
    QTest::mouseClick(actionable->lblMessage, Qt::LeftButton);
    EXPECT_EQ(runs, 1);
    // The popups are freed after the click returns, so the test waits for both QPointers to become
    // null instead of checking at once.
    EXPECT_TRUE(waitUntil([&] { return !a && !p; }, 5000)) << "both popups freed";
}

TEST(UpdaterPopup, RightClickOnTheBannerClosesWithoutTheAction)
{
    QWidget owner;
    int runs = 0;
    QPointer<TfrmPopup> popup(new TfrmPopup(&owner));
    popup->popUp(u"An update is available"_s, [&runs] { ++runs; });
    // A right click on the banner image closes the popup and does not run its action.
    QTest::mouseClick(popup->Image1, Qt::RightButton);
    EXPECT_TRUE(waitUntil([&] { return !popup; }, 5000));
    EXPECT_EQ(runs, 0);
}

TEST(UpdaterPopup, RisesWaitsTenSecondsAndFades)
{
    QWidget owner;
    QPointer<TfrmPopup> popup(new TfrmPopup(&owner));
    popup->popUp(u"Cannot find update file"_s, {});
    // The timer is stopped so that every Timer1Timer call below is exactly one tick.
    popup->timer()->stop(); // the test drives the ticks
    const QRect area = popup->workArea();
    // The popup starts just below the work area, aligned with its right edge.
    EXPECT_EQ(popup->y(), area.y() + area.height());
    EXPECT_EQ(popup->x(), area.x() + area.width() - popup->width());
    EXPECT_EQ(popup->height(), 99);

    int moves = 0;
    // The loop is capped at 100 moves, so a popup that never leaves Rising fails the test instead
    // of hanging it.
    while (popup->state() == TfrmPopup::State::Rising && moves < 100) {
        const int y = popup->y();
        popup->Timer1Timer();
        if (popup->y() != y)
            ++moves;
    }
    // 20 moves carry the popup up by 100 pixels, which makes the last position the work area's
    // bottom minus 100.
    EXPECT_EQ(moves, 20);
    EXPECT_EQ(popup->y(), area.y() + area.height() - 100);
    // The first tick after rising only switches the timer to the pause interval. The next tick
    // ends the pause.
    popup->Timer1Timer(); // arms the pause
    EXPECT_EQ(popup->timer()->interval(), TfrmPopup::PauseMs);
    EXPECT_EQ(popup->state(), TfrmPopup::State::Waiting);
    popup->Timer1Timer(); // the pause is over
    EXPECT_EQ(popup->state(), TfrmPopup::State::Fading);
    EXPECT_EQ(popup->timer()->interval(), TfrmPopup::FadeIntervalMs);
    popup->timer()->stop();
    // From opacity 255, 255 ticks bring it to 0, so each fading tick lowers the opacity by one.
    for (int tick = 0; tick < 255; ++tick)
        popup->Timer1Timer();
    EXPECT_EQ(popup->opacity(), 0);
    ASSERT_TRUE(popup);
    // One more tick at opacity 0 closes the popup, which is then freed.
    popup->Timer1Timer();
    EXPECT_TRUE(waitUntil([&] { return !popup; }, 5000));
}

TEST(UpdaterPopup, LongTextMakesThePopupTallerInsteadOfCuttingIt)
{
    QWidget owner;
    auto* popup = new TfrmPopup(&owner);
    popup->popUp(kSwapFailed + u" "_s + kSwapFailed, {});
    // The height the label needs at its current width, for a text that holds kSwapFailed twice.
    const int needed = popup->lblMessage->heightForWidth(popup->lblMessage->width());
    EXPECT_GE(popup->lblMessage->height(), needed);
    // The taller label still ends above the banner image, so the popup itself grows to fit it.
    EXPECT_LE(popup->lblMessage->geometry().bottom(), popup->Image1->geometry().top());
    // The popup's timer is never stopped, so it is closed by hand before owner goes away.
    popup->close();
}

} // namespace
