-- The local database of Kovamind (Kovamind.db), supplied with the program. The program never
-- creates, alters or drops a table; this is the schema its statements expect.

-- Bill types ("來源單據").
CREATE TABLE BillData (
  BillID TEXT NOT NULL PRIMARY KEY,
  BillName TEXT,
  KeyWord TEXT,
  PromptID TEXT,
  PromptWord TEXT,
  MasterNeedFields TEXT,
  DetailNeedFields TEXT,
  UseServiceName TEXT,
  UseEngineName TEXT,
  Description TEXT
);

-- Recognition engines ("辨識引擎"). AppKey is stored scrambled; an empty key is stored empty.
CREATE TABLE EngineData (
  EngineID TEXT NOT NULL PRIMARY KEY,
  EngineName TEXT,
  Description TEXT,
  URL TEXT,
  AppKey TEXT,
  Header TEXT,
  Body TEXT,
  ReturnData TEXT,
  ReturnMessage TEXT,
  IsDefault INTEGER
);

-- Product services ("串接產品"): the ERP open-API services bills are posted to.
CREATE TABLE ProductServiceData (
  ID TEXT NOT NULL PRIMARY KEY,
  Name TEXT,
  Type INTEGER,
  URL TEXT,
  AppKey TEXT,
  ServiceName TEXT,
  Header TEXT,
  Body TEXT,
  MasterData TEXT,
  DetailData TEXT,
  Description TEXT,
  CallERPType TEXT,
  CallERPProg TEXT,
  CallERPParam TEXT
);

-- Learned corrections: one correct word per bill type name, grid and source word.
CREATE TABLE LearnData (
  BillID TEXT NOT NULL,
  FieldName TEXT NOT NULL,
  SourceWord TEXT NOT NULL,
  CorrectWord TEXT,
  IntelligentLevel INTEGER,
  DataLength INTEGER,
  UNIQUE (BillID, FieldName, SourceWord)
);

-- Recognition cache: one answer per file name and modification time.
CREATE TABLE RecognitionData (
  FileName TEXT NOT NULL,
  FileTime TEXT NOT NULL,
  FilePath TEXT,
  RecognitionDate TEXT,
  RecognitionTime DATETIME,
  JsonData TEXT,
  UNIQUE (FileName, FileTime)
);

CREATE INDEX RecognitionDataByDate ON RecognitionData (RecognitionDate);
