/*
 * Stands in for the main window behind the options dialog. Each call is appended to a list or
 * counter that tests read afterwards, and the skin calls also update the current built-in number
 * and skin file. Applying a built-in skin clears the skin file, and applying a file sets the
 * built-in number to 0, so the Current methods report what was applied last.
 */
#pragma once
// An options-dialog host that records what the dialog asks of the main window.
#include "client/personal/OptionsHost.h"
#include "client/personal/SkinEngine.h"

#include <QStringList>

#include <functional>

namespace corvane::test {

class FakeOptionsHost : public IOptionsHost
{
public:
    void SetSignatureSize(int size) override { signatureSizes << size; }
    void BuildPhrasesMenu() override { ++phraseMenuBuilds; }
    void BuildMsgsMenu() override { ++msgMenuBuilds; }
    void ApplyBuiltInSkin(int number) override
    {
        appliedBuiltIn << number;
        builtIn = number;
        skinFile = TSkinManager::NoSkinFile();
    }
    void ApplySkinFile(const QString& name) override
    {
        // With failSkinFile set, the file is neither recorded nor made current, as an unusable
        // skin would be.
        if (failSkinFile)
            throw ESkinError(QStringLiteral("The skin file %1 cannot be used.").arg(name));
        appliedFiles << name;
        skinFile = name;
        builtIn = 0;
    }
    int CurrentBuiltInSkin() const override { return builtIn; }
    QString CurrentSkinFile() const override { return skinFile; }
    QString SkinsFolder() const override { return skinsFolder; }

    QList<int> signatureSizes;
    int phraseMenuBuilds = 0;
    int msgMenuBuilds = 0;
    QList<int> appliedBuiltIn;
    QStringList appliedFiles;
    int builtIn = 0;
    QString skinFile = TSkinManager::NoSkinFile();
    QString skinsFolder;
    bool failSkinFile = false;
};

} // namespace corvane::test
