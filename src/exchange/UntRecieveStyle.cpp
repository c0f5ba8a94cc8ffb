/*
 * Replaces the report templates of the current year and one budget type with those of a template
 * pack, either from the form or from a hook at login. Both ways first get the pack's table list
 * from ReadStylePackInfo, then let ImportStylePack do the work. It deletes the old templates,
 * loads the pack into work tables named with the suffix Tmp, and has TStyleCopier copy each
 * template under a new id before ApplyReport runs on it. The database steps share one transaction.
 * Layout files cannot take part in it, so TStagedLayouts holds them back until the commit.
 */
#include "UntRecieveStyle.h"

#include "UntPackFile.h"

#include "base/UntLogin.h"
#include "core/UntAppSvr.h"
#include "core/UntPublic.h"
#include "core/UntShowProgress.h"
#include "platform/cell/TCell5.h"
#include "platform/db/Database.h"
#include "templates/UntApplyReport.h"
#include "templates/UntTemplateTables.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QToolBar>

#include <cstdio>
#include <map>

using varnolt::db::Connection;
using varnolt::db::DbError;
using varnolt::db::ResultSet;
using varnolt::db::Transaction;
using varnolt::db::quoteIdent;

QString RecieveStyleText::NoBudgetDatabase(int year)
{
    return QStringLiteral("%1年没有预算库,无法导入表样").arg(year);
}

QString RecieveStyleText::LoginPackNotFound(int year)
{
    return QStringLiteral("%1年表样文件没找到,请先指定文件!").arg(year);
}

QString RecieveStyleText::LoginNoDatabase(int year)
{
    return QStringLiteral("%1年没有库,无法导入表样").arg(year);
}

QString RecieveStyleText::LoginImported(int year)
{
    return QStringLiteral("%1年预算表样信息导入成功,可直接录入数据!").arg(year);
}

