#pragma once
// Applying a template (its cached layout, its data table, IsApply) and cancelling the application
// of every applied template of the year and kind. Both database parts are one unit of work each:
// a statement that fails rolls the whole of it back and the caller learns why.
#include <QList>
#include <QString>

class TCell5;

// Messages of the designer's commands.
namespace ApplyText {
inline const QString AlreadyApplied = QStringLiteral("当前表样已经应用!");
inline const QString EditUnsaved =
    QStringLiteral("当前表样正在编辑状态，请首先保存当前表样，再应用当前表样！");
inline const QString NoColumns = QStringLiteral("当前表样没有可用列，应用表样，没有任何意义，请核实！");
// "第<n>列没有设定数据列，无法应用表样！"
QString ColumnUndefined(int col);
inline const QString NoFixedColumn = QStringLiteral("当前行列固定表没有固定列，无法应用表样！");
inline const QString Progress = QStringLiteral("正在应用表样......");
inline const QString PackedQuestion =
    QStringLiteral("表样已经下发，当前操作成功后需要重新应用、下发所有表样，才能保证表样一致。\r\n"
                   "确实要取消当前所有应用的表样吗？");
inline const QString CancelQuestion = QStringLiteral("当前操作将删除所有表样录入的数据。\r\n"
                                                     "操作成功后需要重新应用、下发所有表样，才能保证表样一致。\r\n"
                                                     "确实要取消当前所有应用的表样吗？");
inline const QString QuestionCaption = QStringLiteral("提示信息");
// Failure boxes of the two units of work (error boxes; the reason follows on the next line).
inline const QString ApplyFailed = QStringLiteral("应用表样失败！");
inline const QString CancelFailed = QStringLiteral("取消应用表样失败！");
}  // namespace ApplyText

// Applies one template: draws it in data mode into `cell` and writes that drawing to `cacheFile`
// (not for a cover, which is never cached), then on connection `connIndex` (1 budget, 2 final
// accounts) creates the data table with its indexes and sets IsApply, all in one transaction.
// It checks nothing of the designer's rules: the callers decide that the template may be applied.
// On failure nothing is left behind (no table, IsApply unchanged, no cache file), false is
// returned with the reason, and no box is shown (the receivers run without a window). Called inside
// a transaction that the caller holds on that connection, it works in a savepoint of it: a failure
// undoes only its own part, a success commits with the caller.
bool ApplyReport(int reportId, TCell5 &cell, const QString &cacheFile, int connIndex, QString *reason = nullptr);

// What the designer knows of the template selected in its tree.
struct TApplySelection {
    int reportId = 0;
    int repType = 0;            // 0 fixed rows, 1 list, 2 cover
    bool isApplied = false;     // the node's IsApply
    bool editState = false;     // the designer is in its edit state
    int startRow = 0;           // the drawn template's definition row
    TCell5 *grid = nullptr;     // the designer's drawn grid (Cell1)
    int sheet = 0;
};
enum class ApplyOutcome { Refused, Failed, Applied };
// The apply command for the selected template: the refusals in their order (information boxes),
// then the progress window and ApplyReport with the hidden control, the year's cache file and the
// kind's connection; a failure shows ApplyText::ApplyFailed. On Applied the designer sets the
// node's IsApply to "True" and redraws the template.
ApplyOutcome TbtnApplyClick(const TApplySelection &selection, TCell5 &tmpCell);

// Cancels the application of every applied template of the year and kind on connection
// `connIndex`, in one transaction: drops their data tables, clears IsApply and IsPack, deletes the
// year's and kind's import settings, stored queries and stored analyses. Their cached layouts are
// deleted after the commit (an unapplied template can be edited again). `cancelled` receives the
// ids whose tree nodes must read "False". No box is shown.
bool CancelAppliedReports(int connIndex, int year, int yearId, QList<int> *cancelled, QString *reason = nullptr);

// The cancel command: one question, or two when the selected template is packed (its node's IsPack,
// compared without regard to case, is "TRUE"); then CancelAppliedReports for the login's year and
// kind; a failure shows ApplyText::CancelFailed. True when the templates were cancelled; the
// designer then sets the nodes of `cancelled` to "False" and redraws the selected template.
bool TbtnCancelApplyClick(const QString &selectedIsPack, QList<int> *cancelled);
