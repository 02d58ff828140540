// The dialog seam: scripted answers and records in tests, and the real
// dialogs behind it when no script is in force.
#include "platform/ui/DialogScript.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/FontDialog.h"
#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QComboBox>
#include <QFontDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using corvane::ui::DialogScript;
using corvane::ui::FileDialog;
using corvane::ui::FontChoice;
using corvane::ui::FontDialog;
using corvane::ui::MessageBox;

namespace {

// While a DialogScript lives, MessageBox uses its queued answers in order and records each box
// with its icon, title, text, buttons, default button, parent and answer.
TEST(DialogScript, AnswersMessagesInOrderAndRecordsThem)
{
    // The owner widget lets the record be checked for the parent pointer it was given.
    QWidget owner;
    DialogScript script;
    script.answerMessage(QMessageBox::Yes);
    script.answerMessage(QMessageBox::Cancel);

    EXPECT_EQ(MessageBox::question(&owner, u"Corvane SMS"_s, u"Overwrite?"_s), QMessageBox::Yes);
    EXPECT_EQ(MessageBox::warning(
                  nullptr, u"Warn"_s, u"Sure?"_s, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok),
        QMessageBox::Cancel);
    // The queue is empty by the third box, so the box with only Ok gets Ok as its escape answer,
    // and both queued answers have been used.
    EXPECT_EQ(MessageBox::critical(nullptr, u"Corvane SMS"_s, u"Unable to write to x"_s), QMessageBox::Ok);
    EXPECT_EQ(script.unusedAnswers(), 0);

    ASSERT_EQ(script.messages().size(), 3);
    const auto& first = script.messages().at(0);
    EXPECT_EQ(first.icon, QMessageBox::Question);
    EXPECT_EQ(first.title, u"Corvane SMS"_s);
    EXPECT_EQ(first.text, u"Overwrite?"_s);
    // question was given no buttons, yet Yes and No are recorded as its buttons.
    EXPECT_EQ(first.buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(first.parent, &owner);
    const auto& second = script.messages().at(1);
    EXPECT_EQ(second.icon, QMessageBox::Warning);
    EXPECT_EQ(second.defaultButton, QMessageBox::Ok);
    EXPECT_EQ(second.answer, QMessageBox::Cancel);
    EXPECT_EQ(script.messages().at(2).icon, QMessageBox::Critical);
    EXPECT_EQ(script.messages().at(2).answer, QMessageBox::Ok); // unscripted: closed by the user
}

TEST(DialogScript, UnansweredBoxesGetTheEscapeAnswer)
{
    // What an unanswered box returns for each button set: a lone button answers itself; Cancel
    // wins where present, then No, then Abort; Yes with Retry has no such answer and gives
    // NoButton.
    const struct
    {
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton answer;
    } cases[] = {
        { QMessageBox::Ok, QMessageBox::Ok },
        { QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel },
        { QMessageBox::Yes | QMessageBox::No, QMessageBox::No },
        { QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Cancel },
        { QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore, QMessageBox::Abort },
        { QMessageBox::Yes, QMessageBox::Yes },
        { QMessageBox::Yes | QMessageBox::Retry, QMessageBox::NoButton },
    };
    // The script has nothing queued and no callback, so every box falls through to its escape
    // answer.
    DialogScript script;
    for (const auto& c : cases)
        EXPECT_EQ(MessageBox::information(nullptr, {}, {}, c.buttons), c.answer) << c.buttons.toInt();
}

TEST(DialogScript, CallbackAnswersWhatIsNotQueued)
{
    // The queued No is used first; the callback answers only once the queue is empty, and it sees
    // the shown message, here its text.
    DialogScript script;
    script.answerMessage(QMessageBox::No);
    script.onMessage([](const corvane::ui::ShownMessage& shown) {
        return shown.text.contains(u"overwrite"_s) ? QMessageBox::Ok : QMessageBox::Cancel;
    });
    EXPECT_EQ(MessageBox::question(nullptr, {}, u"anything"_s), QMessageBox::No);
    EXPECT_EQ(MessageBox::warning(nullptr, {}, u"This action will overwrite numbers"_s,
                  QMessageBox::Ok | QMessageBox::Cancel),
        QMessageBox::Ok);
    EXPECT_EQ(MessageBox::warning(nullptr, {}, u"other"_s, QMessageBox::Ok | QMessageBox::Cancel),
        QMessageBox::Cancel);
}

// Scripts stack: current() is the newest live one, and a box goes only to that script.
TEST(DialogScript, ScriptsNest)
{
    DialogScript outer;
    outer.answerMessage(QMessageBox::Yes);
    {
        DialogScript inner;
        EXPECT_EQ(DialogScript::current(), &inner);
        // The inner script has nothing queued, so the box gets the escape answer No even though
        // the outer script still holds Yes.
        EXPECT_EQ(MessageBox::question(nullptr, {}, u"inner"_s), QMessageBox::No);
        EXPECT_EQ(inner.messages().size(), 1);
    }
    // Destroying the inner script makes the outer one current again, and its Yes is still waiting.
    EXPECT_EQ(DialogScript::current(), &outer);
    EXPECT_EQ(MessageBox::question(nullptr, {}, u"outer"_s), QMessageBox::Yes);
    EXPECT_EQ(outer.messages().size(), 1);
}

TEST(DialogScript, FileAndFontDialogs)
{
    // Three file answers and one font answer are queued, but four file dialogs and two font
    // dialogs are opened, so the last of each kind finds nothing left.
    DialogScript script;
    script.answerFile(u"/data/contacts.csv"_s);
    script.cancelFileDialog();
    script.answerFiles({ u"a.csv"_s, u"b.csv"_s });
    const FontChoice chosen { QFont(u"DejaVu Sans"_s, 14), QColor(Qt::darkBlue) };
    script.answerFont(chosen);

    EXPECT_EQ(FileDialog::getOpenFileName(nullptr, u"Import"_s, u"/data"_s, u"CSV files (*.csv)"_s),
        u"/data/contacts.csv"_s);
    // The queued cancel makes the save dialog return an empty string.
    EXPECT_EQ(FileDialog::getSaveFileName(nullptr, u"Save"_s), QString());
    EXPECT_EQ(FileDialog::getOpenFileNames(nullptr, u"Many"_s), (QStringList { u"a.csv"_s, u"b.csv"_s }));
    EXPECT_EQ(FileDialog::getExistingDirectory(nullptr, u"Folder"_s), QString()); // nothing left: cancelled

    const FontChoice initial { QFont(u"DejaVu Sans"_s, 12), QColor(Qt::black) };
    const auto font = FontDialog::getFont(nullptr, initial, u"Message font"_s);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->font, chosen.font);
    EXPECT_EQ(font->color, chosen.color);
    // With no font answer left, the dialog returns no value, as a cancel would.
    EXPECT_EQ(FontDialog::getFont(nullptr, initial), std::nullopt);

    // Every file dialog is recorded with its kind, caption, folder and filter, the cancelled and
    // unanswered ones included.
    ASSERT_EQ(script.fileDialogs().size(), 4);
    EXPECT_EQ(script.fileDialogs().at(0).kind, corvane::ui::ShownFileDialog::Open);
    EXPECT_EQ(script.fileDialogs().at(0).caption, u"Import"_s);
    EXPECT_EQ(script.fileDialogs().at(0).dir, u"/data"_s);
    EXPECT_EQ(script.fileDialogs().at(0).filter, u"CSV files (*.csv)"_s);
    EXPECT_EQ(script.fileDialogs().at(1).kind, corvane::ui::ShownFileDialog::Save);
    EXPECT_EQ(script.fileDialogs().at(3).kind, corvane::ui::ShownFileDialog::Directory);
    // Both font dialogs are recorded with their title and initial font, even the one that got no
    // answer.
    ASSERT_EQ(script.fontDialogs().size(), 2);
    EXPECT_EQ(script.fontDialogs().at(0).title, u"Message font"_s);
    EXPECT_EQ(script.fontDialogs().at(0).initial.font, initial.font);
}

TEST(FileDialogFilter, WindowsFiltersBecomeQtFilters)
{
    // Each "description|patterns" pair becomes the description with its patterns in brackets and
    // semicolons turned into spaces; pairs are joined by ";;" and "*.*" or an empty pattern
    // becomes "*". A description that already ends in brackets gets the patterns added inside
    // them, so "CSV files (*.csv)|*.CSV;" becomes "CSV files (*.csv *.CSV)".
    EXPECT_EQ(FileDialog::filterFromWindows(
                  u"CSV files (*.csv)|*.CSV;|Text files (*.txt)|*.TXT;|Any files (*.*)|*.*;"_s),
        u"CSV files (*.csv *.CSV);;Text files (*.txt *.TXT);;Any files (*)"_s);
    EXPECT_EQ(FileDialog::filterFromWindows(u"Skins|*.skn;*.SKN"_s), u"Skins (*.skn *.SKN)"_s);
    EXPECT_EQ(FileDialog::filterFromWindows(u"Everything|"_s), u"Everything (*)"_s);
    EXPECT_EQ(FileDialog::filterFromWindows(QString()), QString());
}

// Runs `act` on the first modal dialog that opens; fails the test (and closes
// the dialog) when the dialog is not of type T.
template<typename T> void whenModalOpens(std::function<void(T*)> act)
{
    // The dialog opens inside a blocking call made after this returns, so a timer parented to qApp
    // polls every 10 ms for a modal widget.
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, qApp, [timer, act] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        // Stops and deletes the timer once a modal widget appears, so it acts on one dialog only.
        timer->stop();
        timer->deleteLater();
        if (auto* dialog = qobject_cast<T*>(modal)) {
            act(dialog);
        } else {
            // A dialog of the wrong type is closed after the failure is added, so the blocking
            // call returns instead of hanging the test.
            ADD_FAILURE() << "unexpected modal window " << modal->metaObject()->className();
            modal->close();
        }
    });
    timer->start(10);
}

