/*
 * Writes and reads packs: password-protected zip archives holding one scrambled text file per
 * table and an ini index that lists the tables and describes their columns. TPackWriter works in a
 * given folder in the order Begin, ExportTable for each table, ScrambleTables, WriteTableNameList,
 * Zip. On the other side ReadPackIndex checks the index and the member list and yields the table
 * names; a TPackReader built with them then runs ExtractAll, UnscrambleTables and ImportTables,
 * which fills work tables that DropWorkTables removes. Both classes delete their work files when
 * destroyed, and both sides share the naming functions and the size limits.
 */
#include "UntPackFile.h"

#include "core/Secrets.h"
#include "core/UntIniFile.h"
#include "core/UntPublic.h"
#include "core/UntScramble.h"
#include "core/UntShowProgress.h"
#include "platform/db/Database.h"
#include "platform/db/TextTable.h"
#include "platform/os/FileAttr.h"
#include "platform/zip/Zip.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using varnolt::IniFile;
using varnolt::db::Connection;
using varnolt::db::DbError;
using varnolt::db::TextSchema;

namespace {

// Besides this section the index has one section per text file, named like the file, with that
// table's column description.
const QString kSection = QStringLiteral("TableNameList");
// Readers find the index without regard to case, whichever kind of pack it is.
const QString kIndexMask = QStringLiteral("schema.ini");

QString join(const QString &folder, const QString &name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

void hideProgressAndInform(const QString &text)
{
    // The progress window is hidden first so that it does not stay over the message; it may also
    // not exist at all.
    if (frmShowProgress)
        frmShowProgress->hide();
    ShowInfo(text);
}

int intValue(const IniFile &ini, const QString &key)
{
    // As the profile routines read an integer: anything that is not one reads as 0.
    bool ok = false;
    const int v = ini.value(kSection, key).toInt(&ok);
    // CheckPackIndex treats 0 in BudgetType and Years as a lost value, so a missing key and a text
    // such as "abc" lead to the same refusal.
    return ok ? v : 0;
}

}  // namespace

// ---------------------------------------------------------------- names

QString TemplatePackName(int year, int packType)
{
    // A packType other than 1 gets the final-accounts wording; year 2008 with type 1 gives
    // "2008年住房改革支出预算表样.RAR".
    return QStringLiteral("%1年住房改革支出%2表样.RAR").arg(year).arg(packType == 1 ? QStringLiteral("预算")
                                                                               : QStringLiteral("决算"));
}

QString DataPackName(int year, int packType, const QString &unitCode, const QString &benelux)
{
    QString b = benelux;
    // A slash would be taken as a folder separator in the file name, so "A/B" becomes "A-B".
    b.replace(QLatin1Char('/'), QLatin1Char('-'));
    // The arg call with several strings fills the places in one pass, so a "%1" inside the unit
    // code or name is kept as text.
    return QStringLiteral("%1住房改革支出%2报表[%3 %4].RAR")
        .arg(QString::number(year), packType == 1 ? QStringLiteral("预算") : QStringLiteral("决算"), unitCode, b);
}

QString ApplyRarRule(const QString &fileName)
{
    if (fileName.right(4).toUpper() == QLatin1String(".RAR"))
        return fileName;
    // The ending is added, not exchanged: "pack.zip" becomes "pack.zip.RAR", while "pack.rar"
    // stays as it is.
    return fileName + QStringLiteral(".RAR");
}

QStringList TemplatePackTables()
{
    // CheckPackIndex also uses this list to decide what a template pack may contain, so a table
    // missing here makes a pack that lists it refused.
    return {QStringLiteral("ReportM"),        QStringLiteral("ReportRowCol"), QStringLiteral("ReportHiddenField"),
            QStringLiteral("ReportHeadTail"), QStringLiteral("ReportCol"),    QStringLiteral("ReportQuate"),
            QStringLiteral("ReportFiexedRow"), QStringLiteral("ReportForm"),  QStringLiteral("ColCanculate"),
            QStringLiteral("FormCanculate"),  QStringLiteral("ImportSet")};
}

QString PackIndexName(TPackKind kind)
{
    // The two kinds differ only in case, which matters on a case-sensitive file system: code that
    // creates or opens the index on disk has to take the name from here.
    return kind == TPackKind::Template ? QStringLiteral("schema.ini") : QStringLiteral("SCHEMA.INI");
}

QString PackTableFileName(const QString &table)
{
    return table + QStringLiteral(".TXT");
}

QStringList FilesNamed(const QString &folder, const QString &name)
{
    QStringList out;
    const QDir dir(folder);
    // The folder is listed instead of testing one path because "staff.txt" and "STAFF.TXT" can
    // exist side by side on some file systems; both are returned. Hidden and system files have to
    // be asked for explicitly.
    for (const QString &entry : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            out << dir.filePath(entry);
    return out;
}

void DeleteFilesNamed(const QString &folder, const QString &name)
{
    for (const QString &f : FilesNamed(folder, name)) {
        // Setting the plain archive attribute first clears a read-only mark, which would make the
        // removal fail on Windows.
        varnolt::os::setFileAttr(f, varnolt::os::FileAttr::Archive);
        QFile::remove(f);
    }
}

bool IsValidPackTableName(const QString &table)
{
    // Report tables carry the year's digits ("staff2008"); their work table appends "tmp" to a
    // name that passed, so it is as safe, and it is always quoted.
    return varnolt::db::isValidName(table);
}

// ---------------------------------------------------------------- writer

TPackWriter::TPackWriter(const QString &folder, TPackKind kind) : m_folder(QDir::cleanPath(folder)), m_kind(kind) {}

TPackWriter::~TPackWriter()
{
    // This also runs when a step returned early or threw, so the exported text does not stay
    // behind unless m_keepTables is set.
    DeleteWorkFiles();
}

QString TPackWriter::IndexFile() const
{
    return join(m_folder, PackIndexName(m_kind));
}

void TPackWriter::Begin(const QStringList &tables)
{
    // The later steps walk this list, so Begin comes first, and each table named here needs its
    // ExportTable call before ScrambleTables and Zip look for its file.
    m_tables = tables;
    m_keepTables = false;
    for (const QString &t : m_tables)
        DeleteFilesNamed(m_folder, PackTableFileName(t));
    // A leftover index would carry sections and keys of an earlier run into this pack.
    DeleteFilesNamed(m_folder, kIndexMask);
}

void TPackWriter::ExportTable(Connection &c, const QString &table, const QString &whereSql, const QVariantList &params)
{
    const QString file = join(m_folder, PackTableFileName(table));
    DeleteFilesNamed(m_folder, PackTableFileName(table));
    const TextSchema schema = varnolt::db::exportTextTable(c, table, whereSql, params, file);
    IniFile ini(IndexFile());
    // The index grows table by table: what earlier calls saved is loaded, this table's section is
    // added and the whole is saved again. For the first table there is no file yet, because Begin
    // removed it, so the result of load is not tested.
    ini.load();
    for (const auto &e : schema.entries())
        ini.setValue(PackTableFileName(table), e.first, e.second);
    if (!ini.save())
        throw DbError(QStringLiteral("无法写入文件：%1").arg(QDir::toNativeSeparators(IndexFile())));
}

bool TPackWriter::ScrambleTables()
{
    // The files are changed in place and the first failure stops the loop, leaving some scrambled
    // and others not; after false the folder is not fit for packing.
    for (const QString &t : m_tables)
        if (!ScrambleTextFile(join(m_folder, PackTableFileName(t))))
            return false;
    return true;
}

bool TPackWriter::WriteTableNameList(TPackIndex index)
{
    // The caller's table list is replaced by the one given to Begin, so the index names the same
    // tables that Zip adds.
    index.tables = m_tables;
    IniFile ini(IndexFile());
    ini.load();
    ini.setValue(kSection, QStringLiteral("Count"), QString::number(index.tables.size()));
    // Keys count from 1, as CheckPackIndex reads them: two tables give Count=2, Table1 and Table2.
    for (int i = 0; i < index.tables.size(); ++i)
        ini.setValue(kSection, QStringLiteral("Table%1").arg(i + 1), index.tables.at(i));
    if (index.withUnit) {
        ini.setValue(kSection, QStringLiteral("IsDept"), index.isDept);
        ini.setValue(kSection, QStringLiteral("UnitCode"), index.unitCode);
    }
    ini.setValue(kSection, QStringLiteral("Years"), QString::number(index.years));
    ini.setValue(kSection, QStringLiteral("BudgetType"), QString::number(index.budgetType));
    ini.setValue(kSection, QStringLiteral("Type"), index.type);
    return ini.save();
}

bool TPackWriter::Zip(const QString &target)
{
    if (QFileInfo::exists(target)) {
        // The old pack is gone from here on, even if the new one is not finished, so a question
        // about replacing it belongs before this call.
        varnolt::os::setFileAttr(target, varnolt::os::FileAttr::Archive);
        QFile::remove(target);
    }
    varnolt::zip::ZipWriter w;
    if (!w.create(target, varnolt::secrets::packArchivePassword()))
        return false;
    // Members carry bare file names without a folder; classifyMembers accepts no others. A listed
    // table whose file cannot be added fails the whole pack.
    for (const QString &t : m_tables)
        if (!w.addFile(PackTableFileName(t), join(m_folder, PackTableFileName(t))))
            return false;
    if (!w.addFile(PackIndexName(m_kind), IndexFile()))
        return false;
    return w.commit();
}

void TPackWriter::DeleteWorkFiles()
{
    // m_keepTables spares the text files only; the index is deleted in either case, so Zip has to
    // run before this.
    if (!m_keepTables)
        for (const QString &t : m_tables)
            DeleteFilesNamed(m_folder, PackTableFileName(t));
    DeleteFilesNamed(m_folder, kIndexMask);
}

// ---------------------------------------------------------------- reader

bool CheckPackIndex(const IniFile &ini, TPackKind kind, int packType, int curYear, TPackIndex &index,
                    QString &refusal)
{
    // The result stays empty until every check has passed; a refusal returns just its text.
    index = TPackIndex();
    const bool tpl = kind == TPackKind::Template;
    const QString notPack = tpl ? PackText::NotTemplatePack : PackText::NotDataPack;
    auto refuse = [&](const QString &text) {
        refusal = text;
        return false;
    };
    const QString type = ini.value(kSection, QStringLiteral("Type"));
    // The comparison is case-sensitive, and it comes first so that a pack of the other kind is
    // reported as such and not as one with a wrong year or budget type.
    if (type != (tpl ? QLatin1String("Style") : QLatin1String("Report")))
        return refuse(notPack);
    const int count = intValue(ini, QStringLiteral("Count"));
    // Only a template pack must list tables; a data pack with Count 0 passes and yields an empty
    // list.
    if (tpl && count <= 0)
        return refuse(PackText::NoTemplates);
    const int budgetType = intValue(ini, QStringLiteral("BudgetType"));
    if (budgetType == 0)
        return refuse(tpl ? PackText::TemplateKindLost : PackText::DataKindLost);
    // The message names what the pack is, not what was expected: with packType 2 a pack of type 1
    // is reported as a budget pack, and with packType 1 a pack of type 2 as a final one.
    if (budgetType != packType) {
        if (budgetType == 1)
            return refuse(tpl ? PackText::TemplateIsBudget : PackText::DataIsBudget);
        return refuse(tpl ? PackText::TemplateIsFinal : PackText::DataIsFinal);
    }
    const int years = intValue(ini, QStringLiteral("Years"));
    if (years == 0)
        return refuse(tpl ? PackText::TemplateYearLost : PackText::DataYearLost);
    if (years != curYear)
        return refuse(tpl ? PackText::TemplateOtherYear : PackText::DataOtherYear);
    // Every listed name becomes the name of a member and of a work table: a pack that lists one
    // that is not a plain table name, or more than any pack carries, is not a pack of ours. A
    // template pack carries the template tables and nothing else.
    if (count > PackLimits().members - 1)
        return refuse(notPack);
    const QStringList templateTables = TemplatePackTables();
    QStringList tables;
    // The limit checked above leaves one member for the index, so with a limit of 50 at most 49
    // names are read. Duplicates are found without regard to case: "Staff2008" after "staff2008"
    // would claim the same member.
    for (int n = 1; n <= count; ++n) {
        const QString t = ini.value(kSection, QStringLiteral("Table%1").arg(n));
        if (!IsValidPackTableName(t) || tables.contains(t, Qt::CaseInsensitive)
            || (tpl && !templateTables.contains(t, Qt::CaseInsensitive)))
            return refuse(notPack);
        tables << t;
    }
    index.tables = tables;
    index.years = years;
    index.budgetType = budgetType;
    index.type = type;
    index.isDept = ini.value(kSection, QStringLiteral("IsDept"));
    index.unitCode = ini.value(kSection, QStringLiteral("UnitCode"));
    index.withUnit = !tpl;
    return true;
}

namespace {

TPackLimits &limitsStore()
{
    // A static inside the function is created on first use, so the limits are ready even for code
    // that runs during program start.
    static TPackLimits limits;
    return limits;
}

// Where each member of an open pack belongs: the index, or the text table of a listed table
// (-1 where the pack has none).
struct TPackMembers {
    qint64 index = -1;
    QList<qint64> tables;
};

// A pack holds its index and the text tables of the listed tables, each once, as plain files
// within the limits, and nothing else: a member under any other name (a path, a folder, a file of
// the program folder, a table the index does not list) or a link means the pack is not ours.
bool classifyMembers(const QList<varnolt::zip::Member> &members, const QStringList &tables, TPackMembers &out)
{
    const TPackLimits &limits = PackLimits();
    out = TPackMembers();
    // The slots run parallel to the table list: tables.at(i) is found at out.tables.at(i).
    out.tables = QList<qint64>(tables.size(), -1);
    if (members.size() > limits.members)
        return false;
    qint64 total = 0;
    for (const varnolt::zip::Member &m : members) {
        if (m.isDir || m.isLink)
            return false;
        const bool isIndex = m.name.compare(kIndexMask, Qt::CaseInsensitive) == 0;
        const qint64 cap = isIndex ? limits.indexBytes : limits.memberBytes;
        // The room left is compared instead of a sum, so a huge stated size cannot overflow: with
        // totalBytes 100 and 70 already counted, 30 passes and 31 is refused. Since total stays
        // within the limit, the difference does not turn negative before the cast.
        if (m.size > quint64(cap) || m.size > quint64(limits.totalBytes - total))
            return false;
        total += qint64(m.size);
        if (isIndex) {
            if (out.index >= 0)
                return false;
            out.index = m.index;
            continue;
        }
        qsizetype slot = -1;
        for (qsizetype i = 0; i < tables.size() && slot < 0; ++i)
            if (m.name.compare(PackTableFileName(tables.at(i)), Qt::CaseInsensitive) == 0)
                slot = i;
        // Either no listed table matches or its slot is already taken. A listed table without a
        // member is no reason for refusal here; its slot keeps -1.
        if (slot < 0 || out.tables.at(slot) >= 0)
            return false;
        out.tables[slot] = m.index;
    }
    return true;
}

QString firstRefusal(TPackKind kind)
{
    return kind == TPackKind::Template ? PackText::NotTemplatePack : PackText::NotDataPack;
}

}  // namespace

const TPackLimits &PackLimits()
{
    return limitsStore();
}

void SetPackLimits(const TPackLimits &limits)
{
    // PackLimits returns a reference to this one object, so a change also reaches code already
    // holding that reference.
    limitsStore() = limits;
}

bool ReadPackIndex(const QString &packFile, TPackKind kind, int packType, int curYear, TPackIndex &index)
{
    index = TPackIndex();
    const QFileInfo info(packFile);
    if (packFile.isEmpty() || !info.isFile())
        return false;  // the caller has already asked for a file
    auto refuse = [&](const QString &text) {
        // CheckPackIndex may already have filled the index when the member check fails, so it is
        // emptied again for the caller.
        index = TPackIndex();
        hideProgressAndInform(text);
        return false;
    };

    // Every way a pack cannot be read (not an archive, damaged, another password, no index)
    // answers as a pack without an index.
    varnolt::zip::ZipReader zip;
    if (!zip.open(info.absoluteFilePath(), varnolt::secrets::packArchivePassword()))
        return refuse(firstRefusal(kind));
    const QList<varnolt::zip::Member> members = zip.members();
    // The full member check needs the table names from the index, so at this point only the number
    // of members can be tested.
    if (members.size() > PackLimits().members)
        return refuse(firstRefusal(kind));
    qint64 indexMember = -1;
    for (const varnolt::zip::Member &m : members)
        if (m.name.compare(kIndexMask, Qt::CaseInsensitive) == 0) {
            // A second index is refused instead of taking the first, since it would be unclear
            // which one describes the pack.
            if (indexMember >= 0 || m.isDir || m.isLink)
                return refuse(firstRefusal(kind));
            indexMember = m.index;
        }
    QByteArray bytes;
    if (indexMember < 0 || !zip.read(indexMember, bytes, PackLimits().indexBytes))
        return refuse(firstRefusal(kind));
    // The index is parsed from memory and no file is written for it. The braces matter: with round
    // brackets the line would declare a function.
    IniFile ini{QString()};
    ini.loadData(bytes);

    QString refusal;
    if (!CheckPackIndex(ini, kind, packType, curYear, index, refusal))
        return refuse(refusal);
    TPackMembers placed;
    // Now that the table names are known, the same member list is checked in full, including
    // names, duplicates and the total size.
    if (!classifyMembers(members, index.tables, placed))
        return refuse(firstRefusal(kind));
    return true;
}


TPackReader::TPackReader(const QString &packFile, TPackKind kind, const QStringList &tables)
    : m_pack(QFileInfo(packFile).absoluteFilePath()), m_kind(kind), m_tables(tables)
{
    m_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/varnolt-pack-XXXXXX"));
    // An empty m_folder means that the temporary folder could not be made; the later steps test
    // for it before building paths.
    m_folder = m_dir->isValid() ? m_dir->path() : QString();
}

TPackReader::~TPackReader()
{
    DeleteWorkFiles();
}

bool TPackReader::ExtractAll()
{
    // Starting over with a new folder lets the call be repeated: extraction creates files only
    // where none exists, so leftovers would make it fail.
    DeleteWorkFiles();
    m_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/varnolt-pack-XXXXXX"));
    m_folder = m_dir->isValid() ? m_dir->path() : QString();
    auto refuse = [&] {
        DeleteWorkFiles();
        hideProgressAndInform(firstRefusal(m_kind));
        return false;
    };
    if (m_folder.isEmpty())
        return refuse();
    // The names come from the constructor's caller and become file names below, so they are
    // checked here as well as in CheckPackIndex.
    for (const QString &t : m_tables)
        if (!IsValidPackTableName(t))
            return refuse();

    varnolt::zip::ZipReader zip;
    if (!zip.open(m_pack, varnolt::secrets::packArchivePassword()))
        return refuse();
    TPackMembers placed;
    // The archive has been opened anew since ReadPackIndex, so its members are sorted again, and
    // an index is required.
    if (!classifyMembers(zip.members(), m_tables, placed) || placed.index < 0)
        return refuse();

    // Each member goes to a file of our own naming; what comes out is counted as it comes, so a
    // member that inflates past what its directory entry said is stopped all the same.
    const TPackLimits &limits = PackLimits();
    qint64 total = 0;
    auto extract = [&](qint64 member, const QString &name, qint64 cap) {
        QFile out(join(m_folder, name));
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return false;
        qint64 written = 0;
        // The cap is the smaller of the member's own limit and what remains of the total: with
        // memberBytes 50, totalBytes 100 and 80 already written, 20 bytes may still come.
        const bool ok = zip.copyTo(member, out, qMin(cap, limits.totalBytes - total), &written);
        total += written;
        // The flush comes first so that buffered data is written even after a failed copy, and a
        // write error showing up only now counts as a failure.
        return out.flush() && ok;
    };
    if (!extract(placed.index, PackIndexName(m_kind), limits.indexBytes))
        return refuse();
    // A table without a member is passed over here; UnscrambleTables then returns false because
    // its file is missing.
    for (qsizetype i = 0; i < m_tables.size(); ++i)
        if (placed.tables.at(i) >= 0 && !extract(placed.tables.at(i), PackTableFileName(m_tables.at(i)), limits.memberBytes))
            return refuse();
    return true;
}

bool TPackReader::UnscrambleTables()
{
    for (const QString &t : m_tables) {
        const QString file = join(m_folder, PackTableFileName(t));
        // This runs once between ExtractAll and ImportTables, as the files are changed in place.
        // The first failing table ends the loop.
        if (m_folder.isEmpty() || !IsValidPackTableName(t) || !QFileInfo(file).isFile() || !UnscrambleTextFile(file))
            return false;
    }
    return true;
}

void TPackReader::ImportTables(Connection &c)
{
    const QString indexFile = join(m_folder, PackIndexName(m_kind));
    // From here on failures are thrown as DbError, not returned, so a caller has to be ready for a
    // stop after some work tables are already filled.
    if (m_folder.isEmpty() || !QFileInfo(indexFile).isFile())
        throw DbError(QStringLiteral("索引文件不存在"));
    IniFile ini(indexFile);
    if (!ini.load())
        throw DbError(QStringLiteral("索引文件无法读取"));
    for (const QString &t : m_tables) {
        if (!IsValidPackTableName(t))
            throw DbError(QStringLiteral("表名不合法：%1").arg(t));
        const QString work = WorkTableName(t);
        // A link is refused before the drop below, so that only a real table under the work name
        // is removed.
        if (c.isLink(work))
            throw DbError(QStringLiteral("表名不合法：%1").arg(work));
        // A work table left from another run is dropped so that the import starts without its rows
        // and columns.
        if (c.tableExists(work))
            c.execOrThrow(QStringLiteral("DROP TABLE main.%1").arg(varnolt::db::quoteIdent(work)));
        const QString section = PackTableFileName(t);
        TextSchema schema;
        QString why;
        // The column description is looked up key by key in the section ExportTable wrote for this
        // text file, for "staff2008" the section "staff2008.TXT".
        if (!TextSchema::fromEntries([&](const QString &key) { return ini.value(section, key); }, schema, &why))
            throw DbError(QStringLiteral("%1：%2").arg(section, why));
        const QString file = join(m_folder, section);
        if (!QFileInfo(file).isFile())
            throw DbError(QStringLiteral("文件不存在：%1").arg(section));
        varnolt::db::importTextTable(c, file, schema, work);
    }
}

void TPackReader::DropWorkTables(Connection &c)
{
    // IF EXISTS lets this run after an import that stopped halfway. Names that fail the check are
    // skipped; ImportTables makes no work table for them.
    for (const QString &t : m_tables)
        if (IsValidPackTableName(t))
            c.execOrThrow(QStringLiteral("DROP TABLE IF EXISTS main.%1").arg(varnolt::db::quoteIdent(WorkTableName(t))));
}

// Deleting the QTemporaryDir object removes the folder from disk. m_folder keeps the old path, so
// for listed tables UnscrambleTables returns false, and ImportTables throws, until ExtractAll
// makes a new folder.
void TPackReader::DeleteWorkFiles()
{
    // The folder is the run's own: it goes whole, whatever came into it.
    m_dir.reset();
}
