#pragma once
// What the main window's commands read beyond their forms.
#include <QString>
#include <QStringList>
#include <vector>

// The contact fields and the province of a budget unit (system database), for data entry.
struct TUnitAuxInfo {
    QString Principal, PersonnelPrincipal, HndlePrincipal, LinkPerson, LinkPhone, Address, ProCode;
    // True when none of the six contact fields is blank.
    bool ContactsComplete() const;
};
TUnitAuxInfo ReadUnitAuxInfo(const QString &unitId);

// The system database's own tables (links left out), for the developer's table viewer.
QStringList SystemTableNames();
struct TTableContents {
    QStringList columns;
    std::vector<QStringList> rows;
};
// All rows of one table of the catalogue; empty for any other name.
TTableContents ReadSystemTable(const QString &table);
