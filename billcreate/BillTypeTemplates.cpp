/*
 * Maps a stored bill type row, or the window's record of the selected type, to the template
 * structures that recognition and submission use, and puts the plain engine and product keys into
 * the process values. The row overloads work on a copy returned by WithSingleValuesTrimmed. The
 * record overloads copy fields as they are.
 */
#include "billcreate/BillTypeTemplates.h"

#include "core/Crypto.h"

namespace kovamind {
namespace {

QString PlainKey(const QString &stored, const QString &keyWord)
{
    // An empty stored key gives an empty key without calling DecryptValue; otherwise the stored
    // text is trimmed before decryption and the result after.
    return stored.isEmpty() ? QString() : DecryptValue(keyWord, stored.trimmed()).trimmed();
}

} // namespace

TEngineTemplate EngineTemplateOf(const TBillTypeJoinRow &stored)
{
    const TBillTypeJoinRow row = WithSingleValuesTrimmed(stored);
    QString prompt = row.Bill.PromptWord;
    prompt.remove(QLatin1Char('\r'));
    prompt.remove(QLatin1Char('\n'));
    return {row.EngineName, row.EngineURL, row.EngineHeader, row.EngineBody, prompt};
}

TProductTemplate ProductTemplateOf(const TBillTypeJoinRow &stored)
{
    const TBillTypeJoinRow row = WithSingleValuesTrimmed(stored);
    return {row.ProductServiceName,    row.ProductURL,           row.ProductHeader,
            row.ProductBody,           row.ProductMasterData,    row.ProductDetailData,
            row.Bill.MasterNeedFields, row.Bill.DetailNeedFields};
}

TEngineTemplate EngineTemplateOf(const TOneBillCreateInfo &info)
{
    return {info.EngineName, info.EngineURL, info.EngineHeader, info.EngineBody, info.PromptWord};
}

TProductTemplate ProductTemplateOf(const TOneBillCreateInfo &info)
{
    return {info.ProductServiceName, info.ProductURL,    info.ProductHeader,    info.ProductBody,
            info.ProductMaster,      info.ProductDetail, info.MasterNeedFields, info.DetailNeedFields};
}

void ApplyBillTypeKeys(const TBillTypeJoinRow &row, TProcessValues &values, const QString &keyWord)
{
    values.EngineAppKey = PlainKey(row.EngineAppKey, keyWord);
    values.ProductAppKey = PlainKey(row.ProductAppKey, keyWord);
}

} // namespace kovamind
