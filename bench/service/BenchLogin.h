#pragma once
// Signs a bench user up and logs it in through the client's login service.
#include "client/service/RORemoteService.h"
#include "contract/CVSMSLibrary_Intf.h"
#include "platform/Exception.h"

#include <QString>

namespace corvane::bench {

inline void signUpAndLogIn(TRORemoteService& login, const QString& user)
{
    using namespace Qt::StringLiterals;
    QString a;
    QString b;
    login.asLoginService()->RegisterNewUser(
        u"Bench"_s, u"Mark"_s, user, u"pw"_s, u"b@example.org"_s, u"0771"_s, a, b);
    qint32 credit = 0;
    bool demo = false;
    if (!login.asLoginService()->Login(user, u"pw"_s, credit, demo, a))
        throw Exception(u"login failed"_s);
}

} // namespace corvane::bench
