/*
 * Lets the user pair columns of one report with columns of a report in another year's database,
 * and stores the pairs as ImportSet rows in the system database. The choices cascade: year and
 * kind decide which year database is opened on connection 3, the reports found there fill the
 * combo, and the chosen report supplies the source columns. Two lists hold the columns still
 * unpaired and a third holds the pairs; a column moves between them instead of being copied, so
 * both sides stay one to one. After a change the widgets are redrawn from these lists. The free
 * functions do the path and database work without the dialog.
 */
#include "entry/UntImportData.h"

#include "core/UntAppSvr.h"
#include "core/UntPublic.h"
#include "core/Secrets.h"
#include "platform/db/Database.h"
#include "platform/ui/Dialogs.h"
#include "templates/UntReportTemplate.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// rgBTypeClick points this connection at the chosen year database and cbRptNameChange reads
// columns through it afterwards, so it must not be reused for anything else while the dialog is
// open.
constexpr int SourceConn = 3;   // ADOConn_tmp

bool sameName(const QString &a, const QString &b) { return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0; }

// Where a column goes back into its list: before the first item whose ColNum is not smaller.
void insertByColNum(QList<TThisItemData> &list, const TThisItemData &c)
{
    // With ColNums 1, 3, 5 in the list and a column of ColNum 3 to insert, the loop stops at index
    // 1 and the new column goes ahead of its equal. When no item stops it, at equals size() and
    // insert appends.
    int at = 0;
    while (at < list.size() && list[at].ColNum < c.ColNum)
        ++at;
    list.insert(at, c);
}

QString pairText(const TImportPair &p) { return p.first.Caption.trimmed() + QStringLiteral("<=>") + p.second.Caption.trimmed(); }

}  // namespace

// Works by elimination: a path must be relative, its file name must fit the year pattern, and the
// cleaned result must still lie below the program folder. A path failing one of these gives "",
// which callers treat as no database for that year.
QString YearDatabaseFile(const QString &dataPath)
{
    QString stored = dataPath.trimmed();
    // Backslashes are turned first because outside Windows Qt takes "Data\2025Y_Dazodad.mdb" for a
    // single file name, and fileName() below would return the folder with it.
    stored.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // The separate test for a leading slash also covers network paths, since "\\server\share" has
    // become "//server/share" by now.
    if (stored.isEmpty() || QDir::isAbsolutePath(stored) || stored.startsWith(QLatin1Char('/')))
        return QString();
    // Four digits, then Y or J, then the fixed ending, in upper or lower case: "2025j_dazodad.MDB"
    // passes, "25Y_Dazodad.mdb" does not. The pattern sees the file name without its folder.
    static const QRegularExpression yearFile(QStringLiteral("^\\d{4}[YJ]_Dazodad\\.mdb$"),
                                             QRegularExpression::CaseInsensitiveOption);
    if (!yearFile.match(QFileInfo(stored).fileName()).hasMatch())
        return QString();
    const QString home = QDir::cleanPath(QFileInfo(GetAppPath()).absoluteFilePath());
    // cleanPath resolves ".." before the comparison below, so "../2025Y_Dazodad.mdb" ends up
    // beside the program folder and is refused. The slash added to home in that comparison matters
    // too: without it a folder "/opt/app2" would pass as lying inside "/opt/app".
    const QString file = QDir::cleanPath(home + QLatin1Char('/') + stored);
    if (!file.startsWith(home + QLatin1Char('/')))
        return QString();
    return file;
}

// A failed lookup gives "", which YearDatabaseFile turns into "" again, so a caller can chain the
// two and test just the final result.
QString StoredDataPath(int year, int kind)
{
    QVariant v;
    if (!AppSvr->QueryFirstValue(QStringLiteral("SELECT DataPath FROM OperationDatabase WHERE CurYear = ? AND DataType = ?"), v,
                                 0, {year, kind}))
        return QString();
    return varnolt::db::textOf(v);
}

