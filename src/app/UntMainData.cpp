/*
 * Reads data from the system database through the shared AppSvr: the contact fields of one unit,
 * the catalogue of table names, and the full contents of one table as text. ReadSystemTable
 * accepts only names that SystemTableNames returns, so the catalogue also serves as its list of
 * permitted tables. The readers report no errors: without AppSvr, or when a query fails, they
 * return an empty result.
 */
#include "app/UntMainData.h"

#include "core/UntAppSvr.h"

bool TUnitAuxInfo::ContactsComplete() const
{
    // Trimming makes a field of spaces count as blank. ProCode is not part of the check.
    for (const QString *f : {&Principal, &PersonnelPrincipal, &HndlePrincipal, &LinkPerson, &LinkPhone, &Address})
        if (f->trimmed().isEmpty())
            return false;
    return true;
}

TUnitAuxInfo ReadUnitAuxInfo(const QString &unitId)
{
    TUnitAuxInfo info;
    if (!AppSvr)
        return info;
    TAdoQuery q(0);
    if (!AppSvr->OpenQuery(QStringLiteral("select Principal, PersonnelPrincipal, HndlePrincipal, LinkPerson, "
                                          "LinkPhone, Address, ProCode from Unit where Id=?"),
                           q, {unitId}))
        return info;
    // An unknown unit id gives the same blank record as a failed query, so callers cannot tell the
    // two apart.
    if (q.IsEmpty())
        return info;
    info.Principal = q.FieldByName(QStringLiteral("Principal")).toString();
    info.PersonnelPrincipal = q.FieldByName(QStringLiteral("PersonnelPrincipal")).toString();
    info.HndlePrincipal = q.FieldByName(QStringLiteral("HndlePrincipal")).toString();
    info.LinkPerson = q.FieldByName(QStringLiteral("LinkPerson")).toString();
    info.LinkPhone = q.FieldByName(QStringLiteral("LinkPhone")).toString();
    info.Address = q.FieldByName(QStringLiteral("Address")).toString();
    info.ProCode = q.FieldByName(QStringLiteral("ProCode")).toString();
    return info;
}

QStringList SystemTableNames()
{
    if (!AppSvr || !AppSvr->ADOConn.isOpen())
        return {};
    QStringList names = AppSvr->ADOConn.tables(false);
    names.sort(Qt::CaseInsensitive);
    return names;
}

TTableContents ReadSystemTable(const QString &table)
{
    TTableContents contents;
    // The match is exact, including case. A closed connection ends here too, because the catalogue
    // is then empty.
    if (!AppSvr || !SystemTableNames().contains(table))
        return contents;
    TAdoQuery q(0);
    // A table name cannot be bound as a parameter, so it is quoted and inner quotes are doubled:
    // a"b becomes "a""b".
    const QString quoted = QLatin1Char('"') + QString(table).replace(QLatin1Char('"'), QLatin1String("\"\"")) +
                           QLatin1Char('"');
    if (!AppSvr->OpenQuery(QStringLiteral("select * from ") + quoted, q))
        return contents;
    contents.columns = q.FieldNames();
    for (int r = 0; r < q.RecordCount(); ++r) {
        QStringList row;
        for (int c = 0; c < q.FieldCount(); ++c)
            row << q.Value(r, c).toString();
        contents.rows.push_back(row);
    }
    return contents;
}
