/*
 * Drives the updater window. It offers a download through popups and a tray menu, fetches the
 * release signature and then the new client into a temporary file, checks the file with the
 * installation's release key, and gives it the new-client name. Applying re-checks the file,
 * closes a running client, swaps the program files and starts the client again. Downloads, tray
 * animation and client waits all run nested event loops, so other commands can arrive in the
 * middle of them. The Busy counter therefore defers any end until the outermost operation returns.
 * FormCreate must run first, because it takes the single-instance lock and picks download or apply
 * mode.
 */
#include "updater/TfrmMain.h"

#include "platform/Exception.h"
#include "platform/system/ReleaseSignature.h"
#include "platform/system/SingleInstance.h"
#include "platform/system/WindowCloseChannel.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Shell.h"
#include "updater/TfrmPopup.h"
#include "updater/UpdaterIcons.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QScopeGuard>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTemporaryFile>
#include <QTimer>
#include <QVBoxLayout>

#include <climits>
#include <cmath>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace corvane::updater {

namespace {

// The window is never smaller than this, even when the captions need less room.
constexpr int kClientWidth = 334;
constexpr int kClientHeight = 142;
// Time per frame of the tray animation shown before a download.
constexpr int kAnimationFrameMs = 200;
// Poll interval while waiting for the client to close, and the extra pause after it has gone.
constexpr int kClientPollMs = 500;
// A signature file is 64 bytes; anything much longer is not one.
constexpr qint64 kMaxSignatureBytes = 4096;

// One class name serves both this window's close channel and the lookup of the client's window;
// they are told apart by title.
QString windowClass()
{
    return QLatin1String(MainWindowClass);
}

// Rounds to the nearest integer, halves to the even neighbour.
qint64 roundEven(double value)
{
    return qint64(std::nearbyint(value));
}

} // namespace

// Marks an operation under way: an end asked for meanwhile takes effect when
// the outermost operation returns.
class TfrmMain::Busy
{
public:
    explicit Busy(TfrmMain& window)
        : m_window(window)
    {
        ++m_window.m_busy;
    }
    // Only the outermost operation acts on a deferred end. Example: mnuDownloadUpdateClick raises
    // the count to 1 and DownloadNewVersion raises it to 2. An Exit during the transfer sets
    // m_endRequested. The inner return drops the count to 1 and nothing happens; the outer return
    // drops it to 0 and calls requestEnd.
    ~Busy()
    {
        if (--m_window.m_busy == 0 && m_window.m_endRequested) {
            m_window.m_endRequested = false;
            m_window.requestEnd();
        }
    }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

private:
    TfrmMain& m_window;
};