// Serves both sides of the pairing: the target is read on the connection numbered like its kind,
// the source on SourceConn. cols is emptied before the query, so a failed read leaves an empty
// list and not the columns of the report before.
bool ReadImportColumns(int connIndex, int reportId, const QString &tableName, int year, QList<TThisItemData> &cols)
{
    cols.clear();
    TAdoQuery q(connIndex);
    // COALESCE lets a column with no IsCanculate value count as not computed, whereas a NULL
    // FieldType fails the <> 5 test and drops the column. The inner SELECT takes at most one
    // ReportQuate row, so a column with several of them still appears once; without a row
    // QTableName is NULL.
    if (!AppSvr->OpenQuery(QStringLiteral("SELECT c.Id, c.FName, c.FieldType, c.SizeNum, c.ColNum, c.IsCheckOnce, c.IsQuate, "
                                          "c.Caption, (SELECT q.TableName FROM ReportQuate q WHERE q.ColId = c.Id LIMIT 1) AS QTableName "
                                          "FROM ReportCol c WHERE c.ReportId = ? AND COALESCE(c.IsCanculate, 0) = 0 "
                                          "AND c.FieldType <> 5 ORDER BY c.ColNum"),
                           q, {reportId}))
        return false;
    // The year is that of the report being read, so the target is judged by CurYear and the source
    // by its own year.
    const bool leaveOutEe = year == 2010 && tableName.contains(QLatin1String("fujiantwo"), Qt::CaseInsensitive);
    for (q.First(); !q.Eof(); q.Next()) {
        TThisItemData c;
        c.Id = q.FieldByName(QStringLiteral("Id")).toInt();
        c.FName = q.FieldAsString(QStringLiteral("FName")).trimmed();
        if (leaveOutEe && sameName(c.FName, QStringLiteral("ee")))
            continue;
        c.FieldType = q.FieldByName(QStringLiteral("FieldType")).toInt();
        c.SizeNum = q.FieldByName(QStringLiteral("SizeNum")).toInt();
        c.ColNum = q.FieldByName(QStringLiteral("ColNum")).toInt();
        c.IsCheckOnce = q.FieldByName(QStringLiteral("IsCheckOnce")).toInt() != 0;
        c.IsQuate = q.FieldByName(QStringLiteral("IsQuate")).toInt() != 0;
        c.Caption = q.FieldAsString(QStringLiteral("Caption"));
        c.QTableName = q.FieldAsString(QStringLiteral("QTableName")).trimmed();
        cols << c;
    }
    return true;
}

// The requirements are tested one after another and the first unmet one is returned, so the user
// gets one message per attempt. A target that has no column of a required sort is not refused for
// it.
QString ImportPairsRefusal(const QList<TThisItemData> &targetColumns, const QList<TImportPair> &pairs,
                           const QString &targetTable)
{
    // Compares the target half of the pairs. The source half was read through another connection,
    // so an equal Id there would say nothing about this column.
    auto paired = [&](const TThisItemData &c) {
        for (const TImportPair &p : pairs)
            if (p.first.Id == c.Id)
                return true;
        return false;
    };
    for (const TThisItemData &c : targetColumns)
        if (c.IsCheckOnce && !paired(c))
            return QStringLiteral("请匹配本报表的身份证列");
    // A prefix test, so tables whose names merely continue after "nnnfujianthree" fall under this
    // rule as well.
    if (targetTable.startsWith(QLatin1String("nnnfujianthree"), Qt::CaseInsensitive))
        for (const TThisItemData &c : targetColumns)
            if (c.IsQuate && sameName(c.QTableName, QStringLiteral("StandardDuty")) && !paired(c))
                return QStringLiteral("请匹配本报表的标准职务列");
    // Each target column of FieldType 7 has to be paired, not just one of them: with two such
    // columns and one pair the save is still refused.
    for (const TThisItemData &c : targetColumns)
        if (c.FieldType == 7 && !paired(c))
            return QStringLiteral("请匹配本报表的日期类型列");
    return QString();
}

