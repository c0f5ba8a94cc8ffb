-- The rows that a fresh installation starts with.

-- The two roles the program's rights know. Both start with an empty password (the stored form of
-- the empty password is the empty text); each office sets its own through 修改口令.
INSERT INTO Users (id, name, pass, User_identity) VALUES
    (1, 'ADMIN', '', ''),
    (2, 'USER', '', '');

-- The unit-coding rule: seven levels of three characters, the same rule that an older system
-- database is given when the schema step brings it up to date, so that codes exchanged between
-- installations cut the same way. Levels can still be lengthened until the rule is issued or the
-- year holds its first unit.
INSERT INTO Options (Sys_Code, Sys_Name, Sys_Value, IsUse, Remark) VALUES
    ('01', '单位编码规则', '3333333', 0, '预算单位编码共7级，每级3位');

INSERT INTO UnitType (UT_Code, UT_Name) VALUES
    ('01', '行政单位'),
    ('02', '事业单位');

-- Rank order: person lists are sorted by the code.
INSERT INTO StandardDuty (SD_Code, SD_Name) VALUES
    (1, '正部'),
    (2, '副部'),
    (3, '正司'),
    (4, '副司'),
    (5, '正处'),
    (6, '副处'),
    (7, '科级'),
    (8, '科以下'),
    (9, '高级'),
    (10, '副高'),
    (11, '中级和初级及以下');

-- Departments (部委) are the first level of the unit tree: a department code is a whole
-- first-level unit code, as long as the rule's first level.
INSERT INTO Dept (ID, dept_code, dept_name) VALUES
    (1, '101', '国务院办公厅'),
    (2, '102', '外交部'),
    (3, '103', '国家发展和改革委员会'),
    (4, '104', '教育部'),
    (5, '105', '科学技术部'),
    (6, '106', '公安部'),
    (7, '107', '民政部'),
    (8, '108', '司法部'),
    (9, '109', '财政部'),
    (10, '110', '人力资源和社会保障部'),
    (11, '111', '住房和城乡建设部'),
    (12, '112', '交通运输部'),
    (13, '113', '水利部'),
    (14, '114', '农业部'),
    (15, '115', '商务部'),
    (16, '116', '文化部'),
    (17, '117', '卫生部'),
    (18, '118', '审计署');
