// The data-entry window's sum view: drawing and filling the current sheet with the sums over the
// chosen units (the rules are in UntSumReport).
#include "entry/UntBuildReport.h"
#include "entry/UntSumReport.h"

#include "core/UntPublic.h"
#include "core/UntShowProgress.h"
#include "platform/cell/TCell5.h"

#include <QLabel>
#include <QTabWidget>
#include <QTreeWidget>

#include <exception>

namespace {

void closeProgressWindow()
{
    if (frmShowProgress)
        frmShowProgress->hide();
}

// Blank items are dropped and the rest trimmed, so "01, ,02" gives "01" and "02". An empty string
// gives an empty list, for which UnitCodeCondition builds a condition that matches no row.
QStringList listOf(const QString &joined)
{
    QStringList items;
    for (const QString &s : joined.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (!s.trimmed().isEmpty())
            items << s.trimmed();
    return items;
}

} // namespace

// Readies the view and draws the sum template on the current sheet. The head and tail texts come
// from the ids in FUnitId, while LoadSumReport sums by the codes in FUnitCode, so both fields must
// describe the same units. On false, DrawSumSheet has already shown its message.
bool TfrmBuildReport::PrepareSumSheet()
{
    const int sheet = FCur.Sheet;
    CllReportView->show();
    Image1->hide();
    CllReport->setAllowDragdrop(false);
    CllReport->setAllowExtend(false);
    CllReport->setNumCellColor(0);
    CllReport->setFormulaCellColor(0);
    CllReport->ShowSheetLabel(0, sheet);
    ApplyPageSetup();
    if (QTreeWidgetItem *node = ReportNode(sheet))
        pcReport->setTabText(0, node->text(0));
    return DrawSumSheet(*CllReport, FCur, FSum, listOf(FUnitId));
}

void TfrmBuildReport::LabelSumRegions() { ::LabelSumRegions(*CllReport, FCur); }

bool TfrmBuildReport::LoadSumReport()
{
    // The flag is cleared before anything can fail, so each early return leaves the sheet marked
    // as not loaded.
    const int sheet = FCur.Sheet;
    if (sheet >= 0 && sheet < FSheets.size())
        FSheets[sheet].Loaded = false;
    // A sheet that could not be summed is not shown half drawn.
    auto noSheet = [this] {
        CllReportView->hide();
        Image1->show();
        return false;
    };
    if (!PrepareSumSheet())
        return noSheet();
    const QStringList codes = listOf(FUnitCode);
    // 1 means filled, 0 that no attachment variant is applied, -1 that a statement failed or
    // something threw. These are the answers of FillFixedSums, and the list branch follows them.
    int result = 1;
    try {
        if (FCur.RepType == 2) {
            CllReport->SetCellString(4, 6, sheet, QString());
        } else if (FCur.RepType == 1) {
            FCur.RowCount = 0;
            QStringList tables;
            if (!SumSourceTables(FCur.TableName, 1, tables)) {
                result = -1;
            } else if (tables.isEmpty()) {
                result = 0;
            } else {
                QVariantList params;
                const QString sql = ListSumStatement(tables, codes, params);
                // The load draws the list again and reports its own failure.
                if (!LoadReport(sql, params))
                    return noSheet();
                // Written after LoadReport, since its redraw of the list could otherwise replace
                // the title.
                CllReport->SetCellString(3, 3, sheet, FSum.SumTitle);
            }
        } else {
            result = FillFixedSums(*CllReport, FCur, FSum, codes);
        }
    } catch (const std::exception &) {
        result = -1;
    }
    if (result <= 0) {
        // Hidden first, so that the progress window does not stay up behind or over the message.
        closeProgressWindow();
        if (result == 0)
            ShowInfo(SumText::VariantsNotApplied);
        else
            ShowInfo(SumText::SumFailed);
        return noSheet();
    }
    if (sheet >= 0 && sheet < FSheets.size()) {
        FSheets[sheet].Loaded = true;
        SaveSheetState(sheet);
    }
    if (FCur.RepType != 1)
        LabelSumRegions();
    FinishSumSheet(*CllReport, FCur);
    CllReport->Repaint();
    return true;
}
