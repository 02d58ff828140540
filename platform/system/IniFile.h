#pragma once
// A settings file in INI form with the rules of the Windows private-profile
// functions: sections "[Name]" and lines "Key=Value", names matched without
// regard to letter case, reads cut to 2047 characters, and no in-memory copy:
// every read parses the file afresh and every write rewrites it at once.
//
// Writes replace the file atomically (a temporary file beside it, then a
// rename), so an interrupted write never leaves half a file; the other
// sections, keys, comments and their order are kept as they were.
//
// Code page: files are written in UTF-8. A file whose bytes are not valid
// UTF-8 is read as Windows-1252, the single-byte code page of settings files
// written on Windows; such a file is stored in UTF-8 from its next write on.
//
// Values. A value is written as it is unless reading it back would change it.
// Those values are written between double quotes with backslash escapes:
//   \\  backslash        \r  carriage return    \n  line feed
//   \t  tab              \xHH any other control character (two hex digits)
// This applies to values that hold a control character (line breaks above
// all), begin or end with white space (which reads trim), or begin with a
// quote (which reads strip, as Windows does). A value read from the file that
// is enclosed in double quotes has the quotes removed and its escapes decoded;
// a backslash before any other character stays as it is. A value enclosed in
// single quotes has the quotes removed. A bare value is taken as it stands,
// backslashes included, so values written by other programs read unchanged.
#include <QString>
#include <QStringList>

namespace corvane::sys {

class IniFile
{
public:
    // The longest value a read returns; longer values are cut.
    static constexpr int MaxValueLength = 2047;

    explicit IniFile(QString path);

    // The absolute path of the file.
    const QString& path() const { return m_path; }
    bool exists() const;

    // The value of the key; `fallback` when the file, the section or the key is absent.
    QString readString(const QString& section, const QString& key, const QString& fallback = {}) const;
    // Decimal text (an optional sign), or hexadecimal text that starts with "0x"
    // (up to eight digits, taken as a 32-bit pattern); `fallback` when absent,
    // 0 when the text is not such a number.
    int readInt(const QString& section, const QString& key, int fallback = 0) const;
    bool keyExists(const QString& section, const QString& key) const;
    bool sectionExists(const QString& section) const;
    // Names in file order, first spelling of each.
    QStringList sections() const;
    QStringList keys(const QString& section) const;

    // Creates the file, the section or the key as needed and replaces an earlier
    // value; an empty value leaves "Key=". Raises corvane::Exception
    // "Unable to write to <path>" when the file cannot be written, and leaves
    // the file as it was.
    void writeString(const QString& section, const QString& key, const QString& value);
    void writeInt(const QString& section, const QString& key, int value);
    // Removes the key (all its lines in the section); nothing happens when absent.
    void removeKey(const QString& section, const QString& key);

    // The text form of a value in the file, and back (see above). Public for tests.
    static QString encodeValue(const QString& value);
    static QString decodeValue(const QString& stored);
    // Parses the integer forms described at readInt; false when it is not one.
    static bool parseInt(const QString& text, int* result);

private:
    QString m_path;
};

} // namespace corvane::sys