TEST(RealDialogs, MessageBoxShowsPlainTextAndReturnsTheClickedButton)
{
    // No script may be in force, or the real dialog would never open.
    ASSERT_EQ(DialogScript::current(), nullptr);
    QString shownText;
    Qt::TextFormat format = Qt::AutoText;
    whenModalOpens<QMessageBox>([&](QMessageBox* box) {
        shownText = box->text();
        format = box->textFormat();
        box->button(QMessageBox::No)->click();
    });
    EXPECT_EQ(
        MessageBox::question(nullptr, u"Server Message"_s, u"<b>bold</b>\r\nnext line"_s), QMessageBox::No);
    // The box shows the text in plain format: the markup stays as literal text and "\r\n" becomes
    // "\n".
    EXPECT_EQ(shownText, u"<b>bold</b>\nnext line"_s);
    EXPECT_EQ(format, Qt::PlainText);

    // Pressing Escape on an Ok and Cancel box gives Cancel.
    whenModalOpens<QMessageBox>([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); });
    EXPECT_EQ(MessageBox::warning(nullptr, {}, u"Escape"_s, QMessageBox::Ok | QMessageBox::Cancel),
        QMessageBox::Cancel);
}

TEST(RealDialogs, FontDialogReturnsFontAndColour)
{
    ASSERT_EQ(DialogScript::current(), nullptr);
    const QFont wanted(u"DejaVu Sans"_s, 16);
    // The font dialog is a QDialog holding a QFontDialog named "fonts" and a colour list named
    // "colors".
    whenModalOpens<QDialog>([&](QDialog* dialog) {
        auto* fonts = dialog->findChild<QFontDialog*>(u"fonts"_s);
        auto* colors = dialog->findChild<QComboBox*>(u"colors"_s);
        ASSERT_TRUE(fonts && colors);
        EXPECT_EQ(
            colors->currentData().value<QColor>(), QColor(0x12, 0x34, 0x56)); // the initial colour, added
        fonts->setCurrentFont(wanted);
        // Navy is picked by its name in the list, and the result must then carry that colour,
        // 0x000080.
        colors->setCurrentIndex(colors->findText(u"Navy"_s));
        dialog->accept();
    });
    const auto choice
        = FontDialog::getFont(nullptr, { QFont(u"DejaVu Sans"_s, 12), QColor(0x12, 0x34, 0x56) });
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->font.pointSize(), 16);
    // The result takes its point size and its colour from the edited widgets, not from the initial
    // choice.
    EXPECT_EQ(choice->color, QColor(0x00, 0x00, 0x80));

    // Rejecting the dialog gives no value.
    whenModalOpens<QDialog>([](QDialog* dialog) { dialog->reject(); });
    EXPECT_EQ(FontDialog::getFont(nullptr, { QFont(), QColor(Qt::black) }), std::nullopt);
}

} // namespace
