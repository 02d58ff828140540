/*
 * Reads contacts out of vCard bytes. A byte-order mark is removed first, and UTF-16 data is
 * re-encoded as UTF-8. The bytes are then cut into physical lines and joined into logical lines,
 * by unfolding and by quoted-printable soft breaks. Each logical line is parsed into a Property. A
 * depth counter over BEGIN and END of VCARD keeps only the outermost card; inside it N, the first
 * FN and the first CELL TEL fill a TImportedContact. Values pass through propertyText, which
 * undoes the transfer encoding and then the charset. The finish lambda closes each card, including
 * one still open when the data ends.
 */
#include "client/addressbook/VCardReader.h"

#include "client/store/PhoneNumber.h"
#include "platform/dataset/Windows1252.h"

#include <QStringDecoder>
#include <QStringList>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// One logical line split into its parts. The value is still the raw bytes, before any transfer
// encoding or charset is undone.
struct Property
{
    QByteArray name; // upper case, without a group prefix
    QList<QPair<QByteArray, QByteArray>> params; // upper-case name (empty for a bare 2.1 parameter), value
    QByteArray value;
};

// A space or tab at the start of a physical line marks it as a folded continuation of the line
// before.
bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The physical lines of the data (CR, LF or CRLF).
QList<QByteArray> physicalLines(const QByteArray& data)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    const qsizetype n = data.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = data.at(i);
        if (c == '\r' || c == '\n') {
            lines.append(data.mid(start, i - start));
            // CRLF is one break: the LF is skipped so it adds no empty line. "A\r\nB" gives
            // "A","B", while "A\n\nB" gives "A","","B".
            if (c == '\r' && i + 1 < n && data.at(i + 1) == '\n')
                ++i;
            start = i + 1;
        }
    }
    // A last line without a terminator is kept; a trailing terminator adds no empty final line.
    if (start < n)
        lines.append(data.mid(start));
    return lines;
}

// Splits "[group.]NAME;p=v;...:value" at the first colon outside a quoted parameter value.
std::optional<Property> parseProperty(const QByteArray& line)
{
    qsizetype colon = -1;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char c = line.at(i);
        // A colon inside double quotes does not end the head. With TEL;X="a:b":123 the value is
        // "123".
        if (c == '"')
            quoted = !quoted;
        else if (c == ':' && !quoted) {
            colon = i;
            break;
        }
    }
    // A line with no colon, such as an empty line, gives no property, and ReadVCards skips it.
    if (colon < 0)
        return std::nullopt;
    Property property;
    property.value = line.mid(colon + 1);
    const QByteArray head = line.left(colon);

    // Parameters are separated by semicolons outside quotes.
    QList<QByteArray> parts;
    QByteArray part;
    quoted = false;
    for (const char c : head) {
        // Quote characters stay in the part. Parameter values can therefore still carry them,
        // which propertyText and isCell strip later.
        if (c == '"')
            quoted = !quoted;
        if (c == ';' && !quoted) {
            parts.append(part);
            part.clear();
        } else {
            part.append(c);
        }
    }
    parts.append(part);

    QByteArray name = parts.takeFirst().trimmed().toUpper();
    const qsizetype dot = name.lastIndexOf('.');
    // The group prefix is dropped after the last dot, so "item1.TEL" becomes "TEL".
    if (dot >= 0)
        name = name.mid(dot + 1);
    property.name = name;
    for (const QByteArray& p : std::as_const(parts)) {
        const qsizetype eq = p.indexOf('=');
        // A bare 2.1 parameter such as CELL gets an empty name and an upper-case value. A named
        // parameter keeps its value's case; only the name is upper-cased.
        if (eq < 0)
            property.params.append({ QByteArray(), p.trimmed().toUpper() });
        else
            property.params.append({ p.left(eq).trimmed().toUpper(), p.mid(eq + 1).trimmed() });
    }
    return property;
}

// Runs on the raw line before parseProperty, during unfolding. It looks for the text anywhere
// before the first colon, which matches both the bare form and ENCODING=QUOTED-PRINTABLE.
bool isQuotedPrintable(const QByteArray& line)
{
    // Only the part before the value: the parameters of the property.
    const qsizetype colon = line.indexOf(':');
    const QByteArray head = (colon < 0 ? line : line.left(colon)).toUpper();
    return head.contains("QUOTED-PRINTABLE");
}

// The value of one hexadecimal digit in either case, or -1 for any other character.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

