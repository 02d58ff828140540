#include "client/shell/MainWindowAccess.h"

#include "client/compose/MsgEditor.h"
#include "client/shell/InstallSettings.h"
#include "client/shell/TfrmMain.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QCursor>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace corvane::shell {

namespace {

constexpr const char* kWindowRoleProperty = "corvaneAccessibleWindow";
constexpr const char* kWidthKeeperName = "corvaneWidthKeeper";

QString withoutAccelerator(QString caption)
{
    caption.replace(u"&&"_s, u"\x01"_s);
    caption.remove(u'&');
    caption.replace(u'\x01', u'&');
    return caption.trimmed();
}

// Keeps a text box's minimum width in step with its style and font.
class WidthKeeper : public QObject
{
public:
    WidthKeeper(QWidget* box, QString sample)
        : QObject(box)
        , m_box(box)
        , m_sample(std::move(sample))
    {
        setObjectName(QLatin1StringView(kWidthKeeperName));
        box->installEventFilter(this);
        apply();
    }

    void setSample(const QString& sample)
    {
        m_sample = sample;
        apply();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_box
            && (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange
                || event->type() == QEvent::Polish))
            QTimer::singleShot(0, this, [this] { apply(); });
        return QObject::eventFilter(watched, event);
    }

private:
    void apply()
    {
        auto* edit = qobject_cast<QLineEdit*>(m_box);
        if (!edit)
            return;
        // The width the style gives a box whose text area holds the sample.
        QStyleOptionFrame option;
        option.initFrom(edit);
        option.rect = edit->rect();
        option.lineWidth
            = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
        option.midLineWidth = 0;
        option.state |= QStyle::State_Sunken;
        option.features = QStyleOptionFrame::None;
        const QMargins text = edit->textMargins();
        const int inner = edit->fontMetrics().horizontalAdvance(m_sample) + 2 * 2 /* the box's own margin */
            + text.left() + text.right() + 2 /* the caret */;
        const QSize outer = edit->style()->sizeFromContents(
            QStyle::CT_LineEdit, &option, QSize(inner, edit->fontMetrics().height()), edit);
        if (edit->minimumWidth() != outer.width())
            edit->setMinimumWidth(outer.width());
    }

    QWidget* m_box;
    QString m_sample;
};

QAccessibleInterface* windowFactory(const QString& className, QObject* object)
{
    Q_UNUSED(className);
    if (!object || !object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (widget->isWindow() && widget->property(kWindowRoleProperty).toBool())
        return new QAccessibleWidget(widget, QAccessible::Window);
    return nullptr;
}

} // namespace

void exposeAsWindow(QWidget* window)
{
    static bool installed = false;
    if (!installed) {
        installed = true;
        QAccessible::installFactory(windowFactory);
    }
    window->setProperty(kWindowRoleProperty, true);
}

void keepWideEnoughFor(QWidget* textBox, const QString& sample)
{
    if (QObject* keeper
        = textBox->findChild<QObject*>(QLatin1StringView(kWidthKeeperName), Qt::FindDirectChildrenOnly))
        static_cast<WidthKeeper*>(keeper)->setSample(sample);
    else
        new WidthKeeper(textBox, sample);
}

void clearHighlightAfterMenu(QToolButton* button)
{
    QMenu* menu = button->menu();
    if (!menu || menu->property("corvaneClearsHighlight").toBool())
        return;
    menu->setProperty("corvaneClearsHighlight", true);
    QObject::connect(menu, &QMenu::aboutToHide, button, [button = QPointer<QToolButton>(button)] {
        // The menu had the pointer while it was open, so the button never
        // saw it leave: once the menu is gone it is told, unless the pointer
        // is back over it.
        QTimer::singleShot(0, button, [button] {
            if (!button || button->rect().contains(button->mapFromGlobal(QCursor::pos())))
                return;
            if (button->testAttribute(Qt::WA_UnderMouse)) {
                QEvent leave(QEvent::Leave);
                QCoreApplication::sendEvent(button, &leave);
                button->setAttribute(Qt::WA_UnderMouse, false);
            }
            button->setDown(false);
            button->update();
        });
    });
}

void nameSpeedSendButton(QToolButton* button, int slot)
{
    button->setAccessibleName(QCoreApplication::translate("TfrmMain", "Speed send %1: %2")
                                  .arg(slot)
                                  .arg(withoutAccelerator(button->text())));
}

void polishMainWindowControls(TfrmMain& w)
{
    exposeAsWindow(&w);
    const auto tr = [](const char* text) { return QCoreApplication::translate("TfrmMain", text); };

    // Image-only buttons are named by their hints.
    for (QAbstractButton* button : { static_cast<QAbstractButton*>(w.spdbtnHelp),
             static_cast<QAbstractButton*>(w.spdbtnClear), static_cast<QAbstractButton*>(w.spdbtnTo) }) {
        if (button)
            button->setAccessibleName(button->toolTip());
    }
    // The emoticon and font buttons are Tab stops, named by their hints.
    const TMsgEditorWidgets& editor = w.MsgEditor().Widgets();
    QList<QAbstractButton*> editorButtons(editor.emoticonButtons.begin(), editor.emoticonButtons.end());
    editorButtons.append(editor.spdbtnFont);
    for (QAbstractButton* button : editorButtons) {
        if (!button)
            continue;
        button->setFocusPolicy(Qt::TabFocus);
        button->setAccessibleName(button->toolTip());
    }

    // Boxes without a label of their own are named after their row.
    w.moMsg->setAccessibleName(withoutAccelerator(w.grpbxMsg->title()));
    w.cxlucbCountry->setAccessibleName(tr("Country code"));
    // The row's label names the country box (read with its value, the
    // country) and the number box.
    w.lblTo->setBuddy(w.cxlucbCountry);
    w.edtTo->setAccessibleName(withoutAccelerator(w.lblTo->text()));
    w.rdbtnFromName->setAccessibleName(w.rdbtnFromName->toolTip());
    w.rdbtnFromNumber->setAccessibleName(w.rdbtnFromNumber->toolTip());
    const QString from = withoutAccelerator(w.lblFrom->text());
    w.edtFromName->setAccessibleName(from + u' ' + w.edtFromName->placeholderText());
    w.edtFromNumber->setAccessibleName(from + u' ' + w.edtFromNumber->placeholderText());

    // The counters' values are read with their captions.
    w.lblCharacters->setBuddy(w.lblCharCount);
    w.lblMsgPackets->setBuddy(w.lblMsgPacketsValue);
    w.lblCharCount->setAccessibleDescription(withoutAccelerator(w.lblCharacters->text()));
    w.lblMsgPacketsValue->setAccessibleDescription(withoutAccelerator(w.lblMsgPackets->text()));

    for (int slot = 1; slot <= 5; ++slot)
        nameSpeedSendButton(w.tlbtnSpeed[std::size_t(slot - 1)], slot);

    for (QToolButton* button : { w.tlbtnFormFields, w.tlbtnPhrases, w.tlbtnMsgs })
        clearHighlightAfterMenu(button);

    // The sender boxes show a whole default sender name and a whole
    // international number at the smallest window size.
    keepWideEnoughFor(
        w.edtFromName, w.Install().defaultSender.leftJustified(MaxSenderNameLength, u'M', true));
    keepWideEnoughFor(w.edtFromNumber,
        QString(w.edtFromNumber->maxLength() > 0 && w.edtFromNumber->maxLength() < 32
                ? w.edtFromNumber->maxLength()
                : 16,
            u'0'));
}

} // namespace corvane::shell
