/*
 * Splits phone numbers as people write them into a dialling code and a national number, and builds
 * and checks the international form that is sent. TPhoneNumberRules holds the set of dialling
 * codes, taken from a country source or the built-in table, and also a sorted vector of numeric
 * keys when every code has at most 15 digits, so that prefix lookups need no strings. Parse tries
 * parsePlain for unformatted input first, falls back to stripping formatting and splitting off the
 * longest known code, and sets Problem by one final series of checks. ResolveInternational and
 * ResolveForSending raise ENumberError from Parse's result, while NormaliseNumber,
 * CheckNumberLength and SendingNumber build the outgoing string.
 */
#include "client/store/PhoneNumber.h"

#include "client/store/CountryCodeSource.h"
#include "client/store/CountryCodes.h"

#include <QCoreApplication>

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace {

// Uses the same translation context as the message CheckCountryCode translates directly, so all
// number messages share one context.
QString tr(const char* text)
{
    return QCoreApplication::translate("TPhoneNumber", text);
}

bool isDigit(QChar c)
{
    // Only ASCII digits count; QChar::isDigit would also accept digits of other scripts, which
    // cannot be dialled.
    return c >= u'0' && c <= u'9';
}

// True for an empty string, so every caller tests for emptiness before this.
bool allDigits(const QString& text)
{
    for (const QChar c : text) {
        if (!isDigit(c))
            return false;
    }
    return true;
}

bool isFormatting(QChar c)
{
    // Any character QChar treats as white space counts, not only the plain blank, so tabs and
    // non-breaking spaces are dropped too.
    if (c.isSpace())
        return true;
    switch (c.unicode()) {
    case u'-':
    case u'.':
    case u'/':
    case u'(':
    case u')':
    case 0x2010: // hyphen
    case 0x2011: // non-breaking hyphen
    case 0x2012: // figure dash
    case 0x2013: // en dash
    case 0x2212: // minus sign
        return true;
    default:
        return false;
    }
}

// Length of the number with a leading 0 of the national number dropped and the code in front.
qsizetype withCodeSize(const QString& code, const QString& national)
{
    // Example: code "44" and national "07700900123" (11 digits) give 2 + 11 - 1 = 12.
    return code.size() + national.size() - (national.startsWith(u'0') ? 1 : 0);
}

// A number typed in international form without the "+": a second code in
// front would make it longer than any phone number has.
bool keepsOwnCode(const QString& countryCode, QStringView digits)
{
    // Example: code "49" and the 14 digits "49151234567890": 2 + 14 = 16 is above 15 and 14 is
    // not, so the number keeps its own code. With 13 digits, 2 + 13 = 15 is not above 15, so the
    // code is put in front.
    return !countryCode.isEmpty() && digits.startsWith(countryCode)
        && countryCode.size() + digits.size() > TPhoneNumberRules::MaxDigits
        && digits.size() <= TPhoneNumberRules::MaxDigits;
}

// Length of what NormaliseNumber makes of digits without blanks.
qsizetype normalisedSize(const QString& countryCode, const QString& digits)
{
    // Mirrors NormaliseNumber's two branches, so that Parse refuses a national number by the same
    // length that would be sent. Example: code "33" and "0612345678" give 2 + 10 - 1 = 11.
    if (digits.startsWith(u'0'))
        return countryCode.size() + digits.size() - 1;
    return keepsOwnCode(countryCode, digits) ? digits.size() : countryCode.size() + digits.size();
}

// Codes are looked up as numbers: the digits' value and their count (so
// that "01" and "1" stay apart), for codes of up to this many digits.
constexpr int kKeyDigits = 15;

// A length of at most 15 fits in the low four bits, so equal values of different lengths stay
// apart: "1" gives 17 and "01" gives 34. A value below 10^15 times 16 still fits in 64 bits.
quint64 codeKey(quint64 value, int length)
{
    return value * 16 + quint64(length);
}

} // namespace

