/*
 * Implements IOptionsHost by passing each call straight on to the message editor or the skin
 * manager it was given, adding nothing of its own. Exceptions from the skin manager, such as a
 * refused skin file, reach the options dialog unchanged.
 */
#include "client/personal/OptionsHost.h"

#include "client/compose/MsgEditor.h"
#include "client/personal/SkinEngine.h"

void TOptionsHost::SetSignatureSize(int size)
{
    m_editor.SetSignatureSize(size);
}

void TOptionsHost::BuildPhrasesMenu()
{
    m_editor.BuildPhrasesMenu();
}

void TOptionsHost::BuildMsgsMenu()
{
    m_editor.BuildMsgsMenu();
}

void TOptionsHost::BuildFormFieldsMenu()
{
    m_editor.BuildFormFieldsMenu();
}

void TOptionsHost::ApplyBuiltInSkin(int number)
{
    m_skins.ApplyBuiltInSkin(number);
}

void TOptionsHost::ApplySkinFile(const QString& name)
{
    m_skins.ApplySkinFile(name);
}

int TOptionsHost::CurrentBuiltInSkin() const
{
    return m_skins.CurrentBuiltInSkin();
}

QString TOptionsHost::CurrentSkinFile() const
{
    return m_skins.CurrentSkinFile();
}

QString TOptionsHost::SkinsFolder() const
{
    return m_skins.SkinsFolder();
}
