/*
 * Builds the message editor's widgets and gives them their behaviour: every edit of the text box
 * recomputes the two counters from MsgCharCount and the signature size, the emoticon buttons and
 * menu entries insert text at the caret, and the font button runs the font dialog and stores the
 * confirmed font. The phrase, message and form-field menus stay empty until the matching Build
 * call fills them from the Options settings. The font colour lives in m_fontColor and reaches the
 * text box only through applyTextColor. An event filter on the text box keeps the reserved
 * character from being typed.
 */
#include "client/compose/MsgEditor.h"

#include "client/widgets/ErrorBox.h"
#include "client/compose/FontSettings.h"
#include "client/compose/MsgRules.h"
#include "platform/system/SettingsAccess.h"
#include "platform/ui/FontDialog.h"

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QFontInfo>
#include <QIcon>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// Settings section of every key this file reads or writes: the signature, the phrase and message
// slots and the four font keys.
const QString kOptions = u"Options"_s;

// Designed colour of the message text: navy.
const QColor kDesignedColor(0x00, 0x00, 0x80);

// The order must match the table in Emoticons(): CreateMsgEditorWidgets casts each table index to
// a Face, so reordering either list pairs buttons with the wrong faces.
enum class Face
{
    Laugh,
    Smile,
    Wink,
    Bored,
    Shocked,
    Upset,
    Angry,
    Cry
};

// Draws one emoticon face; the images of the buttons are left to us, and
// drawing them keeps the repository free of binary pictures.
QIcon faceIcon(Face face)
{
    // The pixmap is 40 device pixels square at ratio 2, so every coordinate below is on a 20-point
    // logical grid and stays sharp on high-density screens.
    const int size = 20;
    QPixmap pixmap(size * 2, size * 2);
    pixmap.setDevicePixelRatio(2.0);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Only Angry gets an orange-red skin; every other face is yellow.
    const QColor skin = face == Face::Angry ? QColor(0xF2, 0x6B, 0x3A) : QColor(0xFF, 0xD2, 0x3F);
    p.setPen(QPen(QColor(0x8A, 0x5A, 0x00), 1.0));
    p.setBrush(skin);
    p.drawEllipse(QRectF(1.5, 1.5, 17, 17));
    p.setBrush(QColor(0x3A, 0x24, 0x00));
    p.setPen(Qt::NoPen);
    // Eyes.
    if (face == Face::Wink) {
        // Wink keeps the left eye open and draws the right one as a short closed line.
        p.drawEllipse(QRectF(6, 6.5, 2.4, 3));
        p.setPen(QPen(QColor(0x3A, 0x24, 0x00), 1.3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(11.5, 8), QPointF(14.5, 8));
    } else if (face == Face::Angry) {
        p.drawEllipse(QRectF(6, 7.5, 2.4, 2.4));
        p.drawEllipse(QRectF(11.6, 7.5, 2.4, 2.4));
        p.setPen(QPen(QColor(0x3A, 0x24, 0x00), 1.3, Qt::SolidLine, Qt::RoundCap));
        // The two brow lines slant down towards the middle of the face.
        p.drawLine(QPointF(5, 5.2), QPointF(9, 7));
        p.drawLine(QPointF(15, 5.2), QPointF(11, 7));
    } else {
        p.drawEllipse(QRectF(6, 6.5, 2.4, 3));
        p.drawEllipse(QRectF(11.6, 6.5, 2.4, 3));
    }
    // Mouth.
    p.setPen(QPen(QColor(0x3A, 0x24, 0x00), 1.4, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    switch (face) {
    case Face::Laugh: {
        QPainterPath mouth;
        mouth.moveTo(5.5, 11.5);
        mouth.lineTo(14.5, 11.5);
        mouth.cubicTo(14, 17, 6, 17, 5.5, 11.5);
        p.setBrush(QColor(0x7A, 0x1E, 0x1E));
        p.drawPath(mouth);
        break;
    }
    case Face::Smile:
    case Face::Wink:
        // Angles are in sixteenths of a degree: the arc starts 20° below three o'clock and runs
        // 140° clockwise, giving the lower curve of a smile.
        p.drawArc(QRectF(5.5, 7, 9, 7.5), -20 * 16, -140 * 16);
        break;
    case Face::Bored:
        p.drawLine(QPointF(6.5, 13.5), QPointF(13.5, 13.5));
        break;
    case Face::Shocked:
        p.setBrush(QColor(0x7A, 0x1E, 0x1E));
        p.drawEllipse(QRectF(8, 11.5, 4, 5));
        break;
    case Face::Upset:
    case Face::Angry:
    case Face::Cry:
        // Starting at 30° and running 120° counter-clockwise draws the upper half of a low
        // ellipse, a downturned mouth.
        p.drawArc(QRectF(6, 12.5, 8, 6), 30 * 16, 120 * 16);
        break;
    }
    // One tear under each eye; the second copy is shifted 7.6 points right, under the other eye.
    if (face == Face::Cry) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x2F, 0x8C, 0xFF));
        QPainterPath tear;
        tear.moveTo(6.2, 9.5);
        tear.cubicTo(4.6, 12.5, 5.2, 14, 6.2, 14);
        tear.cubicTo(7.2, 14, 7.8, 12.5, 6.2, 9.5);
        p.drawPath(tear);
        p.drawPath(tear.translated(7.6, 0));
    }
    // Painting is ended before the pixmap is handed to the icon.
    p.end();
    return QIcon(pixmap);
}

