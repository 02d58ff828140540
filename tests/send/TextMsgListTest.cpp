// The batch builder: its result codes and the order of its tests, the charge,
// the log records, the send with its marking of failures, and Clear.
#include "client/compose/MsgRules.h"
#include "client/send/RecipientMsgs.h"
#include "client/send/SendRecovery.h"
#include "client/send/TextMsgList.h"
#include "contract/CVSMSLibrary_Intf.h"
#include "client/store/DataFiles.h"
#include "platform/dataset/Cursor.h"
#include "platform/dataset/Table.h"
#include "tests/compose/QtPrinters.h"

#include <QSignalSpy>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using corvane::dataset::Cursor;
using corvane::dataset::Table;

namespace {

// A session service that keeps what it was sent and answers as told.
class FakeSession : public ISessionService
{
public:
    // Each poll reports no status changes, so nothing in these tests depends on status updates.
    std::unique_ptr<TStatusUpdateArray> CheckForStatusUpdates() override
    {
        return std::make_unique<TStatusUpdateArray>();
    }
    // The hook runs before anything else, so a test can record the call's place among other
    // events, or throw a transport error before any batch is kept. With `fail` set, the call
    // throws ESendMsgFailure with code 301, which the failed-send test reads back through ErrorID.
    // Otherwise the batch is kept, the answer text goes out through serverMsg, and `credit` is
    // returned, which is the value Send is expected to give back.
    qint32 SendMsgs(const TMsgBatch* batch, QString& serverMsg) override
    {
        if (beforeAnswer)
            beforeAnswer();
        if (fail)
            throw ESendMsgFailure(u"Refused"_s, 301);
        // A copy is kept because Send empties the list's own batch afterwards, and the tests still
        // read the IDs, numbers and delivery time that went out.
        sent.emplace_back(static_cast<TMsgBatch*>(batch->clone().release()));
        serverMsg = answerText;
        return credit;
    }
    qint32 CurrentCredit() override { return credit; }
    bool NewVersionAvailable(const QString&, const TVersionNumber*) override { return false; }

    // Only batches from calls that got through are kept, in call order, so a refused or timed-out
    // call leaves the count unchanged.
    std::vector<std::unique_ptr<TMsgBatch>> sent;
    bool fail = false;
    // SendMsgs and CurrentCredit both return this value, so Send and a recovery's Resolve are
    // expected to report 7.
    int credit = 7;
    QString answerText;
    // When empty, nothing runs before the answer, and the recovery test clears it to make the
    // service answer again.
    std::function<void()> beforeAnswer;
};

// Each test gets a fresh, empty log table, a cursor over it that serves as the list's store, and a
// fake service. The list starts with a limit of 160 and the sender "Anna", which shows up as the
// From of the first batch sent.
class TextMsgListTest : public ::testing::Test
{
protected:
    TextMsgListTest()
        : table(std::make_shared<Table>(DataFileLayout(u"SentMessage.cds"_s)->fields))
        , store(table)
        , session(std::make_shared<FakeSession>())
    {
        // As the data module does: identities counted up from 1, ordered by them.
        store.setNewRecordHook([this](Cursor& c) { c.fieldByName(u"SentMessageID"_s).setAsInteger(nextId++); });
        store.setIndexFieldNames(u"SentMessageID"_s);
        // The limit of 160 given here is the one SetMaxLength later replaces. SessionProxy is the
        // service that Send calls.
        list = std::make_unique<TTextMsgList>(&store, u""_s, 160, u"Anna"_s, false);
        list->SessionProxy = session;
    }

    QString recordField(int id, const QString& field)
    {
        Cursor c(table);
        c.setIndexFieldNames(u"SentMessageID"_s);
        return c.findKey({ id }) ? c.fieldByName(field).asString() : u"<none>"_s;
    }

