// cvsms-screenshots: writes a picture of every window of the client in every
// skin choice, for a look by eye after a change to a window.
//
//   cvsms-screenshots [--scale 2] [--skin N]... [--updater] [--language de] OUTPUT_FOLDER
//
// Every window is opened the way a user opens it where that can be done
// without sending anything: the address book, groups, sent messages, the
// recipient picker, speed-send settings and the schedule from the main
// window; the contact picker and the fix-a-message dialog (which come up in
// the middle of other work) are opened directly over the main window. With
// --updater the updater's progress window and its popups are pictured too
// (once, without skin: the updater has none).
//
// The client runs in a temporary program folder against a reference service
// on loopback, logged in with a made-up account. Without a display the
// pictures are drawn off screen. Each file is named after the window, the
// skin and the scale: main-skin4.png, login-skin0-x2.png, ...
#include "client/addressbook/TfrmContacts.h"
#include "client/personal/SkinEngine.h"
#include "client/send/TfrmFixBadMsg.h"
#include "client/send/TfrmSMSTo.h"
#include "client/send/TfrmSelectContact.h"
#include "contract/CVSMSLibrary_Intf.h"
#include "client/service/RORemoteService.h"
#include "client/shell/InstallSettings.h"
#include "client/shell/Prompts.h"
#include "client/shell/TfrmLogin.h"
#include "client/shell/TfrmMain.h"
#include "client/shell/TfrmRegister.h"
#include "client/store/CVSMSDM.h"
#include "client/store/DataFiles.h"
#include "platform/dataset/Cursor.h"
#include "platform/dataset/Table.h"
#include "platform/system/IniFile.h"
#include "platform/ui/Shell.h"
#include "platform/ui/Translations.h"
#include "server/ServiceHost.h"
#include "updater/TfrmMain.h"
#include "updater/TfrmPopup.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCommandLineParser>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QToolButton>

#include <cstdio>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

QTextStream& err()
{
    static QTextStream stream(stderr);
    return stream;
}

// Lets the event loop run for a while, so that windows lay out and paint.
void settle(int ms = 60)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

class Shooter
{
public:
    Shooter(QString folder, QString suffix)
        : m_folder(std::move(folder))
        , m_suffix(std::move(suffix))
    { }

    bool save(QWidget* widget, const QString& name)
    {
        settle();
        const QString path = QDir(m_folder).filePath(name + m_suffix + u".png"_s);
        if (!widget->grab().save(path)) {
            err() << "cvsms-screenshots: cannot write " << path << Qt::endl;
            m_ok = false;
            return false;
        }
        ++m_count;
        return true;
    }

    // Runs code that opens a modal window, pictures that window (and, when
    // given, once more at its smallest size) and closes it.
    void saveModal(const QString& name, const std::function<void()>& open, bool alsoAtMinimum = false,
        const std::function<void(QWidget*)>& prepare = {})
    {
        bool taken = false;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible() || taken)
                return;
            taken = true;
            if (prepare)
                prepare(modal);
            save(modal, name);
            if (alsoAtMinimum) {
                modal->resize(modal->minimumSizeHint());
                save(modal, name + u"-minimum"_s);
            }
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else
                modal->close();
        });
        poll.start();
        open();
        poll.stop();
        if (!taken) {
            err() << "cvsms-screenshots: no window came up for " << name << Qt::endl;
            m_ok = false;
        }
    }

    bool ok() const { return m_ok; }
    int count() const { return m_count; }

private:
    QString m_folder;
    QString m_suffix;
    bool m_ok = true;
    int m_count = 0;
};

struct Options
{
    QString folder;
    QList<int> skins;
    QString scale;
    bool updater = false;
};

// Writes rows into one of the client's data files (made before the data
// module opens them), so that the lists have something to show.
void writeRows(const QString& programDir, const QString& fileName, const QList<QVariantMap>& rows)
{
    const auto layout = DataFileLayout(fileName);
    if (!layout)
        return;
    auto table = std::make_shared<corvane::dataset::Table>(layout->fields);
    corvane::dataset::Cursor cursor(table);
    for (const QVariantMap& row : rows) {
        cursor.append();
        for (auto it = row.begin(); it != row.end(); ++it)
            cursor.fieldByName(it.key()).setValue(it.value());
        cursor.post();
    }
    table->saveToFile(QDir(programDir).filePath(fileName));
}

