#pragma once
// What the template tables mean beyond their columns: the unit fields that head and tail cells
// show, the fixed captions of the attachment reports, the names of the cached layout files, and
// the report data table that applying a template makes from ReportHiddenField and ReportCol.
//
// Table and column names of data tables come from templates, and templates also arrive in packs
// from other installations: every such name passes the checks below before it reaches a statement,
// and is always quoted there.
#include <QString>
#include <QStringList>

#include <array>

namespace varnolt::db {
class Connection;
}

// ---- Unit fields of head and tail cells and of edit conditions ----
struct TUnitFieldCaption {
    const char16_t *caption;
    const char *field;  // the Unit column
};
// The twelve pairs in their fixed order.
extern const std::array<TUnitFieldCaption, 12> UnitFieldCaptions;
// The caption of a Unit column (compared without regard to case), or empty.
QString UnitFieldCaptionOf(const QString &field);
// The Unit column of a caption, or empty.
QString UnitFieldOfCaption(const QString &caption);

// ---- Fixed captions of final-accounts reports that other functions find by name ----
namespace AttachCaption {
inline const QString OneInBJ = QStringLiteral("nnnfujianoneone");
inline const QString OneOutBJ = QStringLiteral("wwwfujianonetwo");
inline const QString TwoInBJ = QStringLiteral("nnnfujiantwoone");
inline const QString TwoOutBJ = QStringLiteral("wwwfujiantwotwo");
inline const QString ThreeInBJ = QStringLiteral("nnnfujianthreeone");
inline const QString ThreeOutBJ = QStringLiteral("wwwfujianthreetwo");
inline const QString FujianOne = QStringLiteral("fujianone");
inline const QString FujianFour = QStringLiteral("fujianfour");
}  // namespace AttachCaption
// The six variant captions, attachment 1 to 3, the Beijing variant first.
QStringList AttachmentCaptions();

// ---- Cached layout files ----
// "<program folder><year>/Cell/" (one spelling of the folder on disk).
QString ReportCacheFolder(int year);
// "<program folder><year>/Cell/<year>_<kind>_<reportId>.rep"; kind 1 budget, 2 final accounts.
QString ReportCacheFile(int year, int kind, int reportId);
// Removes the cached layout of one template; true when no file is left.
bool DeleteReportCache(int year, int kind, int reportId);
// What a cached layout was drawn from: the drawn fields of the template's ReportM row and the
// counts and ids of its rows. The writers of the template tables replace rows rather than change
// them (a save rewrites them all; a receipt inserts new ones even under a template id it reuses),
// and those ids are never handed out twice, so a layout drawn from any other state of the template
// carries another version. Empty when the template cannot be read.
QString TemplateVersion(varnolt::db::Connection &c, int reportId);
// Puts a layout file in place under `file`: stamps `written` (what the control just wrote) with
// `version` and renames it over `file` in one step, so that a reader finds the old layout or the
// new one, never a part. False (and `written` removed) when that fails.
bool PlaceReportCache(const QString &written, const QString &file, const QString &version);
// True when `file` is a layout put in place for `version` (an older file, or one without a
// stamp, is not).
bool ReportCacheIsCurrent(const QString &file, const QString &version);
// The name under which a layout is written before it is put in place.
QString PendingCacheFile(const QString &file);

// ---- Names and sizes that come from templates ----
// The data table of a template: its caption (letters) followed by the four digits of its year.
bool IsValidTableName(const QString &name);
// A column of a data table: letters only, at most 20 of them.
bool IsValidFieldName(const QString &name);
// The six system columns every data table starts with (ReportHiddenField), compared without case.
bool IsSystemColumnName(const QString &name);
QStringList SystemColumnNames();
// Length of a text column: 1 to 255, as Jet's text columns allow.
bool IsValidSizeNum(int size);

// ---- Column types of a data table ----
// By ReportHiddenField.FieldType: 1 "integer", 2 "varchar", 5 the counter key. Empty for others.
QString SystemColumnType(int fieldType);
// By ReportCol.FieldType (with SizeNum for text and DateStyle for dates). Empty when the column
// has no type (an unknown field type, a date without one of the six styles).
QString DataColumnType(int fieldType, int sizeNum, int dateStyle);

// The data table of one template, ready to be created.
struct TDataTableDef {
    int reportId = 0;
    QString tableName;
    QStringList columnNames;   // system columns first, then the report's columns
    QStringList columnDefs;    // "<quoted name> <type>"
    QStringList indexedFields; // text columns that are identity-card or enumeration columns
};
// Reads ReportM, ReportHiddenField and ReportCol of the template on `conn` and checks every name,
// type and size. False with a reason (in the user's language) when the table cannot be made.
bool BuildDataTableDef(varnolt::db::Connection &conn, int reportId, TDataTableDef &def, QString &reason);
// CREATE TABLE and CREATE INDEX statements in the order they run. Index names carry the table's
// name, since SQLite wants them unique in the whole database.
QStringList DataTableStatements(const TDataTableDef &def);

// ---- A new template ----
// The rows every new template starts with: the six system columns and the default sizes (10 rows
// of 18, 16 columns of 72). Throws varnolt::db::DbError when a statement fails.
void InsertNewTemplateRows(varnolt::db::Connection &conn, int reportId);
