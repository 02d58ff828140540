#pragma once
// The settings file of the client behind the four settings operations: a thin
// layer over IniFile that keeps no copy of its own.
#include "platform/system/IniFile.h"
#include "platform/system/SettingsAccess.h"

namespace corvane::sys {

class TSettingsFile : public ISettingsAccess
{
public:
    explicit TSettingsFile(const QString& path)
        : m_file(path)
    { }

    IniFile& file() { return m_file; }
    const IniFile& file() const { return m_file; }

    QString ReadSetting(const QString& section, const QString& key) const override
    {
        return m_file.readString(section, key);
    }
    void WriteSetting(const QString& section, const QString& key, const QString& value) override
    {
        m_file.writeString(section, key, value);
    }
    int ReadIntSetting(const QString& section, const QString& key) const override
    {
        return m_file.readInt(section, key);
    }
    void WriteIntSetting(const QString& section, const QString& key, int value) override
    {
        m_file.writeInt(section, key, value);
    }

private:
    IniFile m_file;
};

} // namespace corvane::sys