namespace {

// Shared by the login's receipt and the form, so both store LastBudget in the same place.
const QString kLastLoadMess = QStringLiteral("LastLoadMess");

// Qt stacks override cursors, so each set needs exactly one restore. Tying the pair to a scope
// keeps it balanced on early returns and exceptions too.
class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// Called before a message is shown. The pointer is null when no progress window exists.
void hideProgress()
{
    if (frmShowProgress)
        frmShowProgress->hide();
}

// "a" becomes "a/" and "a/" stays as it is; an empty folder becomes "/".
QString withSlash(const QString &folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// The year's folder inside the program folder when it exists, else the program folder.
QString yearOrProgramFolder()
{
    // The year is appended without a separator, so this relies on GetAppPath() ending with one.
    const QString year = GetAppPath() + QString::number(CurYear);
    return QFileInfo(year).isDir() ? withSlash(year) : GetAppPath();
}

// A null IsApply counts as not applied. The count starts at -1, so a query that leaves it
// untouched yields -1, which both callers treat like "nothing applied".
int countApplied(int packType)
{
    int n = -1;
    AppSvr->QueryRecordCount(QStringLiteral("Select Id From ReportM WHERE YearId=? and BudgetType=? and "
                                            "ifnull(IsApply,0)<>0"),
                             n, packType, {CurYearId, packType});
    return n;
}

// Copies the templates of the work tables into the template tables of the year, one at a time,
// and keeps what the re-pointing of cross-report terms needs between them. Ids of the receiver
// are found by matching names (column FName, fixed-row RowNum), never taken from the pack.
class TStyleCopier
{
public:
    explicit TStyleCopier(Connection &c) : m_c(c) {}

    // The order matters: the id pair is recorded before the re-pointing, so terms that quote this
    // very template are settled in the same call, together with older ones that waited for it. If
    // template 7 quotes 9, copying 7 leaves the term waiting; copying 9 as 13 then points it at
    // 13.
    void Copy(int oldId, int newId)
    {
        copyRows(oldId, newId);
        m_copied[oldId] = newId;
        repointCrossTerms();
    }

private:
    // Addresses one inserted FormCanculate row by its rowid, so the later update touches that row
    // alone even when other rows quote the same template and column.
    struct CrossTerm {
        qint64 rowid;
        int quotedReport;  // the sender's template id
        int quotedCol;     // the sender's column id
    };

    // Throws on failure, which carries any failed statement up to ImportStylePack and ends the
    // whole receipt.
    void exec(const QString &sql, const QVariantList &params) { m_c.execOrThrow(sql, params); }

    // The statements build on each other. ReportCol must be filled before everything that looks up
    // a new column by name, ReportFiexedRow before the form cells that look up a RowId, and
    // ReportForm before the terms, which need the new form ids.
    void copyRows(int oldId, int newId)
    {
        // Id and YearId are the receiver's and IsPack is set to 0; the other columns come over as
        // the pack has them.
        exec(QStringLiteral(
                 "insert into ReportM (Id, YearId, IsPack, Caption, ShowStr, RepNum, RepType, TotalType, MoneyUnit, "
                 "BudgetType, AdaptScope, UnitType, PageNum, StartRow, TailRow, RowNum, ColNum, TotalShowCol, "
                 "TableName, IsApply, SheetSize, PaperOrient, BorderTop, BorderLeft, BorderBottom, BorderRight, Remark) "
                 "select ?, ?, 0, Caption, ShowStr, RepNum, RepType, TotalType, MoneyUnit, BudgetType, AdaptScope, "
                 "UnitType, PageNum, StartRow, TailRow, RowNum, ColNum, TotalShowCol, TableName, IsApply, SheetSize, "
                 "PaperOrient, BorderTop, BorderLeft, BorderBottom, BorderRight, Remark from ReportMTmp where Id=?"),
             {newId, CurYearId, oldId});

        // Copies rows that need no id translated beyond ReportId. Ordering by rowid keeps the
        // sender's sequence.
        const auto copyAll = [&](const QString &table, const QString &cols) {
            exec(QStringLiteral("insert into %1 (ReportId, %2) select ?, %2 from %1Tmp where ReportId=? order by rowid")
                     .arg(table, cols),
                 {newId, oldId});
        };
        copyAll(QStringLiteral("ReportHiddenField"), QStringLiteral("FName, FieldType, Remark"));
        copyAll(QStringLiteral("ReportRowCol"), QStringLiteral("RowOrCol, Seq, HeiOrWid"));
        copyAll(QStringLiteral("ReportHeadTail"),
                QStringLiteral("HeadOrTail, Col, Row, StartCol, StartRow, EndCol, EndRow, IsTitle, ShowType, "
                               "AssociateField, ShowStr, Font, FontStyle, FontSize, Align, LineType, LineSize, "
                               "CellTextStyle"));
        // The column's own Id is not in the list, so the copies get new ones. That is why the
        // statements below go from the sender's column to the new one by FName.
        copyAll(QStringLiteral("ReportCol"),
                QStringLiteral("FName, FieldType, SizeNum, DateStyle, Caption, IsCheckOnce, IsFiexedCol, EditType, "
                               "IsCanculate, IsQuate, IsTotal, Font, FontStyle, FontSize, Align, ColNum"));

        // A received column is the new template's column of the same FName.
        exec(QStringLiteral("insert into ReportQuate (ColId, ReportId, TableName, FName) "
                            "select c.Id, ?, q.TableName, q.FName from ReportQuateTmp q "
                            "join ReportColTmp oc on oc.Id=q.ColId and oc.ReportId=q.ReportId "
                            "join ReportCol c on c.ReportId=? and c.FName=oc.FName and ifnull(c.IsQuate,0)<>0 "
                            "where q.ReportId=? order by q.rowid"),
             {newId, newId, oldId});
        // A fixed row is taken over only when its column exists in the new template and is flagged
        // IsFiexedCol. RowId is left out of the insert, so form cells and terms must find their
        // row again by RowNum, taking the lowest RowId where several rows share the number.
        exec(QStringLiteral("insert into ReportFiexedRow (ColId, ReportId, ShowStr, RowNum) "
                            "select c.Id, ?, r.ShowStr, r.RowNum from ReportFiexedRowTmp r "
                            "join ReportColTmp oc on oc.Id=r.ColId and oc.ReportId=r.ReportId "
                            "join ReportCol c on c.ReportId=? and c.FName=oc.FName and ifnull(c.IsFiexedCol,0)<>0 "
                            "where r.ReportId=? order by r.rowid"),
             {newId, newId, oldId});

        // Form cells: by column name and fixed-row number; their new ids are needed by the terms.
        const ResultSet forms = m_c.queryOrThrow(
            QStringLiteral("select f.Id, c.Id, (select min(nr.RowId) from ReportFiexedRow nr where nr.ReportId=? and "
                           "nr.RowNum=orow.RowNum), f.EditType, f.EditCondition, f.ShowStr, f.IsCanculate, "
                           "f.CanculateType from ReportFormTmp f "
                           "join ReportColTmp oc on oc.Id=f.ColId and oc.ReportId=f.ReportId "
                           "join ReportCol c on c.ReportId=? and c.FName=oc.FName "
                           "join ReportFiexedRowTmp orow on orow.RowId=f.RowId and orow.ReportId=f.ReportId "
                           "where f.ReportId=? order by f.rowid"),
            {newId, newId, oldId});
        std::map<int, std::pair<int, int>> formMap;  // sender's form id -> (new id, CanculateType)
        // The map sorts by the sender's id; this list keeps the order of the query, so the terms
        // are inserted in the order of their forms.
        QList<int> formOrder;
        for (int i = 0; i < forms.rowCount(); ++i) {
            const QVariant rowId = forms.value(i, 2);
            // min() over no rows is null: the new template has no fixed row with that number. The
            // cell is left out, and since it never enters formOrder, its terms are left out as
            // well.
            if (!rowId.isValid() || rowId.isNull())
                continue;
            exec(QStringLiteral("insert into ReportForm (ReportId, ColId, RowId, EditType, EditCondition, ShowStr, "
                                "IsCanculate, CanculateType) values (?,?,?,?,?,?,?,?)"),
                 {newId, forms.value(i, 1), rowId, forms.value(i, 3), forms.value(i, 4), forms.value(i, 5),
                  forms.value(i, 6), forms.value(i, 7)});
            const int oldForm = forms.value(i, 0).toInt();
            // The joins can return one sender's form more than once. It is then listed once, and
            // the last inserted copy is the one its terms are attached to.
            if (!formMap.count(oldForm))
                formOrder << oldForm;
            // lastInsertId() belongs to the insert just above, so no other insert on this
            // connection may come between them.
            formMap[oldForm] = {int(m_c.lastInsertId()), forms.value(i, 7).toInt()};
        }

        // Both the calculated column and the chosen one are translated by name. These are inner
        // joins, so a row is dropped when either column has no counterpart in the new template.
        exec(QStringLiteral("insert into ColCanculate (ColId, ReportId, SeqNum, ChoiceCol, Method) "
                            "select c1.Id, ?, t.SeqNum, c2.Id, t.Method from ColCanculateTmp t "
                            "join ReportColTmp o1 on o1.Id=t.ColId and o1.ReportId=t.ReportId "
                            "join ReportCol c1 on c1.ReportId=? and c1.FName=o1.FName "
                            "join ReportColTmp o2 on o2.Id=t.ChoiceCol and o2.ReportId=t.ReportId "
                            "join ReportCol c2 on c2.ReportId=? and c2.FName=o2.FName "
                            "where t.ReportId=? order by t.rowid"),
             {newId, newId, newId, oldId});

        copyFormTerms(oldId, newId, formOrder, formMap);
    }

    // CanculateType decides how a form's terms are copied. With type 1 the quoted column and row
    // are found at once in the template being copied. With type 2 the quoted template may not be
    // copied yet, so the row is inserted with the sender's ids and queued in m_pending. Forms of
    // another type get no terms here.
    void copyFormTerms(int oldId, int newId, const QList<int> &formOrder,
                       const std::map<int, std::pair<int, int>> &formMap)
    {
        const QString insert = QStringLiteral("insert into FormCanculate (FormId, CurReportId, SeqNum, QuateReportId, "
                                              "QuateColId, QuateRowId, SingleMethod, Method) values (?,?,?,?,?,?,?,?)");
        QSet<QString> inserted;  // identical rows of formulas within the report go in once
        for (int oldForm : formOrder) {
            // at() cannot throw here, because copyRows enters each id of formOrder into formMap as
            // well.
            const auto [newForm, canculateType] = formMap.at(oldForm);
            if (canculateType == 1) {
                // The quoted column is looked up only among the columns of this same template, so
                // a type 1 term that quotes a column elsewhere finds no match and is not copied.
                const ResultSet terms = m_c.queryOrThrow(
                    QStringLiteral("select t.SeqNum, t.QuateReportId, c.Id, "
                                   "(select min(nr.RowId) from ReportFiexedRow nr where nr.ReportId=? and "
                                   "nr.RowNum=orow.RowNum), t.SingleMethod, t.Method from FormCanculateTmp t "
                                   "join ReportColTmp oc on oc.Id=t.QuateColId and oc.ReportId=? "
                                   "join ReportCol c on c.ReportId=? and c.FName=oc.FName "
                                   "join ReportFiexedRowTmp orow on orow.RowId=t.QuateRowId and orow.ReportId=? "
                                   "where t.FormId=? and t.CurReportId=? order by t.rowid"),
                    {newId, oldId, newId, oldId, oldForm, oldId});
                for (int i = 0; i < terms.rowCount(); ++i) {
                    const QVariant row = terms.value(i, 3);
                    // No fixed row with the quoted RowNum exists in the new template, so the term
                    // has nothing to point at and is skipped.
                    if (!row.isValid() || row.isNull())
                        continue;
                    const QVariantList values = {newForm,          newId,           terms.value(i, 0), terms.value(i, 1),
                                                 terms.value(i, 2), row,             terms.value(i, 4), terms.value(i, 5)};
                    // The key joins all eight values as text with the control character 0x1F.
                    // Without a separator, the neighbours 1 and 23 would give the same key as 12
                    // and 3. The new form id is part of it, so equal terms of two different forms
                    // are both kept.
                    QStringList key;
                    for (const QVariant &v : values)
                        key << varnolt::db::textOf(v);
                    if (inserted.contains(key.join(QChar(0x1F))))
                        continue;
                    inserted.insert(key.join(QChar(0x1F)));
                    exec(insert, values);
                }
            } else if (canculateType == 2) {
                // Read without joins to the new template: the ids are still the sender's and go in
                // unchanged until repointCrossTerms can translate them.
                const ResultSet terms = m_c.queryOrThrow(
                    QStringLiteral("select SeqNum, QuateReportId, QuateColId, QuateRowId, SingleMethod, Method "
                                   "from FormCanculateTmp where FormId=? and CurReportId=? order by rowid"),
                    {oldForm, oldId});
                for (int i = 0; i < terms.rowCount(); ++i) {
                    exec(insert, {newForm, newId, terms.value(i, 0), terms.value(i, 1), terms.value(i, 2),
                                  terms.value(i, 3), terms.value(i, 4), terms.value(i, 5)});
                    // The rowid must be taken right after the insert, since it is the only handle
                    // by which the queued term is found again.
                    m_pending.append({m_c.lastInsertId(), terms.value(i, 1).toInt(), terms.value(i, 2).toInt()});
                }
            }
        }
    }

    // Terms across reports still name the sender's template and column. Once the quoted template
    // is here they are pointed at its new id and at its column of the same name, each exactly
    // once: a new id may equal some other template's id in the pack.
    void repointCrossTerms()
    {
        // Collects the terms that still wait, so m_pending is not altered while it is being
        // walked.
        QList<CrossTerm> still;
        for (const CrossTerm &t : std::as_const(m_pending)) {
            const auto it = m_copied.find(t.quotedReport);
            if (it == m_copied.end()) {
                still.append(t);
                continue;
            }
            // A settled term leaves the queue for good. Say the sender's template 3 became 11 and
            // the sender also has a template 11, which became 12: a term moved from 3 to 11 would
            // wrongly go on to 12 if it were looked up a second time.
            const int newReport = it->second;
            // ReportColTmp turns the sender's column id into a name, so the work tables have to
            // exist until the last template is copied.
            const ResultSet col = m_c.queryOrThrow(
                QStringLiteral("select c.Id from ReportCol c join ReportColTmp oc on oc.FName=c.FName "
                               "where c.ReportId=? and oc.Id=? and oc.ReportId=? order by c.Id limit 1"),
                {newReport, t.quotedCol, t.quotedReport});
            if (col.isEmpty())
                exec(QStringLiteral("update FormCanculate set QuateReportId=? where rowid=?"), {newReport, t.rowid});
            else
                exec(QStringLiteral("update FormCanculate set QuateReportId=?, QuateColId=? where rowid=?"),
                     {newReport, col.value(0, 0), t.rowid});
        }
        m_pending = still;
    }

    Connection &m_c;
    std::map<int, int> m_copied;  // sender's template id -> new id
    QList<CrossTerm> m_pending;
};

// The layouts a receipt draws are written under pending names and put in place only after its
// commit: a received template may take the id of one the receipt deleted, and until the commit
// (or after a rollback, or a kill) that id is still the old template's, drawn from the old layout.
// A kill between the commit and the renames leaves old layouts under the new templates' names;
// their version stamps no longer fit, so they are drawn again.
class TStagedLayouts
{
public:
    // The pattern is not limited to packType: pending layouts of either budget type in the year's
    // folder are removed. The object must therefore exist before the first layout of the running
    // receipt is drawn.
    explicit TStagedLayouts(int packType) : m_packType(packType)
    {
        // Pending layouts of a receipt that never finished are of no use to anyone.
        QDir cells(ReportCacheFolder(CurYear));
        for (const QString &f : cells.entryList({PendingCacheFile(QStringLiteral("*.rep"))}, QDir::Files))
            cells.remove(f);
    }
    // Cleans up on each exit that did not reach Place(), whether by return or by exception.
    ~TStagedLayouts()
    {
        if (!m_placed)
            for (const int id : std::as_const(m_received))
                QFile::remove(Pending(id));
    }
    // Only notes the id. The old layout file stays where it is until Place().
    void Deleted(int id) { m_deleted << id; }
    // Where the layout of received template `id` is written.
    QString Received(int id)
    {
        // Noted before the file is written, so a layout left half drawn by a failure is removed by
        // the destructor too.
        m_received << id;
        return Pending(id);
    }
    // After the commit: the deleted templates' layouts go, the received ones take their names.
    void Place()
    {
        // From here on the destructor must leave the files alone, as they belong to committed
        // templates.
        m_placed = true;
        // An id that was deleted and then given out again is left to the rename below. If 4 and 5
        // were deleted and one received template took id 4, only the layout of 5 is deleted here.
        for (const int id : std::as_const(m_deleted))
            if (!m_received.contains(id))
                DeleteReportCache(CurYear, m_packType, id);
        for (const int id : std::as_const(m_received)) {
            const QString file = ReportCacheFile(CurYear, m_packType, id);
            // On POSIX systems std::rename replaces an existing file in one step, whereas
            // QFile::rename refuses when the target exists. If it fails, both files go, so that
            // the old template's layout does not remain under the new template's id.
            if (std::rename(QFile::encodeName(Pending(id)).constData(), QFile::encodeName(file).constData()) != 0) {
                QFile::remove(Pending(id));
                QFile::remove(file);
            }
        }
    }

private:
    // Built from the final name alone, so Received(), Place() and the destructor arrive at the
    // same path for an id.
    QString Pending(int id) const { return PendingCacheFile(ReportCacheFile(CurYear, m_packType, id)); }
    int m_packType;
    QList<int> m_deleted, m_received;
    bool m_placed = false;
};

// Takes only rows that aim at the current year and this budget type, the same range DeleteStyle
// clears. The source side is not filtered and may name another year.
void CopyImportSetFromTmp(Connection &c, int packType)
{
    c.execOrThrow(QStringLiteral("insert into ImportSet (AimYear, AimDataType, AimRepTab, AimColName, SourceYear, "
                                 "SourceDataType, SourceRepTab, SourceColName) select AimYear, AimDataType, AimRepTab, "
                                 "AimColName, SourceYear, SourceDataType, SourceRepTab, SourceColName from ImportSetTmp "
                                 "where AimYear=? and AimDataType=? order by rowid"),
                  {CurYear, packType});
}

}  // namespace

// An empty list means the index was not accepted for this type and the current year; both callers
// then stop without a message of their own.
QStringList ReadStylePackInfo(const QString &packFile, int packType)
{
    TPackIndex index;
    if (!ReadPackIndex(packFile, TPackKind::Template, packType, CurYear, index))
        return {};
    return index.tables;
}

// Removes one template with all its parts and, if it was applied, its data table with the rows in
// it. It opens no transaction and throws on failure, so the caller must hold one to avoid a
// half-deleted template.
void DeleteStyle(Connection &c, int reportId, int packType)
{
    for (const char *t : {"ReportHiddenField", "ReportRowCol", "ReportHeadTail", "ReportCol", "ReportQuate",
                          "ReportFiexedRow", "ReportForm", "ColCanculate"})
        c.execOrThrow(QStringLiteral("delete from %1 where ReportId=?").arg(QLatin1String(t)), {reportId});
    // Terms carry the id of their own template in CurReportId, not ReportId, so they need a
    // statement of their own.
    c.execOrThrow(QStringLiteral("delete from FormCanculate where CurReportId=?"), {reportId});
    // Has to be read before the ReportM row is deleted below, since the table's name is stored
    // only there as far as this function can look it up.
    const ResultSet applied =
        c.queryOrThrow(QStringLiteral("select TableName from ReportM where Id=? and ifnull(IsApply,0)<>0"), {reportId});
    if (!applied.isEmpty()) {
        const QString table = applied.value(0, 0).toString();
        // A table name cannot be bound as a parameter and goes into the statement as text, so it
        // is checked first. A name that fails stops the whole receipt.
        if (!IsValidTableName(table))
            throw DbError(QStringLiteral("数据表名不合法：%1").arg(table));
        // The main prefix keeps the drop to the connection's own database; without it SQLite could
        // pick a table of the same name in an attached one.
        c.execOrThrow(QStringLiteral("DROP TABLE IF EXISTS main.%1").arg(quoteIdent(table)));
    }
    c.execOrThrow(QStringLiteral("delete from ReportM where Id=?"), {reportId});
    // These rows are kept by year and budget type, not by template, so deleting a single template
    // clears them for all templates of that type.
    c.execOrThrow(QStringLiteral("delete from ImportSet where AimYear=? and AimDataType=?"), {CurYear, packType});
}

// Returns true only after the commit. Each outcome has its message shown by the time it returns,
// so callers add none. `tables` must be the list read from this same pack.
bool ImportStylePack(const QString &packFile, const QStringList &tables, int packType, TCell5 &cell,
                     const QString &successMessage)
{
    TPackReader reader(packFile, TPackKind::Template, tables);
    if (!reader.ExtractAll())
        return false;  // refused, its message shown
    // Extracting and unscrambling come before the transaction, so a pack refused at either step
    // has not cost the year its old templates.
    if (!reader.UnscrambleTables()) {
        hideProgress();
        ShowError(PackText::UnscrambleFailed);
        return false;
    }

    Connection &c = AppSvr->Conn(packType);
    // Declared outside the try block so that it outlives the transaction: the pending files are
    // removed only once an uncommitted transaction has ended.
    TStagedLayouts layouts(packType);
    try {
        Transaction tx(c);
        // Takes every template of the year and type, applied or not. The ids are read in full
        // before the loop starts deleting from the same table.
        const ResultSet old = c.queryOrThrow(QStringLiteral("Select Id From ReportM WHERE YearId=? and BudgetType=?"),
                                             {CurYearId, packType});
        for (int i = 0; i < old.rowCount(); ++i) {
            DeleteStyle(c, old.value(i, 0).toInt(), packType);
            layouts.Deleted(old.value(i, 0).toInt());
        }

        // Fills the work tables that the query on ReportMTmp and the copier read, so it must
        // precede both.
        reader.ImportTables(c);

        // The maximum runs over all years and both types, because Id is shared by them. With 9 as
        // the highest id left, the received templates become 10, 11 and so on; an empty table
        // starts at 1. Ids freed by the deletion above can be given out again.
        int n = c.queryOrThrow(QStringLiteral("select ifnull(max(Id),0) from ReportM")).value(0, 0).toInt();
        const ResultSet received = c.queryOrThrow(QStringLiteral("SELECT Id,TableName FROM ReportMTmp order by rowid"));
        TStyleCopier copier(c);
        for (int i = 0; i < received.rowCount(); ++i) {
            ++n;
            // The template's rows must be in place first, since ApplyReport is given nothing but
            // the new id to find them by.
            copier.Copy(received.value(i, 0).toInt(), n);
            QString why;
            // A refusal is turned into an exception, so one template that cannot be applied undoes
            // the entire receipt, including those already copied.
            if (!ApplyReport(n, cell, layouts.Received(n), packType, &why))
                throw DbError(why);
            // The loop runs on the interface thread; handling events after each template lets the
            // progress window repaint.
            TfrmShowProgress::ProcessPendingEvents();
        }
        // A pack may come without this table, and then there is no ImportSetTmp to read. It also
        // has to follow the last DeleteStyle call, which would clear the new rows.
        if (tables.contains(QStringLiteral("ImportSet"), Qt::CaseInsensitive))
            CopyImportSetFromTmp(c, packType);
        // Only now are the work tables free to go: the copier has looked up names in them up to
        // its last template.
        reader.DropWorkTables(c);
        tx.commit();
        // Must stay behind the commit, because from here on old layout files are deleted and
        // overwritten, which no rollback could bring back.
        layouts.Place();
    } catch (const std::exception &) {
        // Unwinding has already destroyed the uncommitted transaction when this runs. The user
        // sees only the general text; the exception's own text is not shown.
        hideProgress();
        ShowError(RecieveStyleText::ImportFailed);
        return false;
    }
    hideProgress();
    ShowInfo(successMessage);
    return true;
}

// ---------------------------------------------------------------- the login's receipt

void ReceiveYearTemplates(TFrmLogin *)
{
    // Login receives budget templates only; the type number is BudgetKind + 1, as in FormShow.
    const int packType = 1;
    const QString yearFolder = GetAppPath() + QString::number(CurYear);
    const QString name = TemplatePackName(CurYear, packType);
    QString pack = yearFolder + QLatin1Char('/') + name;
    if (!QFileInfo(pack).isFile()) {
        ShowInfo(RecieveStyleText::LoginPackNotFound(CurYear));
        // The dialog opens on the expected file name, inside the year's folder if there is one.
        // Cancelling keeps the default path.
        const QString start = QFileInfo(yearFolder).isDir() ? yearFolder + QLatin1Char('/') + name : name;
        const QString chosen = varnolt::ui::dialogs().openFileName(QString(), start, PackText::FileFilter);
        if (!chosen.isEmpty())
            pack = chosen;
    }
    if (BudgetDBFile.isEmpty()) {
        ShowInfo(RecieveStyleText::LoginNoDatabase(CurYear));
        return;
    }
    const QStringList tables = ReadStylePackInfo(pack, packType);
    if (tables.isEmpty())
        return;
    // Only a year without applied budget templates receives without a question.
    if (countApplied(packType) >= 1)
        return;
    // Needs no parent: it lives on the stack for the length of this one receipt.
    TCell5 cl51;
    {
        WaitCursor wait;
        ShowProgressScope progress(RecieveStyleText::Progress);
        ImportStylePack(pack, tables, packType, cl51, RecieveStyleText::LoginImported(CurYear));
    }
    BudgetKind = 0;
    WriteIniValue(kLastLoadMess, QStringLiteral("LastBudget"), QStringLiteral("0"));
}

// The login calls the receipt through this hook, so it has to be installed before the login runs.
void InstallLoginTemplateReceipt()
{
    SetReceiveYearTemplatesHook([](TFrmLogin *login) { ReceiveYearTemplates(login); });
}

// ---------------------------------------------------------------- the form

TfrmRecieveStyle::TfrmRecieveStyle(QWidget *owner) : TFrmParentshow(owner)
{
    setObjectName(QStringLiteral("frmRecieveStyle"));
    setWindowTitle(RecieveStyleText::Caption);

    tBtnImport = new QAction(QStringLiteral("导入表样"), this);
    tBtnImport->setObjectName(QStringLiteral("tBtnImport"));
    // Both inserts go in front of tBtnClose, which gives the order import, separator, close.
    ToolBar1->insertAction(tBtnClose, tBtnImport);
    ToolBar1->insertSeparator(tBtnClose);
    connect(tBtnImport, &QAction::triggered, this, &TfrmRecieveStyle::tBtnImportClick);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont f = Label1->font();
    f.setPointSize(f.pointSize() + 4);
    f.setBold(true);
    Label1->setFont(f);
    ClientLayout()->addWidget(Label1);

    auto *row = new QHBoxLayout;
    edtZipPath = new QLineEdit(this);
    edtZipPath->setObjectName(QStringLiteral("edtZipPath"));
    // Read-only, so the shown path changes only together with m_packPath.
    edtZipPath->setReadOnly(true);
    // QLineEdit has no signal for a double click, so eventFilter picks it up.
    edtZipPath->installEventFilter(this);
    row->addWidget(edtZipPath, 1);
    btnBrows = new QPushButton(QStringLiteral("..."), this);
    btnBrows->setObjectName(QStringLiteral("btnBrows"));
    btnBrows->setFixedWidth(32);
    row->addWidget(btnBrows);
    ClientLayout()->addLayout(row);
    connect(btnBrows, &QPushButton::clicked, this, &TfrmRecieveStyle::btnBrowsClick);

    MmInfo = new QPlainTextEdit(this);
    MmInfo->setObjectName(QStringLiteral("MmInfo"));
    MmInfo->setReadOnly(true);
    MmInfo->setPlainText(QStringLiteral("1、选择需要导入的表样类型（预算或决算）；\n"
                                        "2、指定要导入的表样文件；\n"
                                        "3、单击【导入表样】按钮，开始导入表样信息..."));
    ClientLayout()->addWidget(MmInfo, 1);

    // Owned by the form and used again for each import started from it.
    cl51 = new TCell5(this);
    cl51->setObjectName(QStringLiteral("cl51"));

    // A small dialog, centred like every function form.
    resize(560, 300);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TfrmRecieveStyle::~TfrmRecieveStyle() = default;

void TfrmRecieveStyle::showEvent(QShowEvent *event)
{
    TFrmParentshow::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimized window is
    // restored. Running FormShow then would throw away the chosen pack.
    if (!event->spontaneous())
        FormShow();
}

bool TfrmRecieveStyle::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == edtZipPath && event->type() == QEvent::MouseButtonDblClick) {
        btnBrowsClick();
        // Returning true keeps the click from the line edit, which would otherwise select a word.
        return true;
    }
    return TFrmParentshow::eventFilter(watched, event);
}

