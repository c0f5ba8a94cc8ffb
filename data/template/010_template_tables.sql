-- The ten template tables that every year database starts with, empty. A year database is a copy
-- of this file; its links to the shared system tables are added when the year is created.
--
-- Column order matters: packs carry the tables column for column and the 2006 migration inserts
-- into ReportHiddenField by position. Text columns fold case as Jet's do (captions and column
-- names are compared that way). Yes/no columns are BOOLEAN, holding 1 or 0 and starting out false;
-- the page settings of ReportM stay Null until page setup is saved.

CREATE TABLE ReportM (
    Id           INTEGER PRIMARY KEY AUTOINCREMENT,
    YearId       INTEGER,
    Caption      VARCHAR(30) COLLATE NOCASE,
    ShowStr      VARCHAR(200) COLLATE NOCASE,
    RepNum       VARCHAR(30) COLLATE NOCASE,
    RepType      INTEGER,
    TotalType    INTEGER,
    MoneyUnit    INTEGER,
    BudgetType   INTEGER,
    AdaptScope   INTEGER,
    UnitType     VARCHAR(2) COLLATE NOCASE,
    PageNum      INTEGER,
    StartRow     INTEGER,
    TailRow      INTEGER,
    RowNum       INTEGER,
    ColNum       INTEGER,
    TotalShowCol INTEGER,
    TableName    VARCHAR(50) COLLATE NOCASE,
    IsPack       BOOLEAN DEFAULT 0,
    IsApply      BOOLEAN DEFAULT 0,
    SheetSize    INTEGER,
    PaperOrient  INTEGER,
    BorderTop    INTEGER,
    BorderLeft   INTEGER,
    BorderBottom INTEGER,
    BorderRight  INTEGER,
    Remark       VARCHAR(200) COLLATE NOCASE
);

CREATE TABLE ReportHiddenField (
    ReportId  INTEGER,
    FName     VARCHAR(20) COLLATE NOCASE,
    FieldType INTEGER,
    Remark    VARCHAR(50) COLLATE NOCASE
);

CREATE TABLE ReportRowCol (
    ReportId INTEGER,
    RowOrCol INTEGER,
    Seq      INTEGER,
    HeiOrWid INTEGER
);

CREATE TABLE ReportHeadTail (
    Id             INTEGER PRIMARY KEY AUTOINCREMENT,
    ReportId       INTEGER,
    HeadOrTail     BOOLEAN DEFAULT 0,
    Col            INTEGER,
    Row            INTEGER,
    StartCol       INTEGER,
    StartRow       INTEGER,
    EndCol         INTEGER,
    EndRow         INTEGER,
    IsTitle        BOOLEAN DEFAULT 0,
    ShowType       INTEGER,
    AssociateField VARCHAR(50) COLLATE NOCASE,
    ShowStr        VARCHAR(255) COLLATE NOCASE,
    Font           INTEGER,
    FontStyle      INTEGER,
    FontSize       REAL,
    Align          INTEGER,
    LineType       VARCHAR(20) COLLATE NOCASE,
    LineSize       INTEGER,
    CellTextStyle  INTEGER
);

CREATE TABLE ReportCol (
    Id          INTEGER PRIMARY KEY AUTOINCREMENT,
    ReportId    INTEGER,
    FName       VARCHAR(20) COLLATE NOCASE,
    FieldType   INTEGER,
    SizeNum     INTEGER,
    DateStyle   INTEGER,
    Caption     VARCHAR(60) COLLATE NOCASE,
    IsCheckOnce BOOLEAN DEFAULT 0,
    IsFiexedCol BOOLEAN DEFAULT 0,
    EditType    INTEGER,
    IsCanculate BOOLEAN DEFAULT 0,
    IsQuate     BOOLEAN DEFAULT 0,
    IsTotal     BOOLEAN DEFAULT 0,
    Font        INTEGER,
    FontStyle   INTEGER,
    FontSize    REAL,
    Align       INTEGER,
    ColNum      INTEGER
);

CREATE TABLE ReportQuate (
    ColId     INTEGER,
    ReportId  INTEGER,
    TableName VARCHAR(20) COLLATE NOCASE,
    FName     VARCHAR(20) COLLATE NOCASE
);

CREATE TABLE ReportFiexedRow (
    RowId    INTEGER PRIMARY KEY AUTOINCREMENT,
    ColId    INTEGER,
    ReportId INTEGER,
    ShowStr  VARCHAR(255) COLLATE NOCASE,
    RowNum   INTEGER
);

CREATE TABLE ReportForm (
    Id            INTEGER PRIMARY KEY AUTOINCREMENT,
    ReportId      INTEGER,
    ColId         INTEGER,
    RowId         INTEGER,
    EditType      INTEGER,
    EditCondition TEXT COLLATE NOCASE,
    ShowStr       VARCHAR(255) COLLATE NOCASE,
    IsCanculate   BOOLEAN DEFAULT 0,
    CanculateType INTEGER
);

CREATE TABLE FormCanculate (
    FormId        INTEGER,
    CurReportId   INTEGER,
    SeqNum        INTEGER,
    QuateReportId INTEGER,
    QuateColId    INTEGER,
    QuateRowId    INTEGER,
    SingleMethod  VARCHAR(10) COLLATE NOCASE,
    Method        VARCHAR(10) COLLATE NOCASE
);

CREATE TABLE ColCanculate (
    ColId     INTEGER,
    ReportId  INTEGER,
    SeqNum    INTEGER,
    ChoiceCol INTEGER,
    Method    VARCHAR(10) COLLATE NOCASE
);
