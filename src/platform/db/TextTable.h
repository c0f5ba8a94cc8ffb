#pragma once
// Text tables: our stand-in for the Jet text driver that packs are built with. A table is written
// as delimited GBK text (first line the column names, fields separated by ",", text in double
// quotes with inner quotes doubled, numbers in plain decimal, booleans "True"/"False", Null an
// empty field, lines ended by CR LF) together with its column layout, which travels in the pack's
// index file as one ini section per text file. Reading takes the layout from that section and
// loads the rows into a new table.
//
// Names that come from another installation's pack (the table to create and every column of the
// layout) are checked with isValidName before they reach a statement; every value is bound.
#include "Database.h"

#include <QList>
#include <QPair>
#include <QString>
#include <functional>

namespace varnolt::db {

struct TextColumn {
    QString name;
    QString type;   // Long, Single, Double, Bit, Text, Memo, DateTime
    int width = 0;  // Text: its declared length, 0 when none
};

// SQLite's limit on the columns of one table (SQLITE_MAX_COLUMN as built): a layout with more can
// never be loaded, and is refused before anything reads it.
inline constexpr int kMaxTextColumns = 2000;

// The column layout of one text file, as its index section holds it.
struct TextSchema {
    bool header = true;                         // ColNameHeader
    QString format = QStringLiteral("CSVDelimited");
    QString charset = QStringLiteral("936");    // GBK
    QList<TextColumn> columns;

    // The section's keys and values in the order they are written.
    QList<QPair<QString, QString>> entries() const;
    // Reads a section through `value` (empty for a missing key). False with a reason when the
    // layout is not one this reader understands or a column name fails isValidName.
    static bool fromEntries(const std::function<QString(const QString &key)> &value, TextSchema &schema,
                            QString *reason = nullptr);
};

// Writes `SELECT * FROM <table> <whereSql>` (params bound) to `filePath` and returns the layout.
// `table` is one of the program's own tables (a link included); `whereSql` a fixed fragment.
// Throws DbError when the table is unknown, the statement fails or the file cannot be written.
TextSchema exportTextTable(Connection &c, const QString &table, const QString &whereSql, const QVariantList &params,
                           const QString &filePath);

// Creates `targetTable` from the layout and loads the rows of `filePath` into it. Throws DbError
// when a name is not valid, the file cannot be read, or a line does not fit the layout.
void importTextTable(Connection &c, const QString &filePath, const TextSchema &schema, const QString &targetTable);
// Rows are loaded as they are read, so memory stays that of one row; a table that fails half way
// is dropped again.
// The same from the bytes of a text table, read `chunkBytes` at a time; `name` stands for the
// file in messages.
void importTextTableData(Connection &c, const QByteArray &bytes, const QString &name, const TextSchema &schema,
                         const QString &targetTable, int chunkBytes = 1 << 16);

// One field of a value as the writer spells it (exposed for the tests of the format).
QString textTableField(const QVariant &value, const TextColumn &column);

} // namespace varnolt::db
