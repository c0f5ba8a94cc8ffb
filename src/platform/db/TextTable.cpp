/*
 * Moves tables between a SQLite connection and comma-separated text files in GBK, guided by a
 * layout of typed columns that can itself be written out and read back as key and value pairs.
 * Export derives the layout from the declared column types, writes row by row and returns the
 * layout; import builds a table from such a layout and feeds decoded chunks to a record splitter,
 * which hands each finished record to an INSERT. Quotes carry meaning in both directions: an empty
 * field without quotes is Null, with quotes it is empty text. Import drops its table when loading
 * fails.
 */
#include "TextTable.h"

#include <QBuffer>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QStringEncoder>

namespace varnolt::db {

namespace {

// columnOf assigns exactly these spellings and textTableField compares with them, case included.
// The reading side, valueOf and sqlTypeOf, upper-cases the type first and knows more names.
const QString kLong = QStringLiteral("Long");
const QString kSingle = QStringLiteral("Single");
const QString kDouble = QStringLiteral("Double");
const QString kBit = QStringLiteral("Bit");
const QString kText = QStringLiteral("Text");

// The text-driver type of a declared SQLite column type.
TextColumn columnOf(const ColumnInfo &info)
{
    TextColumn c;
    c.name = info.name;
    const QString u = info.type.toUpper();
    // Substrings decide and the first match wins: BIGINT and TINYINT both become Long through INT.
    // A type that matches nothing, such as DATETIME, ends as Text.
    if (u.contains(QLatin1String("BOOL")) || u.startsWith(QLatin1String("BIT")))
        c.type = kBit;
    else if (u.contains(QLatin1String("INT")) || u.contains(QLatin1String("COUNTER")))
        c.type = kLong;
    else if (u.contains(QLatin1String("SINGLE")))
        c.type = kSingle;
    else if (u.contains(QLatin1String("REAL")) || u.contains(QLatin1String("DOUB")) || u.contains(QLatin1String("FLOA"))
             || u.contains(QLatin1String("NUMERIC")) || u.contains(QLatin1String("DECIMAL"))
             || u.contains(QLatin1String("CURRENCY")))
        c.type = kDouble;
    else {
        c.type = kText;
        // Takes a single number in brackets: VARCHAR(50) gives a width of 50. Only CHAR and TEXT
        // types carry a width.
        static const QRegularExpression width(QStringLiteral("\\(\\s*(\\d+)\\s*\\)"));
        const auto m = width.match(u);
        if (m.hasMatch() && (u.contains(QLatin1String("CHAR")) || u.contains(QLatin1String("TEXT"))))
            c.width = m.captured(1).toInt();
    }
    return c;
}

// Bool is not listed; textTableField deals with it before asking here.
bool isNumeric(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

QString quoted(const QString &text)
{
    QString t = text;
    // Doubles inner quotes, so a"b is written as "a""b"; RecordReader undoes this when it reads.
    t.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + t + QLatin1Char('"');
}

// Plain decimal with "." and no exponent, as short as it can be while reading back exactly.
QString decimal(double d)
{
    return QString::number(d, 'f', QLocale::FloatingPointShortest);
}

bool truthOf(const QVariant &v)
{
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed();
        // Text counts as true when it is "True" in any case or a number other than 0, so "-1" is
        // true; text that is no number converts to 0 and is false.
        return s.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || (s.toDouble() != 0);
    }
    return v.toDouble() != 0 || v.toBool();
}

// `quoted` is kept because the text alone cannot tell Null from an empty string; valueOf needs the
// difference.
struct Field {
    QString text;
    bool quoted = false;
};
using Record = QList<Field>;

// Splits text into records of fields as it comes, chunk by chunk: a quoted field may hold
// separators and line breaks, and a chunk may end anywhere (between the two quotes of a doubled
// quote, between CR and LF). Each complete record goes to `sink`; an empty line is an empty record.
class RecordReader
{
public:
    // `file` is used only in error messages. The sink runs inside feed or finish, so an exception
    // it throws leaves through them to the caller.
    RecordReader(const QString &file, std::function<void(const Record &)> sink)
        : m_file(file), m_emit(std::move(sink))
    {
    }

    void feed(QStringView text)
    {
        for (const QChar ch : text)
            take(ch);
    }

