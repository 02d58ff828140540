/*
 * Reads comma-separated text into numbered records in one pass over the characters, and writes
 * fields and records back in the same quoting form. parseCsv tracks the record being built, the
 * current field, and whether it is inside a quoted field or just past one. csvRecord quotes each
 * field through csvField so that parseCsv can read the output back.
 */
#include "tools/cvsms-data/Csv.h"

using namespace Qt::StringLiterals;

namespace corvane::datatool {

QList<CsvRecord> parseCsv(const QString& input)
{
    QStringView text(input);
    if (text.startsWith(QChar(0xFEFF)))
        text = text.mid(1);

    QList<CsvRecord> records;
    QStringList record;
    int recordLine = 1;
    QString field;
    bool quoted = false; // inside a quoted field
    // Set on the closing quote so that anything other than a comma or a line break after it is
    // refused. endField clears it.
    bool afterQuote = false; // a quoted field has just been closed
    int line = 1; // line where the current character is
    int quoteLine = 0; // line where the open quote started

    auto endField = [&] {
        record.append(field);
        field.clear();
        afterQuote = false;
    };
    auto endRecord = [&] {
        endField();
        records.append({ recordLine, record });
        record.clear();
    };

    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"') {
                // A doubled quote inside quotes stands for one quote. For "a""b" the field becomes
                // a"b, and i skips the second quote.
                if (i + 1 < n && text[i + 1] == u'"') {
                    field += u'"';
                    ++i;
                } else {
                    quoted = false;
                    afterQuote = true;
                }
            } else {
                // A line break inside quotes stays in the field but is still counted, so later
                // records and errors report the right line.
                if (c == u'\n')
                    ++line;
                field += c;
            }
            continue;
        }
        if (c == u',') {
            endField();
        } else if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') {
            // handled with the '\n' that follows
        } else if (c == u'\n') {
            endRecord();
            ++line;
            // The next record starts on the line after this break.
            recordLine = line;
        } else if (afterQuote) {
            throw ECsvError(u"Line %1: unexpected text after a closing quote."_s.arg(line));
        } else if (c == u'"' && field.isEmpty()) {
            quoted = true;
            quoteLine = line;
        } else {
            field += c;
        }
    }
    if (quoted)
        throw ECsvError(u"Line %1: a quoted field is not closed."_s.arg(quoteLine));
    // Text after the last line break still forms a record. afterQuote catches a final field
    // written as an empty quoted pair, which leaves both field and record empty.
    if (!field.isEmpty() || !record.isEmpty() || afterQuote)
        endRecord();
    return records;
}

QString csvField(const QString& value)
{
    const bool needsQuotes = value.contains(u',') || value.contains(u'"') || value.contains(u'\n')
        || value.contains(u'\r') || (!value.isEmpty() && (value.front().isSpace() || value.back().isSpace()));
    if (!needsQuotes)
        return value;
    QString escaped = value;
    escaped.replace(u"\""_s, u"\"\""_s);
    return u'"' + escaped + u'"';
}

QString csvRecord(const QStringList& fields)
{
    QStringList out;
    out.reserve(fields.size());
    for (const QString& f : fields)
        out.append(csvField(f));
    return out.join(u',');
}

} // namespace corvane::datatool