void writeSampleData(const QString& programDir)
{
    writeRows(programDir, u"Group.cds"_s,
        { { { u"GroupID"_s, 1 }, { u"GroupName"_s, u"Friends"_s } },
            { { u"GroupID"_s, 2 }, { u"GroupName"_s, u"Work"_s } } });
    writeRows(programDir, u"Contact.cds"_s,
        { { { u"ContactID"_s, 1 }, { u"Title"_s, u"Dr"_s }, { u"Forename"_s, u"Ann"_s }, { u"Surname"_s, u"Lee"_s },
              { u"Country"_s, u"44"_s }, { u"Cell"_s, u"07700900123"_s } },
            { { u"ContactID"_s, 2 }, { u"Forename"_s, u"Bo"_s }, { u"Surname"_s, u"Ng"_s },
                { u"Country"_s, u"27"_s }, { u"Cell"_s, u"0821234567"_s } },
            { { u"ContactID"_s, 3 }, { u"Title"_s, u"Ms"_s }, { u"Forename"_s, u"Carla"_s },
                { u"Surname"_s, u"Rossi"_s }, { u"Country"_s, u"39"_s }, { u"Cell"_s, u"3471234567"_s } } });
    writeRows(programDir, u"ContactGroup.cds"_s,
        { { { u"ContactGroupID"_s, 1 }, { u"ContactID"_s, 1 }, { u"GroupID"_s, 2 } },
            { { u"ContactGroupID"_s, 2 }, { u"ContactID"_s, 2 }, { u"GroupID"_s, 1 } } });
    writeRows(programDir, u"SentMessage.cds"_s,
        { { { u"SentMessageID"_s, 1 }, { u"Sender"_s, u"Anna"_s }, { u"RNumber"_s, u"447700900123"_s },
              { u"DTSent"_s, QDateTime(QDate(2026, 3, 1), QTime(9, 30), Qt::UTC) },
              { u"Msg"_s, u"Meeting moved to Thursday at ten. Room four."_s }, { u"MsgStatus"_s, u"012"_s },
              { u"ErrorCode"_s, u"301"_s } },
            { { u"SentMessageID"_s, 2 }, { u"Sender"_s, u"Anna"_s }, { u"RNumber"_s, u"27821234567"_s },
                { u"DTSent"_s, QDateTime(QDate(2026, 3, 2), QTime(17, 5), Qt::UTC) },
                { u"Msg"_s, u"See you soon"_s }, { u"MsgStatus"_s, u"004"_s }, { u"ErrorCode"_s, u"000"_s } } });
}

