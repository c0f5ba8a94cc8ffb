/*
 * Lets the user tick report templates, writes the ticked ones into one archive and then marks them
 * as packed in the database. Showing the form runs FormShow, which settles the kind of pack, the
 * target path and the list; btnBrowsClick can then move the target and the work folder with it.
 * tBtnExportClick makes the checks and asks the questions, PackStyles gathers the ids of the
 * ticked rows, and WriteTemplatePack drives a TPackWriter through its steps, answering with a
 * result code or a DbError. List rows and m_entries share their index, so both are filled and
 * cleared together.
 */
#include "UntPackStyle.h"

#include "UntPackFile.h"

#include "core/UntAppSvr.h"
#include "core/UntPublic.h"
#include "core/UntSelFileDir.h"
#include "core/UntShowProgress.h"
#include "platform/db/Database.h"
#include "platform/os/Shell.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolBar>

using varnolt::db::Connection;
using varnolt::db::DbError;
using varnolt::db::Transaction;

namespace {

// Builds the mark list of an IN clause, so that ids are bound and not spliced into the SQL: n = 3
// gives "(?,?,?)". The count must equal the number of ids bound with it.
QString placeholders(int n)
{
    QStringList marks;
    for (int i = 0; i < n; ++i)
        marks << QStringLiteral("?");
    return QLatin1Char('(') + marks.join(QLatin1Char(',')) + QLatin1Char(')');
}

QVariantList toParams(const QList<int> &ids)
{
    QVariantList out;
    for (int id : ids)
        out << id;
    return out;
}

// Target paths are made by plain concatenation of folder and file name, so a work folder has to
// end in "/".
QString withSlash(const QString &folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// The folder of the year inside the program folder when it exists, else the program folder.
QString defaultWorkFolder()
{
    // isDir() is false for a missing path and for a plain file of that name, so both fall back to
    // the program folder.
    const QString year = GetAppPath() + QString::number(CurYear);
    return QFileInfo(year).isDir() ? withSlash(year) : GetAppPath();
}

// Qt keeps override cursors on a stack. The destructor pops the one pushed here on every way out
// of the scope, an exception included.
class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

void hideProgress()
{
    if (frmShowProgress)
        frmShowProgress->hide();
}

}  // namespace

// `ids` must not be empty; PackStyles returns before calling when nothing was collected.
// `packType` picks the connection and is also the BudgetType written to the index and used in the
// update. After ZipFailed or DbFailed the target is removed, even if an older pack stood there
// before.
TPackStylesResult WriteTemplatePack(const QList<int> &ids, int packType, const QString &workFolder,
                                    const QString &target)
{
    Connection &c = AppSvr->Conn(packType);
    TPackWriter writer(workFolder, TPackKind::Template);
    const QStringList tables = TemplatePackTables();
    writer.Begin(tables);

    // The same mark list and id values serve each table of the loop and the final update.
    const QString in = placeholders(int(ids.size()));
    const QVariantList params = toParams(ids);
    for (const QString &t : tables) {
        // ImportSet is selected by year and kind, not by template id, so it has its own export
        // after the loop.
        if (t == QLatin1String("ImportSet"))
            continue;
        // The templates themselves are rows of ReportM, found by Id; the other tables refer to
        // them through a key column. For ids 4 and 7 ReportM is exported with "where Id in (?,?)",
        // FormCanculate with "where CurReportId in (?,?)".
        const QString key = t == QLatin1String("ReportM")         ? QStringLiteral("Id")
                            : t == QLatin1String("FormCanculate") ? QStringLiteral("CurReportId")
                                                                  : QStringLiteral("ReportId");
        writer.ExportTable(c, t, QStringLiteral("where %1 in %2").arg(key, in), params);
    }
    // Also when the year has none: the table then travels as its header line.
    writer.ExportTable(c, QStringLiteral("ImportSet"), QStringLiteral("where AimYear=? and AimDataType=?"),
                       {CurYear, packType});

    // Runs only after ImportSet is exported too, so that its text table is scrambled with the
    // rest.
    if (!writer.ScrambleTables())
        return TPackStylesResult::ScrambleFailed;
    // `tables` stays empty because the writer supplies its own list, and `withUnit` stays false
    // because a template pack names no unit.
    TPackIndex index;
    index.years = CurYear;
    index.budgetType = packType;
    index.type = QStringLiteral("Style");
    if (!writer.WriteTableNameList(index))
        return TPackStylesResult::IndexFailed;
    if (!writer.Zip(target)) {
        // A failed Zip may leave part of an archive behind, which must not be taken for a pack.
        QFile::remove(target);
        return TPackStylesResult::ZipFailed;
    }
    writer.DeleteWorkFiles();

    // A pack on disk always stands for templates marked as packed.
    try {
        Transaction tx(c);
        // Values are bound in the order of the marks: the ids first, then year and kind. Ids 4 and
        // 7 give 4, 7, CurYearId, packType.
        QVariantList p = params;
        p << CurYearId << packType;
        c.execOrThrow(QStringLiteral("update ReportM set IsPack=1 where Id in %1 and YearId=? and BudgetType=? "
                                     "and ifnull(IsApply,0)<>0")
                          .arg(in),
                      p);
        tx.commit();
    } catch (const DbError &) {
        QFile::remove(target);
        return TPackStylesResult::DbFailed;
    }
    return TPackStylesResult::Packed;
}

// ---------------------------------------------------------------- the form

TfrmPackStyle::TfrmPackStyle(QWidget *owner) : TFrmParentshow(owner)
{
    setObjectName(QStringLiteral("frmPackStyle"));
    setWindowTitle(PackStyleText::Caption);

    tBtnExport = new QAction(QStringLiteral("表样下发"), this);
    tBtnExport->setObjectName(QStringLiteral("tBtnExport"));
    // Both inserts go in front of tBtnClose, which gives the order export, separator, close.
    ToolBar1->insertAction(tBtnClose, tBtnExport);
    ToolBar1->insertSeparator(tBtnClose);
    connect(tBtnExport, &QAction::triggered, this, &TfrmPackStyle::tBtnExportClick);

    Panel2 = new QLabel(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setAlignment(Qt::AlignCenter);
    Panel2->setMinimumHeight(36);
    QFont titleFont = Panel2->font();
    titleFont.setPointSize(titleFont.pointSize() + 6);
    titleFont.setBold(true);
    Panel2->setFont(titleFont);
    ClientLayout()->addWidget(Panel2);

    auto *pathRow = new QHBoxLayout;
    edtZipPath = new QLineEdit(this);
    edtZipPath->setObjectName(QStringLiteral("edtZipPath"));
    edtZipPath->setReadOnly(true);
    // The path is read-only, so a double click on it is free to open the same dialog as the
    // button; eventFilter handles it.
    edtZipPath->installEventFilter(this);
    pathRow->addWidget(edtZipPath, 1);
    btnBrows = new QPushButton(QStringLiteral("..."), this);
    btnBrows->setObjectName(QStringLiteral("btnBrows"));
    btnBrows->setFixedWidth(32);
    pathRow->addWidget(btnBrows);
    ClientLayout()->addLayout(pathRow);
    connect(btnBrows, &QPushButton::clicked, this, &TfrmPackStyle::btnBrowsClick);

    chkOpenDir = new QCheckBox(QStringLiteral("导出完成后打开该路径"), this);
    chkOpenDir->setObjectName(QStringLiteral("chkOpenDir"));
    chkOpenDir->setChecked(true);
    ClientLayout()->addWidget(chkOpenDir);

    auto *body = new QHBoxLayout;
    chklstStyle = new QListWidget(this);
    chklstStyle->setObjectName(QStringLiteral("chklstStyle"));
    // With this policy the list emits customContextMenuRequested, which is connected to pmStyle
    // below.
    chklstStyle->setContextMenuPolicy(Qt::CustomContextMenu);
    body->addWidget(chklstStyle, 3);
    MmInfo = new QPlainTextEdit(this);
    MmInfo->setObjectName(QStringLiteral("MmInfo"));
    MmInfo->setReadOnly(true);
    MmInfo->setPlainText(QStringLiteral("1、选择要下发的表样类型（预算或决算）；\n"
                                        "2、选择需要导出的表样；\n"
                                        "3、指定表样文件的存放路径；\n"
                                        "4、单击【表样下发】按钮，开始导出表样信息..."));
    body->addWidget(MmInfo, 2);
    ClientLayout()->addLayout(body, 1);

    pmStyle = new QMenu(this);
    pmStyle->setObjectName(QStringLiteral("pmStyle"));
    mniSeleAll = pmStyle->addAction(QStringLiteral("全选(&A)"));
    mniSeleAll->setObjectName(QStringLiteral("mniSeleAll"));
    mniUnSeleAll = pmStyle->addAction(QStringLiteral("全消(&U)"));
    mniUnSeleAll->setObjectName(QStringLiteral("mniUnSeleAll"));
    connect(mniSeleAll, &QAction::triggered, this, &TfrmPackStyle::mniSeleAllClick);
    connect(mniUnSeleAll, &QAction::triggered, this, &TfrmPackStyle::mniUnSeleAllClick);
    // For a scroll area the signal's position is relative to the viewport, so the viewport has to
    // map it.
    connect(chklstStyle, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { pmStyle->popup(chklstStyle->viewport()->mapToGlobal(pos)); });

    FormCreate();
}

// Child widgets are deleted later, by the base class, so clearEntries can still use chklstStyle
// here.
TfrmPackStyle::~TfrmPackStyle()
{
    clearEntries();
}

void TfrmPackStyle::FormCreate()
{
    m_workFolder = defaultWorkFolder();
}

// Spontaneous show events come from the window system, for example on restoring a minimized
// window. Running FormShow for them would rebuild the list and lose the user's ticks.
void TfrmPackStyle::showEvent(QShowEvent *event)
{
    TFrmParentshow::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

bool TfrmPackStyle::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == edtZipPath && event->type() == QEvent::MouseButtonDblClick) {
        btnBrowsClick();
        // Consumes the double click, so the line edit does not also select a word.
        return true;
    }
    return TFrmParentshow::eventFilter(watched, event);
}

// Gives null for a row out of range. The object belongs to m_entries and is gone after the next
// clearEntries, so callers must not keep the pointer.
const TStyList *TfrmPackStyle::Entry(int row) const
{
    return row >= 0 && row < m_entries.size() ? m_entries.at(row) : nullptr;
}

void TfrmPackStyle::clearEntries()
{
    // qDeleteAll frees the objects but leaves the dangling pointers in the list, hence the clear()
    // after it.
    qDeleteAll(m_entries);
    m_entries.clear();
    if (chklstStyle)
        chklstStyle->clear();
}

void TfrmPackStyle::FormShow()
{
    Panel2->setText(BudgetKind == 0 ? QStringLiteral("预算表样下发") : QStringLiteral("决算表样下发"));
    // BudgetKind 0 becomes pack type 1 (budget), 1 becomes 2 (final accounts).
    m_packType = BudgetKind + 1;
    // The default name returns on each FormShow, while a folder chosen earlier by browsing is
    // kept.
    m_target = m_workFolder + TemplatePackName(CurYear, m_packType);
    FillStyleList();
    edtZipPath->setText(QDir::toNativeSeparators(m_target));
}

void TfrmPackStyle::FillStyleList()
{
    // Cleared before the early returns, so they leave an empty list, which tBtnExportClick answers
    // with NothingToPack.
    clearEntries();
    if (m_packType == 1 && BudgetDBFile.isEmpty())
        return;
    TAdoQuery q(m_packType);
    if (!AppSvr->OpenQuery(QStringLiteral("select Id,Caption,ShowStr,TableName,RepNum from ReportM Where YearId=? "
                                          "and BudgetType=? and ifnull(IsApply,0)<>0 order by RepNum"),
                           q, {CurYearId, m_packType}))
        return;
    for (q.First(); !q.Eof(); q.Next()) {
        auto *e = new TStyList;
        e->Id = q.FieldAsString(QStringLiteral("Id"));
        e->Caption = q.FieldAsString(QStringLiteral("Caption"));
        e->ShowStr = q.FieldAsString(QStringLiteral("ShowStr"));
        e->TableName = q.FieldAsString(QStringLiteral("TableName"));
        m_entries.append(e);
        // Constructing the item with its list appends it, so its row equals the index of the entry
        // just added.
        auto *item = new QListWidgetItem(q.FieldAsString(QStringLiteral("RepNum")) + QLatin1Char(' ') + e->ShowStr,
                                         chklstStyle);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // The check box appears only once a check state is set; the flag alone just lets the user
        // toggle it.
        item->setCheckState(Qt::Unchecked);
    }
}

void TfrmPackStyle::btnBrowsClick()
{
    // Paths are held with "/" and turned into native separators only for display, so the shown
    // text is converted back.
    QString path = QDir::fromNativeSeparators(edtZipPath->text().trimmed());
    if (!SelectSavePath(path))
        return;
    m_target = ApplyRarRule(QDir::fromNativeSeparators(path));
    // The work folder follows the target, so work files are built beside the archive.
    // absolutePath() normally has no trailing slash.
    m_workFolder = withSlash(QFileInfo(m_target).absolutePath());
    edtZipPath->setText(QDir::toNativeSeparators(m_target));
}

void TfrmPackStyle::mniSeleAllClick()
{
    for (int i = 0; i < chklstStyle->count(); ++i)
        chklstStyle->item(i)->setCheckState(Qt::Checked);
}

void TfrmPackStyle::mniUnSeleAllClick()
{
    for (int i = 0; i < chklstStyle->count(); ++i)
        chklstStyle->item(i)->setCheckState(Qt::Unchecked);
}

// Nothing is written until the checks have passed and the questions are answered with yes; each
// refusal leaves list and files as they were.
void TfrmPackStyle::tBtnExportClick()
{
    if (chklstStyle->count() == 0) {
        ShowInfo(PackStyleText::NothingToPack);
        return;
    }
    bool ticked = false;
    for (int i = 0; i < chklstStyle->count() && !ticked; ++i)
        ticked = chklstStyle->item(i)->checkState() == Qt::Checked;
    if (!ticked) {
        ShowInfo(PackStyleText::NoneTicked);
        return;
    }
    // The folder may have disappeared since it was chosen.
    if (!QFileInfo(m_workFolder).isDir()) {
        ShowInfo(PackStyleText::NoFolder);
        return;
    }
    // Stored true is 1 here (it was -1 where the minimum was taken): any packed template asks.
    QVariant packed;
    // IsPack values 0, null and 1 give 1 and the question is asked; with no matching row max() is
    // null, which toInt() turns into 0.
    AppSvr->QueryFirstValue(QStringLiteral("select max(ifnull(IsPack,0)) from ReportM where YearId=? and "
                                           "BudgetType=? and ifnull(IsApply,0)<>0"),
                            packed, m_packType, {CurYearId, m_packType});
    if (packed.toInt() != 0 && !AskYesNo(PackStyleText::PackedBefore, PackStyleText::QuestionCaption))
        return;
    // A yes deletes nothing here; the old file stays until the writer's Zip replaces it.
    if (QFileInfo::exists(m_target) && !AskYesNo(PackStyleText::TargetExists, PackStyleText::QuestionCaption))
        return;

    WaitCursor wait;
    ShowProgressScope progress(PackStyleText::Progress);
    PackStyles();
}

bool TfrmPackStyle::PackStyles()
{
    QList<int> ids;
    // Entry(i) relies on rows and entries being parallel.
    for (int i = 0; i < chklstStyle->count(); ++i)
        if (chklstStyle->item(i)->checkState() == Qt::Checked && Entry(i))
            ids << Entry(i)->Id.toInt();
    if (ids.isEmpty())
        return false;

    TPackStylesResult result;
    try {
        result = WriteTemplatePack(ids, m_packType, m_workFolder, m_target);
    } catch (const DbError &e) {
        // Hidden before the box, so that the progress window does not stand over it; the normal
        // path does the same below.
        hideProgress();
        varnolt::ui::dialogs().message(varnolt::ui::BoxIcon::Critical, QStringLiteral("Varnolt"), e.message());
        return false;
    }
    hideProgress();
    switch (result) {
    case TPackStylesResult::ScrambleFailed:
        ShowError(PackText::ScrambleFailed);
        return false;
    case TPackStylesResult::IndexFailed:
        ShowInfo(PackStyleText::IndexFailed);
        return false;
    case TPackStylesResult::ZipFailed:
        ShowError(PackStyleText::ZipFailed);
        return false;
    case TPackStylesResult::DbFailed:
        ShowError(PackStyleText::DbFailed);
        return false;
    case TPackStylesResult::Packed:
        break;
    }
    ShowInfo(PackStyleText::Packed);
    // Reached only after a complete pack; m_workFolder is also the folder of the target.
    if (chkOpenDir->isChecked())
        varnolt::os::shellOpen(m_workFolder);
    return true;
}
