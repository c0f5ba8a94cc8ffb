// Identity-card numbers across the year's list reports (the duplicate check of sending and
// receiving): the findings are those of the correlated statement the check was first written
// with, kept here as the reference, and the report reads the same whatever order the rows lie in.
#include "EntryFixture.h"

#include "entry/UntAudit.h"
#include "entry/UntCheckReport.h"
#include "entry/UntCheckRules.h"

#include <QFile>
#include <QStringDecoder>
#include <algorithm>

namespace {

using namespace varnolt::test;

// The duplicate check is run over a small set of list reports, and its text is compared with text
// built from two plain SQL statements. SetUp creates the units, the reports and their work tables
// and fills them from `stored`. run() then calls the check and reads its report file back, while
// expected() queries the same tables, sorts the rows and writes the lines itself. Both read
// whatever fill() put in last, so the tables must not change between the two calls. The second
// test spells one report out literally, so an error shared by check and reference would still
// show.
struct Person {
    const char *unit;
    QString name;  // null: no name
    QString id;
};

// The column names travel with the table because the two lists call them differently (Name and
// IdNo, XM and Sfz); fill() and part() put their statements together from this record.
struct IdList {
    QString table, nameCol, idCol;
};

// The 15-digit form has a two-digit year and no check digit. The 18-digit form of this number
// begins 11010119800101001, so dropping the 19 and the last digit leads back to 110101800101001.
const QString IdA15 = QStringLiteral("110101800101001");
const QString IdB15 = QStringLiteral("220202750505002");
// These five stay apart in the shortened form too: N1 becomes 110105600101001 and N2
// 110105600101002, so a match between two rows always comes from the same constant.
const QString N1 = QStringLiteral("110105196001010011");
const QString N2 = QStringLiteral("110105196001010022");
const QString N3 = QStringLiteral("110105196001010033");
const QString N4 = QStringLiteral("110105196001010044");
const QString N5 = QStringLiteral("110105196001010055");

// A new row in `stored` reaches the reference by itself, but the literal text of the second test
// has to be changed by hand.
class DuplicateIds : public EntryFixture
{
protected:
    void SetUp() override
    {
        EntryFixture::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so without this test
        // the statements below would run on a half-built database.
        if (HasFatalFailure())
            return;
        // Both long forms are needed before `stored` is filled, because its rows copy them.
        idA18 = Id15To18(IdA15);
        idB18 = Id15To18(IdB15);
        addUnit(QStringLiteral("001001"), QStringLiteral("甲单位"));
        addUnit(QStringLiteral("001002"), QStringLiteral("乙单位"));
        addUnit(QStringLiteral("002001"), QStringLiteral("丙单位"));
        // Received: 001003 is new, 001002 comes again under a new name.
        exec(1, QStringLiteral("CREATE TABLE UnitTmp (UnitCode VARCHAR(200), Name VARCHAR(100))"));
        // 001002 also stays in Unit under its old name, so the two tables together give it two
        // names and a join on the code doubles its lines.
        exec(1, QStringLiteral("INSERT INTO UnitTmp VALUES ('001003', '丁单位'), ('001002', '乙单位新')"));

        // expected() goes through this list alone; ListR and ListS are left out of it, so a
        // finding the check took from either would make the texts differ.
        lists = {{QStringLiteral("ListP"), QStringLiteral("Name"), QStringLiteral("IdNo")},
                 {QStringLiteral("ListQ"), QStringLiteral("XM"), QStringLiteral("Sfz")}};
        for (const IdList &l : lists)
            makeIdList(l, true);
        // Neither a list without a number column nor one that is not applied takes part.
        const int noIds = addReport(QStringLiteral("ListR"), 1, 0, 4, 5, 7, 3);
        addCol(noIds, {QStringLiteral("Name"), 2, 1});
        applyTable(noIds);
        makeIdList({QStringLiteral("ListS"), QStringLiteral("Name"), QStringLiteral("IdNo")}, false);
        // N1 stands in ListP under 001001 and the same name as well, so if this table were read,
        // that line would come twice in the report.
        exec(1, QStringLiteral("INSERT INTO ListS (UnitCode, Name, IdNo) VALUES ('001001', '王五', ?)"), {N1});

        // Each group of rows tries one rule. 张三 has the same number in both lengths, 李四 and 王五
        // share one number under two names, x123 occurs twice but starts with an x, N2 repeats
        // without any name, and 钱七 repeats within one unit. 陈二 matches only once the received
        // rows, which bring the short form, are read beside the stored ones.
        stored = {
            {QStringLiteral("ListP"),
             {{"001001", QStringLiteral("张三"), idA18},
              {"001002", QStringLiteral("张三"), IdA15},
              {"002001", QStringLiteral("李四"), N1},
              {"001001", QStringLiteral("王五"), N1},
              {"001001", QStringLiteral("赵六"), QStringLiteral("x123")},
              {"001001", QStringLiteral("赵六"), QStringLiteral("x123")},
              {"001002", QString(), N2},
              {"002001", QString(), N2},
              {"001001", QStringLiteral("钱七"), N3},
              {"001001", QStringLiteral("钱七"), N3},
              {"002001", QStringLiteral("陈二"), idB18},
              {"002001", QStringLiteral("何三"), N5},
              {"001001", QStringLiteral("何三"), N5}}},
            {QStringLiteral("ListQ"),
             {{"002001", QStringLiteral("张三"), idA18},
              {"001002", QStringLiteral("孙八"), N1},
              {"001001", QStringLiteral("周九"), QStringLiteral("X999")},
              {"001002", QStringLiteral("郑一"), N4}}},
            {QStringLiteral("ListPtmp"),
             {{"001003", QStringLiteral("吴十"), N1},
              {"001002", QStringLiteral("张三"), IdA15},
              {"001002", QStringLiteral("郑一"), N4}}},
            {QStringLiteral("ListQtmp"),
             {{"001003", QStringLiteral("郑一"), N4}, {"001003", QStringLiteral("陈二"), IdB15}}},
        };
        // This has to come last, since it needs the tables, `lists` and `stored`.
        fill(false);
    }

