#pragma once
// What the main window's commands read and show beyond their forms.
#include <QString>

// The contact fields and the province of a budget unit (system database), for data entry.
struct TUnitAuxInfo {
    QString Principal, PersonnelPrincipal, HndlePrincipal, LinkPerson, LinkPhone, Address, ProCode;
    // True when none of the six contact fields is blank.
    bool ContactsComplete() const;
};
TUnitAuxInfo ReadUnitAuxInfo(const QString &unitId);

// The shared progress window for the lifetime of the object.
class ProgressScope
{
public:
    explicit ProgressScope(const QString &text);
    ~ProgressScope();
    ProgressScope(const ProgressScope &) = delete;
    ProgressScope &operator=(const ProgressScope &) = delete;

private:
    void *m_window = nullptr;
};

// The system database's tables, for the developer's table viewer.
#include <QStringList>
#include <vector>
QStringList SystemTableNames();
struct TTableContents {
    QStringList columns;
    std::vector<QStringList> rows;
};
// All rows of one table of the catalogue; empty for any other name.
TTableContents ReadSystemTable(const QString &table);
