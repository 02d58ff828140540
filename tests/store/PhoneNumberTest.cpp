// Phone numbers as people write them: the country code of an international
// number found in the country table, the national number, and the number the
// service is sent.
#include "client/store/PhoneNumber.h"

#include "platform/dataset/Cursor.h"
#include "platform/dataset/Table.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct ParseCase
{
    const char16_t* written;
    const char16_t* chosenCountry;
    const char16_t* country;
    const char16_t* cell;
    bool international;
    TPhoneNumber::TProblem problem;
};

TEST(PhoneNumber, ParsesWhatAddressBooksAndUsersWrite)
{
    using P = TPhoneNumber;
    const ParseCase cases[] = {
        // Written with "+" or "00": the number's own code, whatever country is chosen.
        { u"+49 151 2345 6789", u"1", u"49", u"15123456789", true, P::pnOK },
        { u"0049 151 2345 6789", u"1", u"49", u"15123456789", true, P::pnOK },
        { u"0049151.2345.6789", u"1", u"49", u"15123456789", true, P::pnOK },
        { u"+1 (555) 010-0123", u"44", u"1", u"5550100123", true, P::pnOK },
        { u"0033 6 12 34 56 78", u"1", u"33", u"612345678", true, P::pnOK },
        { u"+33 6\u00A012\u00A034 56 78", u"1", u"33", u"612345678", true, P::pnOK },
        // The longest code of the table that the number begins with.
        { u"+1 787 555 0100", u"44", u"1787", u"5550100", true, P::pnOK },
        { u"+1268 464 1234", u"44", u"1268", u"4641234", true, P::pnOK },
        { u"+7 912 345 6789", u"44", u"7", u"9123456789", true, P::pnOK },
        // The "(0)" of the national form stays; it is dropped when sending.
        { u"+44 (0)7700 900123", u"1", u"44", u"07700900123", true, P::pnOK },
        // National numbers go with the chosen country; formatting is dropped.
        { u"07700 900123", u"44", u"44", u"07700900123", false, P::pnOK },
        { u"07700-900-123", u"44", u"44", u"07700900123", false, P::pnOK },
        { u"(0612) 34.56.78", u"33", u"33", u"0612345678", false, P::pnOK },
        { u"447700900123", u"44", u"44", u"447700900123", false, P::pnOK },
        // Already with the chosen code, where a second one would be too long.
        { u"49151234567890", u"49", u"49", u"49151234567890", false, P::pnOK },
        // Refused: a code the table does not list, nothing to send to, other
        // characters, more digits than any phone number.
        { u"+999 1234 5678", u"44", u"44", u"99912345678", true, P::pnUnknownCode },
        { u"00999 1234", u"44", u"44", u"9991234", true, P::pnUnknownCode },
        { u"", u"44", u"44", u"", false, P::pnEmpty },
        { u" - ", u"44", u"44", u"", false, P::pnEmpty },
        { u"+", u"44", u"44", u"", true, P::pnEmpty },
        { u"+49", u"44", u"49", u"", true, P::pnEmpty },
        { u"0770 ext 5", u"44", u"44", u"0770ext5", false, P::pnNonNumeric },
        { u"+49 151 x", u"44", u"49", u"151x", true, P::pnNonNumeric },
        { u"+abc", u"44", u"44", u"abc", true, P::pnNonNumeric },
        { u"0770090012307700900456", u"44", u"44", u"0770090012307700900456", false, P::pnTooLong },
        { u"+49 49151234567890", u"1", u"49", u"49151234567890", true, P::pnTooLong },
    };
    const TPhoneNumberRules rules = TPhoneNumberRules::BuiltIn();
    for (const ParseCase& c : cases) {
        const QString written = QString::fromUtf16(c.written);
        SCOPED_TRACE(written.toStdString());
        const TPhoneNumber n = rules.Parse(written, QString::fromUtf16(c.chosenCountry));
        EXPECT_EQ(n.Country, QString::fromUtf16(c.country));
        EXPECT_EQ(n.Cell, QString::fromUtf16(c.cell));
        EXPECT_EQ(n.International, c.international);
        EXPECT_EQ(n.Problem, c.problem);
        EXPECT_EQ(n.ErrorText().isEmpty(), c.problem == P::pnOK);
    }
}

