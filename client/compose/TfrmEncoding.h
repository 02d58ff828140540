#pragma once
// The list of the characters that make a message UCS-2, with the GSM 7-bit
// look-alike of each where there is one. "Replace look-alikes" closes the
// window with Replace, for the caller to do the replacement.
#include "client/compose/GsmEncoding.h"

#include <QDialog>
#include <QList>

class QLabel;
class QListWidget;
class QPushButton;

class TfrmEncoding : public QDialog
{
    Q_OBJECT

public:
    enum TResult
    {
        Closed = 0,
        Replace = 3,
    };

    // `inText` are the characters of the editor's text, `inSignature` those
    // of the signature (which only the options change).
    TfrmEncoding(const QList<GsmEncoding::TForcingChar>& inText,
        const QList<GsmEncoding::TForcingChar>& inSignature, QWidget* owner = nullptr);
    ~TfrmEncoding() override;

    // One line of the list: the character, its code point and its look-alike.
    static QString DescribeChar(const GsmEncoding::TForcingChar& c);

    QLabel* lblExplain = nullptr;
    QListWidget* lstChars = nullptr;
    QPushButton* btnReplace = nullptr;
    QPushButton* btnClose = nullptr;
};