bool shootSkin(corvane::server::ServiceHost& service, int skin, const Options& options, Shooter& shooter)
{
    QTemporaryDir programDir;
    if (!programDir.isValid())
        return false;
    writeSampleData(programDir.path());
    CreateMissingDataFiles(programDir.path());
    const QString userName = u"anna"_s;
    const QString password = u"sample password"_s;

    // A filled-in installation: a logged-in user with a signature, phrases,
    // stored messages, custom field names and speed-send entries.
    corvane::sys::IniFile ini(QDir(programDir.path()).filePath(u"CVSMS.ini"_s));
    const QString options_ = u"Options"_s;
    ini.writeString(options_, u"Skin"_s, QString::number(skin));
    ini.writeString(options_, u"AutoLogin"_s, u"T"_s);
    ini.writeString(options_, u"Username"_s, userName);
    ini.writeString(options_, u"Password"_s, password);
    ini.writeString(options_, u"Signature"_s, u"Anna"_s);
    ini.writeString(options_, u"FromName"_s, u"CorvaneSMS"_s);
    ini.writeString(options_, u"FromNumber"_s, u"447700900123"_s);
    ini.writeString(options_, u"Custom1"_s, u"Company"_s);
    ini.writeString(options_, u"Phrase0"_s, u"See you soon"_s);
    ini.writeString(options_, u"Msg0"_s, u"Meeting moved to Thursday at ten."_s);
    ini.writeString(u"SpeedSend"_s, u"Name1"_s, u"Mum"_s);
    ini.writeString(u"SpeedSend"_s, u"Number1"_s, u"07700900123"_s);
    ini.writeString(u"SpeedSend"_s, u"Country1"_s, u"44"_s);
    ini.writeString(u"SpeedSend"_s, u"Name2"_s, u"Office"_s);

    TDM dm(programDir.path());
    dm.DataModuleCreate();
    dm.SetServiceEndpoint(service.httpUrl());
    QString serverMsg;
    QString errMsg;
    if (skin == options.skins.first()) {
        dm.RORemoteServiceLogin().asLoginService()->RegisterNewUser(u"Anna"_s, u"Example"_s, userName,
            password, u"anna@example.org"_s, u"07700900123"_s, serverMsg, errMsg);
    }

    corvane::shell::InstallSettings install = corvane::shell::InstallSettings::defaults(programDir.path());
    install.serviceUrl = service.httpUrl().toString();
    TfrmMain w(dm, install);
    w.FormCreate();
    if (w.Terminated() || !w.isVisible()) {
        err() << "cvsms-screenshots: the client did not log in to the local service" << Qt::endl;
        return false;
    }
    w.moMsg->setPlainText(u"Meeting moved to 3pm tomorrow, same room."_s);
    shooter.save(&w, u"main"_s);
    w.resize(w.minimumSizeHint());
    shooter.save(&w, u"main-minimum"_s);
    w.resize(760, 560);
    settle();

    // The drop-downs of the window, open.
    for (QToolButton* button : { w.tlbtnPhrases, w.tlbtnMsgs, w.tlbtnFormFields }) {
        QMenu* menu = button->menu();
        menu->popup(button->mapToGlobal(QPoint(0, button->height())));
        shooter.save(menu, u"menu-"_s + button->objectName());
        menu->hide();
    }
    w.cxlucbCountry->showPopup();
    if (QWidget* list = w.cxlucbCountry->view()->window(); list && list != &w) {
        shooter.save(list, u"country-list"_s);
        w.cxlucbCountry->hidePopup();
    }

    // The dialogs.
    {
        corvane::shell::TfrmLogin login(w, &w);
        login.edtUsername->setText(userName);
        login.edtPassword->setText(password);
        login.show();
        shooter.save(&login, u"login"_s);
        login.hide();
    }
    {
        corvane::shell::TfrmRegister signUp(w, &w);
        signUp.show();
        shooter.save(&signUp, u"sign-up"_s);
        signUp.hide();
    }
    shooter.saveModal(
        u"options"_s, [&] { w.tlbtnOptions->click(); }, true);
    shooter.saveModal(u"about"_s, [&] { w.tlbtnAbout->click(); });
    shooter.saveModal(u"error-box"_s, [&] {
        corvane::shell::showErrorBox(
            &w, QCoreApplication::translate("corvane::shell::TfrmLogin", "Login failed"));
    });

    // The address book, groups and sent messages, from the tool bar and the
    // messages menu.
    shooter.saveModal(
        u"contacts"_s, [&] { w.tlbtnContacts->click(); }, true);
    shooter.saveModal(
        u"contacts-table"_s, [&] { w.tlbtnContacts->click(); }, false, [](QWidget* window) {
            if (auto* contacts = qobject_cast<TfrmContacts*>(window))
                contacts->tbPages->setCurrentIndex(1);
        });
    shooter.saveModal(
        u"groups"_s, [&] { w.tlbtnGroups->click(); }, true);
    shooter.saveModal(
        u"sent-messages"_s,
        [&] {
            for (QAction* action : w.tlbtnMsgs->menu()->actions()) {
                if (action->text().remove(u'&') == u"Sent Messages"_s) {
                    action->trigger();
                    return;
                }
            }
            w.tlbtnMsgs->menu()->actions().constLast()->trigger();
        },
        true);

    // The sending dialogs, from the message part of the window.
    shooter.saveModal(
        u"sms-to"_s, [&] { w.spdbtnTo->click(); }, true);
    shooter.saveModal(
        u"speed-send-settings"_s, [&] { w.tlbtnSettings->click(); }, true);
    shooter.saveModal(
        u"schedule-send"_s, [&] { w.btnSchedule->click(); }, true);
    shooter.saveModal(
        u"select-contact"_s,
        [&] {
            TfrmSelectContact picker(dm, w.GetCustomFieldCaptions(), &w);
            picker.exec();
        },
        true);
    const QString longText = u"Meeting moved to Thursday at ten. "_s.repeated(6);
    const struct
    {
        const char* name;
        quint8 kind;
        QString number;
        QString text;
    } fixes[] = {
        { "fix-oversized", TfrmFixBadMsg::bmtOverSized, u"07700900123"_s, longText },
        { "fix-no-number", TfrmFixBadMsg::bmtNoNumber, QString(), u"See you soon"_s },
        { "fix-non-numeric", TfrmFixBadMsg::bmtNonNumeric, u"07700 9OO 123"_s, u"See you soon"_s },
        { "fix-over-total", TfrmFixBadMsg::bmtOverTotal, u"07700900123"_s, longText.repeated(4) },
    };
    for (const auto& fix : fixes) {
        shooter.saveModal(
            QString::fromLatin1(fix.name),
            [&] {
                TfrmFixBadMsg dialog(&w, 160, w.moMsg->font(), fix.kind, fix.number, fix.text, u"44"_s,
                    dm.DSCountryCode(), 5);
                dialog.exec();
            },
            true);
    }
    // The send preview of a template for the three contacts (one of them
    // without a title), and the encoding inspector of a text with curly
    // quotes, a dash and an emoji: the main window with the characters
    // marked, and the list beside it.
    w.edtTo->clear();
    w.moMsg->setPlainText(u"Dear #Title# #Forename#, your parcel is ready at the depot. "_s
        + u"Collect it before six, please."_s);
    {
        // Pick the three contacts in the recipient picker.
        QTimer pick;
        pick.setInterval(20);
        QObject::connect(&pick, &QTimer::timeout, [&pick] {
            auto* picker = qobject_cast<TfrmSMSTo*>(QApplication::activeModalWidget());
            if (!picker || !picker->isVisible())
                return;
            pick.stop();
            for (int row = 0; row < picker->cxlstbxContacts->count(); ++row)
                picker->cxlstbxContacts->item(row)->setCheckState(Qt::Checked);
            picker->btnOK->click();
        });
        pick.start();
        w.btnToClick();
    }
    shooter.saveModal(
        u"preview"_s, [&] { w.btnPreview->click(); }, true);
    // A number Send Now leaves out (longer than any phone number): its row's
    // warning and a line of the totals.
    w.spdbtnClearClick();
    w.edtTo->setText(u"07700900123,0770090012345678"_s);
    w.moMsg->setPlainText(u"Your parcel is ready at the depot."_s);
    shooter.saveModal(
        u"preview-refused"_s, [&] { w.btnPreview->click(); }, true);
    w.spdbtnClearClick();
    w.moMsg->setPlainText(u"It\u2019s \u201Cready\u201D \u2013 see you at six \U0001F600"_s);
    w.spdbtnEncoding->setFocus();
    shooter.save(&w, u"main-ucs2"_s);
    shooter.saveModal(u"encoding"_s, [&] { w.spdbtnEncoding->click(); }, true, [&](QWidget*) {
        shooter.save(&w, u"main-encoding-marked"_s);
    });
    w.moMsg->clear();
    w.close();
    return true;
}