// A large bold serif "A" in navy with a smaller red italic "a" overlapping its right side.
QIcon fontIcon()
{
    const int size = 20;
    QPixmap pixmap(size * 2, size * 2);
    pixmap.setDevicePixelRatio(2.0);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // A light tile keeps the letters readable on dark skins too.
    p.setPen(QPen(QColor(0x9A, 0xA6, 0xB8), 1.0));
    p.setBrush(QColor(0xFA, 0xFB, 0xFD));
    p.drawRoundedRect(QRectF(0.5, 0.5, 19, 19), 4, 4);
    QFont serif(u"Serif"_s);
    serif.setStyleHint(QFont::Serif);
    serif.setBold(true);
    serif.setPixelSize(15);
    p.setFont(serif);
    p.setPen(QColor(0x00, 0x00, 0x80));
    p.drawText(QRectF(0, -1, 13, 19), Qt::AlignCenter, u"A"_s);
    serif.setPixelSize(11);
    serif.setItalic(true);
    p.setFont(serif);
    p.setPen(QColor(0xB0, 0x20, 0x20));
    p.drawText(QRectF(9, 4, 11, 16), Qt::AlignCenter, u"a"_s);
    p.end();
    return QIcon(pixmap);
}

// A menu caption for a stored text: its first characters, line breaks and
// other control characters shown as blanks, '&' kept literal (the menus give
// no accelerator letters), then the shortcut text after a tab.
QString menuCaption(const QString& text, const QKeySequence& shortcut)
{
    // For example "Hi\nthere & co" becomes "Hi there && co", a tab, then the shortcut in the
    // platform's notation; a tab inside the text would otherwise split the caption into the
    // shortcut column.
    QString caption = text.left(MenuCaptionLen);
    for (QChar& c : caption) {
        if (c.unicode() < 0x20)
            c = u' ';
    }
    // Qt menus read a single '&' as an accelerator marker, so it is doubled to be shown literally.
    caption.replace(u'&', u"&&"_s);
    return caption + u'\t' + shortcut.toString(QKeySequence::NativeText);
}

} // namespace