void TfrmRecieveStyle::FormShow()
{
    Label1->setText(BudgetKind == 0 ? QStringLiteral("接收预算表样") : QStringLiteral("接收决算表样"));
    // Fixed at the moment of showing: 0 gives 1 for budget, 1 gives 2 for final accounts. A later
    // change of BudgetKind does not reach m_packType until the form is shown again.
    m_packType = BudgetKind + 1;
    m_workFolder = yearOrProgramFolder();
    // Starts as a folder, not a file, so pressing import before choosing a pack fails the isFile()
    // test and leads to the file dialog.
    m_packPath = m_workFolder;
    edtZipPath->setText(QDir::toNativeSeparators(m_packPath));
}

void TfrmRecieveStyle::btnBrowsClick()
{
    const QString start = QFileInfo(m_workFolder).isDir() ? m_workFolder : QString();
    const QString chosen = varnolt::ui::dialogs().openFileName(QString(), start, PackText::FileFilter);
    if (chosen.isEmpty())
        return;
    m_packPath = QDir::fromNativeSeparators(chosen);
    // The next browse starts where this pack was found.
    m_workFolder = withSlash(QFileInfo(m_packPath).absolutePath());
    edtZipPath->setText(QDir::toNativeSeparators(m_packPath));
}

void TfrmRecieveStyle::tBtnImportClick()
{
    // Also true for the initial folder path. After the dialog the user has to press import again;
    // choosing a file does not start the receipt.
    if (!QFileInfo(m_packPath).isFile()) {
        ShowInfo(RecieveStyleText::PackNotFound);
        btnBrowsClick();
        return;
    }
    // Only the budget type depends on BudgetDBFile, so final-account templates skip this check.
    if (m_packType == 1 && BudgetDBFile.isEmpty()) {
        ShowInfo(RecieveStyleText::NoBudgetDatabase(CurYear));
        return;
    }
    const QStringList tables = ReadStylePackInfo(m_packPath, m_packType);
    if (tables.isEmpty())
        return;
    // The question appears only when applied templates, and with them their data tables, would be
    // replaced. It comes before anything is deleted, so a no leaves everything as it was.
    if (countApplied(m_packType) > 0 && !AskYesNo(RecieveStyleText::ReplaceQuestion, RecieveStyleText::QuestionCaption))
        return;
    {
        // The inner block ends the wait cursor and the progress window before the ini value is
        // written.
        WaitCursor wait;
        ShowProgressScope progress(RecieveStyleText::Progress);
        ImportStylePack(m_packPath, tables, m_packType, *cl51);
    }
    WriteIniValue(kLastLoadMess, QStringLiteral("LastBudget"), QString::number(BudgetKind));
}