// The tray's availability can be forced through the options. WA_QuitOnClose is off, so closing or
// hiding the window never quits the application; the program ends only through terminateRequested.
TfrmMain::TfrmMain(UpdaterOptions options, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_options(std::move(options))
{
    m_programDir
        = m_options.programDir.isEmpty() ? QCoreApplication::applicationDirPath() : m_options.programDir;
    m_hasTray = m_options.trayAvailable.value_or(QSystemTrayIcon::isSystemTrayAvailable());
    m_tickCount.start();
    setObjectName(u"frmMain"_s);
    setWindowTitle(tr("CVSMS Updater"));
    setAttribute(Qt::WA_QuitOnClose, false);
    createControls();
}

// Cancels a transfer that may still run, then releases the tray icon, the close channel and the
// lock.
TfrmMain::~TfrmMain()
{
    if (IdHTTP1)
        IdHTTP1->cancel();
    FormDestroy();
}

QString TfrmMain::filePath(const QString& name) const
{
    return QDir(m_programDir).filePath(name);
}

// The first argument is taken as the URL. With no arguments it is empty, and a download then fails
// with "No download address was given."
QString TfrmMain::DownloadUrl() const
{
    return m_options.arguments.isEmpty() ? QString() : m_options.arguments.constFirst();
}

// ---- Controls ---------------------------------------------------------------------------

void TfrmMain::createControls()
{
    ImageList1 = makeTrayIcons();
    m_programIcon = programIcon();
    setWindowIcon(m_programIcon);

    lblProgress = new QLabel(this);
    lblProgress->setObjectName(u"lblProgress"_s);
    lblProgress2 = new QLabel(this);
    lblProgress2->setObjectName(u"lblProgress2"_s);
    lblProgress2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblProgress2->setAccessibleName(tr("Percentage downloaded"));
    lblTimeToGo = new QLabel(this);
    lblTimeToGo->setObjectName(u"lblTimeToGo"_s);
    lblTimeToGo2 = new QLabel(this);
    lblTimeToGo2->setObjectName(u"lblTimeToGo2"_s);
    lblTimeToGo2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblTimeToGo2->setAccessibleName(tr("Download time remaining"));

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(u"ProgressBar1"_s);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setAccessibleName(tr("Download progress"));

    btnApplyUpdate = new QPushButton(tr("Apply Update"), this);
    btnApplyUpdate->setObjectName(u"btnApplyUpdate"_s);
    btnApplyUpdate->setEnabled(false);
    btnCancel = new QPushButton(tr("Cancel Download"), this);
    btnCancel->setObjectName(u"btnCancel"_s);
    btnCancel->setEnabled(false);
    btnHide = new QPushButton(tr("Minimize"), this);
    btnHide->setObjectName(u"btnHide"_s);
    btnExit = new QPushButton(tr("Exit"), this);
    btnExit->setObjectName(u"btnExit"_s);
    // Without a notification area a hidden window could not be called back:
    // the window offers "Exit" instead of "Minimize".
    btnHide->setVisible(m_hasTray);
    btnExit->setVisible(!m_hasTray);

    auto* values = new QGridLayout;
    values->addWidget(lblProgress, 0, 0);
    values->addWidget(lblProgress2, 0, 1);
    values->addWidget(lblTimeToGo, 1, 0);
    values->addWidget(lblTimeToGo2, 1, 1);
    values->setColumnStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnApplyUpdate);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnHide);
    buttons->addWidget(btnExit);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(values);
    layout->addWidget(ProgressBar1);
    layout->addStretch(1);
    layout->addLayout(buttons);

    // The captions are set at start (download mode); the window is sized for them.
    lblProgress->setText(tr("Percentage downloaded : "));
    lblTimeToGo->setText(tr("Download time remaining : "));
    lblProgress2->setText(u"100%"_s);
    lblTimeToGo2->setText(u"00:00:00"_s);
    const QSize hint = sizeHint();
    setFixedSize(std::max(kClientWidth, hint.width()), std::max(kClientHeight, hint.height()));
    lblProgress2->clear();
    lblTimeToGo2->clear();

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(u"PopupMenu1"_s);
    mnuShowProgress = PopupMenu1->addAction(tr("Show Progress"));
    mnuShowProgress->setObjectName(u"mnuShowProgress"_s);
    mnuShowProgress->setEnabled(false);
    PopupMenu1->addSeparator();
    mnuDownloadUpdate = PopupMenu1->addAction(tr("Download Update"));
    mnuDownloadUpdate->setObjectName(u"mnuDownloadUpdate"_s);
    mnuCancelDownload = PopupMenu1->addAction(tr("Cancel Download"));
    mnuCancelDownload->setObjectName(u"mnuCancelDownload"_s);
    mnuCancelDownload->setEnabled(false);
    mnuApplyUpdate = PopupMenu1->addAction(tr("Apply Update"));
    mnuApplyUpdate->setObjectName(u"mnuApplyUpdate"_s);
    mnuApplyUpdate->setEnabled(false);
    PopupMenu1->addSeparator();
    Exit1 = PopupMenu1->addAction(tr("Exit"));
    Exit1->setObjectName(u"Exit1"_s);

    TrayIcon1 = new QSystemTrayIcon(this);
    TrayIcon1->setObjectName(u"TrayIcon1"_s);
    TrayIcon1->setIcon(m_programIcon);
    TrayIcon1->setToolTip(tr("CVSMS Updater"));
    TrayIcon1->setContextMenu(PopupMenu1);

    IdHTTP1 = new HttpDownload(this);
    IdHTTP1->setObjectName(u"IdHTTP1"_s);
    // The signature has its own HttpDownload object, so only the program body drives the progress
    // signals connected below.
    m_signatureHttp = new HttpDownload(this);

    connect(btnApplyUpdate, &QPushButton::clicked, this, &TfrmMain::mnuApplyUpdateClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmMain::mnuCancelDownloadClick);
    connect(btnHide, &QPushButton::clicked, this, &TfrmMain::btnHideClick);
    connect(btnExit, &QPushButton::clicked, this, &TfrmMain::Exit1Click);
    connect(mnuShowProgress, &QAction::triggered, this, &TfrmMain::mnuShowProgressClick);
    connect(mnuDownloadUpdate, &QAction::triggered, this, &TfrmMain::mnuDownloadUpdateClick);
    connect(mnuCancelDownload, &QAction::triggered, this, &TfrmMain::mnuCancelDownloadClick);
    connect(mnuApplyUpdate, &QAction::triggered, this, &TfrmMain::mnuApplyUpdateClick);
    connect(Exit1, &QAction::triggered, this, &TfrmMain::Exit1Click);
    connect(TrayIcon1, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick)
            ShowProgressWindow();
    });
    connect(IdHTTP1, &HttpDownload::workBegin, this, &TfrmMain::IdHTTP1WorkBegin);
    connect(IdHTTP1, &HttpDownload::work, this, &TfrmMain::IdHTTP1Work);
    connect(IdHTTP1, &HttpDownload::workEnd, this, &TfrmMain::IdHTTP1WorkEnd);
}