QString TPhoneNumber::ErrorText() const
{
    // Messages quote the number as it was given, with surrounding blanks trimmed.
    const QString shown = Written.trimmed();
    switch (Problem) {
    case pnOK:
        return {};
    case pnEmpty:
        // An empty or blank entry gets the "required" text, and anything else with no digits gets
        // the "no digits" text.
        if (shown.isEmpty())
            return tr("A phone number is required");
        return tr("The number \"%1\" has no digits to send to.").arg(shown);
    case pnNonNumeric:
        return tr("The number \"%1\" holds characters that are not digits.").arg(shown);
    case pnUnknownCode:
        return tr("The number \"%1\" does not begin with a country code of the country list. Write it with a "
                  "known country code, or write the national number and choose its country.")
            .arg(shown);
    case pnTooLong:
        return tr(
            "The number \"%1\" has more than %2 digits with its country code; no phone number is that long. "
            "Two numbers may have been written together.")
            .arg(shown)
            .arg(TPhoneNumberRules::MaxDigits);
    }
    // Reached only for a Problem value outside the enum.
    return {};
}

TPhoneNumberRules::TPhoneNumberRules(const QStringList& codes)
{
    for (const QString& code : codes) {
        const QString trimmed = code.trimmed();
        // Codes with blanks around them are trimmed, and empty or non-digit entries are skipped.
        // The set drops duplicates.
        if (trimmed.isEmpty() || !allDigits(trimmed))
            continue;
        m_codes.insert(trimmed);
        m_longest = std::max(m_longest, int(trimmed.size()));
    }
    // When any code is longer than 15 digits, no keys are built and codeLengthOf searches the set
    // by text instead.
    if (m_longest > kKeyDigits)
        return; // looked up by their text alone
    m_codeKeys.reserve(size_t(m_codes.size()));
    for (const QString& code : std::as_const(m_codes))
        m_codeKeys.push_back(codeKey(code.toULongLong(), int(code.size())));
    // Sorted so that codeLengthOf can use binary_search.
    std::sort(m_codeKeys.begin(), m_codeKeys.end());
}

TPhoneNumberRules TPhoneNumberRules::OfTable(const TCountryCodeSource* table)
{
    // A null source falls back to the built-in table, so the rules never start without codes from
    // some table.
    if (!table)
        return BuiltIn();
    QStringList codes;
    const int rows = table->rowCount();
    codes.reserve(rows);
    // Rows whose code is not all digits are dropped later by the constructor.
    for (int row = 0; row < rows; ++row)
        codes.append(table->CodeOfRow(row));
    return TPhoneNumberRules(codes);
}

TPhoneNumberRules TPhoneNumberRules::BuiltIn()
{
    QStringList codes;
    for (const CountryCodeRow& row : BuiltInCountryCodes())
        codes.append(QString::fromLatin1(row.code));
    return TPhoneNumberRules(codes);
}

QString TPhoneNumberRules::CodeOf(const QString& digits) const
{
    // A length of 0 gives the empty string.
    return digits.left(codeLengthOf(digits));
}

int TPhoneNumberRules::codeLengthOf(QStringView digits) const
{
    // In the key path m_longest is at most 15, so most never runs past the prefix array.
    const int most = int(std::min<qsizetype>(m_longest, digits.size()));
    if (m_longest > kKeyDigits) {
        for (int length = most; length > 0; --length) {
            if (m_codes.contains(digits.left(length).toString()))
                return length;
        }
        return 0;
    }
    // Every code is digits: only the leading digits can hold one.
    std::array<quint64, kKeyDigits + 1> prefix {};
    int run = 0;
    // Stops at the first non-digit, so a code never reaches past formatting. Example: "4915" with
    // a longest code of 3 gives prefix[1] = 4, prefix[2] = 49 and prefix[3] = 491.
    for (; run < most && isDigit(digits[run]); ++run)
        prefix[size_t(run) + 1] = prefix[size_t(run)] * 10 + (digits[run].unicode() - u'0');
    // Tries the longest length first, so if the table held both "1" and "12", the digits "12..."
    // would match "12".
    for (int length = run; length > 0; --length) {
        if (std::binary_search(m_codeKeys.begin(), m_codeKeys.end(), codeKey(prefix[size_t(length)], length)))
            return length;
    }
    return 0;
}

