// Every sending window in each of the six skin choices: no maximise button,
// the first field has the focus, every control can be named by a screen
// reader, and no caption is cut at the window's minimum size. Set
// CORVANE_SCREENSHOT_DIR to also keep a picture of each (run with
// QT_SCALE_FACTOR=2 for the doubled scale).
#include "client/send/SendController.h"
#include "client/send/TfrmFixBadMsg.h"
#include "client/send/TfrmSMSTo.h"
#include "client/send/TfrmScheduleSend.h"
#include "client/send/TfrmSelectContact.h"
#include "client/send/TfrmSpeedSendSettings.h"
#include "client/status/LocalToUTCAndBack.h"
#include "contract/CVSMSLibrary_Intf.h"
#include "client/shell/TfrmLogin.h"
#include "client/shell/TfrmMain.h"
#include "client/store/CVSMSDM.h"
#include "platform/ui/DialogScript.h"
#include "platform/ui/Shell.h"
#include "tests/compose/MemorySettings.h"
#include "tests/shell/ShellTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QSlider>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

const CVSMSLibraryRegistration registration;

// The name a screen reader gives a control: its own accessible name, its
// caption, or the text of the label that names it.
bool hasName(const QWidget* control, const QList<QLabel*>& labels)
{
    if (!control->accessibleName().isEmpty())
        return true;
    if (const auto* button = qobject_cast<const QAbstractButton*>(control))
        return !button->text().remove(u'&').isEmpty() || !button->toolTip().isEmpty();
    for (const QLabel* label : labels) {
        if (label->buddy() == control && !label->text().isEmpty())
            return true;
    }
    return false;
}

void checkWindow(QDialog& d, QWidget* firstField, const QString& picture)
{
    SCOPED_TRACE(qPrintable(d.objectName()));
    EXPECT_FALSE(d.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    d.resize(d.minimumSize());
    d.show();
    QApplication::setActiveWindow(&d);
    d.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
    EXPECT_EQ(QApplication::focusWidget(), firstField)
        << qPrintable(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : u"none"_s);

    const QList<QLabel*> labels = d.findChildren<QLabel*>();
    for (QWidget* control : d.findChildren<QWidget*>()) {
        if (!control->isVisible() || control->focusPolicy() == Qt::NoFocus || control->isWindow()
            || qobject_cast<QLabel*>(control))
            continue;
        // Parts of compound controls (the viewport of a list, the line edit of a box) go by their owner.
        if (qobject_cast<QComboBox*>(control->parentWidget()) || qobject_cast<QAbstractSpinBox*>(control->parentWidget()))
            continue;
        EXPECT_TRUE(hasName(control, labels)) << control->metaObject()->className() << " "
                                              << qPrintable(control->objectName());
    }
    for (QLabel* label : labels) {
        if (label->isVisible() && !label->wordWrap() && label->textFormat() != Qt::RichText
            && !label->text().startsWith(u'<')) {
            EXPECT_GE(label->width(), label->minimumSizeHint().width()) << qPrintable(label->text());
        }
    }
    for (QAbstractButton* button : d.findChildren<QAbstractButton*>()) {
        if (button->isVisible()) {
            EXPECT_GE(button->width(), button->minimumSizeHint().width()) << qPrintable(button->text());
        }
    }
    const QString folder = qEnvironmentVariable("CORVANE_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        d.grab().save(QDir(folder).filePath(picture + u".png"_s));
    d.hide();
}

TEST(SendWindowsLook, EveryWindowInEverySkin)
{
    corvane::ui::DialogScript script;
    corvane::ui::ShellRecorder shell;
    corvane::test::ShellFixture fx;
    fx.startService();
    fx.createAccount(u"anna"_s, u"pw"_s);
    fx.writeSetting(u"Options"_s, u"Skin"_s, u"0"_s);
    corvane::test::ModalDriver modal;
    modal.then<corvane::shell::TfrmLogin>([](corvane::shell::TfrmLogin& d) {
        d.edtUsername->setText(u"anna"_s);
        d.edtPassword->setText(u"pw"_s);
        d.btnOK->click();
    });
    TfrmMain& w = fx.window();
    w.FormCreate();
    ASSERT_TRUE(w.isVisible());
    corvane::test::MemorySettings settings;
    TSendHost host;
    host.localeCountryCode = [] { return u"44"_s; };

    for (int skin = 0; skin <= 5; ++skin) {
        SCOPED_TRACE(u"skin %1"_s.arg(skin).toStdString());
        w.ApplyBuiltInSkin(skin);
        const QString suffix = u"-skin%1"_s.arg(skin);
        {
            TfrmFixBadMsg d(&w, 160, w.moMsg->font(), TfrmFixBadMsg::bmtOverSized, u"07700900123"_s,
                QString(170, u'x'), u"44"_s, fx.dataModule().DSCountryCode());
            checkWindow(d, d.findChild<QWidget*>(u"rdbtnOption0"_s), u"fixbadmsg"_s + suffix);
        }
        {
            TfrmScheduleSend d(&w);
            checkWindow(d, d.DTP, u"schedule"_s + suffix);
        }
        {
            // With the note of a time the clocks skip.
            TfrmScheduleSend d(&w, TLocalToUTCAndBack(QTimeZone("Europe/London")));
            d.DTP->setDate(QDate(2027, 3, 28));
            d.trckbrHour->setValue(1);
            d.trckbrMinute->setValue(30);
            EXPECT_FALSE(d.lblClockChange->isHidden());
            checkWindow(d, d.DTP, u"schedule-clock-change"_s + suffix);
            EXPECT_GE(d.lblClockChange->height(), d.lblClockChange->heightForWidth(d.lblClockChange->width()));
        }
        {
            TfrmSMSTo d(fx.dataModule(), &w);
            checkWindow(d, d.cxlstbxGroups, u"smsto"_s + suffix);
        }
        {
            // At the size it opens with, every column is in view: no scroll bar hides Custom 2 and 3.
            TfrmSelectContact d(fx.dataModule(), { u"Custom 1"_s, u"Custom 2"_s, u"Custom 3"_s }, &w);
            d.show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&d));
            QHeaderView* headings = d.grdContacts->horizontalHeader();
            EXPECT_LE(headings->length(), d.grdContacts->viewport()->width());
            for (int column = 0; column < headings->count(); ++column) {
                EXPECT_GE(headings->sectionSize(column), headings->sectionSizeHint(column))
                    << qPrintable(d.grdContacts->model()->headerData(column, Qt::Horizontal).toString());
            }
            d.hide();
            checkWindow(d, d.edtSearch, u"selectcontact"_s + suffix);
        }
        {
            TfrmSpeedSendSettings d(settings, host, fx.dataModule(), { u"A"_s, u"B"_s, u"C"_s }, &w);
            checkWindow(d, d.edtName[0], u"speedsend"_s + suffix);
        }
    }
}

