/*
 * Returns the four demo accounts the sandbox prints: the identity-service sign-ins first, then the
 * directory ones, each with its e-mail and password.
 */
#include "sandbox/DemoAccounts.h"

namespace sandbox {

QList<TDemoAccount> DemoAccounts()
{
    return {
        {TDemoSignIn::IdentityService, QStringLiteral("demo@kovamind.tw"), QStringLiteral("Demo1234")},
        {TDemoSignIn::IdentityService, QStringLiteral("chen.meiling@hengda-tech.com.tw"),
         QStringLiteral("Filora#2024")},
        {TDemoSignIn::Directory, QStringLiteral("wang.xiaoming@tavrel.com.tw"),
         QStringLiteral("Tavrel#2024")},
        {TDemoSignIn::Directory, QStringLiteral("lee.shufen@tavrel.com.tw"), QStringLiteral("Ldap-Demo-88")},
    };
}

} // namespace sandbox