// mnuShowProgress is left as it is; it follows the transfer through mnuDownloadUpdateClick and
// IdHTTP1WorkEnd instead.
void TfrmMain::setDownloadControls(bool downloadOn, bool cancelOn, bool applyOn)
{
    mnuDownloadUpdate->setEnabled(downloadOn);
    mnuCancelDownload->setEnabled(cancelOn);
    btnCancel->setEnabled(cancelOn);
    mnuApplyUpdate->setEnabled(applyOn);
    btnApplyUpdate->setEnabled(applyOn);
}

// ---- Start and end ----------------------------------------------------------------------

void TfrmMain::FormCreate()
{
    // Another updater runs: end at once, touching nothing.
    try {
        // A lock that cannot even be tried is treated as held by another updater.
        m_instance = corvane::sys::SingleInstance::tryAcquire(QLatin1String(UpdaterLockName));
    } catch (const corvane::Exception&) {
        m_instance.reset();
    }
    if (!m_instance) {
        m_ended = true;
        return;
    }
    m_closeChannel = std::make_unique<corvane::sys::WindowCloseChannel>(
        windowClass(), QLatin1String(UpdaterWindowTitle));
    connect(
        m_closeChannel.get(), &corvane::sys::WindowCloseChannel::closeRequested, this, &TfrmMain::clientCloseRequested);
    // Listens for close requests before any file is touched.
    m_closeChannel->listen();
    removeStaleParts();

    // The check is case-insensitive. Apply mode shows no tray icon and no download offer.
    if (!m_options.arguments.isEmpty()
        && m_options.arguments.constFirst().toUpper() == QLatin1String("-APPLYUPDATE")) {
        m_applyMode = true;
        mnuApplyUpdateClick();
        return;
    }

    if (m_hasTray)
        TrayIcon1->show();
    lblProgress->setText(tr("Percentage downloaded : "));
    lblTimeToGo->setText(tr("Download time remaining : "));
    offerDownload();
}

