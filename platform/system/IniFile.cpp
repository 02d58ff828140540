/*
 * Implements IniFile as a line-keeping editor. Each public call loads the whole file into a
 * Document of raw lines, inspects them through parseLine, and a write saves every line back. Bytes
 * are decoded as UTF-8, or entirely through the Windows-1252 table when they are not valid UTF-8.
 * A CRLF ending seen anywhere is reused on save. findSection and findKey take the first match,
 * comparing names without case. Saving goes through QSaveFile, with an in-place overwrite only
 * when no temporary file can be opened beside the settings file.
 */
#include "platform/system/IniFile.h"

#include "platform/Exception.h"
#include "platform/Windows1252Table.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif
#include <QStringDecoder>

#include <optional>

using namespace Qt::StringLiterals;

namespace corvane::sys {

namespace {

QString decodeCp1252(const QByteArray& bytes)
{
    // Each byte maps to exactly one UTF-16 unit, so the string is sized to the byte count and
    // filled in place.
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        *out++ = QChar(corvane::cp1252::charOf(b));
    }
    return text;
}

QString decodeFileText(const QByteArray& bytes)
{
    // The whole buffer is decoded before the error check, so one invalid sequence anywhere sends
    // the entire file to Windows-1252, never a mix.
    QStringDecoder utf8(QStringConverter::Utf8);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return decodeCp1252(bytes);
}

QString translated(const char* text)
{
    return QCoreApplication::translate("corvane::sys::IniFile", text);
}

[[noreturn]] void throwUnableToWrite(const QString& path)
{
    throw Exception(translated(QT_TRANSLATE_NOOP("corvane::sys::IniFile", "Unable to write to %1"))
                        .arg(QDir::toNativeSeparators(path)));
}

enum class LineKind
{
    Other,
    Section,
    Key
};

struct Line
{
    LineKind kind = LineKind::Other;
    QString name; // section or key name, trimmed
    QString value; // stored value text of a key line, trimmed
};

// A trimmed line starting with '[' is a section named up to the first ']', or to the end when
// there is none; "[ Main ] x" gives "Main". Otherwise the first '=' splits name and value, so
// "a=b=c" is key "a" with value "b=c", and ";a=b" reads as key ";a". Lines without '=' are Other.
Line parseLine(const QString& raw)
{
    const QString text = raw.trimmed();
    Line line;
    if (text.startsWith(u'[')) {
        line.kind = LineKind::Section;
        const qsizetype close = text.indexOf(u']');
        line.name = (close < 0 ? text.mid(1) : text.mid(1, close - 1)).trimmed();
        return line;
    }
    const qsizetype eq = text.indexOf(u'=');
    if (eq < 0)
        return line;
    line.kind = LineKind::Key;
    line.name = text.left(eq).trimmed();
    line.value = text.mid(eq + 1).trimmed();
    return line;
}

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The file's lines as they stand, and the line ending it uses.
struct Document
{
    QStringList lines;
    QString eol = u"\n"_s;

    // The lines of the first section of that name: [begin, end), begin being
    // the header; nullopt when absent.
    std::optional<std::pair<qsizetype, qsizetype>> findSection(const QString& section) const
    {
        // Only the first section of a name is ever searched, so keys of a later duplicate [Main]
        // are never found or changed.
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const Line line = parseLine(lines.at(i));
            if (line.kind != LineKind::Section || !sameName(line.name, section))
                continue;
            qsizetype end = i + 1;
            // The range stops at the next header. Key lines before any header belong to no section
            // and cannot be reached.
            while (end < lines.size() && parseLine(lines.at(end)).kind != LineKind::Section)
                ++end;
            return std::make_pair(i, end);
        }
        return std::nullopt;
    }

    std::optional<qsizetype> findKey(const QString& section, const QString& key) const
    {
        const auto range = findSection(section);
        if (!range)
            return std::nullopt;
        for (qsizetype i = range->first + 1; i < range->second; ++i) {
            const Line line = parseLine(lines.at(i));
            if (line.kind == LineKind::Key && sameName(line.name, key))
                return i;
        }
        return std::nullopt;
    }
};