bool SaveImportPairs(int targetKind, const QString &targetTable, int sourceYear, int sourceKind,
                     const QString &sourceTable, const QList<TImportPair> &pairs)
{
    if (!AppSvr->BeginTransaction(0))
        return false;
    try {
        // The delete names the target but no source, so a target keeps one source at a time: five
        // rows saved from one report and two new pairs from another leave two rows. It shares the
        // transaction with the inserts, so a failing insert brings the old rows back.
        AppSvr->ExecOrThrow(QStringLiteral("DELETE FROM ImportSet WHERE AimYear = ? AND AimDataType = ? AND AimRepTab = ?"), 0,
                            {CurYear, targetKind, targetTable});
        // Columns are stored by FName and not by Id; matchSaved looks them up by that name when
        // the dialog is opened again.
        for (const TImportPair &p : pairs)
            AppSvr->ExecOrThrow(QStringLiteral("INSERT INTO ImportSet (AimYear, AimDataType, AimRepTab, AimColName, SourceYear, "
                                               "SourceDataType, SourceRepTab, SourceColName) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                                0, {CurYear, targetKind, targetTable, p.first.FName, sourceYear, sourceKind, sourceTable,
                                    p.second.FName});
    } catch (const varnolt::db::DbError &) {
        AppSvr->EndTransaction(false, 0);
        return false;
    }
    return AppSvr->EndTransaction(true, 0);
}

// ---- the dialog ----

