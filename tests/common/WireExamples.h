#pragma once
// The worked examples of the binary message format, shared by the codec, proxy
// and channel tests. All carry the client identity kClientId.
#include <QByteArray>
#include <QUuid>

namespace corvane::test {

// Bytes written as hex pairs, spaces and line breaks ignored.
inline QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', "").replace('\n', ""));
}

inline const QUuid kClientId{QStringLiteral("{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}")};

// Login request: UserID "alice", Password "s3cret!".
inline const QByteArray kLoginRequest = hex("52 4F 31 30 37 00 00 00 00 00 00 00 3C 2D 1E 0F"
                                            "5A 4B 78 69 87 96 A5 B4 C3 D2 E1 F0 0C 00 00 00"
                                            "4C 6F 67 69 6E 53 65 72 76 69 63 65 05 00 00 00"
                                            "4C 6F 67 69 6E 05 00 00 00 61 6C 69 63 65 07 00"
                                            "00 00 73 33 63 72 65 74 21");
// Its reply: Result true, Credit 250, Demo false, serverMsg "Welcome".
inline const QByteArray kLoginReply = hex("52 4F 31 30 37 00 00 00 00 00 00 00 3C 2D 1E 0F"
                                          "5A 4B 78 69 87 96 A5 B4 C3 D2 E1 F0 0C 00 00 00"
                                          "4C 6F 67 69 6E 53 65 72 76 69 63 65 0D 00 00 00"
                                          "4C 6F 67 69 6E 52 65 73 70 6F 6E 73 65 01 00 00"
                                          "00 FA 00 00 00 00 00 00 00 07 00 00 00 57 65 6C"
                                          "63 6F 6D 65");
// ESendMsgFailure "Insufficient credit", ErrorID 1001.
inline const QByteArray kSendFailure = hex("52 4F 31 30 37 00 01 00 00 00 00 00 3C 2D 1E 0F"
                                           "5A 4B 78 69 87 96 A5 B4 C3 D2 E1 F0 0F 00 00 00"
                                           "45 53 65 6E 64 4D 73 67 46 61 69 6C 75 72 65 13"
                                           "00 00 00 49 6E 73 75 66 66 69 63 69 65 6E 74 20"
                                           "63 72 65 64 69 74 E9 03 00 00");
// The login reply with its body deflated.
inline const QByteArray kLoginReplyCompressed = hex("52 4F 31 30 37 01 00 00 00 00 00 00 3C 2D 1E 0F"
                                                    "5A 4B 78 69 87 96 A5 B4 C3 D2 E1 F0 78 9C E3 61"
                                                    "60 60 F0 C9 4F CF CC 0B 4E 2D 2A CB 4C 4E E5 85"
                                                    "F1 83 52 8B 0B F2 F3 8A 53 19 81 02 BF 18 20 80"
                                                    "1D 88 C3 53 73 92 F3 73 53 01 9E 6E 0D FA");

} // namespace corvane::test