QByteArray decodeQuotedPrintable(const QByteArray& value)
{
    QByteArray out;
    out.reserve(value.size());
    const qsizetype n = value.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = value.at(i);
        // "a=41b" gives "aAb". An "=" not followed by two hex digits, such as "=ZZ", is copied
        // literally along with what follows.
        if (c == '=' && i + 2 < n) {
            const int hi = hexValue(value.at(i + 1));
            const int lo = hexValue(value.at(i + 2));
            if (hi >= 0 && lo >= 0) {
                out.append(char(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        if (c == '=' && i + 1 == n)
            break; // a soft line break left at the very end
        out.append(c);
    }
    return out;
}

QString decodeCharset(const QByteArray& bytes, const QByteArray& charset)
{
    const QByteArray name = charset.toUpper();
    // Without a charset, or with a UTF-8/ASCII one, strict UTF-8 is tried first. A lone byte 0xE9
    // is not valid UTF-8, so such data falls back to Windows-1252.
    if (name.isEmpty() || name == "UTF-8" || name == "UTF8" || name == "US-ASCII" || name == "ASCII") {
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        QString text = utf8(bytes);
        if (!utf8.hasError())
            return text;
        return corvane::dataset::cp1252::decode(bytes);
    }
    if (name == "WINDOWS-1252" || name == "CP1252")
        return corvane::dataset::cp1252::decode(bytes);
    if (name == "ISO-8859-1" || name == "LATIN1" || name == "ISO8859-1")
        return QString::fromLatin1(bytes);
    // Any other name goes to Qt's converter. An unknown name or a failed decode recurses with an
    // empty charset, which takes the branch above, so the recursion ends after one step.
    QStringDecoder decoder(name.constData(), QStringConverter::Flag::Stateless);
    if (decoder.isValid()) {
        QString text = decoder(bytes);
        if (!decoder.hasError())
            return text;
    }
    return decodeCharset(bytes, QByteArray());
}

// Splits text at unescaped semicolons (structured values such as N).
QStringList splitComponents(const QString& text)
{
    QStringList parts;
    QString part;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // The backslash and the escaped character are both kept, so "\;" does not split; unescape
        // removes the backslash afterwards. "Smith\;Jr;John" gives "Smith\;Jr" and "John".
        if (c == u'\\' && i + 1 < text.size()) {
            part.append(c);
            part.append(text.at(++i));
        } else if (c == u';') {
            parts.append(part);
            part.clear();
        } else {
            part.append(c);
        }
    }
    parts.append(part);
    return parts;
}

QString unescape(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // "\n" becomes a space because a name is one line. Any other escaped character stands for
        // itself. A lone trailing backslash is kept.
        if (c == u'\\' && i + 1 < text.size()) {
            const QChar e = text.at(++i);
            if (e == u'n' || e == u'N')
                out.append(u' ');
            else
                out.append(e);
        } else {
            out.append(c);
        }
    }
    return out.trimmed();
}

QString propertyText(const Property& property)
{
    QByteArray bytes = property.value;
    QByteArray charset;
    // Parameters are applied in their order. Quoted-printable and base64 are recognised both as an
    // ENCODING value and as a bare parameter; "B" counts only as an ENCODING value.
    for (const auto& [name, value] : property.params) {
        const QByteArray upper = value.toUpper();
        if ((name == "ENCODING" && upper == "QUOTED-PRINTABLE") || (name.isEmpty() && upper == "QUOTED-PRINTABLE"))
            bytes = decodeQuotedPrintable(bytes);
        else if ((name == "ENCODING" && (upper == "B" || upper == "BASE64")) || (name.isEmpty() && upper == "BASE64"))
            bytes = QByteArray::fromBase64(bytes);
        else if (name == "CHARSET")
            charset = value;
    }
    // The size check keeps a lone '"' (size 1, which both starts and ends with a quote) from
    // reaching mid(1, -1).
    if (charset.startsWith('"') && charset.endsWith('"') && charset.size() >= 2)
        charset = charset.mid(1, charset.size() - 2);
    return decodeCharset(bytes, charset);
}

bool isCell(const Property& property)
{
    for (const auto& [name, value] : property.params) {
        // Only bare parameters and TYPE are looked at. Quotes are removed and the value split at
        // commas, so TYPE="cell,voice" and a bare CELL both match.
        if (!name.isEmpty() && name != "TYPE")
            continue;
        QByteArray list = value.toUpper();
        list.replace('"', "");
        for (const QByteArray& type : list.split(',')) {
            if (type.trimmed() == "CELL")
                return true;
        }
    }
    return false;
}

QString telNumber(const Property& property)
{
    QString number = propertyText(property).trimmed();
    // A 4.0 URI such as "tel:+1-555;ext=2" is cut to "+1-555" before cleaning.
    if (number.startsWith(u"tel:"_s, Qt::CaseInsensitive)) {
        number = number.mid(4);
        const qsizetype semicolon = number.indexOf(u';');
        if (semicolon >= 0)
            number.truncate(semicolon); // ";ext=..." and other URI parameters
    }
    return CleanPhoneNumber(number);
}

} // namespace

