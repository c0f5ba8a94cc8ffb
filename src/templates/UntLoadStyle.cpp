/*
 * Replaces the layout of one report template with that of another, possibly taken from a different
 * year's database, and runs the dialog in which the user picks the source. The dialog lists years
 * with their stored database paths, resolves the chosen path to a file below the application
 * directory, opens it for reading and lists its templates. The copy reads the whole source layout
 * into memory first and then rewrites the target inside one transaction. Inserted rows receive new
 * ids, so links between the tables are rebuilt through column names and row numbers instead of
 * source ids. The year and source lists run parallel to the two combo boxes, so a combo index is
 * used directly as a list index.
 */
#include "templates/UntLoadStyle.h"

#include "core/UntAppSvr.h"
#include "core/UntPublic.h"
#include "platform/db/Database.h"
#include "platform/ui/Dialogs.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

using varnolt::db::Connection;
using varnolt::db::DbError;
using varnolt::db::ResultSet;
using varnolt::db::textOf;

namespace {

// Columns are matched by name as the template tables compare text: without case, blanks trimmed.
QString nameKey(const QVariant &v)
{
    return textOf(v).trimmed().toLower();
}

// The same list builds the select in readSource and the update in writeLayout. Values are bound by
// position, so both statements must keep taking their column order from here.
const QStringList &geometryFields()
{
    static const QStringList f = {QStringLiteral("StartRow"),    QStringLiteral("TailRow"),
                                  QStringLiteral("RowNum"),      QStringLiteral("ColNum"),
                                  QStringLiteral("TotalShowCol"), QStringLiteral("SheetSize"),
                                  QStringLiteral("PaperOrient"), QStringLiteral("BorderTop"),
                                  QStringLiteral("BorderLeft"),  QStringLiteral("BorderBottom"),
                                  QStringLiteral("BorderRight")};
    return f;
}

// Shared by the select and the insert, which keeps the 18 values of a row aligned with their
// columns.
const QStringList &headTailFields()
{
    static const QStringList f = {
        QStringLiteral("HeadOrTail"), QStringLiteral("Col"),       QStringLiteral("Row"),
        QStringLiteral("StartCol"),   QStringLiteral("StartRow"),  QStringLiteral("EndCol"),
        QStringLiteral("EndRow"),     QStringLiteral("IsTitle"),   QStringLiteral("ShowType"),
        QStringLiteral("AssociateField"), QStringLiteral("ShowStr"), QStringLiteral("Font"),
        QStringLiteral("FontStyle"),  QStringLiteral("FontSize"),  QStringLiteral("Align"),
        QStringLiteral("LineType"),   QStringLiteral("LineSize"),  QStringLiteral("CellTextStyle")};
    return f;
}

// readSource selects Id in front of these, so a field's position in a result row is its index here
// plus one. FName must stay first because writeLayout reads the name at position 1.
const QStringList &columnFields()
{
    static const QStringList f = {
        QStringLiteral("FName"),       QStringLiteral("FieldType"),   QStringLiteral("SizeNum"),
        QStringLiteral("DateStyle"),   QStringLiteral("Caption"),     QStringLiteral("IsCheckOnce"),
        QStringLiteral("IsFiexedCol"), QStringLiteral("EditType"),    QStringLiteral("IsCanculate"),
        QStringLiteral("IsQuate"),     QStringLiteral("IsTotal"),     QStringLiteral("Font"),
        QStringLiteral("FontStyle"),   QStringLiteral("FontSize"),    QStringLiteral("Align"),
        QStringLiteral("ColNum")};
    return f;
}

// placeholders(3) gives "?,?,?"; zero gives an empty string.
QString placeholders(int n)
{
    QStringList q;
    for (int i = 0; i < n; ++i)
        q << QStringLiteral("?");
    return q.join(QLatin1Char(','));
}

// Everything of the source that the copy needs, read before the target's transaction begins.
struct SourceLayout {
    // One value per entry of geometryFields(), in that order.
    QVariantList geometry;
    ResultSet rowCol, headTail, columns, quotes, fixedRows, cells, colTerms, cellTerms;
};

// Throws when the template does not exist or a query fails, so a half-read layout is not handed on
// to writeLayout.
SourceLayout readSource(Connection &src, int id)
{
    SourceLayout s;
    const ResultSet m = src.queryOrThrow(
        QStringLiteral("select %1 from ReportM where Id=?").arg(geometryFields().join(QLatin1Char(','))), {id});
    if (m.isEmpty())
        throw DbError(QStringLiteral("源表样不存在"), QString::number(id));
    s.geometry = m.row(0);
    s.rowCol = src.queryOrThrow(
        QStringLiteral("select RowOrCol, Seq, HeiOrWid from ReportRowCol where ReportId=? order by RowOrCol, Seq"), {id});
    s.headTail = src.queryOrThrow(
        QStringLiteral("select %1 from ReportHeadTail where ReportId=? order by Id").arg(headTailFields().join(QLatin1Char(','))),
        {id});
    // Ordering by Id makes the target columns come into being in the source's order, and decides
    // which of several columns with the same name is met first.
    s.columns = src.queryOrThrow(
        QStringLiteral("select Id, %1 from ReportCol where ReportId=? order by Id").arg(columnFields().join(QLatin1Char(','))),
        {id});
    s.quotes = src.queryOrThrow(QStringLiteral("select ColId, TableName, FName from ReportQuate where ReportId=?"), {id});
    s.fixedRows = src.queryOrThrow(
        QStringLiteral("select RowId, ColId, ShowStr, RowNum from ReportFiexedRow where ReportId=? order by RowNum, RowId"),
        {id});
    s.cells = src.queryOrThrow(
        QStringLiteral("select Id, ColId, RowId, EditType, EditCondition, ShowStr, IsCanculate, CanculateType "
                       "from ReportForm where ReportId=? order by Id"),
        {id});
    s.colTerms = src.queryOrThrow(
        QStringLiteral("select ColId, SeqNum, ChoiceCol, Method from ColCanculate where ReportId=? order by ColId, SeqNum"),
        {id});
    // Selected by CurReportId, the template that owns the formula; terms in which other templates
    // quote the source are not part of its layout.
    s.cellTerms = src.queryOrThrow(
        QStringLiteral("select FormId, SeqNum, QuateReportId, QuateColId, QuateRowId, SingleMethod, Method "
                       "from FormCanculate where CurReportId=? order by FormId, SeqNum"),
        {id});
    return s;
}

// The id has to be fetched straight after the insert on the same connection, since a further
// insert would replace it.
qint64 insertRow(Connection &c, const QString &sql, const QVariantList &params)
{
    c.execOrThrow(sql, params);
    return c.lastInsertId();
}

// Steps depend on each other: the quoted columns are read before the delete, columns are inserted
// before the tables that refer to them, and fixed rows before the cells. It neither begins nor
// commits a transaction; an exception leaves through CopyLayout before its commit.
void writeLayout(Connection &t, int tid, const SourceLayout &s)
{
    // The target's columns that other templates' cell formulas quote, to follow them to their
    // new ids afterwards.
    const ResultSet quoted = t.queryOrThrow(
        QStringLiteral("select Id, FName from ReportCol where ReportId=? and Id in "
                       "(select QuateColId from FormCanculate where QuateReportId=?)"),
        {tid, tid});

    for (const char *table : {"ReportRowCol", "ReportHeadTail", "ReportCol", "ReportQuate", "ReportFiexedRow",
                              "ReportForm", "ColCanculate"})
        t.execOrThrow(QStringLiteral("delete from %1 where ReportId=?").arg(QLatin1String(table)), {tid});
    // Handled apart from the loop because this table names its owning template CurReportId. Rows
    // of other templates that quote the target stay and are redirected at the end.
    t.execOrThrow(QStringLiteral("delete from FormCanculate where CurReportId=?"), {tid});

    QStringList sets;
    for (const QString &f : geometryFields())
        sets << f + QStringLiteral("=?");
    // A copy, because the target id is appended to bind the final "where Id=?" after the field
    // values.
    QVariantList geometry = s.geometry;
    geometry << tid;
    t.execOrThrow(QStringLiteral("update ReportM set %1 where Id=?").arg(sets.join(QLatin1Char(','))), geometry);

    for (const QVariantList &r : s.rowCol.rows())
        t.execOrThrow(QStringLiteral("insert into ReportRowCol (ReportId, RowOrCol, Seq, HeiOrWid) values (?,?,?,?)"),
                      {tid, r.at(0), r.at(1), r.at(2)});

    const QString headSql = QStringLiteral("insert into ReportHeadTail (ReportId, %1) values (?,%2)")
                                .arg(headTailFields().join(QLatin1Char(',')), placeholders(int(headTailFields().size())));
    for (const QVariantList &r : s.headTail.rows())
        t.execOrThrow(headSql, QVariantList{tid} + r);

    // Columns: new ids; by name for the tables that follow.
    const QString colSql = QStringLiteral("insert into ReportCol (ReportId, %1) values (?,%2)")
                               .arg(columnFields().join(QLatin1Char(',')), placeholders(int(columnFields().size())));
    // Positions are shifted by one for the leading Id: IsFiexedCol has index 6 in the list and is
    // read at 7, IsQuate has index 9 and is read at 10.
    const int fnameAt = 1, fixedAt = 1 + int(columnFields().indexOf(QStringLiteral("IsFiexedCol")));
    const int quoteAt = 1 + int(columnFields().indexOf(QStringLiteral("IsQuate")));
    QHash<qint64, QString> srcColName;           // source column id -> name
    // For a repeated name the first column wins. The two narrower maps hold flagged columns alone,
    // so a quote or fixed row finds the flagged column even when an unflagged one with the same
    // name comes earlier.
    QHash<QString, qint64> colByName, quoteColByName, fixedColByName;  // name -> target column id
    QList<QPair<qint64, QString>> created;
    for (const QVariantList &r : s.columns.rows()) {
        // mid(1) drops the source's own Id; the target template id takes its place at the front of
        // the parameters.
        const qint64 id = insertRow(t, colSql, QVariantList{tid} + r.mid(1));
        const QString key = nameKey(r.at(fnameAt));
        srcColName.insert(r.at(0).toLongLong(), key);
        created.append({id, key});
        if (!colByName.contains(key))
            colByName.insert(key, id);
        if (r.at(quoteAt).toBool() && !quoteColByName.contains(key))
            quoteColByName.insert(key, id);
        if (r.at(fixedAt).toBool() && !fixedColByName.contains(key))
            fixedColByName.insert(key, id);
    }
    // Goes from source id to name to target id: source column 12 named "Amount", inserted as 40,
    // resolves 12 to "amount" to 40. Returns 0 when the id is not a column of the source or the
    // chosen map lacks the name; callers treat 0 as no column and skip the row.
    auto targetCol = [&](const QVariant &srcId, const QHash<QString, qint64> &byName) -> qint64 {
        const auto name = srcColName.constFind(srcId.toLongLong());
        if (name == srcColName.constEnd())
            return 0;
        return byName.value(*name, 0);
    };

    for (const QVariantList &r : s.quotes.rows()) {
        const qint64 col = targetCol(r.at(0), quoteColByName);
        if (col)
            t.execOrThrow(QStringLiteral("insert into ReportQuate (ColId, ReportId, TableName, FName) values (?,?,?,?)"),
                          {col, tid, r.at(1), r.at(2)});
    }

    QHash<qint64, int> srcRowNum;       // source row id -> RowNum
    QHash<int, qint64> rowByNum;        // RowNum -> target row id
    for (const QVariantList &r : s.fixedRows.rows()) {
        // Recorded before the column is checked, so a source row that is not copied itself can
        // still resolve through another copied row with the same RowNum.
        srcRowNum.insert(r.at(0).toLongLong(), r.at(3).toInt());
        const qint64 col = targetCol(r.at(1), fixedColByName);
        if (!col)
            continue;
        const qint64 id = insertRow(
            t, QStringLiteral("insert into ReportFiexedRow (ColId, ReportId, ShowStr, RowNum) values (?,?,?,?)"),
            {col, tid, r.at(2), r.at(3)});
        // Several fixed rows may share a RowNum, one for each fixed column. The first one inserted
        // stands for the row, and all cells of that row refer to it.
        if (!rowByNum.contains(r.at(3).toInt()))
            rowByNum.insert(r.at(3).toInt(), id);
    }
    // Source row id 7 with RowNum 3 resolves to whichever target row was stored for 3. Gives 0
    // when the source id is unknown or no row with that number was copied.
    auto targetRow = [&](const QVariant &srcId) -> qint64 {
        const auto num = srcRowNum.constFind(srcId.toLongLong());
        return num == srcRowNum.constEnd() ? 0 : rowByNum.value(*num, 0);
    };

    // Cells. A cell with a formula across reports becomes an editable cell: the reports it quotes
    // belong to the source's year, not necessarily to the target's.
    struct CopiedCell {
        qint64 id;
        // The type the cell had in the source, which decides below how its terms are translated,
        // even if the stored type was changed.
        int canculateType;
        bool dropTerms;
    };
    QHash<qint64, CopiedCell> cellOf;  // source cell id -> target cell
    // A cell whose column or row cannot be resolved is left out. It then has no entry in cellOf,
    // which makes the term loop skip its formula terms too.
    for (const QVariantList &r : s.cells.rows()) {
        const qint64 col = targetCol(r.at(1), colByName), row = targetRow(r.at(2));
        if (!col || !row)
            continue;
        const bool isCanculate = r.at(6).toBool();
        const int canculateType = r.at(7).toInt();
        // Both conditions count: a cell of type 2 whose IsCanculate is off is copied with its
        // settings unchanged.
        const bool cross = isCanculate && canculateType == 2;
        // A cross-report cell is stored with EditType 1, IsCanculate false and CanculateType -1,
        // while its EditCondition and ShowStr are kept.
        const qint64 id = insertRow(
            t,
            QStringLiteral("insert into ReportForm (ReportId, ColId, RowId, EditType, EditCondition, ShowStr, "
                           "IsCanculate, CanculateType) values (?,?,?,?,?,?,?,?)"),
            {tid, col, row, cross ? QVariant(1) : r.at(3), r.at(4), r.at(5), cross ? false : isCanculate,
             cross ? QVariant(-1) : r.at(7)});
        cellOf.insert(r.at(0).toLongLong(), {id, canculateType, cross});
    }

    // A term needs both the column that owns the formula and the column it reads. SeqNum is copied
    // as it stands, so numbers may have gaps where a term was skipped.
    for (const QVariantList &r : s.colTerms.rows()) {
        const qint64 col = targetCol(r.at(0), colByName), choice = targetCol(r.at(2), colByName);
        if (col && choice)
            t.execOrThrow(QStringLiteral("insert into ColCanculate (ColId, ReportId, SeqNum, ChoiceCol, Method) "
                                         "values (?,?,?,?,?)"),
                          {col, tid, r.at(1), choice, r.at(3)});
    }

    const QString termSql = QStringLiteral("insert into FormCanculate (FormId, CurReportId, SeqNum, QuateReportId, "
                                           "QuateColId, QuateRowId, SingleMethod, Method) values (?,?,?,?,?,?,?,?)");
    for (const QVariantList &r : s.cellTerms.rows()) {
        const auto cell = cellOf.constFind(r.at(0).toLongLong());
        if (cell == cellOf.constEnd() || cell->dropTerms)
            continue;
        // Type 1 terms point at a column and row by source ids, so both are translated with the
        // same lookups as the cells; a term with an unresolved end is skipped.
        if (cell->canculateType == 1) {
            const qint64 col = targetCol(r.at(3), colByName), row = targetRow(r.at(4));
            if (!col || !row)
                continue;
            t.execOrThrow(termSql, {cell->id, tid, r.at(1), r.at(2), col, row, r.at(5), r.at(6)});
        } else if (cell->canculateType == 2) {
            // Reached just for type 2 cells whose IsCanculate was off, as the others carry
            // dropTerms. Their quoted column and row ids are written unchanged. Cells of other
            // types get no terms.
            t.execOrThrow(termSql, {cell->id, tid, r.at(1), r.at(2), r.at(3), r.at(4), r.at(5), r.at(6)});
        }
    }

    // Other templates' terms follow the target's columns to their new ids by name; a fixed table's
    // columns change ids just as a list's do.
    for (int i = 0; i < quoted.rowCount(); ++i) {
        // If column 15 "Amount" was quoted and the new "amount" column has id 40, terms naming 15
        // are set to 40. The first created column with the name is taken; without a match the
        // terms keep the old id.
        const qint64 oldId = quoted.value(i, 0).toLongLong();
        const QString name = nameKey(quoted.value(i, 1));
        for (const auto &n : created)
            if (n.second == name) {
                t.execOrThrow(
                    QStringLiteral("update FormCanculate set QuateColId=? where QuateReportId=? and QuateColId=?"),
                    {n.first, tid, oldId});
                break;
            }
    }
}

}  // namespace

