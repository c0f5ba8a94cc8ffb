#pragma once
// The container that template packs and data packs share: a zip archive under the archive
// password holding one scrambled text table per database table and an index file whose section
// TableNameList lists the tables and says what the pack is. Other installations read and write
// these files, so names, keys and their order are fixed.
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

class QTemporaryDir;

namespace varnolt {
class IniFile;
}
namespace varnolt::db {
class Connection;
}

enum class TPackKind { Template, Data };

namespace PackText {
inline const QString FileFilter = QStringLiteral("RAR文件(*.RAR)|*.RAR|所有文件(*.*)|*.*");
inline const QString ScrambleFailed = QStringLiteral("文件加密失败,请稍后再试!");
inline const QString UnscrambleFailed = QStringLiteral("文件解密失败,请稍后再试!");
// Refusals of a template pack, in the order of the checks.
inline const QString NotTemplatePack = QStringLiteral("不是表样文件,请重新指定文件!");
inline const QString NoTemplates = QStringLiteral("不是表样文件或者其中没有表样信息!");
inline const QString TemplateKindLost = QStringLiteral("不是表样文件或表样类型信息丢失!");
inline const QString TemplateIsBudget = QStringLiteral("接收的表样是预算表,请重新设置!");
inline const QString TemplateIsFinal = QStringLiteral("接收的表样是决算表,请重新设置!");
inline const QString TemplateYearLost = QStringLiteral("不是表样文件或年度信息丢失!");
inline const QString TemplateOtherYear = QStringLiteral("非本年下发的表样,请重新指定文件!");
// Refusals of a data pack.
inline const QString NotDataPack = QStringLiteral("不是报表数据文件,请重新指定文件!");
inline const QString DataKindLost = QStringLiteral("不是报表文件或报表类型信息丢失!");
inline const QString DataIsBudget = QStringLiteral("接收的报表数据是预算表,请重新设置!");
inline const QString DataIsFinal = QStringLiteral("接收的报表数据是决算表,请重新设置!");
inline const QString DataYearLost = QStringLiteral("不是报表数据文件或年度信息丢失!");
inline const QString DataOtherYear = QStringLiteral("不是本年报来的数据,请重新指定文件!");
}  // namespace PackText

// "<year>年住房改革支出预算表样.RAR" (packType 1) or "...决算表样.RAR" (2).
QString TemplatePackName(int year, int packType);
// "<year>住房改革支出预算报表[<UnitCode> <Benelux>].RAR" (or 决算), every "/" of benelux as "-".
QString DataPackName(int year, int packType, const QString &unitCode, const QString &benelux);
// A chosen target gets ".RAR" appended unless its last four characters, upper-cased, are ".RAR".
QString ApplyRarRule(const QString &fileName);

// The tables of a template pack in their order: the ten template tables, then ImportSet.
QStringList TemplatePackTables();
// "schema.ini" for template packs, "SCHEMA.INI" for data packs.
QString PackIndexName(TPackKind kind);
// "<Table>.TXT".
QString PackTableFileName(const QString &table);

// The files of `folder` whose names equal `name` without regard to case (as packs made on a
// case-blind file system name them), and their removal.
QStringList FilesNamed(const QString &folder, const QString &name);
void DeleteFilesNamed(const QString &folder, const QString &name);

// What TableNameList says besides the tables.
struct TPackIndex {
    QStringList tables;
    bool withUnit = false;  // data packs: IsDept and UnitCode are written
    QString isDept;         // "1" or "0"
    QString unitCode;
    int years = 0;
    int budgetType = 0;
    QString type;           // "Style" or "Report"
};

// The steps a writer runs in its work folder (the folder of the target). Work files are deleted
// by DeleteWorkFiles and, whatever happened, when the writer goes.
class TPackWriter
{
public:
    TPackWriter(const QString &folder, TPackKind kind);
    ~TPackWriter();
    TPackWriter(const TPackWriter &) = delete;
    TPackWriter &operator=(const TPackWriter &) = delete;