// Built once on first call. Its index is also the Face drawn on a button and the button's slot in
// TMsgEditorWidgets::emoticonButtons. The hints are only marked for translation here, under the
// TMsgEditor context, so that tr() in the constructor finds them.
const std::array<TEmoticon, 8>& Emoticons()
{
    static const std::array<TEmoticon, 8> table { {
        { "spdbtnLaugh", QT_TRANSLATE_NOOP("TMsgEditor", "Laugh"), ":-D" },
        { "spdbtnSmile", QT_TRANSLATE_NOOP("TMsgEditor", "Smile"), ":-)" },
        { "spdbtnWink", QT_TRANSLATE_NOOP("TMsgEditor", "Wink"), ";-)" },
        { "spdbtnBored", QT_TRANSLATE_NOOP("TMsgEditor", "Bored"), ":-|" },
        { "spdbtnShocked", QT_TRANSLATE_NOOP("TMsgEditor", "Shocked"), ":-O" },
        { "spdbtnUpset", QT_TRANSLATE_NOOP("TMsgEditor", "Upset"), ":-(" },
        { "spdbtnAngry", QT_TRANSLATE_NOOP("TMsgEditor", "Angry"), "X-(" },
        { "spdbtnCry", QT_TRANSLATE_NOOP("TMsgEditor", "Cry"), "=((" },
    } };
    return table;
}

QFont DesignedMsgFont()
{
    // The style hint lets Qt substitute a sans-serif family where this one is not installed.
    QFont font(u"MS Sans Serif"_s);
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(12);
    font.setBold(true);
    return font;
}

TMsgEditorWidgets CreateMsgEditorWidgets(QWidget* parent)
{
    TMsgEditorWidgets w;
    w.moMsg = new QPlainTextEdit(parent);
    w.moMsg->setObjectName(u"moMsg"_s);
    w.moMsg->setFont(DesignedMsgFont());
    // Tab moves the focus out of the box instead of inserting a tab character.
    w.moMsg->setTabChangesFocus(true);

    // The counters start at "0"; the first text change replaces both values.
    w.lblCharCount = new QLabel(u"0"_s, parent);
    w.lblCharCount->setObjectName(u"lblCharCount"_s);
    w.lblCharCount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    w.lblMsgPacketsValue = new QLabel(u"0"_s, parent);
    w.lblMsgPacketsValue->setObjectName(u"lblMsgPacketsValue"_s);

    const auto& emoticons = Emoticons();
    for (std::size_t i = 0; i < emoticons.size(); ++i) {
        auto* button = new QToolButton(parent);
        button->setObjectName(QLatin1StringView(emoticons[i].objectName));
        button->setAutoRaise(true);
        button->setIcon(faceIcon(static_cast<Face>(i)));
        button->setIconSize(QSize(20, 20));
        // With no focus policy, clicking a button leaves the keyboard focus in the text box.
        button->setFocusPolicy(Qt::NoFocus);
        w.emoticonButtons[i] = button;
    }
    auto* font = new QToolButton(parent);
    font->setObjectName(u"spdbtnFont"_s);
    font->setAutoRaise(true);
    font->setIcon(fontIcon());
    font->setIconSize(QSize(20, 20));
    font->setFocusPolicy(Qt::NoFocus);
    w.spdbtnFont = font;

    // The menus stay empty until BuildFormFieldsMenu, BuildPhrasesMenu and BuildMsgsMenu fill
    // them.
    w.pmnuForm = new QMenu(parent);
    w.pmnuForm->setObjectName(u"pmnuForm"_s);
    w.pmnuPhrases = new QMenu(parent);
    w.pmnuPhrases->setObjectName(u"pmnuPhrases"_s);
    w.pmnuMsgs = new QMenu(parent);
    w.pmnuMsgs->setObjectName(u"pmnuMsgs"_s);
    return w;
}

