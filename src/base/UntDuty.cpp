/*
 * Maintains the list of duties: rules and database statements come first, then the window that
 * uses them. The window keeps the table in qryDuty and mirrors it row by row in the grid, and
 * moving to another row copies its name into the edit. Add and modify trim the edit, ask a Check
 * function for a refusal text, run one statement in a transaction and then reload through
 * OpenDuties. A duty whose code or name is found in report data is neither renamed nor deleted;
 * DutyUsedCount finds this out by searching the operation databases.
 */
#include "base/UntDuty.h"

#include "base/UntUnitSave.h"
#include "core/Secrets.h"
#include "core/UntAppSvr.h"
#include "core/UntPublic.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QShowEvent>
#include <QTableWidget>
#include <QTextDocument>
#include <QToolBar>
#include <QValidator>
#include <QVBoxLayout>

using varnolt::db::isValidName;
using varnolt::db::quoteIdent;
using varnolt::db::ResultSet;
using varnolt::db::textOf;

namespace {

// The edit's limit counts GBK bytes, as the stored column does.
class GbkByteLimit : public QValidator
{
public:
    GbkByteLimit(int maxBytes, QObject *parent) : QValidator(parent), m_max(maxBytes) {}
    // Invalid makes the line edit refuse the change outright. With a limit of 40, twenty Chinese
    // characters fit, or nineteen and two ASCII letters, since GBK uses two bytes for the former
    // and one for the latter.
    State validate(QString &input, int &) const override
    {
        return GbkByteLength(input) <= m_max ? Acceptable : Invalid;
    }

private:
    int m_max;
};

bool dutyNameTaken(const QString &name, qint64 otherThan)
{
    ResultSet r;
    QString sql = QStringLiteral("select count(*) from Duty where D_Name=?");
    QVariantList params{name};
    // Zero means that no row is left out, as for a new duty. A rename passes its own code so that
    // the duty does not clash with itself.
    if (otherThan != 0) {
        sql += QStringLiteral(" and D_Code<>?");
        params << otherThan;
    }
    // A failed look-up must not let a duplicate through.
    if (!AppSvr->Conn(0).query(sql, r, params))
        return true;
    return r.value(0, 0).toLongLong() > 0;
}

// Runs one statement in its own transaction on connection 0. The result is true only if the
// statement and the closing of the transaction both succeed.
bool oneStatement(const QString &sql, const QVariantList &params)
{
    if (!AppSvr->BeginTransaction(0))
        return false;
    if (!AppSvr->ExecSQL(sql, 0, params)) {
        AppSvr->EndTransaction(false, 0);
        return false;
    }
    return AppSvr->EndTransaction(true, 0);
}

} // namespace

// ---- rules ---------------------------------------------------------------------------------------