    // Builds one list report with a name, a number and an amount column, and beside it the empty
    // work table for received rows.
    void makeIdList(const IdList &l, bool applied)
    {
        const int r = addReport(l.table, 1, 0, 4, 5, 7, 4);
        addCol(r, {l.nameCol, 2, 1});
        const int id = addCol(r, {l.idCol, 2, 2});
        // Of the three columns only the number gets this flag.
        exec(1, QStringLiteral("UPDATE ReportCol SET IsCheckOnce = 1 WHERE Id = ?"), {id});
        addCol(r, {QStringLiteral("Amt"), 4, 3});
        applyTable(r);
        if (!applied)
            exec(1, QStringLiteral("UPDATE ReportM SET IsApply = 0 WHERE Id = ?"), {r});
        const QString tmp = l.table + QStringLiteral("tmp");
        // The condition 0 is false for every row, so the new table takes over the columns of the
        // list but none of its rows.
        exec(1, QStringLiteral("CREATE TABLE %1 AS SELECT * FROM %2 WHERE 0").arg(tmp, l.table));
    }

    // The rows into every table, in the listed order or the reverse.
    void fill(bool reversed)
    {
        for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
            const QString &table = it.key();
            const IdList &l = listOf(table);
            // The test calls this again after SetUp, and without the deletion each row would be
            // there twice and every number would count as a duplicate.
            exec(1, QStringLiteral("DELETE FROM %1").arg(table));
            QList<Person> rows = it.value();
            if (reversed)
                std::reverse(rows.begin(), rows.end());
            // A null name is bound as SQL NULL and not as an empty text, because two NULLs never
            // compare equal while two empty names would.
            for (const Person &p : rows)
                exec(1, QStringLiteral("INSERT INTO %1 (UnitCode, %2, %3) VALUES (?, ?, ?)").arg(table, l.nameCol, l.idCol),
                     {QLatin1String(p.unit), p.name.isNull() ? QVariant() : QVariant(p.name), p.id});
        }
    }

