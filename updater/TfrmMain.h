#pragma once
// The updater's main window "CVSMS Updater". It sits in the notification
// area, offers the new client in a popup, downloads it with progress into the
// program folder, and swaps the program files when the user applies it (or at
// once when the client hands over at its start with "-ApplyUpdate").
//
// The download and its signature: the release file at the download address
// and its detached signature at the same address with ".sig" appended. The
// file is written through a temporary file and becomes "CVSMS_NEW" (with the
// signature beside it as "CVSMS_NEW.sig") only when it is complete and its
// signature verifies against the release key of the installation; a file
// whose signature does not verify is never written as "CVSMS_NEW" and never
// applied.
//
// Ending: the program ends by "Exit", after an apply that started the client,
// or when the window is asked to close (the client's close command). A close
// that comes while an operation is under way (a download, the wait for the
// client) takes effect when that operation has returned.
#include "updater/HttpDownload.h"
#include "updater/UpdateFiles.h"

#include <QElapsedTimer>
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QSystemTrayIcon;

namespace corvane::sys {
class SingleInstance;
class WindowCloseChannel;
} // namespace corvane::sys

namespace corvane::updater {

class TfrmPopup;

struct UpdaterOptions
{
    // The program folder; empty means the folder of the running program.
    QString programDir;
    // The program's arguments (without the program name).
    QStringList arguments;
    // Stands in for the renames of the swap (tests).
    RenameFunction rename;
    // How long the client gets to close before an apply gives up.
    int clientCloseWaitMs = 5000;
    // Whether the desktop has a notification area; empty: ask the desktop.
    std::optional<bool> trayAvailable;
};

class TfrmMain : public QWidget
{
    Q_OBJECT

public:
    explicit TfrmMain(UpdaterOptions options, QWidget* parent = nullptr);
    ~TfrmMain() override;

    // Start: the single-instance check, then apply mode or download mode.
    void FormCreate();
    // Whether the program has ended (or ends as soon as the operation under
    // way returns).
    bool Ended() const { return m_ended; }
    bool ApplyMode() const { return m_applyMode; }
    QString ProgramDir() const { return m_programDir; }
    QString DownloadUrl() const;
    // Whether the updater lives in the notification area. Without one, the
    // progress window shows itself while the updater works and the offers
    // stay on screen until they are answered.
    bool HasTrayIcon() const { return m_hasTray; }

    // Commands of the menu, the buttons and the popups.
    void mnuShowProgressClick();
    void btnHideClick();
    void mnuDownloadUpdateClick();
    void mnuCancelDownloadClick();
    void mnuApplyUpdateClick();
    void Exit1Click();

    bool DownloadNewVersion();
    void CancelDownload();
    void ResetDownload();
    void DownloadDone();
    void ApplyNewVersion();
    void CloseClient();
    static bool IsClientRunning();
    void ShowProgressWindow();
    void HideProgressWindow();
    void AnimateTrayIcon();
    void ShowProgressIcon(int percentage);
    void SetTrayIcon(int index);
    void ResetTrayIcon();
    TfrmPopup* ShowPopup(const QString& text, std::function<void()> action = {});

    QString TimeRemaining(qint64 bytes) const;
    // The remaining-time text for `bytes` of `maximum` after `elapsedMs`.
    static QString TimeRemainingText(qint64 elapsedMs, qint64 bytes, qint64 maximum);
    // The percentage of `bytes` of `maximum`, rounded.
    static int Percentage(qint64 bytes, qint64 maximum);
    // The tray icon that shows a percentage: 0 % is icon 0, 100 % icon 15.
    static int ProgressIconIndex(int percentage);

    // The icon shown in the notification area: -1 for the program icon.
    int trayIconIndex() const { return m_trayIconIndex; }
    QSystemTrayIcon* trayIcon() const { return TrayIcon1; }
    qint64 downloadTotal() const { return m_total; }
    qint64 downloadPosition() const { return m_position; }

    // Controls.
    QLabel* lblProgress = nullptr;
    QLabel* lblProgress2 = nullptr;
    QLabel* lblTimeToGo = nullptr;
    QLabel* lblTimeToGo2 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QPushButton* btnApplyUpdate = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnHide = nullptr;
    // "Exit", in place of "Minimize" when there is no notification area.
    QPushButton* btnExit = nullptr;
    QSystemTrayIcon* TrayIcon1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* mnuShowProgress = nullptr;
    QAction* mnuDownloadUpdate = nullptr;
    QAction* mnuCancelDownload = nullptr;
    QAction* mnuApplyUpdate = nullptr;
    QAction* Exit1 = nullptr;
    QList<QIcon> ImageList1;
    HttpDownload* IdHTTP1 = nullptr;
    HttpDownload* m_signatureHttp = nullptr;

Q_SIGNALS:
    // The program is to end: the event loop quits.
    void terminateRequested();
    void popupShown(corvane::updater::TfrmPopup* popup);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    class Busy;

    void createControls();
    void IdHTTP1WorkBegin(qint64 total);
    void IdHTTP1Work(qint64 bytes);
    void IdHTTP1WorkEnd();
    void setDownloadControls(bool downloadOn, bool cancelOn, bool applyOn);
    bool verifyDownloadedFile(QString* reason) const;
    void discardDownloadedFile();
    void refuseUnverified(const QString& reason);
    void startClient();
    void clientCloseRequested();
    void removeStaleParts();
    void offerDownload();
    void requestEnd();
    void FormDestroy();
    void waitProcessingEvents(int ms);
    QString filePath(const QString& name) const;

    UpdaterOptions m_options;
    QString m_programDir;
    bool m_applyMode = false;
    bool m_ended = false;
    bool m_endRequested = false;
    bool m_hasTray = true;
    // While the updater itself closes the client, the close command that the
    // ending client sends is the answer to that, not a request to end.
    bool m_closingClient = false;
    int m_busy = 0;
    std::unique_ptr<corvane::sys::SingleInstance> m_instance;
    std::unique_ptr<corvane::sys::WindowCloseChannel> m_closeChannel;
    int m_trayIconIndex = -1;
    QIcon m_programIcon;

    QElapsedTimer m_tickCount;
    qint64 m_startTick = 0;
    qint64 m_total = 0;
    qint64 m_position = 0;
};

} // namespace corvane::updater