// Turns a stored relative path into a full file name, or returns an empty string when it is not
// acceptable. With the application in /opt/app, "Data\2011Y_Dazodad.mdb" becomes
// /opt/app/Data/2011Y_Dazodad.mdb. Whether the file exists is not tested here; OpenSourceReadOnly
// does that.
QString LoadStyleYearFile(const QString &storedPath)
{
    QString rel = storedPath.trimmed();
    rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Backslashes have been converted by now, so the slash test also covers "\\server\share", and
    // the colon test covers drive letters such as "C:/Data".
    if (rel.isEmpty() || rel.startsWith(QLatin1Char('/')) || rel.contains(QLatin1Char(':')))
        return QString();
    // The last path part must be exactly four digits, then Y or J, then the fixed ending, in
    // either case.
    static const QRegularExpression yearFile(QStringLiteral("^\\d{4}[YJ]_Dazodad\\.mdb$"),
                                             QRegularExpression::CaseInsensitiveOption);
    if (!yearFile.match(QFileInfo(rel).fileName()).hasMatch())
        return QString();
    const QString home = QDir::cleanPath(GetAppPath());
    const QString file = QDir::cleanPath(home + QLatin1Char('/') + rel);
    // cleanPath has folded any ".." parts, so "../x" shows up here as a path outside the home
    // directory. The added slash matters: without it /opt/app2 would pass as lying below /opt/app.
    if (!file.startsWith(home + QLatin1Char('/')))
        return QString();
    return file;
}

