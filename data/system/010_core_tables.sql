-- The system database: users, business years and their database files, options, departments,
-- unit types, budget units, duties and standard duties.
--
-- Jet compares text without regard to case, and statements of the program rely on it (user names,
-- unit and department codes, table and column names), so every text column folds case.
-- Yes/no columns are declared BOOLEAN so that the data layer can tell them from numbers (they
-- read as "True"/"False" wherever a value is taken as text); they hold 1 or 0 and start out false,
-- as Jet's do.
-- The widths of Unit's code and name columns are read back by the start-up schema step, which
-- widens them only when their declared type differs: keep them written exactly as below.

CREATE TABLE Users (
    id            INTEGER PRIMARY KEY,
    name          VARCHAR(50) COLLATE NOCASE NOT NULL,
    pass          VARCHAR(255) COLLATE NOCASE NOT NULL DEFAULT '',
    User_identity VARCHAR(50) COLLATE NOCASE
);

-- Ids are stored in every template (ReportM.YearId) and must never be handed out twice.
CREATE TABLE Years (
    id      INTEGER PRIMARY KEY AUTOINCREMENT,
    CurYear INTEGER,
    path    VARCHAR(255) COLLATE NOCASE
);

CREATE TABLE OperationDatabase (
    CurYear  INTEGER,
    DataType INTEGER,
    DataPath VARCHAR(255) COLLATE NOCASE
);

CREATE TABLE Options (
    Sys_Code  VARCHAR(2) COLLATE NOCASE NOT NULL PRIMARY KEY,
    Sys_Name  VARCHAR(20) COLLATE NOCASE,
    Sys_Value VARCHAR(30) COLLATE NOCASE,
    IsUse     BOOLEAN DEFAULT 0,
    Remark    VARCHAR(200) COLLATE NOCASE
);

CREATE TABLE Dept (
    ID        INTEGER PRIMARY KEY,
    dept_code VARCHAR(50) COLLATE NOCASE,
    dept_name VARCHAR(100) COLLATE NOCASE
);

CREATE TABLE UnitType (
    UT_Code VARCHAR(2) COLLATE NOCASE,
    UT_Name VARCHAR(50) COLLATE NOCASE
);

CREATE TABLE Unit (
    Id                 INTEGER PRIMARY KEY AUTOINCREMENT,
    CurYear            INTEGER,
    Dept_id            INTEGER,
    Dept_Code          VARCHAR(50) COLLATE NOCASE,
    Dept_Name          VARCHAR(100) COLLATE NOCASE,
    UnitTypeCode       VARCHAR(2) COLLATE NOCASE,
    UnitTypeName       VARCHAR(50) COLLATE NOCASE,
    UnitCode           VARCHAR(200) COLLATE NOCASE,
    ParenCode          VARCHAR(200) COLLATE NOCASE,
    IsDept             BOOLEAN DEFAULT 0,
    IsLeaf             BOOLEAN DEFAULT 0,
    IDClass            INTEGER,
    Name               VARCHAR(100) COLLATE NOCASE,
    Benelux            VARCHAR(255) COLLATE NOCASE,
    Address            VARCHAR(255) COLLATE NOCASE,
    LinkPerson         VARCHAR(50) COLLATE NOCASE,
    LinkPhone          VARCHAR(50) COLLATE NOCASE,
    Principal          VARCHAR(50) COLLATE NOCASE,
    HndlePrincipal     VARCHAR(50) COLLATE NOCASE,
    PersonnelPrincipal VARCHAR(50) COLLATE NOCASE,
    IsAtBJ             BOOLEAN DEFAULT 0,
    Remark             VARCHAR(255) COLLATE NOCASE,
    ProCode            VARCHAR(10) COLLATE NOCASE
);
CREATE INDEX Unit_YearIndex ON Unit(CurYear);
CREATE INDEX Unit_UnitCodeIndex ON Unit(UnitCode);

-- The duty window keeps names unique; the index only speeds up the lookups by name.
CREATE TABLE Duty (
    D_Code INTEGER PRIMARY KEY AUTOINCREMENT,
    D_Name VARCHAR(20) COLLATE NOCASE,
    issys  BOOLEAN DEFAULT 0
);
CREATE INDEX Duty_DutyIndex ON Duty(D_Name);

CREATE TABLE StandardDuty (
    SD_Code INTEGER PRIMARY KEY,
    SD_Name VARCHAR(20) COLLATE NOCASE
);