Document loadDocument(const QString& path)
{
    Document doc;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return doc; // a missing or unreadable file reads as empty, as on Windows
    const QByteArray bytes = file.readAll();
    // One CRLF anywhere makes the whole document save with CRLF, even when the endings are mixed.
    if (bytes.contains("\r\n"))
        doc.eol = u"\r\n"_s;
    QString text = decodeFileText(bytes);
    text.replace(u"\r\n"_s, u"\n"_s);
    // A lone CR left after the CRLF replacement also splits lines, so CR-only files read line by
    // line.
    text.replace(u'\r', u'\n');
    doc.lines = text.split(u'\n');
    // split() leaves one empty element after a final newline. Dropping it keeps saves from adding
    // a blank line each round, and an empty file becomes no lines.
    if (!doc.lines.isEmpty() && doc.lines.constLast().isEmpty())
        doc.lines.removeLast(); // the final line ending
    return doc;
}

// Overwrites a file with new contents, for when no file can be made beside
// it. Room for the new contents is taken first, so that a full disk is found
// before the old text is touched; the new text is flushed to the disk.
bool writeInPlace(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    const qint64 oldSize = file.size();
#ifdef Q_OS_UNIX
    // Space is only reserved when the file grows. On failure the old size is restored and nothing
    // has been written.
    if (bytes.size() > oldSize && ::posix_fallocate(file.handle(), 0, bytes.size()) != 0) {
        file.resize(oldSize);
        return false;
    }
#endif
    // Writing starts at offset 0 over the old text, and the resize cuts any old bytes left past a
    // shorter new text.
    bool ok = file.write(bytes) == bytes.size() && file.resize(bytes.size()) && file.flush();
#ifdef Q_OS_UNIX
    ok = ok && ::fsync(file.handle()) == 0;
#endif
    return ok;
}

void saveDocument(const QString& path, const Document& doc)
{
    const QFileInfo info(path);
    if (info.exists()) {
        // A file with no write bit at all is read-only, as the Windows attribute
        // makes it, even for a user whose rights would let the rename through.
        constexpr auto anyWrite = QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
        if (!info.isFile() || !(info.permissions() & anyWrite) || !info.isWritable())
            throwUnableToWrite(path);
    }
    QString text = doc.lines.join(doc.eol);
    // The trailing ending is added only when there are lines, so an empty document writes an empty
    // file.
    if (!doc.lines.isEmpty())
        text += doc.eol;
    const QByteArray bytes = text.toUtf8();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        // The atomic save needs a temporary file beside the settings file. In
        // a folder the user may not write to, a settings file that may be
        // written is written in place instead.
        if (info.exists() && writeInPlace(path, bytes))
            return;
        throwUnableToWrite(path);
    }
    // Without commit() the temporary file is discarded by QSaveFile, and the original stays as it
    // was.
    if (file.write(bytes) != bytes.size() || !file.commit())
        throwUnableToWrite(path);
}

void checkNames(const QString& section, const QString& key)
{
    // Refused: empty names, names with surrounding white space (reads would trim them), control
    // characters, and the given character. A ']' would end the header early and a key "a=b" would
    // split at '='. A leading '[' is refused separately because it would read as a header.
    const auto bad = [](const QString& name, QStringView forbidden) {
        if (name.trimmed().isEmpty() || name.trimmed() != name)
            return true;
        for (const QChar c : name) {
            if (c.unicode() < 0x20 || forbidden.contains(c))
                return true;
        }
        return false;
    };
    if (bad(section, u"]") || section.startsWith(u'[') || bad(key, u"=") || key.startsWith(u'['))
        throw Exception(
            translated(QT_TRANSLATE_NOOP("corvane::sys::IniFile", "Invalid settings name: [%1] %2"))
                .arg(section, key));
}

QString cutToMaxLength(QString value)
{
    // With 2047 allowed, a high surrogate at index 2046 means the cut falls at 2046 instead,
    // dropping the whole pair.
    if (value.size() <= IniFile::MaxValueLength)
        return value;
    qsizetype length = IniFile::MaxValueLength;
    if (value.at(length - 1).isHighSurrogate())
        --length; // never leave half a character
    value.truncate(length);
    return value;
}

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

bool isControl(QChar c)
{
    return c.unicode() < 0x20 || c.unicode() == 0x7F;
}

} // namespace

IniFile::IniFile(QString path)
    : m_path(QFileInfo(path).absoluteFilePath())
{ }