// The join gives one row per database, and rows of the same year are folded into one entry. A year
// without an OperationDatabase row does not appear. A missing data module or a failed query gives
// an empty list.
QList<TLoadStyleYear> LoadStyleYears()
{
    QList<TLoadStyleYear> out;
    if (!AppSvr)
        return out;
    ResultSet r;
    if (!AppSvr->Conn(0).query(QStringLiteral("select y.id, y.CurYear, o.DataType, o.DataPath from Years y "
                                              "join OperationDatabase o on o.CurYear=y.CurYear order by y.CurYear, y.id"),
                               r))
        return out;
    for (int i = 0; i < r.rowCount(); ++i) {
        const int id = r.value(i, 0).toInt();
        // Comparing with the last entry is enough because the query's order puts rows with the
        // same year id next to each other.
        if (out.isEmpty() || out.last().yearId != id)
            out.append({id, r.value(i, 1).toInt(), QString(), QString()});
        // DataType 1 is the budget path and any other value the final accounts path. A side with
        // no row stays empty, which LoadStyleYearFile later turns down.
        if (r.value(i, 2).toInt() == 1)
            out.last().budgetPath = textOf(r.value(i, 3));
        else
            out.last().finalPath = textOf(r.value(i, 3));
    }
    return out;
}

// Returns true with the connection open and set to refuse changes. The file must already exist, so
// a wrong path fails before an open is tried.
bool OpenSourceReadOnly(Connection &conn, const QString &file)
{
    if (file.isEmpty() || !QFileInfo(file).isFile() || !conn.open(file))
        return false;
    // query_only makes SQLite reject writes on this connection. If it cannot be set, the
    // connection is closed again so that the caller is not left with a writable source.
    if (!conn.exec(QStringLiteral("PRAGMA query_only=1"))) {
        conn.close();
        return false;
    }
    return true;
}