bool TPhoneNumberRules::parsePlain(const QString& written, TPhoneNumber& number) const
{
    // Skips a leading "+" or "00", which marks the number as international.
    qsizetype start = 0;
    if (written.startsWith(u'+'))
        start = 1;
    else if (written.startsWith(u"00"))
        start = 2;
    // An empty string, or "+" or "00" alone, goes to the general path, which reports it as empty.
    if (written.size() == start)
        return false;
    // Any formatting or other character sends the number to the general path.
    for (qsizetype i = start; i < written.size(); ++i) {
        if (!isDigit(written.at(i)))
            return false;
    }
    if (start == 0) {
        // A national number keeps the country Parse was given, and Parse applies the length and
        // digit checks afterwards.
        number.Cell = written; // shared, not copied
        return true;
    }
    const int code = codeLengthOf(QStringView(written).mid(start));
    if (code == 0)
        return false; // refused, with the national part as the general path gives it
    number.International = true;
    number.Country = written.mid(start, code);
    // Cell may be empty, as for "+49", and Parse then sets pnEmpty.
    number.Cell = written.mid(start + code);
    return true;
}

TPhoneNumber TPhoneNumberRules::Parse(const QString& written, const QString& country) const
{
    TPhoneNumber number;
    number.Written = written;
    // The given country stands unless an international number supplies its own code.
    number.Country = country;
    if (!parsePlain(written, number)) {
        QString text = WithoutNumberFormatting(written);
        if (text.startsWith(u'+')) {
            number.International = true;
            text.remove(0, 1);
        } else if (text.startsWith(u"00"_s)) {
            number.International = true;
            text.remove(0, 2);
        }

        if (number.International) {
            // lead counts the leading digits, and the code is searched only within them.
            qsizetype lead = 0;
            while (lead < text.size() && isDigit(text.at(lead)))
                ++lead;
            const int code = codeLengthOf(QStringView(text).left(lead));
            // Example: "+" leaves text empty (pnEmpty), "+x1" has no leading digit (pnNonNumeric),
            // and digits that begin with no known code give pnUnknownCode. Country stays the one
            // given, and the final checks are skipped.
            if (code == 0) {
                number.Cell = text;
                if (text.isEmpty())
                    number.Problem = TPhoneNumber::pnEmpty;
                else if (lead == 0)
                    number.Problem = TPhoneNumber::pnNonNumeric;
                else
                    number.Problem = TPhoneNumber::pnUnknownCode;
                return number;
            }
            number.Country = text.left(code);
            // The national part may still hold other characters, as in "+49 15x", and the checks
            // below report that as pnNonNumeric.
            number.Cell = text.mid(code);
        } else {
            number.Cell = text;
        }
    }

    // The checks run in this order: empty, then non-numeric, then too long. An international
    // number is measured as code plus national number less a leading 0; a national one is measured
    // as NormaliseNumber would make it.
    if (number.Cell.isEmpty())
        number.Problem = TPhoneNumber::pnEmpty;
    else if (!allDigits(number.Cell))
        number.Problem = TPhoneNumber::pnNonNumeric;
    else if ((number.International ? withCodeSize(number.Country, number.Cell)
                                   : normalisedSize(number.Country, number.Cell))
        > MaxDigits)
        number.Problem = TPhoneNumber::pnTooLong;
    return number;
}

void TPhoneNumberRules::ResolveInternational(QString& country, QString& number) const
{
    // A national number is left entirely to the batch builder.
    if (!IsInternationalNumber(number))
        return;
    const TPhoneNumber parsed = Parse(number, country);
    switch (parsed.Problem) {
    case TPhoneNumber::pnUnknownCode:
    case TPhoneNumber::pnTooLong:
        throw ENumberError(parsed.ErrorText());
    case TPhoneNumber::pnEmpty:
    case TPhoneNumber::pnNonNumeric:
        // Without a code of the table ("+", "+x") the number is left as it
        // is written, for the builder to refuse.
        {
            // rest is the number without formatting and without its "+" or "00". When Cell is just
            // as long, Parse split off no code. Example: "+49" splits "49" from an empty Cell (0
            // against 2), so the country becomes "49" and the number empty.
            QString rest = WithoutNumberFormatting(number);
            rest.remove(0, rest.startsWith(u'+') ? 1 : 2);
            if (parsed.Cell.size() == rest.size())
                return;
        }
        break;
    case TPhoneNumber::pnOK:
        break;
    }
    // Reached on pnOK, and on empty or non-numeric national parts that follow a known code.
    country = parsed.Country;
    number = parsed.Cell;
}

void TPhoneNumberRules::ResolveForSending(QString& country, QString& number) const
{
    // The order matters: an international number first takes its own code, so CheckCountryCode
    // then sees that code and not the empty one it may have come with.
    ResolveInternational(country, number);
    CheckCountryCode(country, number);
}

