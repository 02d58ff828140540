#pragma once
// What the options dialog needs of the main window besides the settings: the
// signature size and menus of the message editor, and the skin operations.
// TOptionsHost implements it over the editor controller and the skin manager,
// so the main window can hand one over without writing any of it.
#include <QString>

class TMsgEditor;
class TSkinManager;

class IOptionsHost
{
public:
    virtual ~IOptionsHost() = default;

    virtual void SetSignatureSize(int size) = 0;
    virtual void BuildPhrasesMenu() = 0;
    virtual void BuildMsgsMenu() = 0;
    // The form-field menu, whose custom entries carry the custom field names.
    virtual void BuildFormFieldsMenu() { }

    virtual void ApplyBuiltInSkin(int number) = 0;
    virtual void ApplySkinFile(const QString& name) = 0;
    virtual int CurrentBuiltInSkin() const = 0;
    virtual QString CurrentSkinFile() const = 0;
    // The folder whose "*.skn" files are the additional skins.
    virtual QString SkinsFolder() const = 0;
};

class TOptionsHost : public IOptionsHost
{
public:
    TOptionsHost(TMsgEditor& editor, TSkinManager& skins)
        : m_editor(editor)
        , m_skins(skins)
    { }

    void SetSignatureSize(int size) override;
    void BuildPhrasesMenu() override;
    void BuildMsgsMenu() override;
    void BuildFormFieldsMenu() override;
    void ApplyBuiltInSkin(int number) override;
    void ApplySkinFile(const QString& name) override;
    int CurrentBuiltInSkin() const override;
    QString CurrentSkinFile() const override;
    QString SkinsFolder() const override;

private:
    TMsgEditor& m_editor;
    TSkinManager& m_skins;
};
