// The pack index as another installation's pack brings it: the ini reader, the checks of
// TableNameList and the column layout of every listed table. Any input must end in an answer.
#include "core/UntIniFile.h"
#include "exchange/UntPackFile.h"
#include "platform/db/TextTable.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    varnolt::IniFile ini{QString()};
    ini.loadData(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    const QString section = QStringLiteral("TableNameList");
    // The checks are run against what the index says of itself too, so that the fuzzer reaches
    // the list of tables and their layouts.
    const int packType = ini.value(section, QStringLiteral("BudgetType")).toInt();
    const int year = ini.value(section, QStringLiteral("Years")).toInt();
    for (TPackKind kind : {TPackKind::Template, TPackKind::Data})
        for (const auto &[type, y] : {std::pair{1, 2008}, std::pair{packType, year}}) {
            TPackIndex index;
            QString refusal;
            const bool ok = CheckPackIndex(ini, kind, type, y, index, refusal);
            if (!ok && refusal.isEmpty())
                std::abort();  // a refusal always says why
            if (!ok)
                continue;
            for (const QString &t : index.tables) {
                if (!IsValidPackTableName(t))
                    std::abort();
                varnolt::db::TextSchema schema;
                QString why;
                const QString tableSection = PackTableFileName(t);
                if (varnolt::db::TextSchema::fromEntries([&](const QString &k) { return ini.value(tableSection, k); },
                                                         schema, &why)) {
                    if (schema.columns.isEmpty() || schema.columns.size() > varnolt::db::kMaxTextColumns)
                        std::abort();
                    for (const auto &c : schema.columns)
                        if (!varnolt::db::isValidColumnName(c.name))
                            std::abort();
                }
            }
        }
    return 0;
}