TFrmImportData::TFrmImportData(int kind, int moneyUnit, const QString &reportId, const QString &tableName, QWidget *parent)
    : QDialog(parent), m_kind(kind == 2 ? 2 : 1), m_moneyUnit(moneyUnit), m_reportId(reportId.toInt()), m_table(tableName)
{
    // The initialisers above reduce kind to 1 or 2, with everything except 2 counting as 1, and a
    // report id that is not a number becomes 0. No data is read here; FormShow does that when the
    // dialog first appears.
    setObjectName(QStringLiteral("FrmImportData"));
    setWindowTitle(QStringLiteral("导入设置"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    buildUi();
}

void TFrmImportData::buildUi()
{
    auto *all = new QVBoxLayout(this);
    auto *top = new QGridLayout;
    top->addWidget(new QLabel(QStringLiteral("请选择导入数据的年度："), this), 0, 0);
    cbYear = new QComboBox(this);
    cbYear->setObjectName(QStringLiteral("cbYear"));
    cbYear->installEventFilter(this);
    top->addWidget(cbYear, 0, 1);
    rgBType = new QGroupBox(this);
    rgBType->setObjectName(QStringLiteral("rgBType"));
    auto *kinds = new QHBoxLayout(rgBType);
    rbBudget = new QRadioButton(QStringLiteral("预算"), rgBType);
    rbFinal = new QRadioButton(QStringLiteral("决算"), rgBType);
    kinds->addWidget(rbBudget);
    kinds->addWidget(rbFinal);
    top->addWidget(rgBType, 0, 2);
    top->addWidget(new QLabel(QStringLiteral("请选择导入的报表："), this), 1, 0);
    cbRptName = new QComboBox(this);
    cbRptName->setObjectName(QStringLiteral("cbRptName"));
    cbRptName->installEventFilter(this);
    top->addWidget(cbRptName, 1, 1, 1, 2);
    all->addLayout(top);

    // The list pointer comes in by reference, so the helper sets the member itself and hands back
    // just the layout around it. The tool helper below works in the same way for the buttons.
    auto listBox = [this](QListWidget *&list, const char *name, const QString &caption) {
        auto *box = new QVBoxLayout;
        box->addWidget(new QLabel(caption, this));
        list = new QListWidget(this);
        list->setObjectName(QLatin1String(name));
        box->addWidget(list, 1);
        return box;
    };
    auto tool = [this](QToolButton *&b, const char *name, const QString &glyph, const QString &hint) {
        b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        b->setText(glyph);
        b->setToolTip(hint);
        b->setFixedWidth(36);
        return b;
    };
    auto *lists = new QHBoxLayout;
    lists->addLayout(listBox(lbThisRpt, "lbThisRpt", QStringLiteral("本报表字段")), 1);
    auto *pairButtons = new QVBoxLayout;
    pairButtons->addStretch();
    pairButtons->addWidget(tool(SBtnRight, "SBtnRight", QStringLiteral("→"), QStringLiteral("匹配选择的字段")));
    pairButtons->addWidget(tool(SBtnAllRight, "SBtnAllRight", QStringLiteral("⇉"), QStringLiteral("全部匹配")));
    pairButtons->addWidget(tool(SBtnLeft, "SBtnLeft", QStringLiteral("←"), QStringLiteral("取消选择的已匹配字段")));
    pairButtons->addWidget(tool(SBtnAllLeft, "SBtnAllLeft", QStringLiteral("⇇"), QStringLiteral("取消全部已匹配字段")));
    pairButtons->addStretch();
    SBtnAllRight->hide();
    lists->addLayout(pairButtons);
    lists->addLayout(listBox(lbOtherRpt, "lbOtherRpt", QStringLiteral("往年报表字段")), 1);
    lists->addLayout(listBox(lbConnField, "lbConnField", QStringLiteral("已匹配字段")), 1);
    auto *moveButtons = new QVBoxLayout;
    moveButtons->addStretch();
    moveButtons->addWidget(tool(SBtnUp, "SBtnUp", QStringLiteral("↑"), QStringLiteral("选择上一个已匹配字段")));
    moveButtons->addWidget(tool(SBtnDown, "SBtnDown", QStringLiteral("↓"), QStringLiteral("选择下一个已匹配字段")));
    moveButtons->addStretch();
    lists->addLayout(moveButtons);
    all->addLayout(lists, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    bBtnOk = new QPushButton(QStringLiteral("确定"), this);
    bBtnOk->setObjectName(QStringLiteral("bBtnOk"));
    bbtnCancel = new QPushButton(QStringLiteral("取消"), this);
    bbtnCancel->setObjectName(QStringLiteral("bbtnCancel"));
    buttons->addWidget(bBtnOk);
    buttons->addWidget(bbtnCancel);
    all->addLayout(buttons);
    resize(760, 460);

    // activated and clicked are sent for user actions but not for setCurrentIndex or setChecked.
    // Code that changes a choice must therefore call the handler itself, as FormShow and
    // rgBTypeClick do.
    connect(cbYear, &QComboBox::activated, this, &TFrmImportData::cbYearChange);
    connect(rbBudget, &QRadioButton::clicked, this, &TFrmImportData::rgBTypeClick);
    connect(rbFinal, &QRadioButton::clicked, this, &TFrmImportData::rgBTypeClick);
    connect(cbRptName, &QComboBox::activated, this, &TFrmImportData::cbRptNameChange);
    connect(lbThisRpt, &QListWidget::itemClicked, this, &TFrmImportData::lbThisRptClick);
    // currentRowChanged, unlike the signals above, is also sent for changes made in code.
    // setControls can thus run while fillLists is halfway through, which is why fillLists calls it
    // once more at its end.
    connect(lbConnField, &QListWidget::currentRowChanged, this, &TFrmImportData::setControls);
    connect(lbThisRpt, &QListWidget::currentRowChanged, this, &TFrmImportData::setControls);
    connect(lbOtherRpt, &QListWidget::currentRowChanged, this, &TFrmImportData::setControls);
    connect(SBtnRight, &QToolButton::clicked, this, &TFrmImportData::SBtnRightClick);
    connect(SBtnLeft, &QToolButton::clicked, this, &TFrmImportData::SBtnLeftClick);
    connect(SBtnAllLeft, &QToolButton::clicked, this, &TFrmImportData::SBtnAllLeftClick);
    connect(SBtnUp, &QToolButton::clicked, this, &TFrmImportData::SBtnUpClick);
    connect(SBtnDown, &QToolButton::clicked, this, &TFrmImportData::SBtnDownClick);
    connect(bBtnOk, &QPushButton::clicked, this, &TFrmImportData::bBtnOkClick);
    connect(bbtnCancel, &QPushButton::clicked, this, &TFrmImportData::bbtnCancelClick);
}

// Spontaneous show events come from the window system, for example when a minimised window is
// restored. Together with m_shown this keeps FormShow to one run, so pairs being edited are not
// reloaded from the database.
void TFrmImportData::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_shown && !event->spontaneous()) {
        m_shown = true;
        FormShow();
    }
}

// Swallows Backspace on the year and report combos before they see it; other keys and other
// widgets go the normal way.
bool TFrmImportData::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == cbYear || watched == cbRptName) && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Backspace)
        return true;
    return QDialog::eventFilter(watched, event);
}

int TFrmImportData::SourceKind() const { return rbFinal->isChecked() ? 2 : 1; }

// Reads the year out of the item text: "2024年" gives 2024, and an empty combo gives 0.
int TFrmImportData::sourceYear() const { return cbYear->currentText().left(4).toInt(); }