    // A work table is found by its beginning, ListPtmp under ListP, which works as long as no
    // list's name begins with another's. The reference points into `lists`, so that list must not
    // change while it is held.
    const IdList &listOf(const QString &table) const
    {
        for (const IdList &l : lists)
            if (table.startsWith(l.table))
                return l;
        return lists.first();
    }

    // Runs the check on connection 1 and returns the report as text; `ok` and `notes` carry its
    // two results back to the caller.
    QString run(const QStringList &exclude, const QString &prefix, bool workTables, bool &ok, bool &notes)
    {
        TCheckReportFile file;
        EXPECT_TRUE(file.Start(QStringLiteral("ids.txt")));
        TAdoQuery q(1);
        notes = false;
        ok = CheckDuplicateIds(q, exclude, prefix, file, notes, workTables);
        // The file is closed before it is opened for reading, so that nothing written is still
        // waiting in a buffer.
        file.Close();
        QFile f(file.Path());
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        QStringDecoder gbk("GBK");
        return gbk.decode(f.readAll());
    }

    // ---- The reference: the statements as they were first written ----
    struct Row {
        // rowsOf() fills these by position, so each statement must select unit code, unit name,
        // person and number in that order.
        QString unitCode, name, person, ff;
    };
    QList<Row> rowsOf(const QString &sql, const QVariantList &params)
    {
        varnolt::db::ResultSet r;
        EXPECT_TRUE(year().query(sql, r, params)) << year().lastError().toStdString();
        QList<Row> out;
        for (int i = 0; i < r.rowCount(); ++i)
            out.append({varnolt::db::textOf(r.value(i, 0)), varnolt::db::textOf(r.value(i, 1)),
                        varnolt::db::textOf(r.value(i, 2)), varnolt::db::textOf(r.value(i, 3))});
        return out;
    }
    // One table's share of the union. tmpff brings both lengths to 15 characters: of 18,
    // characters 1 to 6 and 9 to 17 are kept, which leaves out the century and the check digit.
    // Numbers that begin with x or X are dropped here and so count in neither statement.
    static QString part(const IdList &l, const QString &table, const QString &exclusion)
    {
        return QStringLiteral("select UnitCode, %1 as PerSonName, %2 as ff, case when length(%2)=18 then "
                              "substr(%2,1,6)||substr(%2,9,9) else %2 end as tmpff from %3 where upper(substr(%2,1,1))<>'X'%4")
            .arg(l.nameCol, l.idCol, table, exclusion);
    }
    // Builds the whole report independently of the check: first the rows whose number occurs more
    // than once, then the rows where name and shortened number agree.
    QString expected(const QStringList &exclude, const QString &prefix, bool workTables)
    {
        QStringList parts;
        QVariantList params;
        QStringList marks(exclude.size(), QStringLiteral("?"));
        const QString excluded =
            exclude.isEmpty() ? QString() : QStringLiteral(" and UnitCode not in (%1)").arg(marks.join(QLatin1Char(',')));
        for (const IdList &l : lists) {
            if (workTables) {
                // With work tables, the stored rows of every unit in UnitTmp give way to the
                // received ones. The exclusion list is applied to the received rows only, so
                // excluding 002001 here leaves its stored rows in.
                parts << part(l, l.table, QStringLiteral(" and UnitCode not in (select UnitCode from UnitTmp)"));
                parts << part(l, l.table + QStringLiteral("tmp"), excluded);
            } else {
                parts << part(l, l.table, excluded);
            }
            // Each list contributes exactly one part with the exclusion marks, in either mode, so
            // its values are added once per list.
            for (const QString &c : exclude)
                params << c;
        }
        const QString all = parts.join(QStringLiteral(" union all "));
        // UNION removes only rows equal in both columns, so a unit whose name differs between the
        // tables keeps two rows here.
        const QString names = workTables ? QStringLiteral("select UnitCode, Name from Unit where CurYear=? union "
                                                          "select UnitCode, Name from UnitTmp")
                                         : QStringLiteral("select UnitCode, Name from Unit where CurYear=?");
        // Parameters are bound by position and the union stands twice in each statement, with the
        // year of the name query between the two.
        const QVariantList all2 = QVariantList() << params << CurYear << params;
        // Compares the number as written, so the 15-digit and 18-digit forms of one person do not
        // meet here.
        QList<Row> same = rowsOf(QStringLiteral("select a.UnitCode, n.Name, a.PerSonName, a.ff from (%1) a left join (%2) n "
                                                "on n.UnitCode=a.UnitCode where a.ff in (select ff from (%1) group by ff "
                                                "having count(*)>1) order by a.ff, a.UnitCode")
                                     .arg(all, names),
                                 all2);
        // Rows with the same name and the very same number qualify too, so 钱七 is listed in both
        // sections. A row without a name never does, because NULL equals nothing.
        QList<Row> maybe = rowsOf(QStringLiteral("select a.UnitCode, n.Name, a.PerSonName, a.ff from (%1) a left join (%2) n "
                                                 "on n.UnitCode=a.UnitCode where exists (select 1 from (%1) b where "
                                                 "b.PerSonName=a.PerSonName and b.tmpff=a.tmpff group by b.PerSonName, "
                                                 "b.tmpff having count(*)>1) order by a.PerSonName, a.ff")
                                      .arg(all, names),
                                  all2);
        // The reference leaves ties in any order; the report orders them fully.
        auto key = [](const Row &r, bool byPerson) {
            return byPerson ? QStringList{r.person, r.ff, r.unitCode, r.name} : QStringList{r.ff, r.unitCode, r.person, r.name};
        };
        auto sortBy = [&](QList<Row> &rows, bool byPerson) {
            std::sort(rows.begin(), rows.end(), [&](const Row &x, const Row &y) {
                const QStringList a = key(x, byPerson), b = key(y, byPerson);
                // UTF-8 bytes are compared, as SQLite's default collation does for UTF-8 text, so
                // the order does not depend on the locale.
                for (int i = 0; i < a.size(); ++i)
                    if (a[i].toUtf8() != b[i].toUtf8())
                        return a[i].toUtf8() < b[i].toUtf8();
                return false;
            });
        };
        sortBy(same, false);
        sortBy(maybe, true);
        // The prefix chooses numbers, not lines: once one unit under it has a number, the rows of
        // other units with that number are listed too. With prefix 002, 张三's long number brings in
        // 001001 as well, but the short one, held only by 001002, stays out.
        auto lines = [&](const QList<Row> &rows) {
            QSet<QString> chosen;
            for (const Row &r : rows)
                if (r.unitCode.startsWith(prefix, Qt::CaseInsensitive))
                    chosen.insert(r.ff);
            QString out;
            for (const Row &r : rows)
                if (chosen.contains(r.ff))
                    out += r.unitCode + QLatin1Char(' ') + r.name + QLatin1Char(',') + r.person + QLatin1Char(',') + r.ff
                           + QStringLiteral("\r\n");
            return out;
        };
        QString text;
        // A heading is written only when lines follow it, which lets the test tell from the
        // headings what `ok` and `notes` should be.
        if (!lines(same).isEmpty())
            text += AuditText::DuplicateIds + QStringLiteral("\r\n") + lines(same);
        if (!lines(maybe).isEmpty())
            text += AuditText::SamePersonNote + QStringLiteral("\r\n") + lines(maybe);
        return text;
    }

