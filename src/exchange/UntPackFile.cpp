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
#include <QRegularExpression>

using varnolt::IniFile;
using varnolt::db::Connection;
using varnolt::db::DbError;
using varnolt::db::TextSchema;

namespace {

const QString kSection = QStringLiteral("TableNameList");
// Readers find the index without regard to case, whichever kind of pack it is.
const QString kIndexMask = QStringLiteral("schema.ini");

QString folderOf(const QString &file)
{
    return QFileInfo(file).absolutePath();
}

QString join(const QString &folder, const QString &name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

void hideProgressAndInform(const QString &text)
{
    if (frmShowProgress)
        frmShowProgress->hide();
    ShowInfo(text);
}

int intValue(const IniFile &ini, const QString &key)
{
    // As the profile routines read an integer: anything that is not one reads as 0.
    bool ok = false;
    const int v = ini.value(kSection, key).toInt(&ok);
    return ok ? v : 0;
}

}  // namespace

// ---------------------------------------------------------------- names

QString TemplatePackName(int year, int packType)
{
    return QStringLiteral("%1年住房改革支出%2表样.RAR").arg(year).arg(packType == 1 ? QStringLiteral("预算")
                                                                               : QStringLiteral("决算"));
}

QString DataPackName(int year, int packType, const QString &unitCode, const QString &benelux)
{
    QString b = benelux;
    b.replace(QLatin1Char('/'), QLatin1Char('-'));
    return QStringLiteral("%1住房改革支出%2报表[%3 %4].RAR")
        .arg(QString::number(year), packType == 1 ? QStringLiteral("预算") : QStringLiteral("决算"), unitCode, b);
}

QString ApplyRarRule(const QString &fileName)
{
    if (fileName.right(4).toUpper() == QLatin1String(".RAR"))
        return fileName;
    return fileName + QStringLiteral(".RAR");
}

QStringList TemplatePackTables()
{
    return {QStringLiteral("ReportM"),        QStringLiteral("ReportRowCol"), QStringLiteral("ReportHiddenField"),
            QStringLiteral("ReportHeadTail"), QStringLiteral("ReportCol"),    QStringLiteral("ReportQuate"),
            QStringLiteral("ReportFiexedRow"), QStringLiteral("ReportForm"),  QStringLiteral("ColCanculate"),
            QStringLiteral("FormCanculate"),  QStringLiteral("ImportSet")};
}

QString PackIndexName(TPackKind kind)
{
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
    for (const QString &entry : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            out << dir.filePath(entry);
    return out;
}

void DeleteFilesNamed(const QString &folder, const QString &name)
{
    for (const QString &f : FilesNamed(folder, name)) {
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
    DeleteWorkFiles();
}

QString TPackWriter::IndexFile() const
{
    return join(m_folder, PackIndexName(m_kind));
}

void TPackWriter::Begin(const QStringList &tables)
{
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
    ini.load();
    for (const auto &e : schema.entries())
        ini.setValue(PackTableFileName(table), e.first, e.second);
    if (!ini.save())
        throw DbError(QStringLiteral("无法写入文件：%1").arg(QDir::toNativeSeparators(IndexFile())));
}

bool TPackWriter::ScrambleTables()
{
    for (const QString &t : m_tables)
        if (!ScrambleTextFile(join(m_folder, PackTableFileName(t))))
            return false;
    return true;
}

bool TPackWriter::WriteTableNameList(TPackIndex index)
{
    index.tables = m_tables;
    IniFile ini(IndexFile());
    ini.load();
    ini.setValue(kSection, QStringLiteral("Count"), QString::number(index.tables.size()));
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
        varnolt::os::setFileAttr(target, varnolt::os::FileAttr::Archive);
        QFile::remove(target);
    }
    varnolt::zip::ZipWriter w;
    if (!w.create(target, varnolt::secrets::packArchivePassword()))
        return false;
    for (const QString &t : m_tables)
        if (!w.addFile(PackTableFileName(t), join(m_folder, PackTableFileName(t))))
            return false;
    if (!w.addFile(PackIndexName(m_kind), IndexFile()))
        return false;
    return w.commit();
}

void TPackWriter::DeleteWorkFiles()
{
    if (!m_keepTables)
        for (const QString &t : m_tables)
            DeleteFilesNamed(m_folder, PackTableFileName(t));
    DeleteFilesNamed(m_folder, kIndexMask);
}

// ---------------------------------------------------------------- reader

bool ReadPackIndex(const QString &packFile, TPackKind kind, int packType, int curYear, TPackIndex &index)
{
    index = TPackIndex();
    const QFileInfo info(packFile);
    if (packFile.isEmpty() || !info.isFile())
        return false;  // the caller has already asked for a file
    const QString folder = info.absolutePath();
    const bool tpl = kind == TPackKind::Template;

    DeleteFilesNamed(folder, kIndexMask);
    const int extracted =
        ExtractZip(info.absoluteFilePath(), folder, varnolt::secrets::packArchivePassword(), false, kIndexMask);
    const QStringList found = FilesNamed(folder, kIndexMask);
    IniFile ini(found.isEmpty() ? QString() : found.first());
    const bool haveIndex = extracted > 0 && !found.isEmpty() && ini.load();
    DeleteFilesNamed(folder, kIndexMask);

    const QString type = haveIndex ? ini.value(kSection, QStringLiteral("Type")) : QString();
    if (!haveIndex || type != (tpl ? QLatin1String("Style") : QLatin1String("Report"))) {
        hideProgressAndInform(tpl ? PackText::NotTemplatePack : PackText::NotDataPack);
        return false;
    }
    const int count = intValue(ini, QStringLiteral("Count"));
    if (tpl && count <= 0) {
        hideProgressAndInform(PackText::NoTemplates);
        return false;
    }
    const int budgetType = intValue(ini, QStringLiteral("BudgetType"));
    if (budgetType == 0) {
        hideProgressAndInform(tpl ? PackText::TemplateKindLost : PackText::DataKindLost);
        return false;
    }
    if (budgetType != packType) {
        if (budgetType == 1)
            hideProgressAndInform(tpl ? PackText::TemplateIsBudget : PackText::DataIsBudget);
        else
            hideProgressAndInform(tpl ? PackText::TemplateIsFinal : PackText::DataIsFinal);
        return false;
    }
    const int years = intValue(ini, QStringLiteral("Years"));
    if (years == 0) {
        hideProgressAndInform(tpl ? PackText::TemplateYearLost : PackText::DataYearLost);
        return false;
    }
    if (years != curYear) {
        hideProgressAndInform(tpl ? PackText::TemplateOtherYear : PackText::DataOtherYear);
        return false;
    }
    // Every listed name becomes a file name and the name of a work table: a pack that lists one
    // that is not a plain table name is not a pack of ours.
    QStringList tables;
    for (int n = 1; n <= count; ++n) {
        const QString t = ini.value(kSection, QStringLiteral("Table%1").arg(n));
        // Template tables have no year digits; report tables of data packs do.
        const bool plain = !tpl || !t.contains(QRegularExpression(QStringLiteral("[0-9]")));
        if (!IsValidPackTableName(t) || !plain || tables.contains(t, Qt::CaseInsensitive)) {
            hideProgressAndInform(tpl ? PackText::NotTemplatePack : PackText::NotDataPack);
            return false;
        }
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

TPackReader::TPackReader(const QString &packFile, TPackKind kind, const QStringList &tables)
    : m_pack(QFileInfo(packFile).absoluteFilePath()), m_folder(folderOf(packFile)), m_kind(kind), m_tables(tables)
{
}

TPackReader::~TPackReader()
{
    DeleteWorkFiles();
}

void TPackReader::ExtractAll()
{
    DeleteWorkFiles();
    ExtractZip(m_pack, m_folder, varnolt::secrets::packArchivePassword(), true);
}

bool TPackReader::UnscrambleTables()
{
    for (const QString &t : m_tables) {
        const QStringList files = FilesNamed(m_folder, PackTableFileName(t));
        if (files.isEmpty() || !UnscrambleTextFile(files.first()))
            return false;
    }
    return true;
}

void TPackReader::ImportTables(Connection &c)
{
    const QStringList indexFiles = FilesNamed(m_folder, kIndexMask);
    if (indexFiles.isEmpty())
        throw DbError(QStringLiteral("索引文件不存在"));
    IniFile ini(indexFiles.first());
    if (!ini.load())
        throw DbError(QStringLiteral("索引文件无法读取"));
    for (const QString &t : m_tables) {
        if (!IsValidPackTableName(t))
            throw DbError(QStringLiteral("表名不合法：%1").arg(t));
        const QString work = WorkTableName(t);
        if (c.isLink(work))
            throw DbError(QStringLiteral("表名不合法：%1").arg(work));
        if (c.tableExists(work))
            c.execOrThrow(QStringLiteral("DROP TABLE main.%1").arg(varnolt::db::quoteIdent(work)));
        const QString section = PackTableFileName(t);
        TextSchema schema;
        QString why;
        if (!TextSchema::fromEntries([&](const QString &key) { return ini.value(section, key); }, schema, &why))
            throw DbError(QStringLiteral("%1：%2").arg(section, why));
        const QStringList files = FilesNamed(m_folder, section);
        if (files.isEmpty())
            throw DbError(QStringLiteral("文件不存在：%1").arg(section));
        varnolt::db::importTextTable(c, files.first(), schema, work);
    }
}

void TPackReader::DropWorkTables(Connection &c)
{
    for (const QString &t : m_tables)
        if (IsValidPackTableName(t))
            c.execOrThrow(QStringLiteral("DROP TABLE IF EXISTS main.%1").arg(varnolt::db::quoteIdent(WorkTableName(t))));
}

void TPackReader::DeleteWorkFiles()
{
    for (const QString &t : m_tables)
        DeleteFilesNamed(m_folder, PackTableFileName(t));
    DeleteFilesNamed(m_folder, kIndexMask);
}