int DutyUsedCount(qint64 code, const QString &name)
{
    // Walks from each operation database to its ReportQuate rows that refer to the duty table,
    // from there to the report's table and column, and counts the cells holding this duty.
    // Whatever cannot be opened or resolved is skipped, so the total covers only what could be
    // read.
    ResultSet dbs;
    if (!AppSvr->Conn(0).query(QStringLiteral("select DataPath from OperationDatabase order by CurYear, DataType"), dbs))
        return 0;
    int total = 0;
    for (int d = 0; d < dbs.rowCount(); ++d) {
        QString file = textOf(dbs.value(d, 0)).trimmed();
        // Paths are taken relative to the program's folder and may be stored with backslashes:
        // data\a.mdb is opened as data/a.mdb below it.
        file.replace(QLatin1Char('\\'), QLatin1Char('/'));
        // Connection 3 is pointed at one file after another, and the queries below depend on that.
        // It is not put back afterwards, so callers must not count on what it was connected to
        // before.
        if (file.isEmpty() || !AppSvr->ConnectDB(GetAppPath() + file, QStringLiteral("admin"),
                                                 varnolt::secrets::databasePassword(), 3))
            continue;
        TAdoQuery quotes(3);
        if (!AppSvr->OpenQuery(QStringLiteral("select ReportId,ColId,FName from ReportQuate where upper(TableName)='DUTY'"),
                               quotes))
            continue;
        for (int q = 0; q < quotes.RecordCount(); ++q) {
            const QVariant reportId = quotes.Value(q, 0);
            const QVariant colId = quotes.Value(q, 1);
            // The quoted field decides what to search for: reports that took D_CODE hold the code,
            // those that took D_NAME hold the name. References to other fields are passed over.
            const QString quoted = textOf(quotes.Value(q, 2)).trimmed().toUpper();
            QVariant value;
            if (quoted == QLatin1String("D_CODE"))
                value = code;
            else if (quoted == QLatin1String("D_NAME"))
                value = name;
            else
                continue;
            TAdoQuery rpt(3);
            // Reports whose IsApply is not set do not count as use.
            if (!AppSvr->OpenQuery(QStringLiteral("select TableName,IsApply from ReportM where Id=?"), rpt, {reportId}) ||
                rpt.IsEmpty() || !rpt.FieldByName(QStringLiteral("IsApply")).toBool())
                continue;
            TAdoQuery col(3);
            if (!AppSvr->OpenQuery(QStringLiteral("select FName from ReportCol where Id=? and ReportId=?"), col,
                                   {colId, reportId}) ||
                col.IsEmpty())
                continue;
            const QString table = rpt.FieldAsString(QStringLiteral("TableName")).trimmed();
            const QString column = col.FieldAsString(QStringLiteral("FName")).trimmed();
            // Only names a template could have given its table and columns reach the statement.
            if (!isValidName(table) || !isValidName(column))
                continue;
            // Table and column names cannot be bound, hence the name check and the quoting; the
            // value itself is a parameter.
            QVariant n;
            if (AppSvr->QueryFirstValue(QStringLiteral("select count(*) from ") + quoteIdent(table) +
                                            QStringLiteral(" where ") + quoteIdent(column) + QStringLiteral("=?"),
                                        n, 3, {value}))
                total += n.toInt();
        }
    }
    // This is a number of matches, not of rows: a row that holds both the code and the name in
    // quoted columns adds two. The callers here only ask whether it is above zero.
    return total;
}

// Returns the refusal to show, or an empty string when the name may be used. The caller must trim
// first, because a name of spaces alone would pass the test for emptiness.
QString CheckNewDutyName(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("职务名称不能为空，请填写完整！");
    if (NameLength(name) > 20)
        return QStringLiteral("职务名称不能超过20个字,请修改！");
    if (dutyNameTaken(name, 0))
        return QStringLiteral("职务名称重复,请修改!");
    return QString();
}

// The tests run from cheap to costly; the search for use comes last because it opens every
// operation database it can. It searches for the old name, since that is what existing reports
// hold.
QString CheckDutyRename(qint64 code, const QString &oldName, const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("职务名称不能为空，请填写完整!");
    if (name == oldName)
        return QStringLiteral("没有任何修改!");
    if (NameLength(name) > 20)
        return QStringLiteral("职务名称不能超过20个字,请修改!");
    if (dutyNameTaken(name, code))
        return QStringLiteral("名称重复,请修改!");
    if (DutyUsedCount(code, oldName) > 0)
        return QStringLiteral("该职务已被使用,不能修改!");
    return QString();
}

bool InsertDuty(const QString &name)
{
    // D_Code is not supplied, so after an insert the window looks for the new row by its name.
    return oneStatement(QStringLiteral("insert into Duty (D_Name) values (?)"), {name});
}

bool RenameDuty(qint64 code, const QString &name)
{
    return oneStatement(QStringLiteral("update Duty set D_Name=? where D_Code=?"), {name, code});
}

bool DeleteDuties(const QList<qint64> &codes)
{
    // An empty list would produce "in ()", which is not valid SQL, and there is nothing to delete
    // anyway.
    if (codes.isEmpty())
        return true;
    QStringList marks;
    QVariantList params;
    // One mark is written for each code, in step with the parameters: three codes give in (?,?,?)
    // and three bound values.
    for (qint64 c : codes) {
        marks << QStringLiteral("?");
        params << c;
    }
    return oneStatement(QStringLiteral("delete from Duty where D_Code in (") + marks.join(QLatin1Char(',')) +
                            QLatin1Char(')'),
                        params);
}

