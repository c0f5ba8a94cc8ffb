#include "TextTable.h"

#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QStringEncoder>

namespace varnolt::db {

namespace {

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
        static const QRegularExpression width(QStringLiteral("\\(\\s*(\\d+)\\s*\\)"));
        const auto m = width.match(u);
        if (m.hasMatch() && (u.contains(QLatin1String("CHAR")) || u.contains(QLatin1String("TEXT"))))
            c.width = m.captured(1).toInt();
    }
    return c;
}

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
        return s.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || (s.toDouble() != 0);
    }
    return v.toDouble() != 0 || v.toBool();
}

struct Field {
    QString text;
    bool quoted = false;
};
using Record = QList<Field>;

// Splits the text into records of fields; a quoted field may hold separators and line breaks.
QList<Record> parseRecords(const QString &text, const QString &file)
{
    QList<Record> records;
    Record rec;
    Field field;
    bool inQuotes = false;
    bool afterQuote = false;  // a closing quote was read: only a separator or a line end may follow
    bool recordHasContent = false;
    const qsizetype n = text.size();
    auto bad = [&](const QString &why) {
        return DbError(QStringLiteral("文本表格式错误（%1）：%2").arg(file, why));
    };
    auto endRecord = [&] {
        if (recordHasContent || !rec.isEmpty()) {
            rec.append(field);
            records.append(rec);
        } else {
            records.append(Record());  // an empty line
        }
        rec.clear();
        field = Field();
        recordHasContent = false;
        afterQuote = false;
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar ch = text.at(i);
        if (inQuotes) {
            if (ch == QLatin1Char('"')) {
                if (i + 1 < n && text.at(i + 1) == QLatin1Char('"')) {
                    field.text += QLatin1Char('"');
                    ++i;
                } else {
                    inQuotes = false;
                    afterQuote = true;
                }
            } else {
                field.text += ch;
            }
            continue;
        }
        if (ch == QLatin1Char(',')) {
            rec.append(field);
            field = Field();
            afterQuote = false;
            recordHasContent = true;
        } else if (ch == QLatin1Char('\r') || ch == QLatin1Char('\n')) {
            if (ch == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            endRecord();
        } else if (afterQuote) {
            throw bad(QStringLiteral("引号后有多余字符"));
        } else if (ch == QLatin1Char('"') && field.text.isEmpty() && !field.quoted) {
            inQuotes = true;
            field.quoted = true;
            recordHasContent = true;
        } else {
            field.text += ch;
            recordHasContent = true;
        }
    }
    if (inQuotes)
        throw bad(QStringLiteral("引号不成对"));
    if (recordHasContent || !rec.isEmpty())
        endRecord();
    return records;
}

QVariant valueOf(const Field &f, const TextColumn &c, const QString &file)
{
    if (!f.quoted && f.text.isEmpty())
        return QVariant();
    const QString t = c.type.toUpper();
    if (t == QLatin1String("BIT")) {
        const QString s = f.text.trimmed();
        if (s.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || s == QLatin1String("1")
            || s == QLatin1String("-1"))
            return true;
        if (s.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0 || s == QLatin1String("0"))
            return false;
        throw DbError(QStringLiteral("文本表格式错误（%1）：列%2的值不是是/否").arg(file, c.name));
    }
    if (f.quoted)
        return f.text;
    if (t == QLatin1String("LONG") || t == QLatin1String("INTEGER") || t == QLatin1String("SHORT")
        || t == QLatin1String("BYTE")) {
        bool ok = false;
        const qlonglong v = f.text.trimmed().toLongLong(&ok);
        if (ok)
            return v;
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

bool TextSchema::fromEntries(const std::function<QString(const QString &)> &value, TextSchema &schema,
                             QString *reason)
{
    auto fail = [&](const QString &why) {
        if (reason)
            *reason = why;
        return false;
    };
    schema = TextSchema();
    const QString header = value(QStringLiteral("ColNameHeader")).trimmed();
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

    static const QRegularExpression re(
        QStringLiteral("^\\s*(?:\"([^\"]*)\"|(\\S+))\\s+(\\S+)(?:\\s+Width\\s+(\\d+))?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    QSet<QString> seen;
    for (int n = 1;; ++n) {
        const QString line = value(QStringLiteral("Col%1").arg(n));
        if (line.trimmed().isEmpty())
            break;
        if (n > kMaxTextColumns)
            return fail(QStringLiteral("列数超过%1").arg(kMaxTextColumns));
        const auto m = re.match(line);
        if (!m.hasMatch())
            return fail(QStringLiteral("列定义不合法：%1").arg(line));
        TextColumn c;
        c.name = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
        c.type = m.captured(3);
        c.width = m.captured(4).toInt();
        if (!isValidColumnName(c.name))
            return fail(QStringLiteral("列名不合法：%1").arg(c.name));
        if (!knownType(c.type))
            return fail(QStringLiteral("列类型不合法：%1").arg(c.type));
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
        bool ok = false;
        s.trimmed().toLongLong(&ok);
        if (ok)
            return s.trimmed();
        const double d = s.trimmed().toDouble(&ok);
        if (ok)
            return decimal(d);
        return quoted(s);
    }
    return quoted(textOf(value));
}

TextSchema exportTextTable(Connection &c, const QString &table, const QString &whereSql, const QVariantList &params,
                           const QString &filePath)
{
    const QList<ColumnInfo> infos = c.columns(table);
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
    auto failWrite = [&] {
        f.close();
        f.remove();
        return DbError(QStringLiteral("无法写入文件：%1").arg(filePath));
    };
    QStringEncoder gbk("GBK");
    constexpr qsizetype kFlushAt = 1 << 20;
    QByteArray out;
    QString line;
    auto put = [&] {
        line += QLatin1String("\r\n");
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
        if (f.isOpen()) {
            f.close();
            f.remove();
        }
        throw;
    }
    if (f.write(out) != out.size() || !f.flush())
        throw failWrite();
    return schema;
}

void importTextTable(Connection &c, const QString &filePath, const TextSchema &schema, const QString &targetTable)
{
    QFile f(filePath);
    if (!f.open(QIODevice::ReadOnly))
        throw DbError(QStringLiteral("无法读取文件：%1").arg(filePath));
    const QByteArray bytes = f.readAll();
    f.close();
    importTextTableData(c, bytes, filePath.section(QLatin1Char('/'), -1), schema, targetTable);
}

void importTextTableData(Connection &c, const QByteArray &bytes, const QString &shortName, const TextSchema &schema,
                         const QString &targetTable)
{
    if (!isValidName(targetTable))
        throw DbError(QStringLiteral("表名不合法：%1").arg(targetTable));
    if (schema.columns.isEmpty())
        throw DbError(QStringLiteral("没有列定义：%1").arg(shortName));
    QStringList defs, names, marks;
    for (const TextColumn &col : schema.columns) {
        if (!isValidColumnName(col.name))
            throw DbError(QStringLiteral("列名不合法：%1").arg(col.name));
        defs << quoteIdent(col.name) + QLatin1Char(' ') + sqlTypeOf(col);
        names << quoteIdent(col.name);
        marks << QStringLiteral("?");
    }

    QStringDecoder gbk("GBK");
    const QString text = gbk.decode(bytes);
    const QList<Record> records = parseRecords(text, shortName);

    c.execOrThrow(QStringLiteral("CREATE TABLE main.%1 (%2)").arg(quoteIdent(targetTable), defs.join(QLatin1Char(','))));
    const QString insert = QStringLiteral("INSERT INTO main.%1 (%2) VALUES (%3)")
                               .arg(quoteIdent(targetTable), names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    const int width = int(schema.columns.size());
    bool headerPending = schema.header;
    if (headerPending && records.isEmpty())
        throw DbError(QStringLiteral("文本表格式错误（%1）：没有列名行").arg(shortName));
    for (const Record &rec : records) {
        // The writer ends no row early, so a blank line can only be a one-column row of Null; in a
        // wider table it means the file is not what the layout says (a text that did not
        // unscramble reads as blank lines).
        if (rec.isEmpty() && width > 1)
            throw DbError(QStringLiteral("文本表格式错误（%1）：空行").arg(shortName));
        if (headerPending) {
            headerPending = false;
            if (rec.size() != width)
                throw DbError(QStringLiteral("文本表格式错误（%1）：列数与列定义不符").arg(shortName));
            for (int i = 0; i < width; ++i)
                if (rec.at(i).text.trimmed().compare(schema.columns.at(i).name, Qt::CaseInsensitive) != 0)
                    throw DbError(QStringLiteral("文本表格式错误（%1）：列名与列定义不符").arg(shortName));
            continue;
        }
        if (rec.size() > width)
            throw DbError(QStringLiteral("文本表格式错误（%1）：字段多于列定义").arg(shortName));
        QVariantList values;
        for (int i = 0; i < width; ++i)
            values << (i < rec.size() ? valueOf(rec.at(i), schema.columns.at(i), shortName) : QVariant());
        c.execOrThrow(insert, values);
    }
}

} // namespace varnolt::db
