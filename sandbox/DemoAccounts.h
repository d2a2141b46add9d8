#pragma once

#include <QList>
#include <QString>

namespace sandbox {

// How a demo account signs in to the client.
enum class TDemoSignIn {
    IdentityService, // enable page "啟用AI助理" or the sign-in prompt
    Directory,       // experience zone "啟用體驗區" (the company directory)
};

// An account the demo offers a new user. Every one has its identity-service or directory
// account and its platform user record, so it goes from sign-in to a filled assistant list.
struct TDemoAccount final {
    TDemoSignIn signIn;
    QString email;
    QString password;
};

// The accounts the sandbox prints for a person trying the client, in the order printed.
QList<TDemoAccount> DemoAccounts();

} // namespace sandbox