    QList<IdList> lists;
    QMap<QString, QList<Person>> stored;
    QString idA18, idB18;
};

TEST_F(DuplicateIds, FindingsAndReportAreThoseOfTheReferenceStatementsInAnyRowOrder)
{
    const struct {
        bool workTables;
        QStringList exclude;
        QString prefix;
    } cases[] = {
        {false, {}, QString()},
        {false, {QStringLiteral("002001")}, QStringLiteral("001")},
        {false, {}, QStringLiteral("002")},
        {true, {}, QString()},
        {true, {QStringLiteral("001002")}, QStringLiteral("00")},
        {true, {QStringLiteral("001003"), QStringLiteral("002001")}, QStringLiteral("001001")},
        {true, {}, QStringLiteral("9")},  // nobody of the prefix: nothing to report
    };
    for (bool reversed : {false, true}) {
        // The stored order is changed before both sides run, so a report that depended on it would
        // differ from the sorted reference in one of the two rounds.
        fill(reversed);
        for (const auto &c : cases) {
            const std::string what = QStringLiteral("work %1, exclude %2, prefix %3, reversed %4")
                                         .arg(c.workTables)
                                         .arg(c.exclude.join(QLatin1Char('/')), c.prefix)
                                         .arg(reversed)
                                         .toStdString();
            bool ok = false, notes = false;
            const QString text = run(c.exclude, c.prefix, c.workTables, ok, notes);
            const QString want = expected(c.exclude, c.prefix, c.workTables);
            EXPECT_EQ(text, want) << what;
            // Only repeated numbers make the check fail; findings of the second kind alone leave
            // `ok` true and set `notes`.
            EXPECT_EQ(ok, !want.contains(AuditText::DuplicateIds)) << what;
            EXPECT_EQ(notes, want.contains(AuditText::SamePersonNote)) << what;
        }
    }
}

