// TCell5's members that need the view, printing or the Excel export. Printing and export work from
// the model alone, so hidden controls (no widget ever made) print and export as well.
#include "TCell5.h"

#include "CellExcel.h"
#include "CellPaint.h"
#include "CellPrint.h"
#include "CellView.h"
#include "platform/ui/Dialogs.h"

#include <QPrintDialog>
#include <QAction>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QWidget>

namespace {

QWidget *dialogParent(const TCell5 *control)
{
    if (CellView *v = control->view())
        return v->window();
    return nullptr;
}

// Gives 1 once the dialog has closed, whether or not the user printed from it; 0 means the sheet
// index is not valid.
int previewSheet(const TCell5 *control, CellWorkbook *book, int sheet, const QString &title)
{
    if (!book->validSheet(sheet))
        return 0;
    // The pages are drawn from the model, so a text still in the cell editor has to be committed
    // first or it would be absent from the preview.
    if (CellView *v = control->view())
        v->endEdit(true);
    QPrinter printer(QPrinter::HighResolution);
    CellPrint::applyToPrinter(book->sheet(sheet)->page, printer);
    QPrintPreviewDialog dlg(&printer, dialogParent(control));
    dlg.setWindowTitle(title);
    // The dialog emits this for each new layout. The sheet is looked up by index on every call,
    // and with dlg as context the connection ends together with the dialog.
    QObject::connect(&dlg, &QPrintPreviewDialog::paintRequested, &dlg, [book, sheet](QPrinter *p) {
        // Orientation and paper chosen in the preview's own buttons stay with the sheet.
        if (CellSheet *sh = book->sheetData(sheet)) {
            const QPageLayout layout = p->pageLayout();
            sh->page.orientation = layout.orientation() == QPageLayout::Landscape ? 1 : 0;
            // A paper size other than these three leaves the sheet's stored size as it was.
            switch (layout.pageSize().id()) {
            case QPageSize::A3: sh->page.paperSize = 8; break;
            case QPageSize::A4: sh->page.paperSize = 9; break;
            case QPageSize::A5: sh->page.paperSize = 11; break;
            default: break;
            }
        }
        CellPrint::printSheet(*book, sheet, p);
    });
    // The page's text must be readable at once: open fitting the page width, not the whole page.
    if (auto *fitWidth = dlg.findChild<QAction *>(QStringLiteral("fitWidthAction")))
        fitWidth->trigger();
    else if (auto *w = dlg.findChild<QPrintPreviewWidget *>())
        w->fitToWidth();
    varnolt::ui::dialogs().execModal(&dlg);
    return 1;
}

} // namespace

CellView *TCell5::view() const
{
    // The QPointer turns null when the view is destroyed, so this then gives null and widget()
    // makes a new view.
    return qobject_cast<CellView *>(m_viewObject.data());
}

QWidget *TCell5::widget(QWidget *parent)
{
    if (CellView *v = view()) {
        // Without a parent argument the view stays where it is. QWidget::setParent hides the
        // widget, so it is called only for a real change.
        if (parent && v->parentWidget() != parent)
            v->setParent(parent);
        return v;
    }
    auto *v = new CellView(this, parent);
    m_viewObject = v;
    return v;
}

void TCell5::setVisible(bool visible)
{
    if (CellView *v = view())
        v->setVisible(visible);
}

int TCell5::FitColumnWidth(int col, int sheet)
{
    const int s = sheetOr(sheet);
    // Row 0 serves only to complete the address; the check is really about the sheet and the
    // column.
    if (!m_book->validCell(s, col, 0))
        return 0;
    return CellPaint::fitColumnWidth(*m_book, s, col);
}

void TCell5::Repaint()
{
    if (CellView *v = view()) {
        // The model's signal is emitted from outside the model so that whatever listens to it
        // works out the layout again before the viewport is repainted.
        emit m_book->layoutChanged(m_book->currentSheet());
        v->viewport()->update();
    }
}

void TCell5::ShowFindDialog(int mode)
{
    if (CellView *v = view())
        v->showFindDialog(mode);
}

void TCell5::EndCellEdit(bool commit)
{
    if (CellView *v = view())
        v->endEdit(commit);
}

void TCell5::ReenterCellEdit()
{
    if (CellView *v = view())
        v->beginEdit();
}

bool TCell5::IsEditing() const
{
    const CellView *v = view();
    return v && v->isEditing();
}

int TCell5::Print(int showDialog, int sheet)
{
    const int s = sheetOr(sheet);
    // The index must be checked before the sheet is dereferenced for its page setup below.
    if (!m_book->validSheet(s))
        return 0;
    if (CellView *v = view())
        v->endEdit(true);
    QPrinter printer(QPrinter::HighResolution);
    CellPrint::applyToPrinter(m_book->sheet(s)->page, printer);
    if (showDialog) {
        QPrintDialog dlg(&printer, dialogParent(this));
        dlg.setWindowTitle(QStringLiteral("打印"));
        // Cancelling the dialog gives 0, as a failure does.
        if (varnolt::ui::dialogs().execModal(&dlg) != QDialog::Accepted)
            return 0;
    } else if (printer.printerName().isEmpty() && printer.outputFileName().isEmpty()) {
        m_lastError = QStringLiteral("no printer");
        return 0;
    }
    return CellPrint::printSheet(*m_book, s, &printer);
}

int TCell5::PrintPreview(int mode, int sheet)
{
    Q_UNUSED(mode);
    return previewSheet(this, m_book.get(), sheetOr(sheet), QStringLiteral("打印预览"));
}

int TCell5::DesignerPrintPreview(int sheet)
{
    return previewSheet(this, m_book.get(), sheetOr(sheet), QStringLiteral("打印预览"));
}

int TCell5::ExportSheetToExcel(const QString &path, int sheet)
{
    m_lastError.clear();
    if (CellView *v = view())
        v->endEdit(true);
    // A negative sheet means every sheet here, unlike in Print() and the previews, where sheetOr()
    // turns it into the current one.
    return CellExcel::exportToFile(*m_book, path, sheet < 0 ? -1 : sheet, &m_lastError);
}

int TCell5::ExportWorkbookToExcel(const QString &path)
{
    return ExportSheetToExcel(path, -1);
}
