#pragma once
// The four settings operations that the main window offers every other window.
// Dialogs take this interface instead of the main window itself, so that they
// can be driven in tests over a plain settings file.
#include <QString>

namespace corvane::sys {

class ISettingsAccess
{
public:
    virtual ~ISettingsAccess() = default;

    // The stored text; empty when the section or key is absent.
    virtual QString ReadSetting(const QString& section, const QString& key) const = 0;
    // Writes at once; raises corvane::Exception("Unable to write to <path>") when the write fails.
    virtual void WriteSetting(const QString& section, const QString& key, const QString& value) = 0;
    // Decimal or "0x" hexadecimal text; 0 when absent or not a number.
    virtual int ReadIntSetting(const QString& section, const QString& key) const = 0;
    virtual void WriteIntSetting(const QString& section, const QString& key, int value) = 0;
};

} // namespace corvane::sys
