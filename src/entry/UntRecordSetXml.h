#pragma once
// A reader of record sets persisted in the XML form of ADO (the rowset schema): the schema's
// AttributeType elements name the fields in order with their data types, every z:row element of
// rs:data (also inside rs:insert) is one record whose attributes are its values; a missing
// attribute is Null. Employee packs carry their unit and employee lists in this form.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

struct TRecordSet {
    QStringList Fields;        // in schema order (rs:name when given, else the attribute's name)
    QStringList Types;         // dt:type of each field ("string", "i2", "dateTime", ...)
    QList<QVariantList> Rows;  // one value per field; Null where the row has no attribute

    int FieldIndex(const QString &name) const;   // without regard to case; -1 when missing
    QVariant Value(int row, const QString &name) const;
};

// False with `error` when the text is not such a record set.
bool ReadRecordSetXml(const QByteArray &xml, TRecordSet &set, QString *error = nullptr);
bool ReadRecordSetFile(const QString &path, TRecordSet &set, QString *error = nullptr);
