#pragma once
// Settings held in memory for tests: sections and keys matched without regard
// to letter case, like the settings file. A test can make every write fail to
// see how a window copes with a refused write.
#include "platform/Exception.h"
#include "platform/system/SettingsAccess.h"

#include <QMap>
#include <QString>

namespace corvane::test {

class MemorySettings : public corvane::sys::ISettingsAccess
{
public:
    QString ReadSetting(const QString& section, const QString& key) const override
    {
        return m_values.value(id(section, key));
    }
    void WriteSetting(const QString& section, const QString& key, const QString& value) override
    {
        if (m_failWrites || (!m_failKey.isEmpty() && key.compare(m_failKey, Qt::CaseInsensitive) == 0))
            throw corvane::Exception(QStringLiteral("Unable to write to settings.ini"));
        m_values.insert(id(section, key), value);
        ++m_writes;
    }
    int ReadIntSetting(const QString& section, const QString& key) const override
    {
        const QString text = ReadSetting(section, key).trimmed();
        bool ok = false;
        const int value = text.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive)
            ? text.mid(2).toInt(&ok, 16)
            : text.toInt(&ok);
        return ok ? value : 0;
    }
    void WriteIntSetting(const QString& section, const QString& key, int value) override
    {
        WriteSetting(section, key, QString::number(value));
    }

    bool contains(const QString& section, const QString& key) const
    {
        return m_values.contains(id(section, key));
    }
    void setFailWrites(bool fail) { m_failWrites = fail; }
    // Makes writes of one key fail (empty: none).
    void setFailKey(const QString& key) { m_failKey = key; }
    int writeCount() const { return m_writes; }

private:
    static QString id(const QString& section, const QString& key)
    {
        return section.toLower() + QLatin1Char('/') + key.toLower();
    }

    QMap<QString, QString> m_values;
    bool m_failWrites = false;
    QString m_failKey;
    int m_writes = 0;
};

} // namespace corvane::test
