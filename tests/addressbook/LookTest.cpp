// What the address-book windows and the sent-messages view show at the size
// they open with, in every skin (and, through the second run of this binary
// with QT_SCALE_FACTOR=2, at the doubled scale): no column that matters is
// cut or pushed out of view.
#include "client/addressbook/TfrmContacts.h"
#include "client/personal/SkinEngine.h"
#include "client/status/TfrmSentMessages.h"
#include "platform/ui/DialogScript.h"
#include "tests/addressbook/AddressBookTestSupport.h"

#include <QHeaderView>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using corvane::test::addressbook::ProgramFolder;

namespace {

constexpr int kSkinChoices = 6; // no skin and the five built-in ones

class LookTest : public ::testing::Test
{
protected:
    LookTest() { skins.ApplyBuiltInSkin(0); }
    ~LookTest() override { skins.ApplyBuiltInSkin(0); }

    static void settle(QWidget& window)
    {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
    }

    corvane::ui::DialogScript noDialogs;
    ProgramFolder folder;
    QTemporaryDir programDir;
    TSkinManager skins { programDir.path() };
};

// A cell shows its whole text when the column is at least as wide as the
// view itself asks for that text (its delegate's margins and the grid line).
void expectWholeText(QTableView* grid, int column, int skin)
{
    const int needed = static_cast<QAbstractItemView*>(grid)->sizeHintForColumn(column);
    EXPECT_GE(grid->columnWidth(column), needed)
        << "skin " << skin << ": column \""
        << qPrintable(grid->model()->headerData(column, Qt::Horizontal).toString()) << "\" cuts \""
        << qPrintable(grid->model()->index(0, column).data().toString()) << "\"";
    const int right = grid->columnViewportPosition(column) + grid->columnWidth(column);
    EXPECT_LE(right, grid->viewport()->width()) << "skin " << skin << ": column " << column << " is out of view";
}

TEST_F(LookTest, SentMessagesShowTheWholeNumberAndDateInEverySkin)
{
    folder.writeRows(u"SentMessage.cds"_s,
        { { { u"SentMessageID"_s, 1 }, { u"Sender"_s, u"CorvaneSMS"_s }, { u"RNumber"_s, u"4477009001234567"_s },
            { u"DTSent"_s, QDateTime(QDate(2026, 12, 28), QTime(22, 58, 58), Qt::UTC) }, { u"Msg"_s, u"Hi"_s },
            { u"MsgStatus"_s, u"4"_s } } });
    for (int skin = 0; skin < kSkinChoices; ++skin) {
        skins.ApplyBuiltInSkin(skin);
        TfrmSentMessages view(folder.dm());
        settle(view);
        expectWholeText(view.DBGrid1, 2, skin);
        expectWholeText(view.DBGrid1, 3, skin);
        // The four columns are all there, the name column too.
        EXPECT_GT(view.DBGrid1->columnWidth(1), 0);
    }
}

TEST_F(LookTest, ContactsTableShowsTheCellPhoneNumberInEverySkin)
{
    folder.writeRows(u"Contact.cds"_s,
        { { { u"ContactID"_s, 1 }, { u"Title"_s, u"Dr"_s }, { u"Forename"_s, u"Annabelle"_s },
            { u"Surname"_s, u"Leeming-Watts"_s }, { u"Country"_s, u"44"_s }, { u"Cell"_s, u"07700900123456"_s } } });
    for (int skin = 0; skin < kSkinChoices; ++skin) {
        skins.ApplyBuiltInSkin(skin);
        TfrmContacts contacts(folder.dm(), ProgramFolder::host());
        settle(contacts);
        contacts.tlbtnFind->click();
        QCoreApplication::processEvents();
        const int cell = 4;
        ASSERT_EQ(contacts.DBGrid1->model()->headerData(cell, Qt::Horizontal).toString(), u"Cell Phone Number"_s);
        expectWholeText(contacts.DBGrid1, cell, skin);
        const int heading = contacts.DBGrid1->horizontalHeader()->sectionSizeHint(cell);
        EXPECT_GE(contacts.DBGrid1->columnWidth(cell), heading) << "skin " << skin;
    }
}

} // namespace