QString CleanPhoneNumber(const QString& number)
{
    return WithoutNumberFormatting(number);
}

void SplitDisplayName(const QString& displayName, QString& forename, QString& surname)
{
    // simplified() collapses runs of whitespace, so the last blank is a real separator. "Anna
    // Maria Berg" gives forename "Anna Maria" and surname "Berg"; an empty name gives two empty
    // strings.
    const QString name = displayName.simplified();
    const qsizetype blank = name.lastIndexOf(u' ');
    forename = blank < 0 ? QString() : name.left(blank);
    surname = blank < 0 ? name : name.mid(blank + 1);
}

QList<TImportedContact> ReadVCards(const QByteArray& data)
{
    QByteArray bytes = data;
    // A UTF-16 file (as some programs write them) is turned into UTF-8 first.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder utf16(bytes.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        // The two-byte mark is dropped before decoding.
        bytes = QString(utf16(bytes.mid(2))).toUtf8();
    } else if (bytes.startsWith("\xEF\xBB\xBF")) {
        bytes.remove(0, 3);
    }

    // Logical lines: unfolding and quoted-printable soft line breaks.
    QList<QByteArray> logical;
    // True when the previous logical line is quoted-printable and ends in "=". The next physical
    // line then joins it as-is, even when it starts with a blank.
    bool softBreak = false;
    for (const QByteArray& line : physicalLines(bytes)) {
        if (!logical.isEmpty() && softBreak) {
            QByteArray& last = logical.last();
            last.chop(1); // the "=" of the soft line break
            last.append(line);
        } else if (!logical.isEmpty() && !line.isEmpty() && isBlank(line.at(0))) {
            // A folded line loses its one leading blank and the rest is appended.
            logical.last().append(line.mid(1));
        } else {
            logical.append(line);
        }
        const QByteArray& last = logical.last();
        // Checked on the joined line, so a chain of several soft breaks keeps joining.
        softBreak = last.endsWith('=') && isQuotedPrintable(last);
    }

    QList<TImportedContact> contacts;
    // Counts the open BEGIN:VCARD lines. Only properties at depth 1 are read, so a nested 2.1
    // AGENT card adds nothing to its parent.
    int depth = 0;
    std::optional<TImportedContact> current;
    QString formattedName; // FN of the current card
    // A card without a structured name is named by its FN.
    const auto finish = [&] {
        if (current->forename.isEmpty() && current->surname.isEmpty() && !formattedName.isEmpty())
            SplitDisplayName(formattedName, current->forename, current->surname);
        contacts.append(*current);
        current.reset();
        formattedName.clear();
    };
    for (const QByteArray& line : std::as_const(logical)) {
        const std::optional<Property> property = parseProperty(line);
        if (!property)
            continue;
        // Trimmed and upper-cased, so "begin:vcard " also opens a card.
        const QByteArray value = property->value.trimmed().toUpper();
        if (property->name == "BEGIN" && value == "VCARD") {
            // A nested BEGIN only raises the depth and leaves the current contact as it is.
            if (++depth == 1)
                current = TImportedContact();
            continue;
        }
        if (property->name == "END" && value == "VCARD") {
            // A stray END at depth 0 is ignored, and a nested END only lowers the depth.
            if (depth > 0 && --depth == 0 && current)
                finish();
            continue;
        }
        if (depth != 1 || !current)
            continue;
        // Missing components read as empty through value(). A later N replaces an earlier one,
        // while only the first FN and the first CELL TEL are kept.
        if (property->name == "N") {
            const QStringList parts = splitComponents(propertyText(*property));
            current->surname = unescape(parts.value(0));
            current->forename = unescape(parts.value(1));
        } else if (property->name == "FN" && formattedName.isEmpty()) {
            formattedName = unescape(propertyText(*property));
        } else if (property->name == "TEL" && current->cell.isEmpty() && isCell(*property)) {
            current->cell = telNumber(*property);
        }
    }
    // A card left open at the end of the data is still returned.
    if (current)
        finish();
    return contacts;
}