// Puts the dialog back to a target with no pairs. A failed read needs no branch here because
// ReadImportColumns has emptied the list. The source lists are left alone, so a caller dropping
// its source calls clearSource first.
void TFrmImportData::loadTargetList()
{
    ReadImportColumns(m_kind, m_reportId, m_table, CurYear, m_targetAll);
    m_target = m_targetAll;
    m_pairs.clear();
    fillLists();
}

// Drops the source side but neither the pairs nor what the three list widgets show. The caller
// must follow with loadTargetList, fillLists or cbRptNameChange, or the lists would still show
// columns of the report just dropped.
void TFrmImportData::clearSource()
{
    cbRptName->clear();
    m_reports.clear();
    m_sourceId = 0;
    m_sourceTable.clear();
    m_sourceAll.clear();
    m_source.clear();
}

// The three lists from the kept columns; the source list shows `narrowSource` when narrowed.
void TFrmImportData::fillLists(const QList<TThisItemData> &narrowSource, bool narrowed)
{
    // The rows are read before clear(), which resets them. The target row is put back just for a
    // narrowed fill, where m_target is unchanged; after pairing or unpairing the same row number
    // would name a different column.
    const int targetRow = lbThisRpt->currentRow();
    lbThisRpt->clear();
    for (const TThisItemData &c : m_target)
        lbThisRpt->addItem(c.Caption.trimmed());
    if (narrowed)
        lbThisRpt->setCurrentRow(targetRow);
    lbOtherRpt->clear();
    for (const TThisItemData &c : narrowed ? narrowSource : m_source) {
        auto *item = new QListWidgetItem(c.Caption.trimmed(), lbOtherRpt);
        // The Id travels with the item because a narrowed list has its own row numbers. If
        // m_source holds types 1, 2, 1 and type 1 is shown, row 1 of the widget is index 2 of
        // m_source.
        item->setData(Qt::UserRole, c.Id);
    }
    const int pairRow = lbConnField->currentRow();
    lbConnField->clear();
    for (const TImportPair &p : m_pairs)
        lbConnField->addItem(pairText(p));
    // After a removal the selection stays on the same row, which now holds the next pair. Removing
    // the last of three pairs leaves row 2 out of range, and nothing is selected.
    if (pairRow >= 0 && pairRow < lbConnField->count())
        lbConnField->setCurrentRow(pairRow);
    setControls();
}

void TFrmImportData::FormShow()
{
    const QSignalBlocker block(rgBType);
    (m_kind == 2 ? rbFinal : rbBudget)->setChecked(true);
    TAdoQuery years(0);
    // The year after the current one is included: with CurYear 2025 the combo goes up to 2026.
    if (!AppSvr->OpenQuery(QStringLiteral("SELECT CurYear FROM Years WHERE CurYear <= ? ORDER BY CurYear"), years, {CurYear + 1})) {
        ShowError(QStringLiteral("界面初始化错误！"));
        return;
    }
    cbYear->clear();
    for (years.First(); !years.Eof(); years.Next())
        cbYear->addItem(QString::number(years.FieldByName(QStringLiteral("CurYear")).toInt()) + QStringLiteral("年"));
    // Loaded before the source is looked at, so the target's columns are shown even when there is
    // no year to choose from.
    loadTargetList();
    if (cbYear->count() == 0) {
        setControls();
        return;
    }
    TAdoQuery saved(0);
    if (!AppSvr->OpenQuery(QStringLiteral("SELECT * FROM ImportSet WHERE AimYear = ? AND AimDataType = ? AND AimRepTab = ?"), saved,
                           {CurYear, m_kind, m_table})) {
        ShowError(QStringLiteral("界面初始化错误！"));
        return;
    }
    if (saved.IsEmpty()) {
        cbYear->setCurrentIndex(0);
        cbYearChange();
        return;
    }
    // The first row can speak for the whole set, since SaveImportPairs writes the same source
    // year, kind and table into each row it inserts.
    const int year = saved.FieldByName(QStringLiteral("SourceYear")).toInt();
    // If the saved year is no longer offered, the combo stays on its first item. matchSaved then
    // finds no row for that year, and the dialog opens without pairs.
    const int index = cbYear->findText(QString::number(year) + QStringLiteral("年"));
    if (index >= 0)
        cbYear->setCurrentIndex(index);
    (saved.FieldByName(QStringLiteral("SourceDataType")).toInt() == 2 ? rbFinal : rbBudget)->setChecked(true);
    rgBTypeClick();
    const QString table = saved.FieldAsString(QStringLiteral("SourceRepTab"));
    // rgBTypeClick has already loaded the report at index 0, so the index test spares a second
    // read when that is the saved one.
    for (int i = 0; i < m_reports.size(); ++i)
        if (sameName(m_reports[i].second, table) && cbRptName->currentIndex() != i) {
            cbRptName->setCurrentIndex(i);
            cbRptNameChange();
        }
}