// Numbers of digits alone, or "+" or "00" and digits, take a shorter way
// through Parse; a blank after the number sends the same number the general
// way. Both must give the same country, cell, form and problem.
TEST(PhoneNumber, PlainNumbersParseAsTheirFormattedForm)
{
    QStringList written = {
        u"0"_s, u"00"_s, u"000"_s, u"+0"_s, u"1"_s, u"+1"_s, u"001"_s, u"+1787"_s, u"+17875550100"_s,
        u"+4407700900123"_s, u"004407700900123"_s, u"+999123"_s, u"00999"_s, u"+49151234567890"_s,
        u"+4949151234567890"_s, u"49151234567890"_s, u"491512345678901"_s, u"4915123456789012"_s,
        u"07700900123"_s, u"077009001234567"_s, u"0770090012345678"_s, u"123456789012345"_s,
        u"1234567890123456"_s, u"+3906"_s, u"+"_s,
    };
    // Real numbers from an old customer table, as written and with their
    // formatting taken off (where the shared fixtures are at hand).
    if (const QString file = corvane::test::sharedFixture(u"cds/customer.cds"_s); !file.isEmpty()) {
        auto table = std::make_shared<corvane::dataset::Table>();
        table->loadFromFile(file);
        corvane::dataset::Cursor customers(table);
        for (customers.first(); !customers.eof(); customers.next()) {
            for (const QString& name : { u"Phone"_s, u"FAX"_s }) {
                const QString number = customers.fieldByName(name).asString();
                const QString digits = WithoutNumberFormatting(number);
                written << number << digits << u'+' + digits << u"00"_s + digits;
            }
        }
        EXPECT_GT(written.size(), 100);
    }
    for (const TPhoneNumberRules& rules :
        { TPhoneNumberRules::BuiltIn(), TPhoneNumberRules(QStringList { u"1"_s, u"0"_s, u"01"_s, u"808"_s }) }) {
        for (const QString& chosen : { u"44"_s, u"49"_s, u"1"_s, QString() }) {
            for (const QString& number : std::as_const(written)) {
                SCOPED_TRACE(QString(number + u" / "_s + chosen).toStdString());
                const TPhoneNumber plain = rules.Parse(number, chosen);
                const TPhoneNumber general = rules.Parse(number + u' ', chosen);
                EXPECT_EQ(plain.Country, general.Country);
                EXPECT_EQ(plain.Cell, general.Cell);
                EXPECT_EQ(plain.International, general.International);
                EXPECT_EQ(plain.Problem, general.Problem);
            }
        }
    }
}

TEST(PhoneNumber, ErrorTextsNameTheNumber)
{
    const TPhoneNumberRules rules = TPhoneNumberRules::BuiltIn();
    EXPECT_EQ(rules.Parse(u"+999 1234"_s, u"44"_s).ErrorText(),
        u"The number \"+999 1234\" does not begin with a country code of the country list. Write it with a known "
        "country code, or write the national number and choose its country."_s);
    EXPECT_EQ(rules.Parse(u"0770090012307700900456"_s, u"44"_s).ErrorText(),
        u"The number \"0770090012307700900456\" has more than 15 digits with its country code; no phone number is "
        "that long. Two numbers may have been written together."_s);
    EXPECT_EQ(rules.Parse(QString(), u"44"_s).ErrorText(), u"A phone number is required"_s);
}

TEST(PhoneNumber, TheTableInUseDecidesTheCodes)
{
    // A replaced country file: only its codes count.
    const TPhoneNumberRules rules(QStringList { u"44"_s, u"1"_s, u"1268"_s, u" "_s, u"x1"_s });
    EXPECT_TRUE(rules.HasCode(u"1268"_s));
    EXPECT_FALSE(rules.HasCode(u"49"_s));
    EXPECT_EQ(rules.CodeOf(u"12684641234"_s), u"1268"_s);
    EXPECT_EQ(rules.CodeOf(u"12694641234"_s), u"1"_s);
    EXPECT_EQ(rules.CodeOf(u"4915123456789"_s), QString());
    EXPECT_EQ(rules.Parse(u"+49 151 2345 6789"_s, u"44"_s).Problem, TPhoneNumber::pnUnknownCode);
    // A code longer than any number still leaves the others found.
    const TPhoneNumberRules odd(QStringList { u"44"_s, u"4412345678901234"_s });
    EXPECT_EQ(odd.CodeOf(u"447700900123"_s), u"44"_s);
    EXPECT_EQ(odd.CodeOf(u"44123456789012345"_s), u"4412345678901234"_s);
    EXPECT_EQ(odd.Parse(u"+44 7700 900123"_s, u"1"_s).Cell, u"7700900123"_s);
    // Without a source the built-in table is used.
    EXPECT_TRUE(TPhoneNumberRules::OfTable(nullptr).HasCode(u"49"_s));
}

