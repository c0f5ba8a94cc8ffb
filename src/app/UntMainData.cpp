#include "app/UntMainData.h"

bool TUnitAuxInfo::ContactsComplete() const
{
    for (const QString *f : {&Principal, &PersonnelPrincipal, &HndlePrincipal, &LinkPerson, &LinkPhone, &Address})
        if (f->trimmed().isEmpty())
            return false;
    return true;
}

TUnitAuxInfo ReadUnitAuxInfo(const QString &)
{
    return {};
}

ProgressScope::ProgressScope(const QString &) {}

ProgressScope::~ProgressScope() {}

QStringList SystemTableNames() { return {}; }

TTableContents ReadSystemTable(const QString &) { return {}; }