// With excludeId 0 or less, -1 is bound instead, which leaves out no template with a positive id.
// A failed query gives an empty list, the same as no match.
QList<TLoadStyleSource> LoadStyleSources(Connection &source, int repType, int excludeId)
{
    QList<TLoadStyleSource> out;
    ResultSet r;
    if (!source.query(QStringLiteral("select Id, Caption, ShowStr from ReportM where RepType=? and Id<>? order by Id"),
                      r, {repType, excludeId > 0 ? excludeId : -1}))
        return out;
    for (int i = 0; i < r.rowCount(); ++i)
        out.append({r.value(i, 0).toInt(), textOf(r.value(i, 1)), textOf(r.value(i, 2))});
    return out;
}

// Looks for the cells that writeLayout would turn into plain editable ones, so the user can be
// asked first. Cells whose column no longer belongs to the template are not counted, since the
// copy skips them. A failed query answers false.
bool SourceHasCrossFormulas(Connection &source, int sourceId)
{
    ResultSet r;
    if (!source.query(QStringLiteral("select count(*) from ReportForm where ReportId=? and IsCanculate<>0 and "
                                     "CanculateType=2 and ColId in (select Id from ReportCol where ReportId=?)"),
                      r, {sourceId, sourceId}))
        return false;
    return r.value(0, 0).toInt() > 0;
}