void TfrmMain::offerDownload()
{
    // The action runs only while a download may be started, so a late click during or after a
    // download does nothing.
    ShowPopup(tr("An update is available for CVSMS.\r\nTo download it now, click here."), [this] {
        if (mnuDownloadUpdate->isEnabled())
            mnuDownloadUpdateClick();
    });
}

// A download that was cut off (the program killed, the machine stopped)
// leaves its temporary file; no other updater runs now, so none is in use.
void TfrmMain::removeStaleParts()
{
    const QDir dir(m_programDir);
    // Matches the temporary names that DownloadNewVersion builds, with the XXXXXX part filled in.
    const QString pattern = newClientFileName() + u".*.part"_s;
    for (const QString& name : dir.entryList({ pattern }, QDir::Files | QDir::Hidden | QDir::System))
        QFile::remove(dir.filePath(name));
}

void TfrmMain::clientCloseRequested()
{
    // Ignored while CloseClient runs, so a close message seen while the client is being ended does
    // not end the updater partway through an apply.
    if (m_closingClient)
        return;
    requestEnd();
}

// A second call does nothing once the updater has ended. While an operation is under way, the end
// is only recorded and Busy carries it out later.
void TfrmMain::requestEnd()
{
    if (m_ended)
        return;
    if (m_busy > 0) {
        m_endRequested = true;
        return;
    }
    FormDestroy();
    m_ended = true;
    Q_EMIT terminateRequested();
}

void TfrmMain::FormDestroy()
{
    if (TrayIcon1)
        TrayIcon1->hide();
    m_closeChannel.reset();
    m_instance.reset();
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    // The window has no close button: a close comes from the system (or the
    // client) and ends the program.
    event->ignore();
    // The ignored event keeps the window from being hidden; ending goes through requestEnd, which
    // may defer it.
    requestEnd();
}

// ---- Commands ---------------------------------------------------------------------------

void TfrmMain::mnuShowProgressClick()
{
    ShowProgressWindow();
}

void TfrmMain::btnHideClick()
{
    HideProgressWindow();
}

void TfrmMain::ShowProgressWindow()
{
    // Centres the window only when it appears, so a window already on screen keeps its place.
    if (!isVisible()) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            move(area.center() - QPoint(width() / 2, height() / 2));
        }
    }
    show();
    raise();
    activateWindow();
    (m_hasTray ? btnHide : btnExit)->setFocus();
}

void TfrmMain::HideProgressWindow()
{
    hide();
}

void TfrmMain::mnuDownloadUpdateClick()
{
    const Busy busy(*this);
    if (!m_hasTray)
        ShowProgressWindow();
    // The animation runs nested event loops for about two passes of 200 ms frames. An Exit during
    // it stops here, before any transfer starts.
    AnimateTrayIcon();
    if (m_endRequested) {
        ResetDownload();
        return;
    }
    mnuDownloadUpdate->setEnabled(false);
    mnuCancelDownload->setEnabled(true);
    btnCancel->setEnabled(true);
    mnuShowProgress->setEnabled(true);
    if (!DownloadNewVersion()) {
        mnuDownloadUpdate->setEnabled(true);
        mnuCancelDownload->setEnabled(false);
        btnCancel->setEnabled(false);
        // Without a notification area the offer is the only way back to the
        // download.
        if (!m_hasTray && !m_ended && !m_endRequested) {
            HideProgressWindow();
            offerDownload();
        }
    }
}

void TfrmMain::mnuCancelDownloadClick()
{
    CancelDownload();
}

void TfrmMain::Exit1Click()
{
    CancelDownload();
    requestEnd();
}

void TfrmMain::CancelDownload()
{
    // The controls are reset first. A get() still running in an outer call then returns Cancelled,
    // and DownloadNewVersion resets them again.
    ResetDownload();
    HideProgressWindow();
    if (m_signatureHttp->isConnected())
        m_signatureHttp->cancel();
    if (IdHTTP1->isConnected())
        IdHTTP1->cancel();
}

