/*
 * Turns rows of cells into tab-separated text and back, and passes such text through the system
 * clipboard. encode() and decode() share one quoting rule, so cells holding tabs or line breaks
 * survive the round trip. setText() also keeps a copy inside the program, which text() returns
 * when the clipboard has no text to give.
 */
#include "CellClipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace CellClipboard {

namespace {

QString &ownCopy()
{
    static QString text;
    return text;
}

bool needsQuotes(const QString &s)
{
    // A quote matters only at the start of a cell, as decode() treats it; a"b goes out unquoted.
    return s.contains(QLatin1Char('\t')) || s.contains(QLatin1Char('\n'))
        || s.contains(QLatin1Char('\r')) || s.startsWith(QLatin1Char('"'));
}

} // namespace

QString encode(const QList<QStringList> &rows)
{
    QString out;
    for (const QStringList &row : rows) {
        for (int i = 0; i < row.size(); ++i) {
            if (i)
                out += QLatin1Char('\t');
            const QString &cell = row.at(i);
            if (needsQuotes(cell)) {
                QString q = cell;
                // Inner quotes are doubled before the cell is wrapped, so "x" is written as
                // """x""".
                q.replace(QLatin1String("\""), QLatin1String("\"\""));
                out += QLatin1Char('"') + q + QLatin1Char('"');
            } else {
                out += cell;
            }
        }
        out += QLatin1String("\r\n");
    }
    return out;
}

QList<QStringList> decode(const QString &text)
{
    QList<QStringList> rows;
    if (text.isEmpty())
        return rows;
    QStringList row;
    QString cell;
    qsizetype i = 0;
    const qsizetype n = text.size();
    bool cellStart = true;
    while (i < n) {
        const QChar c = text.at(i);
        if (cellStart && c == QLatin1Char('"')) {
            // A quoted cell runs to the closing quote; "" is one quote.
            ++i;
            // Tabs and line breaks are plain content here. Without a closing quote the cell runs
            // to the end of the text.
            while (i < n) {
                if (text.at(i) == QLatin1Char('"')) {
                    if (i + 1 < n && text.at(i + 1) == QLatin1Char('"')) {
                        cell += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                cell += text.at(i++);
            }
            // Records that a cell has begun even if it is empty, so a final "" is still added
            // after the loop. Characters after the closing quote join the cell.
            cellStart = false;
            continue;
        }
        cellStart = false;
        if (c == QLatin1Char('\t')) {
            row.append(cell);
            cell.clear();
            cellStart = true;
            ++i;
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            row.append(cell);
            cell.clear();
            rows.append(row);
            row.clear();
            cellStart = true;
            // CR followed by LF is one line break; counting them separately would add an empty
            // row.
            if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            ++i;
        } else {
            cell += c;
            ++i;
        }
    }
    // Adds a last row that has no line break. "a\r\n" gives just one row, while "a\t" gives a row
    // of "a" and an empty cell.
    if (!cellStart || !cell.isEmpty() || !row.isEmpty()) {
        row.append(cell);
        rows.append(row);
    }
    return rows;
}

void setText(const QString &text)
{
    ownCopy() = text;
    // The clipboard needs a QGuiApplication; in a console program only the internal copy is used.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        if (QClipboard *cb = QGuiApplication::clipboard())
            cb->setText(text);
}

QString text()
{
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        if (QClipboard *cb = QGuiApplication::clipboard()) {
            const QString t = cb->text();
            if (!t.isEmpty())
                return t;
        }
    return ownCopy();
}

} // namespace CellClipboard