// The updater: its progress window part-way through a download and its
// popups (an offer with an action, a plain notice and a long one).
bool shootUpdater(Shooter& shooter)
{
    QTemporaryDir programDir;
    if (!programDir.isValid())
        return false;
    corvane::updater::UpdaterOptions options;
    options.programDir = programDir.path();
    options.arguments = { u"http://127.0.0.1:1/CVSMS.exe"_s };
    corvane::updater::TfrmMain updater(options);
    updater.ShowProgressWindow();
    shooter.save(&updater, u"updater-progress"_s);
    updater.resize(updater.minimumSizeHint());
    shooter.save(&updater, u"updater-progress-minimum"_s);
    updater.HideProgressWindow();
    const QList<QPair<QString, QString>> popups {
        { u"updater-popup-available"_s,
            QCoreApplication::translate("corvane::updater::TfrmMain",
                "An update is available for CVSMS.\r\nTo download it now, click here.") },
        { u"updater-popup-plain"_s, u"Cannot find update file"_s },
        { u"updater-popup-long"_s,
            u"Cannot update CVSMS.\r\nThe program file could not be replaced; the current version was kept."_s },
    };
    for (const auto& [name, text] : popups) {
        std::function<void()> action;
        if (name.endsWith(u"available"_s))
            action = [] { };
        QPointer<corvane::updater::TfrmPopup> popup = updater.ShowPopup(text, action);
        settle(900); // the popup rises from the corner of the screen
        if (popup)
            shooter.save(popup, name);
        delete popup.data();
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // The scale has to be known before the application object exists.
    QString scale;
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], "--scale") == 0)
            scale = QString::fromLocal8Bit(argv[i + 1]);
    }
    if (!scale.isEmpty())
        qputenv("QT_SCALE_FACTOR", scale.toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"cvsms-screenshots"_s);
    QGuiApplication::setApplicationDisplayName(QCoreApplication::translate("TfrmMain", "Corvane SMS"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        u"Writes a picture of every window of the Corvane SMS client in every skin."_s);
    parser.addHelpOption();
    const QCommandLineOption scaleOption(
        u"scale"_s, u"Scale factor of the pictures (for instance 2)."_s, u"factor"_s);
    const QCommandLineOption skinOption(
        u"skin"_s, u"Only this skin choice, 0 (none) to 5; may be given more than once."_s, u"number"_s);
    const QCommandLineOption updaterOption(
        u"updater"_s, u"Also picture the updater's progress window and popups."_s);
    parser.addOption(scaleOption);
    parser.addOption(skinOption);
    parser.addOption(updaterOption);
    const QCommandLineOption languageOption(
        u"language"_s, u"Language of the windows' texts (en, de; default: the locale's)."_s, u"code"_s);
    parser.addOption(languageOption);
    parser.addPositionalArgument(u"folder"_s, u"Folder the pictures are written to (made when missing)."_s);
    parser.process(app);
    if (parser.positionalArguments().size() != 1) {
        err() << parser.helpText();
        return 2;
    }

    const QLocale locale = corvane::ui::Translations::chosenLocale(parser.value(languageOption));
    for (const QString& catalogue : { u"CVSMS"_s, u"CVSMSUpdater"_s }) {
        if (!corvane::ui::Translations::install(catalogue, locale)) {
            err() << "cvsms-screenshots: there is no " << catalogue << " catalogue for "
                  << QLocale::languageToString(locale.language()) << Qt::endl;
            return 2;
        }
    }
    QGuiApplication::setApplicationDisplayName(QCoreApplication::translate("TfrmMain", "Corvane SMS"));

    Options options;
    options.folder = parser.positionalArguments().first();
    options.scale = scale;
    options.updater = parser.isSet(updaterOption);
    for (const QString& value : parser.values(skinOption)) {
        bool ok = false;
        const int skin = value.toInt(&ok);
        if (!ok || skin < 0 || skin > TSkinStore::Count) {
            err() << "cvsms-screenshots: there is no skin choice " << value << Qt::endl;
            return 2;
        }
        options.skins.append(skin);
    }
    if (options.skins.isEmpty()) {
        for (int skin = 0; skin <= TSkinStore::Count; ++skin)
            options.skins.append(skin);
    }
    if (!QDir().mkpath(options.folder)) {
        err() << "cvsms-screenshots: cannot make the folder " << options.folder << Qt::endl;
        return 1;
    }

    const CVSMSLibraryRegistration registration;
    // Nothing is opened or started outside this program.
    const corvane::ui::ShellRecorder shell;

    QTemporaryDir serviceDir;
    corvane::server::ServerConfig config;
    config.http.httpPort = quint16(0);
    config.databasePath = QDir(serviceDir.path()).filePath(u"service.db"_s);
    config.passwordLimits = corvane::server::PasswordHasher::minimumLimits();
    corvane::server::ServiceHost service(config);
    QString error;
    if (!service.start(&error)) {
        err() << "cvsms-screenshots: the local service did not start: " << error << Qt::endl;
        return 1;
    }

    bool ok = true;
    int count = 0;
    for (const int skin : options.skins) {
        const QString suffix
            = u"-skin"_s + QString::number(skin) + (scale.isEmpty() ? QString() : u"-x"_s + scale);
        Shooter shooter(options.folder, suffix);
        ok = shootSkin(service, skin, options, shooter) && ok;
        ok = shooter.ok() && ok;
        count += shooter.count();
    }
    if (options.updater) {
        Shooter shooter(options.folder, scale.isEmpty() ? QString() : u"-x"_s + scale);
        ok = shootUpdater(shooter) && ok;
        ok = shooter.ok() && ok;
        count += shooter.count();
    }
    QTextStream(stdout) << "cvsms-screenshots: " << count << " pictures in "
                        << QDir(options.folder).absolutePath() << Qt::endl;
    return ok ? 0 : 1;
}
