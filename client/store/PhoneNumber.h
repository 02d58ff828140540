#pragma once
// Phone numbers as people write them, and the international form the service
// is sent. Every place where a number enters the client (the recipient box,
// the repair dialog, the speed-send settings, the contacts editor, the
// pickers, the imports) parses it here, and the batch builder turns it into
// the number it sends with NormaliseNumber.
//
// A number that begins with "+" or "00" is international: it carries its own
// country code, the longest code of the country table that it begins with,
// and the rest is the national number. Any other number is national and goes
// with the country chosen beside it. Blanks, dashes, dots, slashes and
// brackets are formatting and are dropped ("+44 (0)7700 900-123").
//
//   const TPhoneNumberRules rules = TPhoneNumberRules::OfTable(dm.DSCountryCode());
//   const TPhoneNumber n = rules.Parse(u"+49 151 2345 6789"_s, u"1"_s);
//   // n.Country == "49", n.Cell == "15123456789", n.Problem == TPhoneNumber::pnOK
#include "platform/Exception.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

class TCountryCodeSource;

// A number that cannot be sent or stored as it is written (its country code
// is not in the table, it is longer than any phone number).
class ENumberError : public corvane::Exception
{
public:
    using corvane::Exception::Exception;
};

struct TPhoneNumber
{
    enum TProblem
    {
        pnOK,
        pnEmpty, // nothing but formatting, or a country code without a number
        pnNonNumeric, // a character that is neither a digit nor formatting
        pnUnknownCode, // "+" or "00" and no code of the table
        pnTooLong, // more digits than the longest phone number (E.164)
    };

    QString Written; // as it was given
    QString Country; // dialling code: the number's own when international, else the one given
    QString Cell; // the national number without formatting (may keep a leading 0)
    bool International = false; // written with "+" or "00"
    TProblem Problem = pnOK;

    bool isValid() const { return Problem == pnOK; }
    // What is wrong with the number, for the user; empty when nothing is.
    QString ErrorText() const;
};

class TPhoneNumberRules
{
public:
    // Digits of the longest international number (E.164), country code included.
    static constexpr int MaxDigits = 15;

    // `codes`: the dialling codes of the country table (digits only).
    explicit TPhoneNumberRules(const QStringList& codes);
    // The codes of the table that a country source lists; the built-in table
    // when there is no source.
    static TPhoneNumberRules OfTable(const TCountryCodeSource* table);
    static TPhoneNumberRules BuiltIn();

    // The longest code of the table that `digits` begins with; empty when none.
    QString CodeOf(const QString& digits) const;
    bool HasCode(const QString& code) const { return m_codes.contains(code); }

    // Parses a number as written, for the country chosen beside it.
    TPhoneNumber Parse(const QString& written, const QString& country) const;

    // For a message about to be sent: an international number is replaced by
    // its national number and its own country code; any other number is left
    // as it is (the batch builder judges it). Raises ENumberError for an
    // international number whose code is not in the table, so that it is
    // never sent under another code.
    void ResolveInternational(QString& country, QString& number) const;

    // The number check of every message offered to the batch builder, before
    // its text is judged: an international number under its own country code
    // (as ResolveInternational), and never a number without a code
    // (CheckCountryCode). Raises ENumberError for a message that is left out.
    void ResolveForSending(QString& country, QString& number) const;

private:
    // Parse for a number of digits alone, "+" and digits, or "00" and digits
    // whose code is in the table: the same result without building the
    // intermediate strings. False when the number needs the general path.
    bool parsePlain(const QString& written, TPhoneNumber& number) const;
    // Length of the longest code of the table that `digits` begins with; 0 when none.
    int codeLengthOf(QStringView digits) const;

    QSet<QString> m_codes;
    // The codes as numbers with their lengths (value * 16 + length), sorted:
    // looked up without making a string. Empty when a code is too long for it.
    std::vector<quint64> m_codeKeys;
    int m_longest = 0;
};

// The number without its formatting: blanks, dashes, dots, slashes and brackets.
QString WithoutNumberFormatting(const QString& number);

// True when the number, without formatting, begins with "+" or "00".
bool IsInternationalNumber(const QString& number);

// The international form of a number that holds only digits and blanks: the
// blanks removed, then a leading "0" replaced by the country code, else the
// code put in front. A number that already begins with the code is left
// without a second one only where the code in front would make it longer
// than any phone number.
QString NormaliseNumber(const QString& countryCode, const QString& number);

// Raises ENumberError when an international number (as NormaliseNumber gives
// it) is longer than any phone number can be; the message names the number
// as it was written when that is given.
void CheckNumberLength(const QString& internationalNumber, const QString& written = {});

// The number a message the builder takes is sent to: NormaliseNumber, then
// CheckNumberLength.
QString SendingNumber(const QString& countryCode, const QString& number);

// Raises ENumberError for a number of digits (and blanks) that has no country
// code to go with: it would reach no one, or someone else.
void CheckCountryCode(const QString& countryCode, const QString& number);

// The numbers of a list as typed or pasted: split at commas, semicolons and
// line breaks, blanks removed, empty items left out.
QStringList SplitNumberList(const QString& numbers);
