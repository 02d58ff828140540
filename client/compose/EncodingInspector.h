#pragma once
// The encoding inspector beside the editor's counters: a flat button that
// shows the encoding the message needs ("GSM 7-bit" or "UCS-2", counting the
// signature that is appended to it). When it is UCS-2 a click highlights the
// characters that force it in the editor and opens a small window that lists
// them and offers to replace those that have a GSM 7-bit look-alike in one
// step, which the editor's undo takes back as one step too.
#include "client/compose/GsmEncoding.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QPlainTextEdit;
class QToolButton;
class QWidget;

// Creates the inspector's button as a child of parent (object name
// spdbtnEncoding); the caller lays it out beside the counters.
QToolButton* CreateEncodingButton(QWidget* parent);

class TEncodingInspector : public QObject
{
    Q_OBJECT

public:
    // `signature` gives the signature appended to every message.
    TEncodingInspector(QPlainTextEdit* moMsg, QToolButton* spdbtnEncoding, std::function<QString()> signature,
        QObject* parent = nullptr);
    ~TEncodingInspector() override;

    // Recomputes the encoding (after a change of the text or the signature).
    void Update();
    // Reads the signature again, then Update.
    void SignatureChanged();
    GsmEncoding::TMsgEncoding Encoding() const { return m_encoding; }

    // The click: for a UCS-2 message, highlights the forcing characters and
    // shows the list (modal); nothing for a GSM 7-bit one.
    void spdbtnEncodingClick();
    // Marks the characters of the editor's text that force UCS-2; returns how many.
    int HighlightForcingChars();
    void ClearHighlights();
    // Replaces every look-alike in the editor as one undoable edit; returns
    // how many characters were replaced.
    int ReplaceLookAlikes();

private:
    QPointer<QPlainTextEdit> m_moMsg;
    QPointer<QToolButton> m_button;
    std::function<QString()> m_signatureSource;
    QString m_signature;
    GsmEncoding::TMsgEncoding m_encoding = GsmEncoding::TMsgEncoding::Gsm7;
    bool m_replacing = false;
};