    std::shared_ptr<Table> table;
    Cursor store;
    std::shared_ptr<FakeSession> session;
    std::unique_ptr<TTextMsgList> list;
    int nextId = 1;
};

// A text whose full message ("text. ") is `length` characters long.
QString fullOf(int length)
{
    // The list appends ". " to the text, so fullOf(160) gives 158 letters and a full message of
    // 160.
    return QString(length - 2, u'a');
}

// Each case shows which test wins when several apply. A missing number is checked before length,
// so 200 characters with no number gives amNoNumber. Blanks alone count as no number. A '+' counts
// as non-numeric. The over-sized test, against the set limit, comes before the over-total test, so
// 700 at limit 160 is over-sized. With SendAllOverSized set, 620 passes but 701 is still refused.
// A SkipAll flag turns only its own refusal into amSkipped, and SkipAllNonNumeric leaves an empty
// number as amNoNumber.
TEST_F(TextMsgListTest, ResultCodesFollowTheOrderOfTheTests)
{
    struct Case
    {
        const char* name;
        int fullLength;
        QString number;
        int maxLength;
        // This sets the choices the user would have made earlier in the same batch. Clear resets
        // them, so each case starts from none.
        std::function<void(TTextMsgList&)> flags;
        int expected;
    };
    const auto none = [](TTextMsgList&) {};
    const std::vector<Case> cases {
        { "exactly 160 accepted", 160, u"07700900123"_s, 160, none, TTextMsgList::amAccepted },
        { "161 over-sized", 161, u"07700900123"_s, 160, none, TTextMsgList::amOverSized },
        { "over-sized and no number: no number wins", 200, u""_s, 160, none, TTextMsgList::amNoNumber },
        { "no number skipped", 20, u""_s, 160, [](TTextMsgList& l) { l.SkipAllNoNumber = true; },
            TTextMsgList::amSkipped },
        { "blanks only is no number", 20, u"   "_s, 160, none, TTextMsgList::amNoNumber },
        { "blanks only skipped", 20, u"  "_s, 160, [](TTextMsgList& l) { l.SkipAllNoNumber = true; },
            TTextMsgList::amSkipped },
        { "letter", 20, u"0770a"_s, 160, none, TTextMsgList::amNonNumeric },
        { "plus sign", 20, u"+44770"_s, 160, none, TTextMsgList::amNonNumeric },
        { "non-numeric skipped", 20, u"x"_s, 160, [](TTextMsgList& l) { l.SkipAllNonNumeric = true; },
            TTextMsgList::amSkipped },
        { "skip non-numeric leaves an empty number to ask", 20, u""_s, 160,
            [](TTextMsgList& l) { l.SkipAllNonNumeric = true; }, TTextMsgList::amNoNumber },
        { "700 at limit 160 is over-sized", 700, u"1"_s, 160, none, TTextMsgList::amOverSized },
        { "620 under send-all is accepted", 620, u"1"_s, 160, [](TTextMsgList& l) { l.SendAllOverSized = true; },
            TTextMsgList::amAccepted },
        { "701 under send-all is still over-total", 701, u"1"_s, 160,
            [](TTextMsgList& l) { l.SendAllOverSized = true; }, TTextMsgList::amOverTotal },
        { "701 under send-all and skip-all over-total is skipped", 701, u"1"_s, 160,
            [](TTextMsgList& l) {
                l.SendAllOverSized = true;
                l.SkipAllOverTotal = true;
            },
            TTextMsgList::amSkipped },
        { "700 with the limit raised is over-total", 700, u"1"_s, 700, none, TTextMsgList::amOverTotal },
        { "over-total skipped", 700, u"1"_s, 700, [](TTextMsgList& l) { l.SkipAllOverTotal = true; },
            TTextMsgList::amSkipped },
        { "620 with the limit raised is accepted", 620, u"1"_s, 620, none, TTextMsgList::amAccepted },
        { "over-sized skipped", 170, u"1"_s, 160, [](TTextMsgList& l) { l.SkipAllOverSized = true; },
            TTextMsgList::amSkipped },
    };
    // Clear drops the previous case's message and flags, but it keeps the limit, so the limit is
    // set again for every case.
    for (const Case& c : cases) {
        list->Clear();
        list->SetMaxLength(c.maxLength);
        c.flags(*list);
        EXPECT_EQ(list->AddMsg(u"44"_s, c.number, fullOf(c.fullLength)), c.expected) << c.name;
    }
    list->Clear();
}

TEST_F(TextMsgListTest, ChargesCountPacketsOfTheFullMessage)
{
    // Each pair gives the full length and its packet count. 310 fits in two packets and 311 needs
    // three, so a split message costs 155 characters a packet, and 620 makes four. The running
    // Total goes 1, 3, 5, 8, 12.
    const std::vector<std::pair<int, int>> charges { { 160, 1 }, { 161, 2 }, { 310, 2 }, { 311, 3 }, { 620, 4 } };
    // Without this flag, every length above the limit of 160 would be refused as over-sized.
    list->SendAllOverSized = true;
    int expected = 0;
    for (auto [length, packets] : charges) {
        ASSERT_EQ(list->AddMsg(u"44"_s, u"0770"_s, fullOf(length)), TTextMsgList::amAccepted);
        expected += packets;
        EXPECT_EQ(list->Total(), expected) << length;
    }
    // Clear brings Total back to 0 and resets the flag, so the flag is set again. Then 200 costs 2
    // packets and 100 costs 1, for a Total of 3.
    list->Clear();
    list->SendAllOverSized = true;
    list->AddMsg(u"44"_s, u"1"_s, fullOf(200));
    list->AddMsg(u"44"_s, u"1"_s, fullOf(100));
    EXPECT_EQ(list->Total(), 3);
}

// The record is written at the moment of acceptance, with the sender set at that time. The
// delivery time and status stay empty until Send.
TEST_F(TextMsgListTest, AcceptedMessageIsLoggedAndBatchedWithTheSenderOfTheMoment)
{
    list->SetSignature(u"Anna B"_s);
    list->SetFrom(u"Ben"_s);
    // The blank and the leading zero go, and the code 44 is put in front, giving 447700900123. The
    // text is trimmed and gets ". " plus the signature.
    ASSERT_EQ(list->AddMsg(u"44"_s, u"07700 900123"_s, u"  Hello there  "_s), TTextMsgList::amAccepted);
    ASSERT_EQ(list->Batch().MsgArray().Count(), 1);
    const TMsg* msg = list->Batch().MsgArray()[0];
    EXPECT_EQ(msg->ID, 1);
    EXPECT_EQ(msg->TelNo, u"447700900123"_s);
    EXPECT_EQ(msg->TextMsg, u"Hello there. Anna B"_s);
    EXPECT_EQ(recordField(1, u"Sender"_s), u"Ben"_s);
    EXPECT_EQ(recordField(1, u"RNumber"_s), u"447700900123"_s);
    EXPECT_EQ(recordField(1, u"Msg"_s), u"Hello there. Anna B"_s);
    EXPECT_EQ(recordField(1, u"DTSent"_s), u""_s);
    EXPECT_EQ(recordField(1, u"MsgStatus"_s), u""_s);
}

// The largest full message that passes, 620 characters, and a 15-digit number are stored without
// being shortened.
TEST_F(TextMsgListTest, TheLongestTextThatGoesOutIsLoggedWhole)
{
    list->SendAllOverSized = true;
    const QString text = fullOf(620);
    // The longest number there is (15 digits) fits the log whole.
    ASSERT_EQ(list->AddMsg(u"44"_s, u"1234567890123"_s, text), TTextMsgList::amAccepted);
    const TMsg* msg = list->Batch().MsgArray()[0];
    EXPECT_EQ(msg->TextMsg.size(), 620);
    EXPECT_EQ(msg->TelNo, u"441234567890123"_s);
    EXPECT_EQ(recordField(1, u"Msg"_s), msg->TextMsg);
    EXPECT_EQ(recordField(1, u"RNumber"_s), u"441234567890123"_s);
    // Nothing longer is ever accepted, whatever the choice.
    EXPECT_EQ(list->AddMsg(u"44"_s, u"1"_s, fullOf(701)), TTextMsgList::amOverTotal);
    EXPECT_EQ(recordField(2, u"Msg"_s), u"<none>"_s);
}

// The first make-durable call comes before the service call and the second after it. Failing only
// the second shows that a save lost after acceptance still returns the credit and leaves the
// status unmarked. The error is handed out once through TakeLogSaveFailure.
TEST_F(TextMsgListTest, ALogThatCannotBeSavedAfterTheServiceTookTheBatchIsNoFailure)
{
    int saves = 0;
    list->MakeDurable = [&saves] {
        if (++saves > 1)
            throw corvane::Exception(u"Disk full"_s);
    };
    session->answerText = u"Noted. "_s;
    list->AddMsg(u"44"_s, u"1"_s, u"One"_s);
    EXPECT_EQ(list->Send(QDateTime::currentDateTimeUtc()), 7);
    EXPECT_EQ(list->TakeLogSaveFailure(), u"Disk full"_s);
    EXPECT_EQ(list->TakeLogSaveFailure(), u""_s);
    EXPECT_EQ(list->TakeServerMsg(), u"Noted. "_s);
    EXPECT_EQ(recordField(1, u"MsgStatus"_s), u""_s);
    EXPECT_EQ(list->Batch().MsgArray().Count(), 0);
}

// A timeout raised before the service kept anything leaves the outcome unknown. Both records are
// marked 998 and handed to the recovery, and Send throws ESendNotConfirmed. Resolve resends the
// very same batch, with its IDs and delivery time, and clears the mark. A Refused transport error
// is treated as certain failure instead: the record is marked 999 and is not added to the
// recovery.
TEST_F(TextMsgListTest, AnUnknownOutcomeIsNotConfirmedAndSettledByTheSameBatch)
{
    // The lambda gives the recovery the same log cursor the list writes to, so Resolve can clear
    // the marks the list set.
    corvane::send::TSendRecovery recovery(QString(), [this] { return &store; }, nullptr);
    list->Recovery = &recovery;
    session->beforeAnswer = [] {
        throw corvane::rpc::TransportError(
            corvane::rpc::TransportError::Kind::Timeout, u"The service did not answer within 60 seconds."_s);
    };
    list->AddMsg(u"44"_s, u"07700900123"_s, u"One"_s);
    list->AddMsg(u"44"_s, u"07700900456"_s, u"Two"_s);
    const QDateTime when(QDate(2026, 12, 24), QTime(9, 0), Qt::UTC);
    EXPECT_THROW(list->Send(when), ESendNotConfirmed);
    EXPECT_EQ(recordField(1, u"MsgStatus"_s), u"998"_s);
    EXPECT_EQ(recordField(2, u"MsgStatus"_s), u"998"_s);
    EXPECT_EQ(recovery.UnconfirmedCount(), 2);
    EXPECT_EQ(list->Batch().MsgArray().Count(), 0);

    // Still no answer: nothing changes.
    corvane::send::TSendRecovery::Outcome outcome = recovery.Resolve(*session, false);
    EXPECT_EQ(outcome.unknown, 2);
    EXPECT_EQ(recordField(1, u"MsgStatus"_s), u"998"_s);

    // It answers: the very batch goes again, and the records are sent.
    session->beforeAnswer = nullptr;
    outcome = recovery.Resolve(*session, false);
    EXPECT_EQ(outcome.sent, 2);
    EXPECT_EQ(outcome.credit.value_or(-1), 7);
    ASSERT_EQ(session->sent.size(), 1u);
    EXPECT_EQ(session->sent[0]->MsgArray()[0]->ID, 1);
    EXPECT_EQ(session->sent[0]->MsgArray()[1]->ID, 2);
    EXPECT_EQ(session->sent[0]->DelivTime, when);
    EXPECT_EQ(recordField(1, u"MsgStatus"_s), u""_s);
    EXPECT_FALSE(recordField(1, u"DTSent"_s).isEmpty());
    EXPECT_EQ(recovery.UnconfirmedCount(), 0);

    // A refusal that surely reached nothing stays a failure.
    session->beforeAnswer = [] {
        throw corvane::rpc::TransportError(corvane::rpc::TransportError::Kind::Refused, u"Refused"_s);
    };
    list->AddMsg(u"44"_s, u"1"_s, u"Three"_s);
    EXPECT_THROW(list->Send(when), corvane::rpc::TransportError);
    EXPECT_EQ(recordField(3, u"MsgStatus"_s), u"999"_s);
    EXPECT_EQ(recovery.UnconfirmedCount(), 0);
}

// A number of 22 digits is refused with an exception, not a result code. No message, no charge and
// no record are added.
TEST_F(TextMsgListTest, ANumberLongerThanAnyPhoneNumberIsNeitherLoggedNorCharged)
{
    // Two numbers run together: the service would refuse the whole batch for
    // it and the log could only keep it cut.
    EXPECT_THROW(list->AddMsg(u"44"_s, u"0770090012307700900456"_s, u"Hi"_s), ENumberError);
    EXPECT_EQ(list->Batch().MsgArray().Count(), 0);
    EXPECT_EQ(list->Total(), 0);
    EXPECT_EQ(store.recordCount(), 0);
    // Fifteen digits with the code still go.
    EXPECT_EQ(list->AddMsg(u"44"_s, u"0770090012345"_s, u"Hi"_s), TTextMsgList::amAccepted);
    EXPECT_EQ(list->Batch().MsgArray()[0]->TelNo, u"44770090012345"_s);
}

// Besides the delivery time, Send resets the skip choices and the batch's From. It writes the time
// passed in as each record's DTSent, and it keeps the server text until the first Take.
TEST_F(TextMsgListTest, SendStampsTheLogEmptiesTheBatchAndKeepsTheServerTextOnce)
{
    session->answerText = u"Thanks. "_s;
    // SkipAllNoNumber is set only to show that Send resets it afterwards.
    list->SkipAllNoNumber = true;
    list->AddMsg(u"44"_s, u"07700900123"_s, u"One"_s);
    list->AddMsg(u"33"_s, u"0612345678"_s, u"Two"_s);
    const QDateTime when(QDate(2026, 12, 24), QTime(9, 0), Qt::UTC);
    EXPECT_EQ(list->Send(when), 7);
    ASSERT_EQ(session->sent.size(), 1u);
    const TMsgBatch& sent = *session->sent[0];
    EXPECT_EQ(sent.From, u"Anna"_s);
    EXPECT_EQ(sent.DelivTime, when);
    EXPECT_FALSE(sent.DelivAck);
    EXPECT_TRUE(sent.Callback.isEmpty());
    ASSERT_EQ(sent.MsgArray().Count(), 2);
    // The second message used the code 33, so 0612345678 becomes 33612345678.
    EXPECT_EQ(sent.MsgArray()[1]->TelNo, u"33612345678"_s);
    EXPECT_EQ(sent.MsgArray()[1]->ID, 2);

    EXPECT_EQ(list->Total(), 0);
    EXPECT_FALSE(list->SkipAllNoNumber);
    EXPECT_EQ(list->Batch().MsgArray().Count(), 0);
    EXPECT_TRUE(list->Batch().From.isEmpty());
    Cursor c(table);
    c.setIndexFieldNames(u"SentMessageID"_s);
    ASSERT_TRUE(c.findKey({ 2 }));
    EXPECT_EQ(c.fieldByName(u"DTSent"_s).asDateTime(), when);
    EXPECT_EQ(list->TakeServerMsg(), u"Thanks. "_s);
    EXPECT_EQ(list->TakeServerMsg(), u""_s);
}

// The records are made durable before the call and again once the outcome is written. When the
// first make-durable fails, the service is never called and the record is marked 999.
TEST_F(TextMsgListTest, RecordsAreDurableBeforeTheCallAndTheOutcomeBeforeSendReturns)
{
    QStringList events;
    list->MakeDurable = [&] { events << u"durable"_s; };
    session->beforeAnswer = [&] { events << u"call"_s; };
    list->AddMsg(u"44"_s, u"1"_s, u"One"_s);
    list->Send(QDateTime::currentDateTimeUtc());
    EXPECT_EQ(events, (QStringList { u"durable"_s, u"call"_s, u"durable"_s }));

    // A log that cannot be made durable is never sent.
    events.clear();
    list->MakeDurable = [&] {
        events << u"durable"_s;
        throw corvane::Exception(u"Disk full"_s);
    };
    list->AddMsg(u"44"_s, u"1"_s, u"Two"_s);
    EXPECT_THROW(list->Send(QDateTime::currentDateTimeUtc()), corvane::Exception);
    EXPECT_FALSE(events.contains(u"call"_s));
    EXPECT_EQ(recordField(2, u"MsgStatus"_s), u"999"_s);
    // This is still the one batch from the first Send, so the failed Send reached no service.
    EXPECT_EQ(session->sent.size(), 1u);
}

// While held, accepted records stay out of the table but are still charged. When the batch goes
// out, they are written together and notified once. The hold outlives Send. A Discard writes its
// records marked 999, and Clear also writes them. Holds nest, so only the last ReleaseLog writes
// the held record.
TEST_F(TextMsgListTest, HeldRecordsAreWrittenTogetherBeforeTheBatchGoesOutOrIsDropped)
{
    // The spy counts the log's change notifications, to show that the two held records are
    // announced in one notification.
    QSignalSpy logChanged(&store, &Cursor::dataChanged);
    QStringList events;
    // Recording the table's size at each make-durable shows that both held records were already in
    // the table before the call.
    list->MakeDurable = [&] { events << u"durable %1"_s.arg(table->recordCount()); };
    session->beforeAnswer = [&] { events << u"call"_s; };
    list->HoldLog();
    list->SetSignature(u"Anna B"_s);
    list->SetFrom(u"Ben"_s);
    ASSERT_EQ(list->AddMsg(u"44"_s, u"07700 900123"_s, u"Hello there"_s), TTextMsgList::amAccepted);
    ASSERT_EQ(list->AddMsg(u"33"_s, u"0612345678"_s, u"Two"_s), TTextMsgList::amAccepted);
    EXPECT_EQ(table->recordCount(), 0);
    EXPECT_EQ(list->Total(), 2);
    list->Send(QDateTime::currentDateTimeUtc());
    // Both records on disk before the call, told to the log's followers once.
    EXPECT_EQ(events, (QStringList { u"durable 2"_s, u"call"_s, u"durable 2"_s }));
    EXPECT_EQ(logChanged.count(), 2); // the records, then their delivery times
    ASSERT_EQ(session->sent.size(), 1u);
    EXPECT_EQ(session->sent[0]->MsgArray()[0]->ID, 1);
    EXPECT_EQ(session->sent[0]->MsgArray()[1]->ID, 2);
    EXPECT_EQ(recordField(1, u"Sender"_s), u"Ben"_s);
    EXPECT_EQ(recordField(1, u"RNumber"_s), u"447700900123"_s);
    EXPECT_EQ(recordField(1, u"Msg"_s), u"Hello there. Anna B"_s);
    EXPECT_EQ(recordField(2, u"RNumber"_s), u"33612345678"_s);
    EXPECT_NE(recordField(2, u"DTSent"_s), u""_s);

    // A batch dropped unsent, or emptied, keeps its records; so does one whose hold ends.
    list->SetFrom(u"Ben"_s);
    list->AddMsg(u"44"_s, u"1"_s, u"Three"_s);
    list->Discard();
    EXPECT_EQ(recordField(3, u"MsgStatus"_s), u"999"_s);
    list->AddMsg(u"44"_s, u"1"_s, u"Four"_s);
    list->Clear();
    EXPECT_EQ(recordField(4, u"Msg"_s), u"Four. Anna B"_s);
    // The first hold from the start of the test is still active, so this is a second, nested hold.
    list->HoldLog();
    list->AddMsg(u"44"_s, u"1"_s, u"Five"_s);
    list->ReleaseLog();
    EXPECT_EQ(recordField(5, u"Msg"_s), u"<none>"_s); // still held by the first hold
    list->ReleaseLog();
    EXPECT_EQ(recordField(5, u"Msg"_s), u"Five. Anna B"_s);
    EXPECT_EQ(list->Batch().MsgArray()[0]->ID, 5);
    // Unheld again: written as accepted.
    list->AddMsg(u"44"_s, u"1"_s, u"Six"_s);
    EXPECT_EQ(recordField(6, u"Msg"_s), u"Six. Anna B"_s);
}

// A refused call marks every record in the batch 999 with no delivery time, resets the choices,
// and leaves an empty batch. The next Send then carries only the new message.
TEST_F(TextMsgListTest, FailedSendMarksTheBatchAndStartsTheNextOneEmpty)
{
    session->fail = true;
    list->SendAllOverSized = true;
    // Full length 300 costs two packets and is accepted only because SendAllOverSized is set.
    list->AddMsg(u"44"_s, u"1"_s, fullOf(300));
    list->AddMsg(u"44"_s, u"2"_s, u"Two"_s);
    try {
        list->Send(QDateTime::currentDateTimeUtc());
        ADD_FAILURE() << "no error";
    } catch (const ESendMsgFailure& e) {
        EXPECT_EQ(e.ErrorID(), 301);
    }
    EXPECT_EQ(recordField(1, u"MsgStatus"_s), u"999"_s);
    EXPECT_EQ(recordField(2, u"MsgStatus"_s), u"999"_s);
    EXPECT_EQ(recordField(1, u"DTSent"_s), u""_s);
    EXPECT_EQ(list->Total(), 0);
    EXPECT_FALSE(list->SendAllOverSized);
    EXPECT_EQ(list->Batch().MsgArray().Count(), 0);

    session->fail = false;
    list->AddMsg(u"44"_s, u"3"_s, u"Three"_s);
    list->Send(QDateTime::currentDateTimeUtc());
    ASSERT_EQ(session->sent.size(), 1u);
    EXPECT_EQ(session->sent[0]->MsgArray().Count(), 1);
    EXPECT_EQ(recordField(3, u"MsgStatus"_s), u""_s);
}

// Clear keeps the limit, the signature and the last server text, but resets the skip choices and
// the From.
TEST_F(TextMsgListTest, ClearKeepsLimitSignatureAndServerText)
{
    session->answerText = u"Note"_s;
    list->AddMsg(u"44"_s, u"1"_s, u"One"_s);
    list->Send(QDateTime::currentDateTimeUtc());
    list->SetSignature(u"Sig"_s);
    list->SetMaxLength(300);
    list->SetFrom(u"X"_s);
    list->SkipAllOverTotal = true;
    list->Clear();
    EXPECT_EQ(list->MaxLength(), 300);
    EXPECT_EQ(list->Signature(), u"Sig"_s);
    EXPECT_EQ(list->ServerMsg(), u"Note"_s);
    EXPECT_FALSE(list->SkipAllOverTotal);
    EXPECT_TRUE(list->Batch().From.isEmpty());
}

// With no store, accepting a message throws ENoSentMsgStore and adds nothing. A refusal never
// touches the store, so it still comes back as a result code.
TEST(TextMsgListStore, WithoutAStoreAcceptingRaisesAndAddsNothing)
{
    TTextMsgList list(static_cast<Cursor*>(nullptr), u""_s, 160, u"Anna"_s, false);
    try {
        list.AddMsg(u"44"_s, u"07700900123"_s, u"Hello"_s);
        ADD_FAILURE() << "no error";
    } catch (const ENoSentMsgStore& e) {
        EXPECT_EQ(e.message(), u"No message store assigned"_s);
    }
    EXPECT_EQ(list.Batch().MsgArray().Count(), 0);
    EXPECT_EQ(list.Total(), 0);
    // Refusals still come as result codes.
    EXPECT_EQ(list.AddMsg(u"44"_s, u""_s, u"Hello"_s), TTextMsgList::amNoNumber);
}

// Blanks are removed, and only one leading zero is replaced by the code. So 007700 becomes
// 4407700, while a number that already starts with 44 gets 44 again. An empty code just drops the
// zero.
TEST(NormaliseNumberRule, LeadingZeroIsReplacedOtherwiseTheCodeGoesInFront)
{
    EXPECT_EQ(NormaliseNumber(u"44"_s, u"07700 900123"_s), u"447700900123"_s);
    EXPECT_EQ(NormaliseNumber(u"44"_s, u"7700900123"_s), u"447700900123"_s);
    EXPECT_EQ(NormaliseNumber(u"44"_s, u"447700900123"_s), u"44447700900123"_s);
    EXPECT_EQ(NormaliseNumber(u"44"_s, u"007700"_s), u"4407700"_s);
    EXPECT_EQ(NormaliseNumber(u""_s, u"0612"_s), u"612"_s);
    EXPECT_EQ(NormaliseNumber(u"33"_s, u"0612345678"_s), u"33612345678"_s);
}

// Filling a template's placeholders gives the text that replacing each
// placeholder's marks one after the other gives, in any letter case, also for
// templates and values whose reserved characters could pair up otherwise.
TEST(ContactRecipientMsgsTest, PlaceholdersAreFilledAsByReplacingEachInTurn)
{
    // The four contacts include a forename that is itself a placeholder ("#Surname#"), one that is
    // a field name ("Title"), and an empty one. Only contact 1 has a title.
    auto table = std::make_shared<Table>(DataFileLayout(u"Contact.cds"_s)->fields);
    Cursor contacts(table);
    const QStringList forenames { u"John"_s, u"#Surname#"_s, u"Title"_s, QString() };
    for (int i = 0; i < forenames.size(); ++i) {
        contacts.append();
        contacts.fieldByName(u"ContactID"_s).setAsInteger(i + 1);
        contacts.fieldByName(u"Forename"_s).setAsString(forenames[i]);
        contacts.fieldByName(u"Surname"_s).setAsString(u"Smith"_s);
        contacts.fieldByName(u"Title"_s).setAsString(i == 0 ? u"Dr"_s : QString());
        contacts.post();
    }
    contacts.setIndexFieldNames(u"ContactID"_s);
    const QString templates[] = {
        u"Dear #Title# #Forename# #SURNAME#, see you."_s,
        u"#Forename##Surname#"_s,
        u"#Title# #Forename#Title#Surname#"_s,
        u"#forename#, #Forename#!"_s,
        u"No placeholder at all"_s,
    };
    for (const QString& text : templates) {
        // The list is built for contacts 1 to 4, and its order is expected to match theirs.
        const QList<TRecipientMsg> msgs = ContactRecipientMsgs(contacts, { 1, 2, 3, 4 }, text, true);
        ASSERT_EQ(msgs.size(), forenames.size()) << text.toStdString();
        for (int i = 0; i < forenames.size(); ++i) {
            // Placing the cursor on the contact lets the expected text be built from that
            // contact's own fields.
            ASSERT_TRUE(contacts.findKey({ i + 1 }));
            QString expected = text;
            // The expected text comes from replacing each field the template names, one after
            // another and ignoring case. Both the template's own marks and any marks inside a
            // value take part, exactly as ContactRecipientMsgs is required to reproduce.
            for (const QString& name : ExtractFormFields(text))
                expected.replace(u'#' + name + u'#', contacts.fieldByName(name).asString(), Qt::CaseInsensitive);
            EXPECT_EQ(msgs[i].text, expected) << text.toStdString() << " contact " << i + 1;
        }
    }
}

} // namespace
