/*
 * Keeps one process-wide record of the chosen bill type and fills it from a bill-type join row.
 * ApplyBillTypeJoin resets the record, then copies the trimmed row's fields into it. It also
 * strips line breaks from the prompt word and decrypts the stored engine and product keys into the
 * process values. BillTypeNotReadyMessage then tells callers whether the record can be used,
 * judged only by whether the bill name is empty.
 */
#include "billcreate/BillCreateInfo.h"

#include "core/Crypto.h"

namespace kovamind {

TOneBillCreateInfo &OneBillCreateInfo()
{
    // A function-local static, built on the first call and shared by every caller after that; C++
    // makes its first construction safe across threads.
    static TOneBillCreateInfo info;
    return info;
}

namespace {

QString DecryptedKey(const QString &stored)
{
    // An empty stored value gives an empty key without calling DecryptValue. Any other value is
    // decrypted with an empty first argument, and the result is trimmed.
    return stored.isEmpty() ? QString() : DecryptValue(QString(), stored).trimmed();
}

} // namespace

TBillTypeJoinRow WithSingleValuesTrimmed(TBillTypeJoinRow row)
{
    // Only these one-value fields are trimmed. PromptWord, the engine and product headers, bodies,
    // return and data sections, CallERPParam and the need lists are not in the list, so they keep
    // their blanks and line breaks.
    for (QString *value :
         {&row.Bill.BillName, &row.Bill.PromptID, &row.Bill.UseServiceName, &row.Bill.UseEngineName,
          &row.EngineName, &row.EngineURL, &row.EngineAppKey, &row.ProductName, &row.ProductURL,
          &row.ProductAppKey, &row.ProductServiceName, &row.CallERPType, &row.CallERPProg})
        *value = value->trimmed();
    return row;
}

void ApplyBillTypeJoin(const std::optional<TBillTypeJoinRow> &row, TOneBillCreateInfo &info,
                       TProcessValues &values)
{
    // Reset first, so an absent row leaves every string empty and both ints at 0, with nothing
    // left over from the previous bill type.
    info = TOneBillCreateInfo();
    if (row) {
        const TBillTypeJoinRow r = WithSingleValuesTrimmed(*row);
        info.BillID = r.Bill.BillID;
        info.BillName = r.Bill.BillName;
        info.PromptID = r.Bill.PromptID;
        info.PromptWord = r.Bill.PromptWord;
        info.MasterNeedFields = r.Bill.MasterNeedFields;
        info.DetailNeedFields = r.Bill.DetailNeedFields;
        info.UseEngineName = r.Bill.UseEngineName;
        info.UseServiceName = r.Bill.UseServiceName;
        info.EngineName = r.EngineName;
        info.EngineURL = r.EngineURL;
        info.EngineAppKey = r.EngineAppKey;
        info.EngineHeader = r.EngineHeader;
        info.EngineBody = r.EngineBody;
        info.EngineReturnData = r.EngineReturnData;
        info.EngineReturnMessage = r.EngineReturnMessage;
        info.EngineIsDefault = r.EngineIsDefault;
        info.ProductName = r.ProductName;
        info.ProductType = r.ProductType;
        info.ProductURL = r.ProductURL;
        info.ProductAppKey = r.ProductAppKey;
        info.ProductServiceName = r.ProductServiceName;
        info.ProductHeader = r.ProductHeader;
        info.ProductBody = r.ProductBody;
        info.ProductMaster = r.ProductMasterData;
        info.ProductDetail = r.ProductDetailData;
        info.ProductCallERPType = r.CallERPType;
        info.ProductCallERPProg = r.CallERPProg;
        info.ProductCallERPParam = r.CallERPParam;
    }
    // Runs even without a row, and removes breaks anywhere in the text, not only at its ends:
    // "A\r\nB" becomes "AB".
    info.PromptWord.remove(QLatin1Char('\r'));
    info.PromptWord.remove(QLatin1Char('\n'));
    // Keys are read from the freshly filled record, so an absent row also empties both keys in the
    // process values.
    values.EngineAppKey = DecryptedKey(info.EngineAppKey);
    values.ProductAppKey = DecryptedKey(info.ProductAppKey);
}

QString BillTypeNotReadyMessage(const TOneBillCreateInfo &info)
{
    if (info.IsEmpty())
        return QStringLiteral("所選單據沒有設定資料，請先在設計器中設定單據、辨識引擎與生單服務");
    return QString();
}

} // namespace kovamind
