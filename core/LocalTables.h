#pragma once

#include <QDateTime>
#include <QString>

namespace kovamind {

// One row of each table of the local database, as the program reads and writes it.

struct TBillDataRow final { // a bill type
    QString BillID;
    QString BillName;
    QString KeyWord;
    QString PromptID;
    QString PromptWord;
    QString MasterNeedFields;
    QString DetailNeedFields;
    QString UseServiceName;
    QString UseEngineName;
    QString Description;
};

struct TEngineDataRow final { // a recognition engine; AppKey as stored (scrambled)
    QString EngineID;
    QString EngineName;
    QString Description;
    QString URL;
    QString AppKey;
    QString Header;
    QString Body;
    QString ReturnData;
    QString ReturnMessage;
    int IsDefault = 0;
};

struct TProductServiceDataRow final { // an ERP open-API service bills are posted to
    QString ID;
    QString Name;
    int Type = 0;
    QString URL;
    QString AppKey;
    QString ServiceName;
    QString Header;
    QString Body;
    QString MasterData;
    QString DetailData;
    QString Description;
    QString CallERPType;
    QString CallERPProg;
    QString CallERPParam;
};

// A bill type joined with its engine and product service (the column aliases of the join).
struct TBillTypeJoinRow final {
    TBillDataRow Bill;
    QString EngineName;
    QString EngineURL;
    QString EngineAppKey;
    QString EngineHeader;
    QString EngineBody;
    QString EngineReturnData;
    QString EngineReturnMessage;
    int EngineIsDefault = 0;
    QString ProductName;
    int ProductType = 0;
    QString ProductURL;
    QString ProductAppKey;
    QString ProductServiceName;
    QString ProductHeader;
    QString ProductBody;
    QString ProductMasterData;
    QString ProductDetailData;
    QString CallERPType;
    QString CallERPProg;
    QString CallERPParam;
};

struct TLearnDataRow final { // a learned correction
    QString BillID;          // the bill type's name
    QString FieldName;       // "Header" or "Detail"
    QString SourceWord;
    QString CorrectWord;
    int IntelligentLevel = 1;
    int DataLength = 0;
};

struct TRecognitionDataRow final { // a cached recognition answer
    QString FileName;
    QString FileTime;
    QString FilePath;
    QString RecognitionDate; // "YYYYMMDD"
    QDateTime RecognitionTime;
    QString JsonData;
};

} // namespace kovamind
