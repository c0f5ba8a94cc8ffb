-- Tables of the system database that every year database reaches through its links: the import
-- settings of list reports, the stored queries and the stored analyses.

CREATE TABLE ImportSet (
    AimYear        INTEGER,
    AimDataType    INTEGER,
    AimRepTab      VARCHAR(50) COLLATE NOCASE,
    AimColName     VARCHAR(50) COLLATE NOCASE,
    SourceYear     INTEGER,
    SourceDataType INTEGER,
    SourceRepTab   VARCHAR(50) COLLATE NOCASE,
    SourceColName  VARCHAR(50) COLLATE NOCASE
);

CREATE TABLE SelCondition (
    Id                 INTEGER PRIMARY KEY AUTOINCREMENT,
    CurYear            INTEGER,
    SearchName         VARCHAR(50) COLLATE NOCASE,
    Remark             VARCHAR(255) COLLATE NOCASE,
    ReportId           INTEGER,
    TableName          VARCHAR(50) COLLATE NOCASE,
    RepType            INTEGER,
    BudgetType         INTEGER,
    IfSpecifyResultCol INTEGER DEFAULT 0,
    TopNum             INTEGER DEFAULT 0
);

CREATE TABLE SelCon_rel (
    SearchId   INTEGER,
    SeqNum     INTEGER,
    ColField   VARCHAR(50) COLLATE NOCASE,
    ColName    VARCHAR(100) COLLATE NOCASE,
    RowNum     INTEGER,
    ShowStr    VARCHAR(255) COLLATE NOCASE,
    IfGroup    INTEGER DEFAULT 0,
    GroupLevel INTEGER DEFAULT 0,
    IfSort     INTEGER DEFAULT 0,
    SortType   INTEGER
);

CREATE TABLE SelCon_Con (
    SearchId        INTEGER,
    SeqNum          INTEGER,
    ColField        VARCHAR(50) COLLATE NOCASE,
    ColName         VARCHAR(100) COLLATE NOCASE,
    RowNum          INTEGER,
    Relation        VARCHAR(10) COLLATE NOCASE,
    ConditionValue  VARCHAR(255) COLLATE NOCASE,
    ConnectRelation VARCHAR(10) COLLATE NOCASE
);

-- The range items are texts (a year such as "2008", or 预算/京内 and the like).
CREATE TABLE TotalAnalyse (
    Id            INTEGER PRIMARY KEY AUTOINCREMENT,
    CurYear       INTEGER,
    GatherName    VARCHAR(100) COLLATE NOCASE,
    Remark        VARCHAR(255) COLLATE NOCASE,
    GatherCol     VARCHAR(50) COLLATE NOCASE,
    GatherColName VARCHAR(50) COLLATE NOCASE,
    GatherMin     VARCHAR(50) COLLATE NOCASE,
    GatherMax     VARCHAR(50) COLLATE NOCASE,
    GatherLevel   INTEGER,
    ReferCol      VARCHAR(50) COLLATE NOCASE,
    ReferColName  VARCHAR(50) COLLATE NOCASE,
    ReferMin      VARCHAR(50) COLLATE NOCASE,
    ReferMax      VARCHAR(50) COLLATE NOCASE,
    ReferLevel    INTEGER,
    TopNum        INTEGER,
    OrderValue    VARCHAR(50) COLLATE NOCASE
);

CREATE TABLE TotalAnalyse_rel (
    Id          INTEGER PRIMARY KEY AUTOINCREMENT,
    AnalyseId   INTEGER,
    SeqNum      INTEGER,
    GatherValue VARCHAR(50) COLLATE NOCASE,
    ReferValue  VARCHAR(50) COLLATE NOCASE,
    YearId      INTEGER,
    ReportId    INTEGER,
    TableName   VARCHAR(50) COLLATE NOCASE,
    BudgetType  INTEGER,
    ColField    VARCHAR(50) COLLATE NOCASE,
    ColName     VARCHAR(100) COLLATE NOCASE,
    RowNum      INTEGER,
    SortType    INTEGER
);

CREATE TABLE TotalAnalyse_Con (
    ResultId       INTEGER,
    AnalyseId      INTEGER,
    SeqNum         INTEGER,
    ColField       VARCHAR(50) COLLATE NOCASE,
    ColName        VARCHAR(100) COLLATE NOCASE,
    RowNum         INTEGER,
    Relation       VARCHAR(10) COLLATE NOCASE,
    ConditionValue VARCHAR(255) COLLATE NOCASE,
    RelationNext   VARCHAR(10) COLLATE NOCASE
);