// When the current text is no item of the combo, the source is dropped and the target columns are
// restored from memory, without opening a database.
void TFrmImportData::cbYearChange()
{
    if (cbYear->findText(cbYear->currentText()) < 0) {
        clearSource();
        m_pairs.clear();
        m_target = m_targetAll;
        fillLists();
        return;
    }
    rgBTypeClick();
}

void TFrmImportData::rgBTypeClick()
{
    const int year = sourceYear();
    const int kind = SourceKind();
    clearSource();
    // Two cases have no source: budgets of 2006 and 2007, and the target's own year and kind. With
    // a budget target in 2025, the 2025 budget is left out but the 2025 final accounts can still
    // be chosen.
    const bool notOffered = (kind == 1 && (year == 2006 || year == 2007)) || (year == CurYear && kind == m_kind);
    QString file;
    if (!notOffered)
        file = YearDatabaseFile(StoredDataPath(year, kind));
    // The tests run from cheap to costly and stop at the first failure, so ConnectDB gets a file
    // that exists. Whichever fails, the result is an empty source and a target without pairs, and
    // this function shows no message.
    if (notOffered || file.isEmpty() || !QFileInfo::exists(file)
        || !AppSvr->ConnectDB(file, QStringLiteral("admin"), varnolt::secrets::databasePassword(), SourceConn)) {
        loadTargetList();
        return;
    }
    QVariant yearId;
    // The id of the year comes from the system database, while the query below uses it on the year
    // database just opened.
    AppSvr->QueryFirstValue(QStringLiteral("SELECT id FROM Years WHERE CurYear = ?"), yearId, 0, {year});
    TAdoQuery reports(SourceConn);
    // Sources are limited to reports with the target's money unit.
    if (!AppSvr->OpenQuery(QStringLiteral("SELECT Id, TableName, RepNum, ShowStr FROM ReportM WHERE YearId = ? AND BudgetType = ? "
                                          "AND RepType = 1 AND IsApply <> 0 AND MoneyUnit = ? ORDER BY RepNum, Id"),
                           reports, {yearId, kind, m_moneyUnit})) {
        ShowError(QStringLiteral("报表样式信息错误！"));
        loadTargetList();
        return;
    }
    for (reports.First(); !reports.Eof(); reports.Next()) {
        cbRptName->addItem(reports.FieldAsString(QStringLiteral("RepNum")) + QLatin1Char(' ')
                           + reports.FieldAsString(QStringLiteral("ShowStr")));
        // Filled in step with the combo, so a combo index is also an index into m_reports. Sorting
        // or filtering one of them alone would load the wrong report.
        m_reports << qMakePair(reports.FieldByName(QStringLiteral("Id")).toInt(), reports.FieldAsString(QStringLiteral("TableName")));
    }
    if (cbRptName->count() == 0) {
        loadTargetList();
        return;
    }
    cbRptName->setCurrentIndex(0);
    cbRptNameChange();
}

void TFrmImportData::cbRptNameChange()
{
    const int index = cbRptName->currentIndex();
    if (index < 0 || index >= m_reports.size())
        return;
    m_sourceId = m_reports[index].first;
    m_sourceTable = m_reports[index].second;
    // Pairs made with the previous report end here, and their target columns come back through
    // m_targetAll. This has to precede matchSaved, which takes columns out of the unpaired lists.
    m_target = m_targetAll;
    m_pairs.clear();
    if (!ReadImportColumns(SourceConn, m_sourceId, m_sourceTable, sourceYear(), m_sourceAll)) {
        ShowError(QStringLiteral("报表列信息错误！"));
        m_sourceAll.clear();
    }
    m_source = m_sourceAll;
    matchSaved(true);
    fillLists();
    lbThisRpt->setCurrentRow(-1);
    lbOtherRpt->setCurrentRow(-1);
    setControls();
}