    // Step 1: removes leftover text tables of the listed tables and the index file.
    void Begin(const QStringList &tables);
    // Step 2: "<Table>.TXT" from `SELECT * FROM <table> <whereSql>` and its section of the index.
    // Throws varnolt::db::DbError.
    void ExportTable(varnolt::db::Connection &c, const QString &table, const QString &whereSql = QString(),
                     const QVariantList &params = {});
    // Step 3: false at the first text table that could not be scrambled.
    bool ScrambleTables();
    // Step 4: the section TableNameList (index.tables is the writer's list); false when the index
    // could not be written.
    bool WriteTableNameList(TPackIndex index);
    // Step 5: replaces `target` by the archive of the text tables and the index. False when the
    // archive could not be written.
    bool Zip(const QString &target);
    // Step 6.
    void DeleteWorkFiles();
    // Keep the text tables (a data pack that stopped on a scrambling failure leaves them).
    void KeepTextTables() { m_keepTables = true; }

    QString IndexFile() const;
    const QStringList &Tables() const { return m_tables; }

private:
    QString m_folder;
    TPackKind m_kind;
    QStringList m_tables;
    bool m_keepTables = false;
};

// What a pack may hold. A pack is refused when its directory says more, and a member is refused
// once more has come out of it than allowed, whatever the directory said.
struct TPackLimits {
    qint64 memberBytes = qint64(512) << 20;  // one inflated text table
    qint64 totalBytes = qint64(2) << 30;     // every inflated member together
    qint64 indexBytes = qint64(16) << 20;    // the index
    int members = 1000;                      // members of the archive, the index included
};
const TPackLimits &PackLimits();
void SetPackLimits(const TPackLimits &limits);  // for tests; TPackLimits() restores the defaults

// The checks of the section TableNameList of the pack's kind against `packType` (BudgetKind + 1)
// and `curYear`, in their order; a template pack lists only template tables. False with the
// message of the first check that failed.
bool CheckPackIndex(const varnolt::IniFile &ini, TPackKind kind, int packType, int curYear, TPackIndex &index,
                    QString &refusal);

// Steps 1 to 3 of reading: reads the index of `packFile` in memory (nothing is written), runs
// CheckPackIndex and checks that the archive holds nothing but the index and the listed text
// tables, as plain files within the limits. On a refusal its message has been shown (the
// progress window hidden first) and the result is false. `index` receives what the pack says.
bool ReadPackIndex(const QString &packFile, TPackKind kind, int packType, int curYear, TPackIndex &index);

// The later steps of reading, in a private folder of the run (Folder()) that nothing else uses
// and that goes with the reader.
class TPackReader
{
public:
    TPackReader(const QString &packFile, TPackKind kind, const QStringList &tables);
    ~TPackReader();  // removes the private folder
    TPackReader(const TPackReader &) = delete;
    TPackReader &operator=(const TPackReader &) = delete;

    // Extracts the index and the listed text tables, each under its own name, into a fresh
    // private folder. A pack that holds anything else, whose members break the limits or that
    // cannot be read is refused with the first check's message (shown, progress window hidden)
    // and the result is false.
    bool ExtractAll();
    // False at the first text table that could not be unscrambled (a missing one included).
    bool UnscrambleTables();
    // Each listed table into the work table "<Table>tmp" (dropped first when it exists), typed
    // from the index. Throws varnolt::db::DbError.
    void ImportTables(varnolt::db::Connection &c);
    // Drops the work tables (throws varnolt::db::DbError).
    void DropWorkTables(varnolt::db::Connection &c);
    // Removes the private folder with everything in it.
    void DeleteWorkFiles();

    static QString WorkTableName(const QString &table) { return table + QStringLiteral("tmp"); }
    const QString &Folder() const { return m_folder; }

private:
    QString m_pack;
    QString m_folder;
    std::unique_ptr<QTemporaryDir> m_dir;
    TPackKind m_kind;
    QStringList m_tables;
};

// A listed table name is usable when it, and its work table, pass the name validator.
bool IsValidPackTableName(const QString &table);