void TfrmMain::ResetDownload()
{
    lblProgress2->clear();
    lblTimeToGo2->clear();
    ProgressBar1->setValue(ProgressBar1->minimum());
    setDownloadControls(true, false, false);
    ResetTrayIcon();
}

// ---- Download ---------------------------------------------------------------------------

bool TfrmMain::DownloadNewVersion()
{
    const Busy busy(*this);
    // Old new-client and signature files are removed first, so a leftover from an earlier run can
    // never be applied after this download fails.
    const QString newFile = filePath(newClientFileName());
    QFile::remove(newFile);
    QFile::remove(filePath(newClientSignatureFileName()));

    const QByteArray key = installedReleaseKey(m_programDir);
    if (key.isEmpty()) {
        ResetDownload();
        ShowPopup(
            tr("Cannot update CVSMS.\r\nThis installation has no release key to check the update with."));
        return false;
    }
    const QByteArray url = DownloadUrl().toUtf8();
    const auto fail = [this](const QString& message) {
        ResetDownload();
        corvane::ui::MessageBox::critical(nullptr, tr("CVSMS Updater"), message);
        return false;
    };

    // The signature first: a release without one is not fetched at all.
    QByteArray signature;
    {
        // An empty URL is not fetched. The default TransferResult is Failed with httpStatus 0, so
        // it takes the "no address" branch below.
        const TransferResult result = url.isEmpty() ? TransferResult {}
                                                    : m_signatureHttp->get(
                                                        url + ".sig",
                                                        [&signature](const char* data, qsizetype size) {
                                                            signature.append(data, size);
                                                            return true;
                                                        },
                                                        kMaxSignatureBytes);
        if (result.outcome == TransferResult::Cancelled) {
            ResetDownload();
            return false;
        }
        // Two kinds of failure are treated differently. With no answer at all, the network error
        // goes to a dialog. An answer that failed, such as a 404 for the .sig or a file over 4096
        // bytes, or a signature of the wrong length, is a refusal that deletes the download files.
        if (result.outcome == TransferResult::Failed && (url.isEmpty() || result.httpStatus == 0))
            return fail(url.isEmpty() ? tr("No download address was given.") : result.error);
        if (result.outcome == TransferResult::Failed
            || signature.size() != corvane::sys::ReleaseSignature::SignatureBytes) {
            refuseUnverified(
                tr("The CVSMS update was refused.\r\nIts signature is missing or does not match."));
            return false;
        }
    }
    // The body goes to a temporary file beside the program, which becomes
    // "CVSMS_NEW" only when it is complete and verified.
    QTemporaryFile part(filePath(newClientFileName() + u".XXXXXX.part"_s));
    if (!part.open())
        return fail(tr("Unable to create a file in %1.").arg(QDir::toNativeSeparators(m_programDir)));
    const int fd = part.handle();
    // Runs on the transfer's thread and writes straight to the descriptor. It loops on partial
    // writes and EINTR; any other error returns false, and the transfer then fails as unwritable.
    const TransferResult result = IdHTTP1->get(url, [fd](const char* data, qsizetype size) {
        while (size > 0) {
            const ssize_t written = ::write(fd, data, size_t(size));
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            data += written;
            size -= written;
        }
        return true;
    });
    if (result.outcome == TransferResult::Cancelled) {
        ResetDownload();
        return false;
    }
    if (result.outcome == TransferResult::Failed)
        return fail(result.error);
    // The data is flushed to disk before it is verified and renamed, so the final name never holds
    // data that exists only in memory.
    if (::fsync(fd) != 0)
        return fail(tr("The downloaded file cannot be written."));

    const QByteArray verifyKey = key;
    // On a mismatch, the temporary file goes away with `part`; no CVSMS_NEW file is made.
    if (!corvane::sys::ReleaseSignature::verifyFile(part.fileName(), signature, verifyKey)) {
        ResetDownload();
        ShowPopup(tr("The CVSMS update was refused.\r\nIts signature is missing or does not match."));
        return false;
    }

    // The signature is kept beside the file because the apply step verifies the file again from
    // disk.
    QSaveFile signatureFile(filePath(newClientSignatureFileName()));
    if (!signatureFile.open(QIODevice::WriteOnly) || signatureFile.write(signature) != signature.size()
        || !signatureFile.commit())
        return fail(tr("The downloaded file cannot be written."));
    makeExecutable(part.fileName());
    // The new file also gets the permission bits of the current client, on top of being made
    // executable.
    if (const QString current = filePath(clientFileName()); QFileInfo::exists(current))
        QFile::setPermissions(
            part.fileName(), QFile::permissions(part.fileName()) | QFile::permissions(current));
    part.close();
    // If the rename fails, the signature is removed too, so no signature is left without a file;
    // the temporary file still goes away with `part`.
    if (!renameFile(part.fileName(), newFile)) {
        QFile::remove(filePath(newClientSignatureFileName()));
        return fail(tr("The downloaded file cannot be written."));
    }
    // The file now carries its final name and must not be deleted when `part` is destroyed.
    part.setAutoRemove(false);
    DownloadDone();
    return true;
}

