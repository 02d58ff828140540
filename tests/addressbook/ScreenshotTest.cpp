// Pictures of the address-book windows and the sent-messages view for a
// person to look at: set CORVANE_SCREENSHOT_DIR to a folder and run this test
// (QT_SCALE_FACTOR=2 for the doubled scale); without it the test is skipped.
// Each window is drawn without a skin and with every built-in skin, at its
// opening size and at its minimum size.
#include "client/addressbook/TfrmContacts.h"
#include "client/addressbook/TfrmGroups.h"
#include "client/personal/SkinEngine.h"
#include "client/status/TfrmSentMessages.h"
#include "platform/ui/DialogScript.h"
#include "tests/addressbook/AddressBookTestSupport.h"

#include <QDir>
#include <QPixmap>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using corvane::test::addressbook::ProgramFolder;

namespace {

// Saves two pictures of the widget: name.png at its current size and name-min.png after shrinking
// it to minimumSizeHint. The widget is left at that minimum size, which is why callers resize it
// again before the next shot.
void save(QWidget* widget, const QString& dir, const QString& name)
{
    widget->show();
    // The short wait lets the window lay out and paint before grab() reads it. Without it the
    // picture could be blank or half drawn.
    QTest::qWait(50);
    ASSERT_TRUE(widget->grab().save(QDir(dir).filePath(name + u".png"_s)));
    widget->resize(widget->minimumSizeHint());
    QTest::qWait(50);
    ASSERT_TRUE(widget->grab().save(QDir(dir).filePath(name + u"-min.png"_s)));
}

} // namespace

TEST(Screenshots, addressBookWindowsInEverySkin)
{
    const QString dir = qEnvironmentVariable("CORVANE_SCREENSHOT_DIR");
    // An unset or empty variable skips the test, so normal runs write no files.
    if (dir.isEmpty())
        GTEST_SKIP() << "CORVANE_SCREENSHOT_DIR is not set";
    // The result of mkpath is not checked; if the folder cannot be made, the save asserts fail
    // instead.
    QDir().mkpath(dir);
    corvane::ui::DialogScript noDialogs;
    ProgramFolder folder;
    folder.writeRows(u"Group.cds"_s, { { { u"GroupID"_s, 1 }, { u"GroupName"_s, u"Friends"_s } },
                                         { { u"GroupID"_s, 2 }, { u"GroupName"_s, u"Work"_s } } });
    folder.writeRows(u"Contact.cds"_s,
        { { { u"ContactID"_s, 1 }, { u"Title"_s, u"Dr"_s }, { u"Forename"_s, u"Ann"_s }, { u"Surname"_s, u"Lee"_s },
              { u"Country"_s, u"44"_s }, { u"Cell"_s, u"07700900123"_s } },
            { { u"ContactID"_s, 2 }, { u"Forename"_s, u"Bo"_s }, { u"Surname"_s, u"Ng"_s }, { u"Country"_s, u"27"_s },
                { u"Cell"_s, u"0821234567"_s } } });
    // Links contact 1 (Ann Lee) to group 2 (Work), so the group window has one membership to show.
    folder.writeRows(u"ContactGroup.cds"_s, { { { u"ContactGroupID"_s, 1 }, { u"ContactID"_s, 1 }, { u"GroupID"_s, 2 } } });
    folder.writeRows(u"SentMessage.cds"_s,
        { { { u"SentMessageID"_s, 1 }, { u"Sender"_s, u"Ann"_s }, { u"RNumber"_s, u"447700900123"_s },
              { u"DTSent"_s, QDateTime(QDate(2026, 3, 1), QTime(9, 30), Qt::UTC) },
              { u"Msg"_s, u"Meeting moved to Thursday at ten. Room four."_s }, { u"MsgStatus"_s, u"012"_s },
              { u"ErrorCode"_s, u"301"_s } } });
    QTemporaryDir programDir;
    TSkinManager skins(programDir.path());
    // Skin 0 is the look with no skin, and 1 to 5 are the built-in skins, so each window is drawn
    // six times.
    for (int skin : { 0, 1, 2, 3, 4, 5 }) {
        skins.ApplyBuiltInSkin(skin);
        const QString suffix = u"-skin"_s + QString::number(skin);
        {
            // Each window is built inside its own block, so it is destroyed before the next window
            // or skin is set up.
            TfrmContacts contacts(folder.dm(), ProgramFolder::host());
            save(&contacts, dir, u"contacts-record"_s + suffix);
            // save() left the window at its minimum size. Restoring a fixed 680×420 gives every
            // skin the same starting size for the table shot.
            contacts.resize(680, 420);
            contacts.tlbtnFind->click();
            save(&contacts, dir, u"contacts-table"_s + suffix);
            contacts.resize(680, 420);
            // The window is resized again first, for the same reason, before the import shot.
            contacts.tlbtnImport->click();
            save(&contacts, dir, u"contacts-import"_s + suffix);
        }
        {
            TfrmGroups groups(folder.dm());
            save(&groups, dir, u"groups"_s + suffix);
        }
        {
            TfrmSentMessages view(folder.dm());
            save(&view, dir, u"sent"_s + suffix);
        }
    }
}