// The widget pointers are copied into m_w. The text box is also tracked by a QPointer, which turns
// null if the widget is destroyed, so every later call checks m_moMsg rather than m_w.moMsg.
TMsgEditor::TMsgEditor(
    corvane::sys::ISettingsAccess& settings, const TMsgEditorWidgets& widgets, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_w(widgets)
    , m_moMsg(widgets.moMsg)
    , m_formFieldNames(DefaultFormFieldNames())
    , m_fontColor(kDesignedColor)
{
    if (m_moMsg) {
        m_moMsg->installEventFilter(this);
        // Applies the designed navy until LoadFontSettings or the font dialog sets another colour.
        applyTextColor();
        // setPlainText, clear and insertions all emit textChanged, so the counters follow every
        // change without explicit calls.
        connect(m_moMsg, &QPlainTextEdit::textChanged, this, &TMsgEditor::UpdateCharCount);
    }
    const auto& emoticons = Emoticons();
    for (std::size_t i = 0; i < emoticons.size(); ++i) {
        QAbstractButton* button = m_w.emoticonButtons[i];
        if (!button)
            continue;
        // tr() looks the hint up under this class's context, which matches the QT_TRANSLATE_NOOP
        // marks in Emoticons().
        button->setToolTip(tr(emoticons[i].hint));
        const QString text = QString::fromLatin1(emoticons[i].text);
        // The lambda captures its own copy of the inserted text, so each button keeps its text
        // after the table's loop ends.
        connect(button, &QAbstractButton::clicked, this, [this, text] { InsertAtCaret(text); });
    }
    if (m_w.spdbtnFont) {
        m_w.spdbtnFont->setToolTip(tr("Font"));
        connect(m_w.spdbtnFont, &QAbstractButton::clicked, this,
            [this] { RunGuarded(m_moMsg ? m_moMsg->window() : nullptr, [this] { spdbtnFontClick(); }); });
    }
}

TMsgEditor::~TMsgEditor()
{
    // The filter is removed only while the text box still exists; the QPointer is null after it is
    // destroyed.
    if (m_moMsg)
        m_moMsg->removeEventFilter(this);
}

QString TMsgEditor::Text() const
{
    return m_moMsg ? m_moMsg->toPlainText() : QString();
}

void TMsgEditor::UpdateCharCount()
{
    QString chars;
    QString packets;
    const QString text = Text();
    // A template's final length depends on the values filled into its placeholders, so both
    // counters show "-".
    if (::IsTemplate(text)) {
        chars = packets = u"-"_s;
    } else {
        // Counts the text as it will be sent: trimmed, with the full stop and space, plus the
        // signature size.
        const int count = MsgCharCount(text, m_signatureSize);
        chars = QString::number(count);
        packets = QString::number(MsgPacketCount(count));
    }
    if (m_w.lblCharCount)
        m_w.lblCharCount->setText(chars);
    if (m_w.lblMsgPacketsValue)
        m_w.lblMsgPacketsValue->setText(packets);
}

void TMsgEditor::SetSignatureSize(int size)
{
    // The new size is stored before the counters are refreshed, so they already include it.
    m_signatureSize = size;
    UpdateCharCount();
    Q_EMIT SignatureSizeChanged();
}

QString TMsgEditor::GetSignature()
{
    const QString signature = m_settings.ReadSetting(kOptions, u"Signature"_s);
    // Reading also sets the size, which refreshes the counters and emits SignatureSizeChanged.
    SetSignatureSize(static_cast<int>(signature.size()));
    return signature;
}

void TMsgEditor::SetSignature(const QString& signature)
{
    m_settings.WriteSetting(kOptions, u"Signature"_s, signature);
    SetSignatureSize(static_cast<int>(signature.size()));
}

bool TMsgEditor::IsTemplate() const
{
    return ::IsTemplate(Text());
}

QStringList TMsgEditor::ExtractFormFields() const
{
    return ::ExtractFormFields(Text());
}

bool TMsgEditor::CheckTemplate()
{
    const QString text = Text();
    // The focus must move first: ::CheckTemplate throws on an odd count, and nothing after that
    // call would run.
    if (text.count(MsgRules::ReservedChar) % 2 != 0 && m_moMsg)
        m_moMsg->setFocus(Qt::OtherFocusReason);
    return ::CheckTemplate(text, m_formFieldNames);
}

std::array<QString, 3> TMsgEditor::GetCustomFieldCaptions() const
{
    return ::GetCustomFieldCaptions(m_settings);
}

void TMsgEditor::BuildFormFieldsMenu()
{
    QMenu* menu = m_w.pmnuForm;
    if (!menu)
        return;
    menu->clear();
    const auto custom = GetCustomFieldCaptions();
    // Object names and captions: the three fixed fields are translated, and the custom captions
    // come from the settings, with translated fallbacks.
    const std::pair<const char*, QString> entries[] = {
        { "mnuTitle", tr("Title") },
        { "mnuForename", tr("Forename") },
        { "mnuSurname", tr("Surname") },
        { "mnuCustom1", custom[0] },
        { "mnuCustom2", custom[1] },
        { "mnuCustom3", custom[2] },
    };
    for (const auto& [name, caption] : entries) {
        QString text = caption;
        // User-given captions may contain '&', which the menu would otherwise take as an
        // accelerator marker.
        text.replace(u'&', u"&&"_s);
        QAction* action = menu->addAction(text);
        action->setObjectName(QLatin1StringView(name));
        connect(action, &QAction::triggered, this, [this, action] { mnuFormFieldsClick(action); });
    }
}

// For the entry "mnuCustom2" the text inserted is the reserved character, "Custom2" and the
// reserved character again, which matches a name in DefaultFormFieldNames. Cell is a valid name
// but has no entry in this menu.
void TMsgEditor::mnuFormFieldsClick(QAction* action)
{
    // The placeholder is the entry's name without its "mnu" prefix, whatever
    // caption the user gave a custom field.
    InsertAtCaret(MsgRules::ReservedChar + action->objectName().mid(3) + MsgRules::ReservedChar);
}

void TMsgEditor::BuildPhrasesMenu()
{
    QMenu* menu = m_w.pmnuPhrases;
    if (!menu)
        return;
    menu->clear();
    QMenu* insert = menu->addMenu(tr("Insert Phrase"));
    insert->setObjectName(u"mnuInsertPhrase"_s);
    // Empty slots get no entry, so the submenu's entries can skip numbers.
    for (int n = 0; n < SlotCount; ++n) {
        const QString phrase = m_settings.ReadSetting(kOptions, PhraseKey(n));
        if (phrase.isEmpty())
            continue;
        const QString inserted = phrase.left(MenuCaptionLen);
        // The shortcut is only shown as text after the tab; the action itself gets no shortcut.
        QAction* action = insert->addAction(menuCaption(phrase, QKeySequence(Qt::ALT | (Qt::Key_0 + n))));
        action->setObjectName(u"mnuPhrase"_s + QString::number(n));
        // The slot number is kept on the action as its data.
        action->setData(n);
        connect(action, &QAction::triggered, this, [this, inserted] { InsertAtCaret(inserted); });
    }
    // An empty submenu would open nothing: it is shown disabled.
    insert->menuAction()->setEnabled(!insert->isEmpty());
    QAction* create = menu->addAction(tr("Create Phrase"));
    create->setObjectName(u"mnuCreatePhrase"_s);
    // Signal-to-signal connection: the menu entry re-emits CreatePhraseRequested for the main
    // window to handle.
    connect(create, &QAction::triggered, this, &TMsgEditor::CreatePhraseRequested);
}

void TMsgEditor::BuildMsgsMenu()
{
    QMenu* menu = m_w.pmnuMsgs;
    if (!menu)
        return;
    menu->clear();
    QMenu* insert = menu->addMenu(tr("Insert Message"));
    insert->setObjectName(u"mnuInsertMsg"_s);
    for (int n = 0; n < SlotCount; ++n) {
        const QString msg = m_settings.ReadSetting(kOptions, MsgKey(n));
        if (msg.isEmpty())
            continue;
        // Same layout as the phrase menu, with Ctrl in place of Alt in the caption.
        QAction* action = insert->addAction(menuCaption(msg, QKeySequence(Qt::CTRL | (Qt::Key_0 + n))));
        action->setObjectName(u"mnuMsg"_s + QString::number(n));
        action->setData(n);
        // The stored message is read again when chosen: the menu keeps only its number.
        connect(action, &QAction::triggered, this, [this, n] { InsertStoredMsg(n); });
    }
    // Disabled when every message slot is empty, as for the phrase submenu.
    insert->menuAction()->setEnabled(!insert->isEmpty());
    QAction* create = menu->addAction(tr("Create Message"));
    create->setObjectName(u"mnuCreateMsg"_s);
    connect(create, &QAction::triggered, this, &TMsgEditor::CreateMsgRequested);
    QAction* sent = menu->addAction(tr("Sent Messages"));
    sent->setObjectName(u"mnuSentMsgs"_s);
    connect(sent, &QAction::triggered, this, &TMsgEditor::SentMsgsRequested);
}

void TMsgEditor::InsertPhrase(int n)
{
    // Out-of-range slot numbers are ignored, so a stray key gives no settings read with an
    // unexpected key.
    if (n < 0 || n >= SlotCount)
        return;
    const QString phrase = m_settings.ReadSetting(kOptions, PhraseKey(n));
    if (!phrase.isEmpty())
        InsertAtCaret(phrase);
}

void TMsgEditor::InsertStoredMsg(int n)
{
    if (n < 0 || n >= SlotCount || !m_moMsg)
        return;
    // Replaces the whole text, not just the selection; the resulting textChanged refreshes the
    // counters, and the caret moves to the end so typing continues after the stored message.
    m_moMsg->setPlainText(m_settings.ReadSetting(kOptions, MsgKey(n)));
    m_moMsg->moveCursor(QTextCursor::End);
}

void TMsgEditor::InsertAtCaret(const QString& text)
{
    // Replaces any selection and triggers textChanged, which updates the counters.
    if (m_moMsg)
        m_moMsg->insertPlainText(text);
}

void TMsgEditor::Clear()
{
    if (m_moMsg)
        m_moMsg->clear();
    // Also runs when the text box is gone. The counters then show the length of an empty message,
    // not 0: with a signature size of 10, the full stop and space make it 2 + 10 = 12.
    UpdateCharCount();
}

void TMsgEditor::LoadFontSettings()
{
    const QString name = m_settings.ReadSetting(kOptions, u"FontName"_s);
    // Without a stored family the designed font and colour are left as they are.
    if (name.isEmpty() || !m_moMsg)
        return;
    // Starting from the current font keeps every attribute that the settings do not set.
    QFont font = m_moMsg->font();
    font.setFamily(name);
    const int size = m_settings.ReadIntSetting(kOptions, u"FontSize"_s);
    // A size of zero or less, such as a missing key, keeps the current size.
    if (size > 0)
        font.setPointSize(size);
    const QColor color = IntToColor(m_settings.ReadIntSetting(kOptions, u"FontColor"_s));
    SetFontStyles(font, TextToFontStyle(m_settings.ReadSetting(kOptions, u"FontStyle"_s)));
    SetMsgFont(font, color);
}

void TMsgEditor::SetMsgFont(const QFont& font, const QColor& color)
{
    if (!m_moMsg)
        return;
    m_moMsg->setFont(font);
    // An invalid colour keeps the current one; the palette is reapplied either way.
    if (color.isValid())
        m_fontColor = color;
    applyTextColor();
}

void TMsgEditor::applyTextColor()
{
    if (!m_moMsg)
        return;
    QPalette palette = m_moMsg->palette();
    // Setting the palette's Text role colours the whole box, including text inserted later,
    // without touching character formats.
    palette.setColor(QPalette::Text, m_fontColor);
    m_moMsg->setPalette(palette);
}

void TMsgEditor::spdbtnFontClick()
{
    if (!m_moMsg)
        return;
    // The dialog opens on the family the box really shows, with the current colour.
    const corvane::ui::FontChoice initial { DialogPresetFont(m_moMsg->font()), m_fontColor };
    const std::optional<corvane::ui::FontChoice> chosen
        = corvane::ui::FontDialog::getFont(m_moMsg->window(), initial);
    if (!chosen)
        return;
    // Confirming the dialog without a change changes nothing.
    if (SameMsgFont(chosen->font, initial.font) && chosen->color == initial.color)
        return;
    SetMsgFont(chosen->font, chosen->color);
    const QFont& font = m_moMsg->font();
    // A font sized in pixels reports a point size of -1; it is converted at 96 dots per inch, so
    // 16 px is stored as 12 points.
    const int points = font.pointSize() > 0 ? font.pointSize() : qRound(font.pixelSize() * 72.0 / 96.0);
    // The family is read back from the text box after SetMsgFont, so the stored family is the one
    // the dialog chose.
    m_settings.WriteSetting(kOptions, u"FontName"_s, font.family());
    m_settings.WriteIntSetting(kOptions, u"FontSize"_s, points);
    m_settings.WriteIntSetting(kOptions, u"FontColor"_s, ColorToInt(m_fontColor));
    m_settings.WriteSetting(kOptions, u"FontStyle"_s, FontStyleToText(FontStylesOf(font)));
}

QFont DialogPresetFont(const QFont& font)
{
    // The font dialog lists installed families only: it opens on the family
    // the editor really shows (a designed family that is not installed is
    // replaced by the system's nearest match), with the editor's size and
    // styles, so that its style list offers the editor's weight.
    const QFontInfo shown(font);
    // The family list is replaced by the single resolved family, and the style name is cleared so
    // that weight and italic choose the dialog's style entry. A font sized in pixels takes the
    // resolved point size.
    QFont preset = font;
    preset.setFamilies({ shown.family() });
    preset.setStyleName(QString());
    if (preset.pointSize() <= 0)
        preset.setPointSize(shown.pointSize());
    return preset;
}

bool SameMsgFont(const QFont& a, const QFont& b)
{
    // Both fonts are resolved through QFontInfo, so a missing family and the substitute the system
    // shows for it compare equal.
    return QFontInfo(a).family() == QFontInfo(b).family() && QFontInfo(a).pointSize() == QFontInfo(b).pointSize()
        && FontStylesOf(a) == FontStylesOf(b);
}

bool TMsgEditor::eventFilter(QObject* watched, QEvent* event)
{
    // Only events of the text box are filtered; every other object's events pass straight through.
    if (watched == m_moMsg) {
        // The reserved character cannot be typed; placeholders come from the
        // form-field menu, a phrase, a stored message or the clipboard.
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // Returning true swallows the key press, so the character never reaches the box; other
            // key presses are not touched.
            if (key->text().contains(MsgRules::ReservedChar))
                return true;
        } else if (event->type() == QEvent::InputMethod) {
            auto* im = static_cast<QInputMethodEvent*>(event);
            if (im->commitString().contains(MsgRules::ReservedChar)) {
                // Only the reserved characters are removed from the committed text; the rest of
                // the commit and the replacement range pass on unchanged.
                QString commit = im->commitString();
                commit.remove(MsgRules::ReservedChar);
                im->setCommitString(commit, im->replacementStart(), im->replacementLength());
            }
        }
    }
    // Every event, including a changed input-method event, goes on to the default handling.
    return QObject::eventFilter(watched, event);
}