// Pairs the saved rows of this target whose source is the current choice.
void TFrmImportData::matchSaved(bool requireSameSource)
{
    TAdoQuery saved(0);
    if (!AppSvr->OpenQuery(QStringLiteral("SELECT * FROM ImportSet WHERE AimYear = ? AND AimDataType = ? AND AimRepTab = ?"), saved,
                           {CurYear, m_kind, m_table}))
        return;
    for (saved.First(); !saved.Eof(); saved.Next()) {
        // Rows saved for another year, kind or report are passed over, since an equal column name
        // in the wrong source would produce a false pair.
        if (requireSameSource
            && (saved.FieldByName(QStringLiteral("SourceYear")).toInt() != sourceYear()
                || saved.FieldByName(QStringLiteral("SourceDataType")).toInt() != SourceKind()
                || !sameName(saved.FieldAsString(QStringLiteral("SourceRepTab")), m_sourceTable)))
            continue;
        const QString aim = saved.FieldAsString(QStringLiteral("AimColName"));
        const QString source = saved.FieldAsString(QStringLiteral("SourceColName"));
        // The search runs over the unpaired lists, which shrink with each pair made. A column used
        // by an earlier row is not found again, so two saved rows cannot claim the same one.
        int t = -1, s = -1;
        for (int i = 0; i < m_target.size() && t < 0; ++i)
            if (sameName(m_target[i].FName, aim))
                t = i;
        for (int i = 0; i < m_source.size() && s < 0; ++i)
            if (sameName(m_source[i].FName, source))
                s = i;
        // A saved pair whose column is gone on either side is left out of the lists. A later OK
        // replaces the saved set, so that row then disappears for good.
        if (t >= 0 && s >= 0)
            addPair(t, s);
    }
}

// Both indexes refer to m_target and m_source, not to rows of a widget. takeAt removes the columns
// from the lists, so indexes held by the caller are stale afterwards.
void TFrmImportData::addPair(int targetIndex, int sourceIndex)
{
    m_pairs << qMakePair(m_target.takeAt(targetIndex), m_source.takeAt(sourceIndex));
}

// Shows the source columns whose FieldType equals that of the clicked target column. m_source
// itself keeps its columns, and the next plain fillLists shows them again.
void TFrmImportData::lbThisRptClick()
{
    const int row = lbThisRpt->currentRow();
    if (row < 0 || row >= m_target.size())
        return;
    QList<TThisItemData> same;
    for (const TThisItemData &c : m_source)
        if (c.FieldType == m_target[row].FieldType)
            same << c;
    fillLists(same, true);
}

void TFrmImportData::SBtnRightClick()
{
    const int t = lbThisRpt->currentRow();
    QListWidgetItem *picked = lbOtherRpt->currentItem();
    if (t < 0 || t >= m_target.size() || !picked) {
        ShowInfo(QStringLiteral("请选择要匹配的字段！"));
        return;
    }
    // The target row can be used directly, as its widget is filled in the order of m_target; the
    // source has to be found by Id because its list may be narrowed.
    const int id = picked->data(Qt::UserRole).toInt();
    for (int s = 0; s < m_source.size(); ++s)
        if (m_source[s].Id == id) {
            addPair(t, s);
            break;
        }
    lbThisRpt->setCurrentRow(-1);
    fillLists();
    lbThisRpt->setCurrentRow(-1);
    lbOtherRpt->setCurrentRow(-1);
}

void TFrmImportData::SBtnLeftClick()
{
    const int row = lbConnField->currentRow();
    if (row < 0 || row >= m_pairs.size()) {
        ShowInfo(QStringLiteral("请选择要取消的已匹配字段！"));
        return;
    }
    const TImportPair p = m_pairs.takeAt(row);
    // Both halves go back to their places by ColNum. Appending them would break the order the two
    // lists are kept in.
    insertByColNum(m_target, p.first);
    insertByColNum(m_source, p.second);
    fillLists();
}

// Starts again from the lists as read, which are already in ColNum order, so nothing needs
// inserting pair by pair.
void TFrmImportData::SBtnAllLeftClick()
{
    m_pairs.clear();
    m_target = m_targetAll;
    m_source = m_sourceAll;
    fillLists();
}