TEST(PhoneNumber, ResolvingANumberForSending)
{
    const TPhoneNumberRules rules = TPhoneNumberRules::BuiltIn();
    QString country = u"1"_s;
    QString number = u"+49 151 2345 6789"_s;
    rules.ResolveInternational(country, number);
    EXPECT_EQ(country, u"49"_s);
    EXPECT_EQ(number, u"15123456789"_s);
    EXPECT_EQ(NormaliseNumber(country, number), u"4915123456789"_s);

    // A national number and one without a code of the table are left for the builder to judge.
    for (const QString& left : { u"07700 900123"_s, u"+"_s, u"+x1"_s }) {
        country = u"44"_s;
        number = left;
        rules.ResolveInternational(country, number);
        EXPECT_EQ(country, u"44"_s);
        EXPECT_EQ(number, left);
    }
    // The national part is kept for the repair dialog when it holds other characters.
    country = u"1"_s;
    number = u"+33 6 12x"_s;
    rules.ResolveInternational(country, number);
    EXPECT_EQ(country, u"33"_s);
    EXPECT_EQ(number, u"612x"_s);

    // Never sent under another code, never sent too long.
    country = u"1"_s;
    number = u"+999 1234 5678"_s;
    EXPECT_THROW(rules.ResolveInternational(country, number), ENumberError);
    EXPECT_EQ(country, u"1"_s);
    number = u"+49 49151234567890"_s;
    EXPECT_THROW(rules.ResolveInternational(country, number), ENumberError);
}

TEST(PhoneNumber, NormaliseNumberGivesTheCodeOnceWhereTwiceIsTooLong)
{
    // The rule as before: a leading 0 replaced, else the code in front.
    EXPECT_EQ(NormaliseNumber(u"44"_s, u"07700 900123"_s), u"447700900123"_s);
    EXPECT_EQ(NormaliseNumber(u"44"_s, u"447700900123"_s), u"44447700900123"_s);
    EXPECT_EQ(NormaliseNumber(u"33"_s, u"33612345678"_s), u"3333612345678"_s);
    // A second code would make more than 15 digits: the number is taken as it is.
    EXPECT_EQ(NormaliseNumber(u"49"_s, u"49151234567890"_s), u"49151234567890"_s);
    EXPECT_EQ(NormaliseNumber(u"1268"_s, u"126846412345"_s), u"126846412345"_s);
    EXPECT_EQ(NormaliseNumber(u"49"_s, u"4915 1234 567890"_s), u"49151234567890"_s);
    // Blanks go wherever they are; no code leaves the digits alone.
    EXPECT_EQ(NormaliseNumber(u"44"_s, u" 0 7700 900123 "_s), u"447700900123"_s);
    EXPECT_EQ(NormaliseNumber(QString(), u"0612 345678"_s), u"612345678"_s);
    // Too long either way, or not beginning with the code: the rule as before.
    EXPECT_EQ(NormaliseNumber(u"49"_s, u"4915123456789012"_s), u"494915123456789012"_s);
    EXPECT_EQ(NormaliseNumber(u"44"_s, u"77009001234567"_s), u"4477009001234567"_s);
    EXPECT_THROW(CheckCountryCode(QString(), u"0612 345678"_s), ENumberError);
    EXPECT_NO_THROW(CheckCountryCode(u"33"_s, u"0612345678"_s));
    EXPECT_NO_THROW(CheckCountryCode(QString(), u"06x"_s)); // refused by the builder instead
    EXPECT_NO_THROW(CheckNumberLength(u"123456789012345"_s));
    EXPECT_THROW(CheckNumberLength(u"1234567890123456"_s), ENumberError);
}

TEST(PhoneNumber, ListsSplitAtCommasSemicolonsAndLineBreaks)
{
    EXPECT_EQ(SplitNumberList(u"07700900123;07700900456"_s),
        (QStringList { u"07700900123"_s, u"07700900456"_s }));
    EXPECT_EQ(SplitNumberList(u"0770 0900,,+33 6 12\r\n0612\n; ;"_s),
        (QStringList { u"07700900"_s, u"+33612"_s, u"0612"_s }));
    EXPECT_TRUE(SplitNumberList(u" , ; \n"_s).isEmpty());
}

TEST(PhoneNumber, InternationalFormIsRecognisedThroughFormatting)
{
    EXPECT_TRUE(IsInternationalNumber(u" +49"_s));
    EXPECT_TRUE(IsInternationalNumber(u"(00) 49"_s));
    EXPECT_TRUE(IsInternationalNumber(u"0 049"_s));
    EXPECT_FALSE(IsInternationalNumber(u"0770"_s));
    EXPECT_FALSE(IsInternationalNumber(u"0"_s));
    EXPECT_FALSE(IsInternationalNumber(u"49+"_s));
    EXPECT_FALSE(IsInternationalNumber(QString()));
    EXPECT_EQ(WithoutNumberFormatting(u"+1 (555) 010-0123 / 4.5"_s), u"+1555010012345"_s);
}

} // namespace
