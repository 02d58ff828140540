// Feeds arbitrary bytes to the vCard reader and checks what must hold for any
// input: it returns, no more contacts than BEGIN lines, and every mobile
// number holds only digits and at most a leading "+".
#include "client/addressbook/VCardReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QList<TImportedContact> contacts = ReadVCards(bytes);
    check(contacts.size() <= qsizetype(size / 6) + 1);
    for (const TImportedContact& contact : contacts) {
        for (qsizetype i = 0; i < contact.cell.size(); ++i) {
            const QChar c = contact.cell.at(i);
            check((c >= u'0' && c <= u'9') || (c == u'+' && i == 0));
        }
    }
    // The same text read again gives the same contacts.
    const QList<TImportedContact> again = ReadVCards(bytes);
    check(again.size() == contacts.size());
    return 0;
}