// ---- window --------------------------------------------------------------------------------------

TfrmDuty::TfrmDuty(QWidget *owner) : TFrmParentshow(owner)
{
    setObjectName(QStringLiteral("frmDuty"));
    setWindowTitle(QStringLiteral("职务(职称)"));
    resize(720, 540);

    // Each entry holds the address of a member pointer, so the loop below can create the action
    // and store it in that member.
    struct Btn {
        QAction **action;
        const char *name;
        const char *caption;
    } buttons[] = {
        {&tBtnAdd, "tBtnAdd", "增加"},
        {&tBtnModify, "tBtnModify", "修改"},
        {&tBtnDelete, "tBtnDelete", "删除"},
        {&tBtnPrint, "tBtnPrint", "打印"},
    };
    for (const Btn &b : buttons) {
        *b.action = new QAction(QString::fromUtf8(b.caption), this);
        (*b.action)->setObjectName(QLatin1String(b.name));
        // Inserting before tBtnClose keeps the order of the table above and leaves the close
        // button after these four.
        ToolBar1->insertAction(tBtnClose, *b.action);
    }
    connect(tBtnAdd, &QAction::triggered, this, &TfrmDuty::tBtnAddClick);
    connect(tBtnModify, &QAction::triggered, this, &TfrmDuty::tBtnModifyClick);
    connect(tBtnDelete, &QAction::triggered, this, &TfrmDuty::tBtnDeleteClick);
    connect(tBtnPrint, &QAction::triggered, this, &TfrmDuty::tBtnPrintClick);

    auto *group = new QGroupBox(QStringLiteral("  职务明细  "), this);
    group->setObjectName(QStringLiteral("GroupBox1"));
    auto *gl = new QHBoxLayout(group);
    gl->setContentsMargins(24, 14, 24, 14);
    gl->addWidget(new QLabel(QStringLiteral("职务名称"), group));
    edtName = new QLineEdit(group);
    edtName->setObjectName(QStringLiteral("edtName"));
    edtName->setFixedWidth(280);
    edtName->installEventFilter(this);
    gl->addWidget(edtName);
    gl->addStretch();
    ClientLayout()->addWidget(group);

    DBGridEh1 = new QTableWidget(0, 3, this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setHorizontalHeaderLabels({QStringLiteral("编号"), QStringLiteral("名称"), QStringLiteral("是否系统内置")});
    DBGridEh1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridEh1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    DBGridEh1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridEh1->verticalHeader()->hide();
    DBGridEh1->setColumnWidth(0, 90);
    DBGridEh1->setColumnWidth(1, 260);
    DBGridEh1->horizontalHeader()->setStretchLastSection(true);
    // Moving between columns of the same row is ignored, so it does not overwrite a name being
    // typed.
    connect(DBGridEh1, &QTableWidget::currentCellChanged, this, [this](int row, int, int previous, int) {
        if (row != previous && m_followScroll)
            qryDutyAfterScroll();
    });
    ClientLayout()->addWidget(DBGridEh1, 1);
}

void TfrmDuty::showEvent(QShowEvent *event)
{
    TFrmParentshow::showEvent(event);
    // A show event from the window system must not reload the list, which would discard the
    // selection and the text in the edit.
    if (!event->spontaneous())
        FormShow();
}

void TfrmDuty::FormShow()
{
    // 40 bytes: 20 Chinese characters.
    if (!edtName->validator())
        edtName->setValidator(new GbkByteLimit(40, edtName));
    OpenDuties();
    SetButtonState();
    // Takes off one override cursor if any is set, and does nothing otherwise.
    QApplication::restoreOverrideCursor();
}

void TfrmDuty::tBtnCloseClick() { TFrmParentshow::tBtnCloseClick(); }

// Relies on grid row r and qryDuty[r] being the same duty. The pointer leads into the list and is
// invalid once OpenDuties has run; it is null when no row is current.
const TDutyRow *TfrmDuty::CurrentDuty() const
{
    const int row = DBGridEh1->currentRow();
    return row >= 0 && row < qryDuty.size() ? &qryDuty.at(row) : nullptr;
}

void TfrmDuty::OpenDuties(const QString &locate)
{
    qryDuty.clear();
    TAdoQuery q(0);
    if (AppSvr->OpenQuery(QStringLiteral("select D_Code,D_Name,issys from Duty order by D_Code"), q)) {
        for (int r = 0; r < q.RecordCount(); ++r)
            qryDuty << TDutyRow{q.Value(r, 0).toLongLong(), textOf(q.Value(r, 1)), q.Value(r, 2).toBool()};
    }
    // The first row is the default, and -1 stands for an empty list. A text in locate moves this
    // to the first duty, in code order, whose name begins with it; without a match the first row
    // stays.
    int current = qryDuty.isEmpty() ? -1 : 0;
    if (!locate.isEmpty()) {
        for (int r = 0; r < qryDuty.size(); ++r) {
            if (qryDuty.at(r).D_Name.startsWith(locate)) {
                current = r;
                break;
            }
        }
    }
    {
        // Rebuilding the grid would fire currentCellChanged while rows are only partly filled.
        // With signals blocked, the edit is instead updated by the explicit call after this block.
        const QSignalBlocker block(DBGridEh1);
        DBGridEh1->clearSelection();
        DBGridEh1->setRowCount(int(qryDuty.size()));
        for (int r = 0; r < qryDuty.size(); ++r) {
            const TDutyRow &d = qryDuty.at(r);
            // qryDutyCalcFields: built-in duties are shown as such.
            const QStringList cells{QString::number(d.D_Code), d.D_Name, d.issys ? QStringLiteral("是") : QStringLiteral("否")};
            for (int c = 0; c < 3; ++c)
                DBGridEh1->setItem(r, c, new QTableWidgetItem(cells.at(c)));
        }
        if (current >= 0) {
            DBGridEh1->setCurrentCell(current, 0);
            DBGridEh1->selectRow(current);
        }
    }
    if (m_followScroll)
        qryDutyAfterScroll();
}

void TfrmDuty::SetButtonState()
{
    const bool rows = !qryDuty.isEmpty();
    tBtnModify->setEnabled(rows);
    tBtnDelete->setEnabled(rows);
    tBtnPrint->setEnabled(rows);
}

void TfrmDuty::qryDutyAfterScroll()
{
    const TDutyRow *d = CurrentDuty();
    // With no current duty, as after the last one is deleted, the edit is emptied.
    edtName->setText(d ? d->D_Name : QString());
}

void TfrmDuty::tBtnAddClick()
{
    // The trimmed text goes back into the edit, so what the user sees is exactly what is checked
    // and stored.
    edtName->setText(edtName->text().trimmed());
    const QString name = edtName->text();
    const QString refusal = CheckNewDutyName(name);
    if (!refusal.isEmpty()) {
        ShowInfo(refusal);
        edtName->setFocus();
        return;
    }
    InsertDuty(name);
    OpenDuties(name);
    SetButtonState();
}

void TfrmDuty::tBtnModifyClick()
{
    const TDutyRow *d = CurrentDuty();
    if (!d)
        return;
    // A copy keeps the code and old name valid, whereas the pointer would dangle as soon as
    // qryDuty is reloaded.
    const TDutyRow row = *d;
    edtName->setText(edtName->text().trimmed());
    const QString name = edtName->text();
    const QString refusal = CheckDutyRename(row.D_Code, row.D_Name, name);
    if (!refusal.isEmpty()) {
        ShowInfo(refusal);
        edtName->setFocus();
        return;
    }
    RenameDuty(row.D_Code, name);
    OpenDuties(name);
    SetButtonState();
}

void TfrmDuty::tBtnDeleteClick()
{
    // The check for use goes through the operation databases for each selected duty, which can
    // take a while.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    edtName->setText(edtName->text().trimmed());
    QList<qint64> codes;
    QStringList kept;
    QList<int> rows;
    for (const QModelIndex &i : DBGridEh1->selectionModel()->selectedRows())
        rows << i.row();
    // The selection model promises no order; sorting makes the message name the kept duties in
    // grid order.
    std::sort(rows.begin(), rows.end());
    for (int r : rows) {
        if (r < 0 || r >= qryDuty.size())
            continue;
        const TDutyRow &d = qryDuty.at(r);
        // Splits the selection: duties in use are only named in a message, the others are deleted
        // after one question for them all.
        if (DutyUsedCount(d.D_Code, d.D_Name) > 0)
            kept << d.D_Name;
        else
            codes << d.D_Code;
    }
    // With three duties selected and one in use, the user is asked, two are deleted and the third
    // is then named. Answering no skips that message too. If all are in use there is no question,
    // only the message.
    bool declined = false;
    if (!codes.isEmpty()) {
        // The wait cursor is lifted while a message box is open, so that the user gets a normal
        // pointer to answer with.
        QApplication::restoreOverrideCursor();
        declined = !AskYesNo(QStringLiteral("确定要删除当前选择的职务吗?"), QStringLiteral("提示信息"));
        if (!declined) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            DeleteDuties(codes);
        }
    }
    if (!declined) {
        if (!kept.isEmpty()) {
            QApplication::restoreOverrideCursor();
            ShowInfo(QStringLiteral("以下职务已被使用,不能删除!") + QLatin1Char('\r') + kept.join(QLatin1Char(',')));
            QApplication::setOverrideCursor(Qt::WaitCursor);
        }
        if (!codes.isEmpty())
            OpenDuties();
    }
    SetButtonState();
    // The paths above leave different numbers of cursors on the stack, so it is emptied
    // completely, including any set before this method.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

void TfrmDuty::tBtnPrintClick()
{
    if (QPrinterInfo::availablePrinterNames().isEmpty()) {
        ShowInfo(QStringLiteral("当前没有可用的打印设备,请先安装打印机!"));
        return;
    }
    // The grid prints as one list; its row changes do not reach the edit meanwhile.
    m_followScroll = false;
    DBGridEh1->setSelectionMode(QAbstractItemView::SingleSelection);
    QString html = QStringLiteral("<h3 align=\"center\">职务（职称）表</h3><table border=\"1\" cellspacing=\"0\" "
                                  "cellpadding=\"3\" width=\"100%\"><tr><th>编号</th><th>名称</th><th>是否系统内置</th></tr>");
    // Escaping prints a < or & in a name as it stands. The two texts go into one arg() call, so a
    // name containing %3 is not mistaken for a place marker.
    for (const TDutyRow &d : qryDuty)
        html += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td></tr>")
                    .arg(d.D_Code)
                    .arg(d.D_Name.toHtmlEscaped(), d.issys ? QStringLiteral("是") : QStringLiteral("否"));
    html += QStringLiteral("</table>");
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
    QPrintPreviewDialog preview(&printer, this);
    // The preview may ask for the pages repeatedly, for instance after a change of paper. Each
    // request builds a new document from the captured copy of the html.
    connect(&preview, &QPrintPreviewDialog::paintRequested, &preview, [html](QPrinter *p) {
        QTextDocument doc;
        doc.setHtml(html);
        doc.print(p);
    });
    varnolt::ui::dialogs().execModal(&preview);
    // Both settings are restored only once the modal preview has returned; leaving earlier would
    // keep the edit from following the grid.
    DBGridEh1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_followScroll = true;
}

bool TfrmDuty::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == edtName && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Enter works like the add button, even when the text came from an existing row. Returning
        // true keeps the key from being handled again.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            tBtnAddClick();
            return true;
        }
        // setText() clears the undo history, so undoing everything cannot go back past the last
        // name set by qryDutyAfterScroll or by trimming.
        if (key->key() == Qt::Key_Escape) {
            // Back to the text the program last put there.
            while (edtName->isUndoAvailable())
                edtName->undo();
            return true;
        }
    }
    return TFrmParentshow::eventFilter(watched, event);
}
