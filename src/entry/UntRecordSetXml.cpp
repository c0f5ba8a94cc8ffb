/*
 * Reads a recordset saved as XML in the ADO rowset layout into field names, types and rows of
 * typed values. One forward pass takes the fields from the schema part and then converts each
 * row's attributes by the types collected so far, so the schema has to precede the data. Any
 * failure leaves the set empty, never partly filled.
 */
#include "entry/UntRecordSetXml.h"

#include <QFile>
#include <QHash>
#include <QXmlStreamReader>

namespace {

// Elements are matched by namespace URI, so the prefixes used in a document do not matter.
const QString SchemaNs = QStringLiteral("uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882");
const QString DataTypeNs = QStringLiteral("uuid:C2F41010-65B3-11d1-A29F-00AA00C14882");
const QString RowsetNs = QStringLiteral("urn:schemas-microsoft-com:rowset");
const QString RowNs = QStringLiteral("#RowsetSchema");

// A value as its data type reads; texts that do not parse stay texts.
QVariant typedValue(const QString &text, const QString &type)
{
    const QString t = type.toLower();
    bool ok = false;
    if (t == QLatin1String("i1") || t == QLatin1String("i2") || t == QLatin1String("i4") || t == QLatin1String("int")
        || t == QLatin1String("ui1") || t == QLatin1String("ui2") || t == QLatin1String("ui4") || t == QLatin1String("i8")) {
        // Text with a fraction or beyond the 64-bit range fails to parse and is kept: " 12 "
        // becomes 12, while "12.5" stays text.
        const qlonglong v = text.trimmed().toLongLong(&ok);
        return ok ? QVariant(v) : QVariant(text);
    }
    if (t == QLatin1String("r4") || t == QLatin1String("r8") || t == QLatin1String("float") || t == QLatin1String("number")
        || t == QLatin1String("fixed.14.4")) {
        // Parsing does not follow the user's locale: "12.5" becomes a number and "12,5" stays
        // text.
        const double v = text.trimmed().toDouble(&ok);
        return ok ? QVariant(v) : QVariant(text);
    }
    if (t == QLatin1String("boolean")) {
        const QString b = text.trimmed();
        // Every other text, including an empty one, reads as false; unlike the numbers, nothing is
        // kept as text here.
        return b == QLatin1String("1") || b.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || b == QLatin1String("-1");
    }
    return text;
}

} // namespace

// Ignores case, and the first of several equal names wins; -1 means not found.
int TRecordSet::FieldIndex(const QString &name) const
{
    for (int i = 0; i < Fields.size(); ++i)
        if (Fields[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// An unknown field or a row out of range gives an invalid QVariant, the same as a field the row
// did not carry.
QVariant TRecordSet::Value(int row, const QString &name) const
{
    const int i = FieldIndex(name);
    return i >= 0 && row >= 0 && row < Rows.size() ? Rows[row].value(i) : QVariant();
}

bool ReadRecordSetXml(const QByteArray &xml, TRecordSet &set, QString *error)
{
    set = TRecordSet();
    QXmlStreamReader r(xml);
    QHash<QString, int> byAttribute;   // the attribute's name in z:row -> field
    bool schema = false, data = false;
    int field = -1;
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        set = TRecordSet();
        return false;
    };
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            const QStringView ns = r.namespaceUri();
            const QStringView name = r.name();
            if (ns == SchemaNs && name == QLatin1String("Schema")) {
                schema = true;
            } else if (ns == SchemaNs && name == QLatin1String("AttributeType")) {
                const QString attribute = r.attributes().value(QStringLiteral("name")).toString();
                // Rows use the attribute name, while the rowset name is the one shown to callers.
                // With attribute "c1" and rowset name "Unit Name", the field is listed as "Unit
                // Name" but its values are found under "c1".
                QString shown = r.attributes().value(RowsetNs, QStringLiteral("name")).toString();
                if (attribute.isEmpty())
                    return fail(QStringLiteral("a field without a name"));
                field = int(set.Fields.size());
                byAttribute.insert(attribute, field);
                set.Fields << (shown.isEmpty() ? attribute : shown);
                // Stands until a datatype element inside this field names another type, which
                // keeps Types parallel to Fields.
                set.Types << QStringLiteral("string");
            } else if (ns == SchemaNs && name == QLatin1String("datatype") && field >= 0) {
                const QString type = r.attributes().value(DataTypeNs, QStringLiteral("type")).toString();
                if (!type.isEmpty())
                    set.Types[field] = type;
            } else if (ns == RowsetNs && name == QLatin1String("data")) {
                data = true;
            } else if (ns == RowNs && name == QLatin1String("row") && data) {
                QVariantList values;
                // Each row gets a slot for every field, so values line up with Fields even when
                // the row omits attributes.
                for (int i = 0; i < set.Fields.size(); ++i)
                    values << QVariant();
                for (const QXmlStreamAttribute &a : r.attributes()) {
                    // Attributes that the schema does not declare are ignored.
                    const auto it = byAttribute.constFind(a.name().toString());
                    if (it != byAttribute.constEnd())
                        values[*it] = typedValue(a.value().toString(), set.Types[*it]);
                }
                set.Rows << values;
            }
        } else if (r.isEndElement()) {
            // Closes the field, so a datatype element outside a field definition cannot change the
            // last field's type.
            if (r.namespaceUri() == SchemaNs && r.name() == QLatin1String("AttributeType"))
                field = -1;
        }
    }
    // The loop also ends on malformed or truncated XML, so this comes before the checks on
    // content.
    if (r.hasError())
        return fail(r.errorString());
    if (!schema || set.Fields.isEmpty())
        return fail(QStringLiteral("no rowset schema"));
    // A data element without rows is enough: an empty recordset is a success.
    if (!data)
        return fail(QStringLiteral("no rowset data"));
    return true;
}

// Loads the whole file into memory before parsing; a file that cannot be opened also leaves the
// set empty.
bool ReadRecordSetFile(const QString &path, TRecordSet &set, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        set = TRecordSet();
        return false;
    }
    return ReadRecordSetXml(f.readAll(), set, error);
}