    // Call once after the last feed: it delivers a last record that has no line end. Text that did
    // end with a line break leaves nothing here, so no extra record appears.
    void finish()
    {
        // A quote still waiting at the end of the input has no partner, so it was the closing one.
        if (m_quotePending) {
            m_quotePending = false;
            m_inQuotes = false;
            m_afterQuote = true;
        }
        if (m_inQuotes)
            throw bad(QStringLiteral("引号不成对"));
        if (m_recordHasContent || !m_rec.isEmpty())
            endRecord();
    }

private:
    DbError bad(const QString &why) const
    {
        return DbError(QStringLiteral("文本表格式错误（%1）：%2").arg(m_file, why));
    }

    void endRecord()
    {
        // The last field is still in m_field and must be added here: "a," followed by a line break
        // gives two fields, the second empty. A line holding just "" is a record of one quoted
        // field, not an empty record.
        if (m_recordHasContent || !m_rec.isEmpty()) {
            m_rec.append(m_field);
            m_emit(m_rec);
        } else {
            m_emit(Record());  // an empty line
        }
        m_rec.clear();
        m_field = Field();
        m_recordHasContent = false;
        m_afterQuote = false;
    }

    void take(QChar ch)
    {
        // Makes CR LF one line end even when the two fall into different chunks; without it each
        // such pair would yield an extra empty record.
        if (m_skipLf) {
            m_skipLf = false;
            if (ch == QLatin1Char('\n'))
                return;
        }
        // A second quote adds one quote to the text and the field goes on. Any other character
        // shows that the field was closed, and that character must still be handled below, so
        // there is no return. In "a""b", the field becomes a"b and the comma behind it acts as
        // separator.
        if (m_quotePending) {
            m_quotePending = false;
            if (ch == QLatin1Char('"')) {
                m_field.text += QLatin1Char('"');
                return;
            }
            m_inQuotes = false;
            m_afterQuote = true;
        }
        if (m_inQuotes) {
            if (ch == QLatin1Char('"'))
                m_quotePending = true;  // a doubled quote, or the closing one
            else
                m_field.text += ch;
            // Inside quotes, commas and line breaks are text, so nothing below may see them.
            return;
        }
        if (ch == QLatin1Char(',')) {
            m_rec.append(m_field);
            m_field = Field();
            m_afterQuote = false;
            // A comma alone makes the line a record: "," is two empty fields, not an empty line.
            m_recordHasContent = true;
        } else if (ch == QLatin1Char('\r') || ch == QLatin1Char('\n')) {
            // Set before the record is delivered, so the LF after a CR is dropped by the next call
            // of take.
            m_skipLf = ch == QLatin1Char('\r');
            endRecord();
        } else if (m_afterQuote) {
            throw bad(QStringLiteral("引号后有多余字符"));
        } else if (ch == QLatin1Char('"') && m_field.text.isEmpty() && !m_field.quoted) {
            // A quote opens a field only as its first character; later in an unquoted field, as in
            // 5"x, it is plain text.
            m_inQuotes = true;
            m_field.quoted = true;
            m_recordHasContent = true;
        } else {
            m_field.text += ch;
            m_recordHasContent = true;
        }
    }

