// TCell5's members that need the view, printing or the Excel export. This file belongs to the view
// side of the control; until it is filled in, every member is the harmless empty answer that a
// control without a widget gives.
#include "TCell5.h"

#include <QWidget>

CellView *TCell5::view() const
{
    return nullptr;
}

QWidget *TCell5::widget(QWidget *parent)
{
    Q_UNUSED(parent);
    return nullptr;
}

void TCell5::setVisible(bool visible)
{
    Q_UNUSED(visible);
}

int TCell5::FitColumnWidth(int col, int sheet)
{
    return GetColumnWidth(col, sheet);
}

void TCell5::Repaint() {}

void TCell5::ShowFindDialog(int mode)
{
    Q_UNUSED(mode);
}

void TCell5::EndCellEdit(bool commit)
{
    Q_UNUSED(commit);
}

void TCell5::ReenterCellEdit() {}

bool TCell5::IsEditing() const
{
    return false;
}

int TCell5::Print(int showDialog, int sheet)
{
    Q_UNUSED(showDialog);
    Q_UNUSED(sheet);
    return 0;
}

int TCell5::PrintPreview(int mode, int sheet)
{
    Q_UNUSED(mode);
    Q_UNUSED(sheet);
    return 0;
}

int TCell5::DesignerPrintPreview(int sheet)
{
    Q_UNUSED(sheet);
    return 0;
}

int TCell5::ExportSheetToExcel(const QString &path, int sheet)
{
    Q_UNUSED(path);
    Q_UNUSED(sheet);
    return 0;
}

int TCell5::ExportWorkbookToExcel(const QString &path)
{
    Q_UNUSED(path);
    return 0;
}
