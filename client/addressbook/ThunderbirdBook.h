#pragma once
// The personal address book of the desktop mail program (Thunderbird), read
// without starting it: the default profile is found through its profiles.ini,
// and the book is the profile's "abook.sqlite".
#include "client/addressbook/VCardReader.h"

#include <QList>
#include <QString>

// The abook.sqlite of the default profile under `homeDir` (the user's home
// folder), looking in the usual places of the program (its own folder, the
// snap and flatpak folders); empty when there is none.
QString FindThunderbirdAddressBook(const QString& homeDir);

// The profile folder that a profiles.ini names as the default: the default of
// an [Install...] section, else the profile marked Default=1, else the only
// profile; empty when none exists on disk.
QString DefaultProfileFolder(const QString& profilesIni);

// The contacts of an address book, in the book's order: names and mobile
// number from the card's properties (FirstName, LastName, CellularNumber)
// or, in newer books, from the vCard the card keeps. The book is copied
// before it is read, so a running mail program is never disturbed. Raises
// EImportError when the file cannot be read as an address book.
QList<TImportedContact> ReadThunderbirdAddressBook(const QString& path);