    QString m_file;
    std::function<void(const Record &)> m_emit;
    Record m_rec;
    Field m_field;
    bool m_inQuotes = false;
    bool m_quotePending = false;  // a quote inside quotes whose next character decides
    bool m_afterQuote = false;    // a closing quote was read: only a separator or a line end may follow
    bool m_recordHasContent = false;
    bool m_skipLf = false;        // a CR ended the record: an LF right after it belongs to it
};

QVariant valueOf(const Field &f, const TextColumn &c, const QString &file)
{
    // Must come first: without it an empty number field would fail to convert instead of giving
    // Null.
    if (!f.quoted && f.text.isEmpty())
        return QVariant();
    const QString t = c.type.toUpper();
    if (t == QLatin1String("BIT")) {
        const QString s = f.text.trimmed();
        // The writer produces True and False; 1, -1 and 0 are taken as well. Quotes make no
        // difference here, since Bit is handled before the quoted test.
        if (s.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || s == QLatin1String("1")
            || s == QLatin1String("-1"))
            return true;
        if (s.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0 || s == QLatin1String("0"))
            return false;
        throw DbError(QStringLiteral("文本表格式错误（%1）：列%2的值不是是/否").arg(file, c.name));
    }
    // Quoted content stays text whatever the column type. This is the counterpart of
    // textTableField, which quotes text found in a number column.
    if (f.quoted)
        return f.text;
    if (t == QLatin1String("LONG") || t == QLatin1String("INTEGER") || t == QLatin1String("SHORT")
        || t == QLatin1String("BYTE")) {
        bool ok = false;
        const qlonglong v = f.text.trimmed().toLongLong(&ok);
        if (ok)
            return v;
        // A whole-number column may hold other numbers: 2.5 or 1e3 fails as an integer and is
        // stored as a floating-point value.
        const double d = f.text.trimmed().toDouble(&ok);
        if (ok)
            return d;
        throw DbError(QStringLiteral("文本表格式错误（%1）：列%2的值不是数字").arg(file, c.name));
    }
    if (t == QLatin1String("SINGLE") || t == QLatin1String("DOUBLE") || t == QLatin1String("FLOAT")
        || t == QLatin1String("CURRENCY")) {
        bool ok = false;
        const double d = f.text.trimmed().toDouble(&ok);
        if (ok)
            return d;
        throw DbError(QStringLiteral("文本表格式错误（%1）：列%2的值不是数字").arg(file, c.name));
    }
    return f.text;
}

// Gives declarations that columnOf maps back: BOOLEAN to Bit, INTEGER to Long, VARCHAR(50) to Text
// with width 50. REAL always comes back as Double, so a Single column changes its type on the way
// round.
QString sqlTypeOf(const TextColumn &c)
{
    const QString t = c.type.toUpper();
    if (t == QLatin1String("BIT"))
        return QStringLiteral("BOOLEAN");
    if (t == QLatin1String("LONG") || t == QLatin1String("INTEGER") || t == QLatin1String("SHORT")
        || t == QLatin1String("BYTE"))
        return QStringLiteral("INTEGER");
    if (t == QLatin1String("SINGLE") || t == QLatin1String("DOUBLE") || t == QLatin1String("FLOAT")
        || t == QLatin1String("CURRENCY"))
        return QStringLiteral("REAL");
    if (c.width > 0)
        return QStringLiteral("VARCHAR(%1) COLLATE NOCASE").arg(c.width);
    // Reached by each type not named above, dates included. NOCASE makes comparisons on the column
    // ignore the case of ASCII letters.
    return QStringLiteral("TEXT COLLATE NOCASE");
}

bool knownType(const QString &type)
{
    static const QSet<QString> types = {QStringLiteral("BIT"),    QStringLiteral("LONG"),     QStringLiteral("INTEGER"),
                                        QStringLiteral("SHORT"),  QStringLiteral("BYTE"),     QStringLiteral("SINGLE"),
                                        QStringLiteral("DOUBLE"), QStringLiteral("FLOAT"),    QStringLiteral("CURRENCY"),
                                        QStringLiteral("TEXT"),   QStringLiteral("CHAR"),     QStringLiteral("MEMO"),
                                        QStringLiteral("LONGCHAR"), QStringLiteral("DATETIME"), QStringLiteral("DATE")};
    return types.contains(type.toUpper());
}

} // namespace

// Writes the keys that fromEntries looks up. Columns are numbered from 1 and the width appears
// only when positive, as in Col1 with "Name Text Width 50".
QList<QPair<QString, QString>> TextSchema::entries() const
{
    QList<QPair<QString, QString>> out;
    out.append({QStringLiteral("ColNameHeader"), header ? QStringLiteral("True") : QStringLiteral("False")});
    out.append({QStringLiteral("Format"), format});
    out.append({QStringLiteral("CharacterSet"), charset});
    for (int i = 0; i < columns.size(); ++i) {
        const TextColumn &c = columns.at(i);
        QString v = c.name + QLatin1Char(' ') + c.type;
        if (c.width > 0)
            v += QStringLiteral(" Width %1").arg(c.width);
        out.append({QStringLiteral("Col%1").arg(i + 1), v});
    }
    return out;
}

// `value` is asked for each key and must give an empty string for a missing one. On false the
// schema may be partly filled and must not be used; `reason` may be null.
bool TextSchema::fromEntries(const std::function<QString(const QString &)> &value, TextSchema &schema,
                             QString *reason)
{
    auto fail = [&](const QString &why) {
        if (reason)
            *reason = why;
        return false;
    };
    // Starts from the defaults, which stay in force for an empty Format or CharacterSet.
    schema = TextSchema();
    const QString header = value(QStringLiteral("ColNameHeader")).trimmed();
    // A missing ColNameHeader means that there is a header line.
    schema.header = header.isEmpty() || header.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0
                    || header == QLatin1String("1");
    const QString format = value(QStringLiteral("Format")).trimmed();
    if (!format.isEmpty() && format.compare(QLatin1String("CSVDelimited"), Qt::CaseInsensitive) != 0
        && format.compare(QLatin1String("Delimited(,)"), Qt::CaseInsensitive) != 0)
        return fail(QStringLiteral("不支持的文本格式：%1").arg(format));
    schema.format = format.isEmpty() ? schema.format : format;
    const QString charset = value(QStringLiteral("CharacterSet")).trimmed();
    if (!charset.isEmpty())
        schema.charset = charset;

    // Name, type and optional width. Quotes allow blanks in a name: "Unit price" Double gives the
    // name Unit price, the type Double and no width.
    static const QRegularExpression re(
        QStringLiteral("^\\s*(?:\"([^\"]*)\"|(\\S+))\\s+(\\S+)(?:\\s+Width\\s+(\\d+))?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    QSet<QString> seen;
    // The first missing or blank entry ends the list, so the numbering must have no gaps: without
    // Col3, Col4 is not read.
    for (int n = 1;; ++n) {
        const QString line = value(QStringLiteral("Col%1").arg(n));
        if (line.trimmed().isEmpty())
            break;
        // Checked after the blank test, so exactly kMaxTextColumns columns pass. It also ends the
        // loop if `value` answers every key.
        if (n > kMaxTextColumns)
            return fail(QStringLiteral("列数超过%1").arg(kMaxTextColumns));
        const auto m = re.match(line);
        if (!m.hasMatch())
            return fail(QStringLiteral("列定义不合法：%1").arg(line));
        TextColumn c;
        c.name = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
        c.type = m.captured(3);
        // Without a Width part the capture is empty and converts to 0, which means no width.
        c.width = m.captured(4).toInt();
        if (!isValidColumnName(c.name))
            return fail(QStringLiteral("列名不合法：%1").arg(c.name));
        if (!knownType(c.type))
            return fail(QStringLiteral("列类型不合法：%1").arg(c.type));
        // Names differing only in case count as duplicates, because SQLite would refuse them in
        // one table.
        if (seen.contains(c.name.toLower()))
            return fail(QStringLiteral("列名重复：%1").arg(c.name));
        seen.insert(c.name.toLower());
        schema.columns.append(c);
    }
    if (schema.columns.isEmpty())
        return fail(QStringLiteral("没有列定义"));
    return true;
}

QString textTableField(const QVariant &value, const TextColumn &column)
{
    // Null is written as nothing at all, without quotes, which valueOf turns back into Null.
    if (!value.isValid() || value.isNull())
        return QString();
    if (column.type == kBit)
        return truthOf(value) ? QStringLiteral("True") : QStringLiteral("False");
    if (column.type == kLong || column.type == kSingle || column.type == kDouble) {
        if (value.typeId() == QMetaType::Bool)
            return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
        if (isNumeric(value)) {
            if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
                return decimal(value.toDouble());
            return QString::number(value.toLongLong());
        }
        // SQLite keeps what was stored: text in a number column travels as text.
        const QString s = value.toString();
        // Text that reads as a number is written without quotes and so returns as a number: " 12 "
        // becomes 12 and "1e3" becomes 1000. Only other text is quoted.
        bool ok = false;
        s.trimmed().toLongLong(&ok);
        if (ok)
            return s.trimmed();
        const double d = s.trimmed().toDouble(&ok);
        if (ok)
            return decimal(d);
        return quoted(s);
    }
    // Text is quoted even when empty, which keeps it apart from Null.
    return quoted(textOf(value));
}

// `whereSql` is appended behind a blank as it stands, so it must bring its own WHERE keyword;
// `params` are the values for its placeholders. An existing file is overwritten. Keep the returned
// layout, as import needs it.
TextSchema exportTextTable(Connection &c, const QString &table, const QString &whereSql, const QVariantList &params,
                           const QString &filePath)
{
    const QList<ColumnInfo> infos = c.columns(table);
    // A table without columns cannot exist, so an empty list is taken as a missing table.
    if (infos.isEmpty())
        throw DbError(QStringLiteral("表不存在：%1").arg(table));
    TextSchema schema;
    for (const ColumnInfo &i : infos)
        schema.columns.append(columnOf(i));

    QStringList names;
    for (const TextColumn &col : schema.columns)
        names << quoteIdent(col.name);
    QString sql = QStringLiteral("SELECT %1 FROM %2").arg(names.join(QLatin1Char(',')), quoteIdent(table));
    if (!whereSql.trimmed().isEmpty())
        sql += QLatin1Char(' ') + whereSql;

    // Row by row into the file: a large table is never held whole, neither as rows nor as text.
    QFile f(filePath);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw DbError(QStringLiteral("无法写入文件：%1").arg(filePath));
    // Hands back the error for the caller to throw. It closes the file first, which tells the
    // catch block below that the file has already been removed.
    auto failWrite = [&] {
        f.close();
        f.remove();
        return DbError(QStringLiteral("无法写入文件：%1").arg(filePath));
    };
    QStringEncoder gbk("GBK");
    // Output is gathered until it reaches 1 << 20 = 1,048,576 bytes, which spares a write for each
    // row.
    constexpr qsizetype kFlushAt = 1 << 20;
    QByteArray out;
    QString line;
    auto put = [&] {
        line += QLatin1String("\r\n");
        // Most lines are numbers and codes: ASCII needs no converter.
        bool ascii = true;
        for (const QChar ch : std::as_const(line))
            if (ch.unicode() >= 0x80) {
                ascii = false;
                break;
            }
        // For pure ASCII, Latin-1 and GBK give the same bytes, so both branches may be mixed in
        // one file.
        if (ascii)
            out += line.toLatin1();
        else
            out += gbk.encode(line);
        line.clear();
        if (out.size() >= kFlushAt) {
            if (f.write(out) != out.size())
                throw failWrite();
            out.clear();
        }
    };
    for (int i = 0; i < schema.columns.size(); ++i) {
        if (i)
            line += QLatin1Char(',');
        line += schema.columns.at(i).name;
    }
    put();
    const int width = int(schema.columns.size());
    try {
        // The SELECT lists the columns in schema order, so value i of a row belongs to column i.
        c.queryEachOrThrow(sql,
                           [&](const QVariantList &row) {
                               for (int i = 0; i < width; ++i) {
                                   if (i)
                                       line += QLatin1Char(',');
                                   line += textTableField(row.value(i), schema.columns.at(i));
                               }
                               put();
                           },
                           params);
    } catch (const DbError &) {
        // Still open means that the query failed and the partial file has to go; after failWrite
        // it is already closed and removed.
        if (f.isOpen()) {
            f.close();
            f.remove();
        }
        throw;
    }
    // Writes the rest below the flush limit. QFile buffers, so a full disk may show only at the
    // flush; its result counts as much as that of the write.
    if (f.write(out) != out.size() || !f.flush())
        throw failWrite();
    return schema;
}

namespace {

// Reads `in` in chunks of `chunkBytes`, loading each record as it completes: memory stays that of
// one record, whatever the size of the table.
void importTextStream(Connection &c, QIODevice &in, const QString &shortName, const TextSchema &schema,
                      const QString &targetTable, qint64 chunkBytes)
{
    // Names cannot be bound as parameters and go into the SQL text, so table and column names are
    // checked before any statement is built.
    if (!isValidName(targetTable))
        throw DbError(QStringLiteral("表名不合法：%1").arg(targetTable));
    if (schema.columns.isEmpty())
        throw DbError(QStringLiteral("没有列定义：%1").arg(shortName));
    if (schema.columns.size() > kMaxTextColumns)
        throw DbError(QStringLiteral("列数超过%1：%2").arg(kMaxTextColumns).arg(shortName));
    QStringList defs, names, marks;
    for (const TextColumn &col : schema.columns) {
        if (!isValidColumnName(col.name))
            throw DbError(QStringLiteral("列名不合法：%1").arg(col.name));
        defs << quoteIdent(col.name) + QLatin1Char(' ') + sqlTypeOf(col);
        names << quoteIdent(col.name);
        marks << QStringLiteral("?");
    }

    // Stands outside the try on purpose of order: if the table already exists, this throws before
    // the catch block can drop a table that was there before.
    c.execOrThrow(QStringLiteral("CREATE TABLE main.%1 (%2)").arg(quoteIdent(targetTable), defs.join(QLatin1Char(','))));
    const QString insert = QStringLiteral("INSERT INTO main.%1 (%2) VALUES (%3)")
                               .arg(quoteIdent(targetTable), names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    const int width = int(schema.columns.size());
    bool headerPending = schema.header;
    RecordReader reader(shortName, [&](const Record &rec) {
        // The writer ends no row early, so a blank line can only be a one-column row of Null; in a
        // wider table it means the file is not what the layout says (a text that did not
        // unscramble reads as blank lines).
        if (rec.isEmpty() && width > 1)
            throw DbError(QStringLiteral("文本表格式错误（%1）：空行").arg(shortName));
        // The first record is compared with the layout, ignoring case and outer blanks, and is not
        // inserted. A difference stops the import before any row is stored.
        if (headerPending) {
            headerPending = false;
            if (rec.size() != width)
                throw DbError(QStringLiteral("文本表格式错误（%1）：列数与列定义不符").arg(shortName));
            for (int i = 0; i < width; ++i)
                if (rec.at(i).text.trimmed().compare(schema.columns.at(i).name, Qt::CaseInsensitive) != 0)
                    throw DbError(QStringLiteral("文本表格式错误（%1）：列名与列定义不符").arg(shortName));
            return;
        }
        // Too many fields are an error, while a shorter record is filled up with Null. In a
        // one-column table a blank line thus becomes a row of Null.
        if (rec.size() > width)
            throw DbError(QStringLiteral("文本表格式错误（%1）：字段多于列定义").arg(shortName));
        QVariantList values;
        values.reserve(width);
        for (int i = 0; i < width; ++i)
            values << (i < rec.size() ? valueOf(rec.at(i), schema.columns.at(i), shortName) : QVariant());
        c.execOrThrow(insert, values);
    });
    try {
        // One decoder serves all chunks because it remembers state: a two-byte GBK character cut
        // by a chunk border is completed by the next chunk.
        QStringDecoder gbk("GBK");
        QByteArray chunk;
        for (;;) {
            // At least one byte is asked for; a read of 0 bytes would return nothing and look like
            // the end of the input.
            chunk = in.read(qMax<qint64>(1, chunkBytes));
            if (chunk.isEmpty())
                break;
            const QString text = gbk.decode(chunk);
            reader.feed(text);
        }
        // An empty read means either the end or a failure. Data that is still left shows it was a
        // failure, which would otherwise pass as a shorter table.
        if (in.bytesAvailable() > 0 || (!in.isSequential() && !in.atEnd()))
            throw DbError(QStringLiteral("无法读取文件：%1").arg(shortName));
        // Must run before the header test: a file holding just a header without a line break
        // delivers that record only here.
        reader.finish();
        if (headerPending)
            throw DbError(QStringLiteral("文本表格式错误（%1）：没有列名行").arg(shortName));
    } catch (...) {
        // A table half loaded is no table of the pack's.
        c.exec(QStringLiteral("DROP TABLE IF EXISTS main.%1").arg(quoteIdent(targetTable)));
        throw;
    }
}

}  // namespace

void importTextTable(Connection &c, const QString &filePath, const TextSchema &schema, const QString &targetTable)
{
    QFile f(filePath);
    if (!f.open(QIODevice::ReadOnly))
        throw DbError(QStringLiteral("无法读取文件：%1").arg(filePath));
    // Only the part after the last slash appears in messages about the content. The file is read 1
    // << 16 = 65,536 bytes at a time.
    importTextStream(c, f, filePath.section(QLatin1Char('/'), -1), schema, targetTable, 1 << 16);
}

// The same import for content already in memory; `name` serves only for messages. The chunk size
// does not change the result, since decoder and reader both carry their state across chunk
// borders.
void importTextTableData(Connection &c, const QByteArray &bytes, const QString &name, const TextSchema &schema,
                         const QString &targetTable, int chunkBytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    importTextStream(c, buffer, name, schema, targetTable, chunkBytes);
}

} // namespace varnolt::db