void TfrmMain::IdHTTP1WorkBegin(qint64 total)
{
    m_startTick = m_tickCount.elapsed();
    m_total = total;
    m_position = 0;
    // Example: a total of 5,000,000,000 exceeds INT_MAX, so the unit becomes 1024 and the range is
    // 0..4,882,812. The unit is stored on the bar for IdHTTP1Work.
    if (total > 0) {
        // The bar counts bytes, in larger units for a file beyond its range.
        qint64 unit = 1;
        while (total / unit > INT_MAX)
            unit *= 1024;
        ProgressBar1->setRange(0, int(total / unit));
        ProgressBar1->setProperty("unit", unit);
    } else {
        // No size announced: a busy bar, and the bytes instead of a percentage.
        ProgressBar1->setRange(0, 0);
    }
    ProgressBar1->setValue(0);
}

void TfrmMain::IdHTTP1Work(qint64 bytes)
{
    m_position = bytes;
    if (m_total > 0) {
        const qint64 unit = std::max<qint64>(1, ProgressBar1->property("unit").toLongLong());
        // Bytes beyond the announced size are clamped, so the bar never passes its maximum.
        ProgressBar1->setValue(int(std::min(bytes, m_total) / unit));
        const int percentage = Percentage(bytes, m_total);
        lblProgress2->setText(QString::asprintf("%d%%", percentage));
        lblTimeToGo2->setText(TimeRemaining(bytes));
        ShowProgressIcon(percentage);
    } else {
        lblProgress2->setText(tr("%1 bytes").arg(QLocale().toString(bytes)));
        lblTimeToGo2->clear();
    }
}

void TfrmMain::IdHTTP1WorkEnd()
{
    mnuShowProgress->setEnabled(false);
    // Called after every transfer of IdHTTP1, whatever its outcome. A busy bar is given back its
    // 0..100 range so the next download does not start as busy.
    if (ProgressBar1->maximum() == 0)
        ProgressBar1->setRange(0, 100);
}

void TfrmMain::DownloadDone()
{
    mnuCancelDownload->setEnabled(false);
    btnCancel->setEnabled(false);
    mnuApplyUpdate->setEnabled(true);
    btnApplyUpdate->setEnabled(true);
    ShowPopup(
        tr("Click here to apply the CVSMS update now. This will shutdown CVSMS if it is running"), [this] {
            if (mnuApplyUpdate->isEnabled())
                mnuApplyUpdateClick();
        });
}

QString TfrmMain::TimeRemaining(qint64 bytes) const
{
    return TimeRemainingText(m_tickCount.elapsed() - m_startTick, bytes, m_total);
}