// True is returned only after the commit. The source is read before the transaction starts, so a
// missing template or a failing source query leaves the target untouched. reason may be null and
// is written only on failure.
bool CopyLayout(Connection &target, int targetId, Connection &source, int sourceId, QString *reason)
{
    try {
        const SourceLayout layout = readSource(source, sourceId);
        varnolt::db::Transaction tx(target);
        writeLayout(target, targetId, layout);
        tx.commit();
        return true;
    } catch (const DbError &e) {
        if (reason)
            *reason = e.statement().isEmpty() ? e.message() : e.message() + QStringLiteral("\r") + e.statement();
    } catch (const std::exception &e) {
        if (reason)
            *reason = QString::fromLocal8Bit(e.what());
    }
    return false;
}

// ---------------------------------------------------------------- the dialog

TFrmLoadStyle::TFrmLoadStyle(int reportId, int repType, int kind, QWidget *parent)
    : QDialog(parent), FReportId(reportId), FRepType(repType), FKind(kind), m_source(new Connection)
{
    setObjectName(QStringLiteral("FrmLoadStyle"));
    setWindowTitle(LoadStyleText::Caption);
    auto *main = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    Label1 = new QLabel(QStringLiteral("年    度："), this);
    Label2 = new QLabel(QStringLiteral("报表样式："), this);
    CbYear = new QComboBox(this);
    CbYear->setObjectName(QStringLiteral("CbYear"));
    CbReport = new QComboBox(this);
    CbReport->setObjectName(QStringLiteral("CbReport"));
    CbReport->setMinimumWidth(260);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(CbYear, 0, 1);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(CbReport, 1, 1);
    main->addLayout(grid);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    BtnOk = new QPushButton(QStringLiteral("导入"), this);
    BtnOk->setObjectName(QStringLiteral("BtnOk"));
    BitBtn2 = new QPushButton(QStringLiteral("取消"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    buttons->addWidget(BtnOk);
    buttons->addWidget(BitBtn2);
    main->addLayout(buttons);

    FYears = LoadStyleYears();
    for (const TLoadStyleYear &y : FYears)
        CbYear->addItem(QString::number(y.year));
    // Adding the first item makes the combo select it, so the selection is cleared to open with no
    // year chosen. The signal is connected afterwards, which keeps CbYearChange from running
    // during the fill.
    CbYear->setCurrentIndex(-1);
    connect(CbYear, &QComboBox::currentIndexChanged, this, &TFrmLoadStyle::CbYearChange);
    connect(BtnOk, &QPushButton::clicked, this, &TFrmLoadStyle::BtnOkClick);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

TFrmLoadStyle::~TFrmLoadStyle()
{
    // The connection is not a child object of the dialog, so Qt's parent ownership does not free
    // it.
    delete m_source;
}

// The old list and connection are dropped before anything can fail. An unusable path or file
// therefore leaves an empty report list and a closed source, which BtnOkClick answers with the
// no-choice message.
void TFrmLoadStyle::CbYearChange()
{
    CbReport->clear();
    FSources.clear();
    m_source->close();
    const int i = CbYear->currentIndex();
    if (i < 0 || i >= FYears.size())
        return;
    const TLoadStyleYear &y = FYears.at(i);
    const QString file = LoadStyleYearFile(FKind == 1 ? y.budgetPath : y.finalPath);
    if (!OpenSourceReadOnly(*m_source, file))
        return;
    // Excludes the template being edited only when the chosen year is the current one; in another
    // year's database the same id may belong to a different template.
    FSources = LoadStyleSources(*m_source, FRepType, y.yearId == CurYearId ? FReportId : 0);
    for (const TLoadStyleSource &s : FSources)
        CbReport->addItem(s.caption + QStringLiteral("-") + s.showStr);
    CbReport->setCurrentIndex(-1);
}

void TFrmLoadStyle::BtnOkClick()
{
    const int si = CbReport->currentIndex();
    // The source must still be open as well, because the formula check and the copy both read from
    // it.
    if (CbYear->currentIndex() < 0 || si < 0 || si >= FSources.size() || !m_source->isOpen()) {
        ShowInfo(LoadStyleText::NoChoice);
        return;
    }
    const int sourceId = FSources.at(si).id;
    // The question is put for RepType 0 only. Answering no returns before anything is written and
    // leaves the dialog open for another choice.
    if (FRepType == 0 && SourceHasCrossFormulas(*m_source, sourceId)
        && !AskYesNo(LoadStyleText::CrossFormulas, LoadStyleText::CrossFormulasCaption))
        return;
    // FKind doubles as the index of the target connection, so it is checked before Conn is called
    // with it.
    if (!AppSvr || !TAppSvr::ValidIndex(FKind)) {
        ShowError(LoadStyleText::Failed);
        return;
    }
    QString reason;
    if (!CopyLayout(AppSvr->Conn(FKind), FReportId, *m_source, sourceId, &reason)) {
        ShowError(LoadStyleText::Failed, reason);
        return;
    }
    // Reached only after a committed copy; each failure above returns with the dialog still open.
    accept();
}

// True means the layout stored in the database has been replaced, so a drawing made from the
// earlier one is out of date.
bool ShowLoadStyle(int reportId, int repType, int kind)
{
    TFrmLoadStyle dlg(reportId, repType, kind);
    return varnolt::ui::dialogs().execModal(&dlg) == QDialog::Accepted;
}
