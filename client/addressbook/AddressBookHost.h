#pragma once
// What the address-book windows need of the main window: the custom field
// captions, the user's locale dialling code and the settings. The main window
// fills one in; tests give their own.
#include <QString>

#include <array>
#include <functional>

namespace corvane::sys {
class ISettingsAccess;
}

struct TAddressBookHost
{
    // The captions of the three custom fields ("Custom 1"... when unnamed).
    std::function<std::array<QString, 3>()> GetCustomFieldCaptions;
    // The dialling code of the user's locale (the country of new contacts).
    std::function<QString()> GetLocaleCountryCode;
    // The settings (section Options, key AddressBookImport chooses the mail
    // address book of the import); may be null.
    corvane::sys::ISettingsAccess* Settings = nullptr;
    // The user's home folder, where the mail program keeps its profiles;
    // empty means the real home folder.
    QString HomeFolder;
};

// One group of the check lists: its identity.
struct TGroupRecord
{
    int GroupID = 0;
};