QString WithoutNumberFormatting(const QString& number)
{
    if (std::none_of(number.begin(), number.end(), isFormatting))
        return number; // shared, not copied
    QString result;
    // At most every character survives, so one allocation suffices.
    result.reserve(number.size());
    for (const QChar c : number) {
        if (!isFormatting(c))
            result.append(c);
    }
    return result;
}

bool IsInternationalNumber(const QString& number)
{
    // Scans in place without building the stripped copy. Example: " (00) 49" is international,
    // while "0 49" and "0" alone are not.
    for (qsizetype i = 0; i < number.size(); ++i) {
        const QChar c = number.at(i);
        if (isFormatting(c))
            continue;
        if (c == u'+')
            return true;
        if (c != u'0')
            return false;
        // A first 0: international when the next digit is another 0.
        for (qsizetype j = i + 1; j < number.size(); ++j) {
            if (!isFormatting(number.at(j)))
                return number.at(j) == u'0';
        }
        return false;
    }
    return false;
}

QString NormaliseNumber(const QString& countryCode, const QString& number)
{
    // A batch normalises thousands of numbers: the result is made in one
    // piece, the code in front of the digits without blanks, and what is
    // not wanted of it cut away in place.
    QString result;
    // Example: code "33" and "06 12 34 56 78" build "330612345678", and the leading 0 after the
    // code is then cut, giving "33612345678".
    result.reserve(countryCode.size() + number.size());
    result.append(countryCode);
    // The digits between blanks, a run at a time.
    const QStringView written(number);
    for (qsizetype from = 0; from < written.size();) {
        // Only the plain blank separates runs; consecutive blanks give empty runs, and any other
        // character is copied unchanged.
        qsizetype blank = written.indexOf(u' ', from);
        if (blank < 0)
            blank = written.size();
        result.append(written.sliced(from, blank - from));
        // A blank at the very end moves from past the end and ends the loop.
        from = blank + 1;
    }
    // digits views result and becomes invalid once result is changed, so it must not be used after
    // either remove.
    const QStringView digits = QStringView(result).sliced(countryCode.size());
    if (digits.startsWith(u'0'))
        result.remove(countryCode.size(), 1);
    else if (keepsOwnCode(countryCode, digits))
        result.remove(0, countryCode.size());
    return result;
}

void CheckNumberLength(const QString& internationalNumber, const QString& written)
{
    // Counts characters, so the limit holds for a string of digits only, as NormaliseNumber gives
    // it.
    if (internationalNumber.size() <= TPhoneNumberRules::MaxDigits)
        return;
    TPhoneNumber number;
    // When no written form is given, the message quotes the international form.
    number.Written = written.trimmed().isEmpty() ? internationalNumber : written;
    number.Problem = TPhoneNumber::pnTooLong;
    throw ENumberError(number.ErrorText());
}

QString SendingNumber(const QString& countryCode, const QString& number)
{
    QString international = NormaliseNumber(countryCode, number);
    // Checked after normalising, so the limit applies to the code and the number together.
    CheckNumberLength(international, number);
    return international;
}

void CheckCountryCode(const QString& countryCode, const QString& number)
{
    // Any non-blank code passes here without being checked against the table.
    if (!countryCode.trimmed().isEmpty())
        return;
    QString digits = number;
    digits.remove(u' ');
    if (digits.isEmpty() || !allDigits(digits))
        return; // the builder refuses it as it is
    // Translated under the same context as the messages built by ErrorText.
    throw ENumberError(QCoreApplication::translate(
        "TPhoneNumber", "The number \"%1\" has no country code. Choose its country and send it again.")
                           .arg(number.trimmed()));
}

QStringList SplitNumberList(const QString& numbers)
{
    QStringList result;
    QString item;
    // Only non-empty items are added, so doubled separators, "\r\n" and a trailing separator add
    // nothing.
    const auto flush = [&] {
        if (!item.isEmpty())
            result.append(item);
        item.clear();
    };
    for (const QChar c : numbers) {
        if (c == u',' || c == u';' || c == u'\n' || c == u'\r')
            flush();
        else if (c != u' ' && c != u'\t')
            item.append(c);
    }
    flush();
    return result;
}
