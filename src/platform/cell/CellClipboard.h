#pragma once
// The text clipboard format of the report control: rows separated by a newline ("\r\n" written,
// "\n" and "\r\n" read), cells by a tab; a trailing newline ends the last row and adds none. Cell
// texts that hold a tab, newline or quote are written in double quotes with inner quotes doubled
// (as spreadsheet programs exchange them) and read back the same way.

#include <QList>
#include <QString>
#include <QStringList>

namespace CellClipboard {

QString encode(const QList<QStringList> &rows);
QList<QStringList> decode(const QString &text);

// The system clipboard's text; falls back to the process's own last copy when no system clipboard
// is reachable (no GUI application).
void setText(const QString &text);
QString text();

} // namespace CellClipboard
