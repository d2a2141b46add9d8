#pragma once

#include <QString>

namespace kovamind {

// The values that live for the whole run: written on the UI thread only. A worker task takes a
// copy of what it needs when it is started (copying is cheap: the texts are shared, not cloned)
// and never reads the live holder.
struct TProcessValues final {
    // ERP launch (command line)
    QString ERPUserID;
    QString CompanyID;
    // ERP client
    QString DatabaseID;
    QString ERPClientPath;
    bool ERPInstalled = false;
    // machine and account
    QString MachineIdentity;
    QString IPAddress;
    QString EMail;
    int RegType = 2;
    QString StoredPassword;
    // service credentials and addresses
    QString Token;
    QString AuthApp;
    QString IAMAuthApp;
    QString KBSAuthApp;
    QString AcceptLanguage;
    QString FiloraQAURL;
    QString FiloraKMOFileUpload;
    QString ServerServiceURLBySSL;
    QString ServerServiceURL;
    QString EnableRecognition = QStringLiteral("1");
    QString AppStoreSubcribed;
    QString FiloraSubcribed;
    // The user has chosen subscriptions (the settings file holds a list, or one changed in this
    // run): empty lists then mean "nothing subscribed", not a first run.
    bool SubscriptionsChosen = false;
    // template values of bill creation and submission
    QString EngineAppKey;
    QString ProductAppKey;
    QString ServiceName;
    QString NowDate;
    QString NowTime;
    QString TimeStamp;
    QString GUID;
    QString SeqNo;
};

// The live holder. UI thread only.
TProcessValues &ProcessValues();

} // namespace kovamind