QString TfrmMain::TimeRemainingText(qint64 elapsedMs, qint64 bytes, qint64 maximum)
{
    // Example: after 2000 ms, 1,000,000 of 4,000,000 bytes gives a rate of 500 bytes/ms. The
    // 3,000,000 bytes left then take 6000 ms, which is 6 s, shown as "00:00:06". Because the rate
    // is rounded to whole bytes per ms, a rate below 0.5 bytes/ms shows nothing.
    if (elapsedMs <= 0 || bytes <= 0)
        return {};
    const qint64 rate = roundEven(double(bytes) / double(elapsedMs));
    if (rate <= 0)
        return {};
    const qint64 remainingMs = roundEven(double(std::max<qint64>(0, maximum - bytes)) / double(rate));
    const qint64 seconds = roundEven(double(remainingMs) / 1000.0);
    return QString::asprintf("%.2lld:%.2lld:%.2lld", seconds / 3600, (seconds % 3600) / 60, seconds % 60);
}

int TfrmMain::Percentage(qint64 bytes, qint64 maximum)
{
    // With no size known, the percentage is 0. Example: 1 of 3 bytes is 33.33, which becomes 33.
    if (maximum <= 0)
        return 0;
    return int(roundEven(double(std::clamp<qint64>(bytes, 0, maximum)) / double(maximum) * 100.0));
}

int TfrmMain::ProgressIconIndex(int percentage)
{
    // Example: 50% / 6.666 = 7.50…, which becomes frame 8. The clamp keeps the index below the
    // first animation frame.
    return int(std::clamp<qint64>(roundEven(percentage / 6.666), 0, FirstAnimationIcon - 1));
}

// ---- Tray icon --------------------------------------------------------------------------