bool IniFile::exists() const
{
    return QFileInfo::exists(m_path);
}

QString IniFile::readString(const QString& section, const QString& key, const QString& fallback) const
{
    const Document doc = loadDocument(m_path);
    const auto index = doc.findKey(section, key);
    if (!index)
        return fallback;
    // Decoding comes first, so the limit counts decoded characters, not stored escapes.
    return cutToMaxLength(decodeValue(parseLine(doc.lines.at(*index)).value));
}

int IniFile::readInt(const QString& section, const QString& key, int fallback) const
{
    const Document doc = loadDocument(m_path);
    const auto index = doc.findKey(section, key);
    if (!index)
        return fallback;
    int result = 0;
    // A present key whose text is not a number gives 0, not the fallback; "abc" with fallback 5
    // reads 0.
    return parseInt(cutToMaxLength(decodeValue(parseLine(doc.lines.at(*index)).value)), &result) ? result : 0;
}

bool IniFile::keyExists(const QString& section, const QString& key) const
{
    return loadDocument(m_path).findKey(section, key).has_value();
}

bool IniFile::sectionExists(const QString& section) const
{
    return loadDocument(m_path).findSection(section).has_value();
}

QStringList IniFile::sections() const
{
    QStringList names;
    for (const QString& raw : loadDocument(m_path).lines) {
        const Line line = parseLine(raw);
        // Spellings differing only by case collapse; "[Main]" then "[MAIN]" lists "Main" once.
        if (line.kind == LineKind::Section && !names.contains(line.name, Qt::CaseInsensitive))
            names << line.name;
    }
    return names;
}

QStringList IniFile::keys(const QString& section) const
{
    const Document doc = loadDocument(m_path);
    QStringList names;
    const auto range = doc.findSection(section);
    if (!range)
        return names;
    for (qsizetype i = range->first + 1; i < range->second; ++i) {
        const Line line = parseLine(doc.lines.at(i));
        if (line.kind == LineKind::Key && !names.contains(line.name, Qt::CaseInsensitive))
            names << line.name;
    }
    return names;
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value)
{
    checkNames(section, key);
    Document doc = loadDocument(m_path);
    const QString encoded = encodeValue(value);
    if (const auto index = doc.findKey(section, key)) {
        // Keep the spelling the file already has for the key.
        doc.lines[*index] = parseLine(doc.lines.at(*index)).name + u'=' + encoded;
    } else if (const auto range = doc.findSection(section)) {
        // After the last line of the section that is not blank, so that blank
        // lines before the next section stay where they are.
        qsizetype at = range->second;
        // Steps back over trailing blank lines but never above the header. For header, "a=1", "",
        // "" then the next header, the new key goes right after "a=1".
        while (at > range->first + 1 && doc.lines.at(at - 1).trimmed().isEmpty())
            --at;
        doc.lines.insert(at, key + u'=' + encoded);
    } else {
        // A new section is separated from earlier text by one blank line, unless the file is empty
        // or already ends blank.
        if (!doc.lines.isEmpty() && !doc.lines.constLast().trimmed().isEmpty())
            doc.lines << QString();
        doc.lines << u'[' + section + u']' << key + u'=' + encoded;
    }
    saveDocument(m_path, doc);
}

void IniFile::writeInt(const QString& section, const QString& key, int value)
{
    writeString(section, key, QString::number(value));
}

void IniFile::removeKey(const QString& section, const QString& key)
{
    Document doc = loadDocument(m_path);
    bool removed = false;
    // Repeats because a section may hold the key more than once; each findKey rescans, so removal
    // shifting indexes does no harm.
    while (const auto index = doc.findKey(section, key)) {
        doc.lines.removeAt(*index);
        removed = true;
    }
    // Nothing is saved when nothing matched, so removing an absent key never raises, even for a
    // read-only file.
    if (removed)
        saveDocument(m_path, doc);
}

