// Feeds arbitrary bytes to the settings file as its content and checks the
// rules that matter: every read returns, no value is longer than a read
// allows, a write changes only the key written and reads back exactly, and
// the version scan of the same bytes returns.
#include "platform/system/IniFile.h"
#include "platform/system/ProgramVersion.h"

#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace Qt::StringLiterals;
using corvane::sys::IniFile;

namespace {

const QString& filePath()
{
    static QTemporaryDir dir;
    static const QString path = dir.filePath(u"CVSMS.ini"_s);
    return path;
}

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        QFile file(filePath());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    (void)corvane::sys::readProgramVersion(filePath());

    IniFile ini(filePath());
    QHash<QString, QString> before;
    const QStringList sections = ini.sections();
    for (const QString& section : sections) {
        for (const QString& key : ini.keys(section)) {
            const QString value = ini.readString(section, key);
            check(value.size() <= IniFile::MaxValueLength);
            (void)ini.readInt(section, key);
            before.insert(section.toLower() + u'\n' + key.toLower(), value);
        }
    }

    // The written value is made of the input's bytes too, line breaks and all.
    const QString section = sections.isEmpty() ? u"Options"_s : sections.first();
    const QString written
        = QString::fromLatin1(reinterpret_cast<const char*>(data), qsizetype(std::min<size_t>(size, 64)));
    try {
        ini.writeString(section, u"FuzzKey"_s, written);
    } catch (...) {
        return 0; // names from the file that cannot be written are refused, not mangled
    }
    check(ini.readString(section, u"FuzzKey"_s) == written);
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        const qsizetype newline = it.key().indexOf(u'\n');
        const QString key = it.key().mid(newline + 1);
        if (key == u"fuzzkey"_s)
            continue;
        check(ini.readString(it.key().left(newline), key) == it.value());
    }
    return 0;
}