// Moves the selection, not the pair: the order of m_pairs stays as it is.
void TFrmImportData::SBtnUpClick()
{
    if (lbConnField->currentRow() > 0)
        lbConnField->setCurrentRow(lbConnField->currentRow() - 1);
}

void TFrmImportData::SBtnDownClick()
{
    // With nothing selected the row is -1, so the first press selects row 0.
    if (lbConnField->currentRow() + 1 < lbConnField->count())
        lbConnField->setCurrentRow(lbConnField->currentRow() + 1);
}

void TFrmImportData::setControls()
{
    const bool years = cbYear->count() > 0;
    rgBType->setEnabled(years);
    cbRptName->setEnabled(years);
    const int pairs = m_pairs.size();
    const int at = lbConnField->currentRow();
    // Counts what the widgets show, not what is unpaired. A narrowed source list with no column of
    // the fitting type therefore disables pairing until another column is clicked.
    const bool lists = lbThisRpt->count() > 0 && lbOtherRpt->count() > 0;
    SBtnRight->setEnabled(lists);
    SBtnLeft->setEnabled(pairs > 0);
    SBtnAllLeft->setEnabled(pairs > 0);
    SBtnUp->setEnabled(lists && pairs > 1 && at != 0);
    SBtnDown->setEnabled(lists && pairs > 1 && at != pairs - 1);
}

void TFrmImportData::bBtnOkClick()
{
    try {
        // OK with no pairs means removing the stored set. The count comes first, so the user is
        // asked to confirm a deletion just when there is something to delete.
        if (m_pairs.isEmpty()) {
            QVariant any;
            if (!AppSvr->QueryFirstValue(QStringLiteral("SELECT COUNT(*) FROM ImportSet WHERE AimYear = ? AND AimDataType = ? "
                                                        "AND AimRepTab = ?"),
                                         any, 0, {CurYear, m_kind, m_table})) {
                ShowError(QStringLiteral("导入设置失败！"));
                return;
            }
            if (any.toInt() == 0) {
                ShowInfo(QStringLiteral("无匹配的导入字段！"));
                return;
            }
            if (!AskYesNo(QStringLiteral("是否删除已匹配的导入设置？"), QStringLiteral("提示")))
                return;
            if (!AppSvr->ExecSQL(QStringLiteral("DELETE FROM ImportSet WHERE AimYear = ? AND AimDataType = ? AND AimRepTab = ?"), 0,
                                 {CurYear, m_kind, m_table})) {
                ShowError(QStringLiteral("导入设置失败！"));
                reject();
                return;
            }
            accept();
            return;
        }
        // Checked before the transaction starts; a refusal leaves the dialog open with the pairs
        // as they are, so the user can add what is missing.
        const QString refusal = ImportPairsRefusal(m_targetAll, m_pairs, m_table);
        if (!refusal.isEmpty()) {
            ShowInfo(refusal);
            return;
        }
        // A failed save closes the dialog too, but not as confirmed: nothing changed to be read.
        if (SaveImportPairs(m_kind, m_table, sourceYear(), SourceKind(), m_sourceTable, m_pairs)) {
            ShowInfo(QStringLiteral("导入设置成功！"));
            accept();
        } else {
            ShowError(QStringLiteral("导入设置失败！"));
            reject();
        }
    } catch (const std::exception &) {
        // Unlike a failed save, an exception leaves the dialog open and the pairs in it untouched.
        ShowError(QStringLiteral("导入设置失败！"));
    }
}

void TFrmImportData::bbtnCancelClick() { reject(); }

// True covers both ways of confirming, saved pairs and a deleted set, so a caller reading
// ImportSet afterwards must expect to find no rows.
bool ShowImportSetting(int kind, int moneyUnit, const QString &reportId, const QString &tableName)
{
    TFrmImportData dialog(kind, moneyUnit, reportId, tableName, QApplication::activeWindow());
    return varnolt::ui::dialogs().execModal(&dialog) == QDialog::Accepted;
}

void InstallImportSettingDialog()
{
    SetImportSettingDialog([](int kind, int moneyUnit, const QString &reportId, const QString &tableName) {
        return ShowImportSetting(kind, moneyUnit, reportId, tableName);
    });
}