TEST_F(DuplicateIds, ReportOfTheReceivedUnits)
{
    // What the office above reads when it receives 001002 (again) and 001003 (new) beside its own.
    bool ok = true, notes = false;
    // Nothing is excluded and the empty prefix matches every unit, so all findings are listed.
    const QString text = run({}, QString(), true, ok, notes);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(notes);
    // 001002's stored rows give way to the received ones; it is listed under both its names.
    EXPECT_EQ(text, AuditText::DuplicateIds + QStringLiteral("\r\n")
                        + QStringLiteral("001001 甲单位,张三,%1\r\n"
                                         "002001 丙单位,张三,%1\r\n"
                                         "001001 甲单位,王五,%2\r\n"
                                         "001003 丁单位,吴十,%2\r\n"
                                         "002001 丙单位,李四,%2\r\n"
                                         "001001 甲单位,钱七,%3\r\n"
                                         "001001 甲单位,钱七,%3\r\n"
                                         "001002 乙单位,郑一,%4\r\n"
                                         "001002 乙单位新,郑一,%4\r\n"
                                         "001003 丁单位,郑一,%4\r\n"
                                         "001001 甲单位,何三,%5\r\n"
                                         "002001 丙单位,何三,%5\r\n")
                              .arg(idA18, N1, N3, N4, N5)
                        + AuditText::SamePersonNote + QStringLiteral("\r\n")
                        + QStringLiteral("001001 甲单位,何三,%7\r\n"
                                         "002001 丙单位,何三,%7\r\n"
                                         "001001 甲单位,张三,%1\r\n"
                                         "002001 丙单位,张三,%1\r\n"
                                         "001002 乙单位,张三,%2\r\n"
                                         "001002 乙单位新,张三,%2\r\n"
                                         "001002 乙单位,郑一,%3\r\n"
                                         "001002 乙单位新,郑一,%3\r\n"
                                         "001003 丁单位,郑一,%3\r\n"
                                         "001001 甲单位,钱七,%4\r\n"
                                         "001001 甲单位,钱七,%4\r\n"
                                         "002001 丙单位,陈二,%5\r\n"
                                         "001003 丁单位,陈二,%6\r\n")
                              .arg(idA18, IdA15, N4, N3, idB18, IdB15, N5));
}

}  // namespace