QString IniFile::encodeValue(const QString& value)
{
    if (value.isEmpty())
        return value;
    const QChar first = value.front();
    // Quoted when a plain read would alter the value: surrounding white space would be trimmed and
    // a leading quote stripped. A value like a\b with no control character stays bare, and bare
    // values are read back unchanged.
    bool quote = first.isSpace() || value.back().isSpace() || first == u'"' || first == u'\'';
    for (qsizetype i = 0; !quote && i < value.size(); ++i)
        quote = isControl(value.at(i));
    if (!quote)
        return value;

    QString out;
    out.reserve(value.size() + 8);
    out += u'"';
    for (const QChar c : value) {
        switch (c.unicode()) {
        case u'\\':
            out += u"\\\\";
            break;
        case u'\r':
            out += u"\\r";
            break;
        case u'\n':
            out += u"\\n";
            break;
        case u'\t':
            out += u"\\t";
            break;
        default:
            // Other control characters become \x and two uppercase hex digits, for example 0x7F
            // becomes \x7F.
            if (isControl(c))
                out += u"\\x"_s + QString::number(c.unicode(), 16).rightJustified(2, u'0').toUpper();
            else
                out += c;
        }
    }
    out += u'"';
    return out;
}

QString IniFile::decodeValue(const QString& stored)
{
    // Single quotes are removed without decoding any escapes.
    if (stored.size() >= 2 && stored.front() == u'\'' && stored.back() == u'\'')
        return stored.mid(1, stored.size() - 2);
    if (stored.size() < 2 || stored.front() != u'"' || stored.back() != u'"')
        return stored;

    const QStringView inner = QStringView(stored).mid(1, stored.size() - 2);
    QString out;
    out.reserve(inner.size());
    for (qsizetype i = 0; i < inner.size(); ++i) {
        const QChar c = inner.at(i);
        // A backslash that is the last inner character is kept as it is.
        if (c != u'\\' || i + 1 >= inner.size()) {
            out += c;
            continue;
        }
        const QChar next = inner.at(i + 1);
        switch (next.unicode()) {
        case u'\\':
            out += u'\\';
            ++i;
            break;
        case u'r':
            out += u'\r';
            ++i;
            break;
        case u'n':
            out += u'\n';
            ++i;
            break;
        case u't':
            out += u'\t';
            ++i;
            break;
        case u'x':
            // Two hex digits must follow; "\x1b" gives the unit 27. "\x4" keeps the backslash and
            // the loop continues at 'x'.
            if (i + 3 < inner.size() && hexDigit(inner.at(i + 2)) >= 0 && hexDigit(inner.at(i + 3)) >= 0) {
                out += QChar(char16_t(hexDigit(inner.at(i + 2)) * 16 + hexDigit(inner.at(i + 3))));
                i += 3;
                break;
            }
            out += c;
            break;
        default:
            out += c; // not an escape: the backslash stays
        }
    }
    return out;
}

bool IniFile::parseInt(const QString& text, int* result)
{
    // A sign may precede either form; "-0x1" gives 0u - 1, the pattern 0xFFFFFFFF, that is -1.
    const QStringView s = QStringView(text).trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < s.size() && (s.at(i) == u'-' || s.at(i) == u'+')) {
        negative = s.at(i) == u'-';
        ++i;
    }
    if (i >= s.size())
        return false;

    // Needs a digit after "0x", so "0x" alone falls to the decimal loop and fails at 'x'. More
    // than eight digits is refused, which keeps value within 32 bits.
    if (s.size() - i > 2 && s.at(i) == u'0' && (s.at(i + 1) == u'x' || s.at(i + 1) == u'X')) {
        i += 2;
        if (s.size() - i > 8)
            return false;
        quint32 value = 0;
        for (; i < s.size(); ++i) {
            const int digit = hexDigit(s.at(i));
            if (digit < 0)
                return false;
            value = value * 16 + quint32(digit);
        }
        // Eight digits are a 32-bit pattern: 0xFFFFFFFF is -1.
        *result = static_cast<qint32>(negative ? 0u - value : value);
        return true;
    }

    qint64 value = 0;
    // The limit admits -2147483648 but not +2147483648. Checking after each digit keeps the qint64
    // far from overflow.
    const qint64 limit = negative ? qint64(1) << 31 : (qint64(1) << 31) - 1;
    for (; i < s.size(); ++i) {
        const char16_t u = s.at(i).unicode();
        if (u < u'0' || u > u'9')
            return false;
        value = value * 10 + (u - u'0');
        if (value > limit)
            return false;
    }
    *result = static_cast<int>(negative ? -value : value);
    return true;
}

} // namespace corvane::sys