void TfrmMain::waitProcessingEvents(int ms)
{
    // A nested event loop: commands and signals run inside it, which is why the callers hold Busy.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void TfrmMain::AnimateTrayIcon()
{
    for (int pass = 0; pass < 2; ++pass) {
        for (int frame = FirstAnimationIcon; frame < IconCount; ++frame) {
            SetTrayIcon(frame);
            waitProcessingEvents(kAnimationFrameMs);
        }
        ResetTrayIcon();
    }
}

void TfrmMain::ShowProgressIcon(int percentage)
{
    SetTrayIcon(ProgressIconIndex(percentage));
}

void TfrmMain::SetTrayIcon(int index)
{
    // An index outside the list, or the icon already shown, leaves the tray icon as it is.
    if (index < 0 || index >= ImageList1.size())
        return;
    if (index == m_trayIconIndex)
        return;
    m_trayIconIndex = index;
    TrayIcon1->setIcon(ImageList1.at(index));
}

void TfrmMain::ResetTrayIcon()
{
    SetTrayIcon(0);
}

// ---- Popups -----------------------------------------------------------------------------

TfrmPopup* TfrmMain::ShowPopup(const QString& text, std::function<void()> action)
{
    auto* popup = new TfrmPopup(this);
    // A popup with an action stays until answered only when there is no tray, because then it is
    // the only way back to that action.
    popup->setKeptUntilAnswered(!m_hasTray && bool(action));
    popup->popUp(text, std::move(action));
    Q_EMIT popupShown(popup);
    return popup;
}

// ---- Apply ------------------------------------------------------------------------------

void TfrmMain::mnuApplyUpdateClick()
{
    const Busy busy(*this);
    // Checked here as well as in verification, so a missing file gets its own message.
    if (!QFileInfo::exists(filePath(newClientFileName()))) {
        ShowPopup(tr("Cannot find update file"));
        return;
    }
    ApplyNewVersion();
}

// The file is checked again against the signature on disk, so what is applied is exactly what
// verified. This also covers apply mode started in a new process.
bool TfrmMain::verifyDownloadedFile(QString* reason) const
{
    const QByteArray key = installedReleaseKey(m_programDir);
    if (key.isEmpty()) {
        *reason
            = tr("Cannot update CVSMS.\r\nThis installation has no release key to check the update with.");
        return false;
    }
    QFile signatureFile(filePath(newClientSignatureFileName()));
    QByteArray signature;
    if (signatureFile.open(QIODevice::ReadOnly))
        signature = signatureFile.read(kMaxSignatureBytes);
    if (!corvane::sys::ReleaseSignature::verifyFile(filePath(newClientFileName()), signature, key)) {
        *reason = tr("The CVSMS update was refused.\r\nIts signature is missing or does not match.");
        return false;
    }
    return true;
}

void TfrmMain::discardDownloadedFile()
{
    QFile::remove(filePath(newClientFileName()));
    QFile::remove(filePath(newClientSignatureFileName()));
}

// A file that cannot be verified is deleted and never applied. In apply mode
// the client that handed over is started again.
void TfrmMain::refuseUnverified(const QString& reason)
{
    // The download files are deleted first, so an unverified file can never be applied later.
    discardDownloadedFile();
    if (!m_applyMode)
        ResetDownload();
    ShowPopup(reason);
    if (m_applyMode) {
        // The client that handed over may still be ending; the new start waits
        // for it, so that it does not meet the old one's window.
        CloseClient();
        startClient();
    }
}

void TfrmMain::ApplyNewVersion()
{
    const Busy busy(*this);
    QString reason;
    if (!verifyDownloadedFile(&reason)) {
        refuseUnverified(reason);
        return;
    }
    // Recorded before closing, so the client can be started again if the swap fails or the version
    // is refused.
    const bool clientWasRunning = IsClientRunning();
    CloseClient();
    // A client that did not end within the wait blocks the swap; the user is asked to close it.
    if (IsClientRunning()) {
        ShowPopup(tr("Please close CVSMS and select 'Apply \r\n Update' from the popup menu."));
        return;
    }
    const QString newFile = filePath(newClientFileName());
    const QString currentFile = filePath(clientFileName());
    if (IsNewerVersion(GetFileVersion(newFile), GetFileVersion(currentFile))) {
        // On a successful swap, the new client is started and the updater ends.
        if (swapProgramFiles(m_programDir, m_options.rename) == SwapResult::Swapped) {
            startClient();
            requestEnd();
            return;
        }
        ShowPopup(tr(
            "Cannot update CVSMS.\r\nThe program file could not be replaced; the current version was kept."));
        // The client that was closed for the swap (or that handed over) is
        // started again; the updater stays with its notice.
        if (m_applyMode || clientWasRunning)
            startClient();
        return;
    }
    // A new file that is not newer is deleted. In apply mode, the client that handed over is still
    // started and the updater ends.
    discardDownloadedFile();
    if (!m_applyMode) {
        ResetDownload();
        if (!m_hasTray)
            HideProgressWindow();
        ShowPopup(tr("Cannot update CVSMS.\r\nNewer file has an older version number."));
        if (clientWasRunning)
            startClient();
        return;
    }
    startClient();
    requestEnd();
}

bool TfrmMain::IsClientRunning()
{
    return corvane::sys::WindowCloseChannel::windowExists(windowClass(), QLatin1String(ClientWindowTitle));
}

void TfrmMain::CloseClient()
{
    if (!IsClientRunning())
        return;
    // The scope guard clears the flag on every way out. The wait is bounded by clientCloseWaitMs
    // and polls every 500 ms.
    m_closingClient = true;
    const auto closing = qScopeGuard([this] { m_closingClient = false; });
    corvane::sys::WindowCloseChannel::postClose(windowClass(), QLatin1String(ClientWindowTitle));
    QElapsedTimer sincePost;
    sincePost.start();
    while (IsClientRunning() && sincePost.elapsed() < m_options.clientCloseWaitMs)
        waitProcessingEvents(kClientPollMs);
    // The ending client's own close command may still be on its way.
    if (!IsClientRunning())
        waitProcessingEvents(kClientPollMs);
}

void TfrmMain::startClient()
{
    // Nothing is reported when the client cannot be started.
    corvane::ui::Shell::startProgram(filePath(clientFileName()), {}, m_programDir);
}

} // namespace corvane::updater