// The X-Box skin: the repair dialog's disabled number box looks disabled,
// and the schedule sliders are drawn in the skin's green, not the style's blue.
TEST(SendWindowsLook, TheXBoxSkinDrawsDisabledBoxesAndSlidersInItsOwnColours)
{
    corvane::ui::DialogScript script;
    corvane::test::ShellFixture fx;
    fx.startService();
    fx.createAccount(u"anna"_s, u"pw"_s);
    fx.writeSetting(u"Options"_s, u"Skin"_s, u"0"_s);
    corvane::test::ModalDriver modal;
    modal.then<corvane::shell::TfrmLogin>([](corvane::shell::TfrmLogin& d) {
        d.edtUsername->setText(u"anna"_s);
        d.edtPassword->setText(u"pw"_s);
        d.btnOK->click();
    });
    TfrmMain& w = fx.window();
    w.FormCreate();
    ASSERT_TRUE(w.isVisible());
    w.ApplyBuiltInSkin(5); // X-Box

    const auto middle = [](QWidget* widget) {
        const QImage image = widget->grab().toImage();
        return image.pixelColor(image.width() / 2, image.height() / 2);
    };
    {
        TfrmFixBadMsg d(&w, 160, w.moMsg->font(), TfrmFixBadMsg::bmtNoNumber, u""_s, u"Hello"_s, u"44"_s,
            fx.dataModule().DSCountryCode());
        d.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
        ASSERT_FALSE(d.edtTo->isEnabled());
        const QColor disabled = middle(d.edtTo);
        d.SelectOption(0);
        ASSERT_TRUE(d.edtTo->isEnabled());
        d.moMsg->setFocus(); // no focus colour on the number box
        const QColor enabled = middle(d.edtTo);
        // Clearly darker than the light box that takes typing.
        EXPECT_LT(disabled.lightness() + 60, enabled.lightness()) << qPrintable(disabled.name()) << " "
                                                                   << qPrintable(enabled.name());
    }
    {
        TfrmScheduleSend d(&w);
        d.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
        for (QSlider* slider : { d.trckbrHour, d.trckbrMinute }) {
            const QImage image = slider->grab().toImage();
            int blue = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    if (c.blue() > c.red() + 40 && c.blue() > c.green() + 20)
                        ++blue;
                }
            }
            EXPECT_EQ(blue, 0) << qPrintable(slider->objectName());
        }
    }
}

} // namespace
