-- Seed data of the local database. "@SandboxURL@" stands for the sandbox's HTTPS base address
-- (https://localhost:<port>) and the "@...Path@" names for the paths its engines and open API
-- listen on; both are filled in when the sandbox makes the file, and the engines' and product
-- services' keys are filled in scrambled at the same time.
-- Memo values are stored as the designer stores them: every line followed by a line break.
-- The ERP takes dates as yyyyMMdd and numbers without separators: every date column's name holds
-- "日期" (the bill window then keeps only its digits), and every prompt asks for plain numbers.

INSERT INTO EngineData (EngineID, EngineName, Description, URL, AppKey, Header, Body, ReturnData, ReturnMessage, IsDefault) VALUES
('E001', 'Kovamind', 'Kovamind 文件辨識引擎：以圖檔與提示詞辨識單據，回覆 result 陣列。',
 '@SandboxURL@@KovamindEnginePath@', '', 'Content-Type=application/json
kova-api-key=%%EngineAppKey%%
', '{"prompt":"%%Text%%","image":"%%Base64%%","mimeType":"%%MimeType%%"}
', 'result', 'message', 1),
('E002', 'Gemini', 'Gemini 多模態模型：回覆 candidates[0].content.parts[0].text。',
 '@SandboxURL@@GeminiEnginePath@', '', 'Content-Type=application/json
x-goog-api-key=%%EngineAppKey%%
', '{"contents":[{"role":"user","parts":[{"text":"%%Content%%"},{"inline_data":{"mime_type":"%%MimeType%%","data":"%%Base64%%"}}]}]}
', 'candidates', 'error', 0),
('E003', 'Filora', 'Filora 知識平台：先上傳檔案取得檔案編號，再以事件串流回覆辨識結果。',
 '@SandboxURL@@FiloraEnginePath@', '', 'Content-Type=application/json
token=%%AppKey%%
tav-kai-api-key=%%EngineAppKey%%
Accept-Language=zh-TW
', '{"query":"%%Content%%","files":[{"type":"image","transfer_method":"local_file","upload_file_id":"%%DMCID%%"}],"response_mode":"streaming"}
', 'answer', 'message', 0),
('E004', 'OpenAI', 'OpenAI 相容的視覺模型服務：回覆 choices[0].message.content。',
 '@SandboxURL@@OpenAIEnginePath@', '', 'Content-Type=application/json
Authorization=Bearer %%EngineAppKey%%
', '{"model":"kova-vision-ocr","messages":[{"role":"user","content":[{"type":"text","text":"%%Content%%"},{"type":"image_url","image_url":{"url":"data:%%MimeType%%;base64,%%Base64%%"}}]}]}
', 'choices', 'error', 0);

INSERT INTO ProductServiceData (ID, Name, Type, URL, AppKey, ServiceName, Header, Body, MasterData, DetailData, Description, CallERPType, CallERPProg, CallERPParam) VALUES
('OAP-000001', '訂單建立服務', 1, '@SandboxURL@@OAPPath@', '', 'kovamind.cop.order.create', 'Content-Type=application/json;charset=utf-8
tav-service={"prod":"KOVA","name":"%%ServiceName%%"}
tav-appkey=%%ProductAppKey%%
tav-datakey={"EntId":"","CompanyId":"%%CompanyID%%"}
tav-host={"ver":"5.7","prod":"TavrelKovamind","ip":"%%IP%%","id":"","lang":"zh_TW","acct":"%%UserID%%","timestamp":"%%TimeStamp%%"}
tav-reqid=%%GUID%%
', '{"std_data":{"parameter":{"master":{
%%BodyMaster%%},"detail":[
%%BodyDetail%%]}}}
', '"TC003":"%%單據日期%%",
"TC004":"%%客戶名稱%%",
"TC008":"%%交易幣別%%",
"TC012":"%%採購單號%%",
"TC001":"220"
', '{
"TD003":"%%SeqNo%%",
"TD004":"%%品號%%",
"TD008":"%%採購數量%%",
"TD011":"%%採購單價%%",
"TD012":"%%採購金額%%",
"TD013":"%%預交日期%%",
"TD001":"220"
}
', '以 ERP 開放介面新增客戶訂單（單別 220），單身依品號、數量、單價與預交日期建立。', '0', 'COPI06', 'Key=TC001,TC002
'),
('OAP-000002', '採購單轉訂單服務', 1, '@SandboxURL@@OAPPath@', '', 'kovamind.cop.order.create', 'Content-Type=application/json;charset=utf-8
tav-service={"prod":"KOVA","name":"%%ServiceName%%"}
tav-appkey=%%ProductAppKey%%
tav-datakey={"EntId":"","CompanyId":"%%CompanyID%%"}
tav-host={"ver":"5.7","prod":"TavrelKovamind","ip":"%%IP%%","id":"","lang":"zh_TW","acct":"%%UserID%%","timestamp":"%%TimeStamp%%"}
tav-reqid=%%GUID%%
', '{"std_data":{"parameter":{"data":{"master":{
%%BodyMaster%%},"detail":[
%%BodyDetail%%]}}}}
', '"TC003":"%%單據日期%%",
"TC004":"%%客戶名稱%%",
"TC008":"%%交易幣別%%",
"TC012":"%%採購單號%%",
"TC001":"220"
', '{
"TD003":"%%SeqNo%%",
"TD004":"%%品號%%",
"TD008":"%%採購數量%%",
"TD011":"%%採購單價%%",
"TD013":"%%預交日期%%",
"TD001":"220"
}
', '客戶的採購單或請購單轉為本公司的客戶訂單（單別 220），以採購單號作為客戶單號。', '0', 'COPI06', 'Key=TC001,TC002
');

INSERT INTO BillData (BillID, BillName, KeyWord, PromptID, PromptWord, MasterNeedFields, DetailNeedFields, UseServiceName, UseEngineName, Description) VALUES
('B001', '訂單', '訂單', 'A01',
'使用者提供的採購單憑證圖檔，這個圖檔用來說明採購的內容分為兩個部分，上半部是採購單主要資料，最上面的資料一般是標示客戶名稱，下半部是採購單明細資料，是用表格做呈現，每一筆明細資料框內可能有1~3列的列數呈現資料內容，每一筆明細間會以橫線做區隔。
幫我把內容擷取出來，上半部跟下半部的資料用欄位名稱+欄位內容做呈現，並以Json格式做為回覆資料，主要資料Tag名稱為master，明細資料Tag名稱為detail，主要資料擷取的欄位為客戶名稱、採購單號、單據日期、交易幣別、課稅別、運輸方式，明細資料擷取的欄位為品號、採購數量、採購單價、採購金額、預交日期，其中採購數量、採購單價、採購金額皆是數字或是空白內容，數字不含千分位符號，回覆內容只要Json資料即可，不用前後說明資料
',
'TC003,TC004
', 'TD004,TD008,TD011
', '訂單建立服務', 'Kovamind', '客戶寄來的訂購單據，辨識後新增為 ERP 客戶訂單。'),
('B002', '採購單', '採購單', 'A02',
'使用者提供的是客戶的採購單圖檔，上半部是採購單主要資料，標示客戶名稱、採購單號、單據日期與交易幣別，下半部是採購明細表格，每一列是一個品項。
請把內容擷取出來，以Json格式回覆，主要資料Tag名稱為master，明細資料Tag名稱為detail，主要資料擷取的欄位為客戶名稱、採購單號、單據日期、交易幣別，明細資料擷取的欄位為品號、品名、採購數量、採購單價、預交日期，其中採購數量與採購單價皆是數字或是空白內容，數字不含千分位符號，回覆內容只要Json資料即可，不用前後說明資料
',
'TC004
', 'TD004,TD008
', '採購單轉訂單服務', 'Gemini', '客戶的正式採購單，辨識後轉為 ERP 客戶訂單。'),
('B003', '請購單', '請購單', 'A03',
'使用者提供的是客戶內部的請購單圖檔，上半部是請購單主要資料，標示客戶名稱、請購單號（視為採購單號）、單據日期與交易幣別，下半部是請購明細表格。
請把內容擷取出來，以Json格式回覆，主要資料Tag名稱為master，明細資料Tag名稱為detail，主要資料擷取的欄位為客戶名稱、採購單號、單據日期、交易幣別，明細資料擷取的欄位為品號、品名、採購數量、採購單價、預交日期，其中採購數量與採購單價皆是數字或是空白內容，數字不含千分位符號，回覆內容只要Json資料即可，不用前後說明資料
',
'TC004
', 'TD004,TD008
', '採購單轉訂單服務', 'OpenAI', '客戶的請購單，辨識後轉為 ERP 客戶訂單。'),
('B004', '委外採購單', '委外採購單', 'A04',
'使用者提供的是客戶的委外加工採購單圖檔，上半部是主要資料，標示客戶名稱、採購單號、單據日期、交易幣別，下半部是委外加工明細表格。
請把內容擷取出來，以Json格式回覆，主要資料Tag名稱為master，明細資料Tag名稱為detail，主要資料擷取的欄位為客戶名稱、採購單號、單據日期、交易幣別、課稅別、運輸方式，明細資料擷取的欄位為品號、採購數量、採購單價、採購金額、預交日期，其中採購數量、採購單價、採購金額皆是數字或是空白內容，數字不含千分位符號，回覆內容只要Json資料即可，不用前後說明資料
',
'TC003,TC004
', 'TD004,TD008,TD011
', '訂單建立服務', 'Filora', '客戶委外加工的採購單，辨識後新增為 ERP 客戶訂單。');
