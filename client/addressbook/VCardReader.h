#pragma once
// Reading the contacts of a vCard file (versions 2.1, 3.0 and 4.0), as every
// address-book program exports them, for the contact import: the names of
// each card and its mobile number.
//
// What is read: folded lines (a line that begins with a blank continues the
// one before), quoted-printable values with their soft line breaks, base64
// values, a CHARSET parameter (UTF-8, ISO-8859-x, Windows-125x and whatever
// else the platform's converters know; without one, UTF-8 when valid, else
// Windows-1252), backslash escapes of 3.0 and 4.0 ("\," "\;" "\\" "\n"),
// 2.1 bare parameters (TEL;CELL;VOICE:...), TYPE lists and quoted parameter
// values, group prefixes (item1.TEL), "tel:" URIs of 4.0. Cards nested in
// another card (2.1 AGENT) are skipped. A card without END:VCARD at the end of
// the data is still read.
#include <QByteArray>
#include <QList>
#include <QString>

struct TImportedContact
{
    QString forename; // N, second component (given name); from FN when the card has no N
    QString surname; // N, first component (family name); from FN when the card has no N
    QString cell; // the first TEL whose type is CELL; empty when none
};

QList<TImportedContact> ReadVCards(const QByteArray& data);

// A phone number as written in an address book without its formatting
// (blanks, dashes, dots, slashes, brackets), a leading "+" kept; the contact
// import then parses it as every number is parsed (client/store/PhoneNumber.h).
QString CleanPhoneNumber(const QString& number);

// A name written as one text ("John Smith", a card's FN or a mail book's
// DisplayName) split at its last blank: forename "John", surname "Smith"; a
// single word is the surname.
void SplitDisplayName(const QString& displayName, QString& forename, QString& surname);
