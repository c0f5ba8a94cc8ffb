#pragma once
// 表样接收: a reporting office takes over the templates of its issuing office from a template
// pack. A receipt replaces every template of the year and kind (their data tables and the year's
// import settings of that kind go with them), inserts the received ones under new ids, applies
// each at once and adds the received import settings — all in one transaction, so a failure
// leaves the year as it was. The login runs the same receipt silently for the budget templates.
#include "core/UntParentshow.h"

#include <QString>
#include <QStringList>

class QAction;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TCell5;
class TFrmLogin;

namespace varnolt::db {
class Connection;
}

namespace RecieveStyleText {
inline const QString Caption = QStringLiteral("表样接收");
inline const QString PackNotFound = QStringLiteral("表样文件没找到,请先指定文件!");
QString NoBudgetDatabase(int year);  // "<year>年没有预算库,无法导入表样"
inline const QString ReplaceQuestion = QStringLiteral("本年已经有表样,是否删除原有表样及报表?");
inline const QString QuestionCaption = QStringLiteral("提示信息");
inline const QString Progress = QStringLiteral("正在接收表样...");
inline const QString Imported = QStringLiteral("表样信息导入成功!");
inline const QString ImportFailed = QStringLiteral("表样信息导入失败!请稍后再试。");
// The login's texts.
QString LoginPackNotFound(int year);  // "<year>年表样文件没找到,请先指定文件!"
QString LoginNoDatabase(int year);    // "<year>年没有库,无法导入表样"
QString LoginImported(int year);      // "<year>年预算表样信息导入成功,可直接录入数据!"
}  // namespace RecieveStyleText

// Extracts and checks the index of a template pack against the login's year and `packType`; the
// table list, empty on a refusal (its message shown).
QStringList ReadStylePackInfo(const QString &packFile, int packType);

// The import run on connection `packType` for the tables that ReadStylePackInfo listed, drawing
// each received template into `cell`. Shows its boxes: `successMessage` on success, else the
// unscrambling or the import failure. True when the templates were received.
bool ImportStylePack(const QString &packFile, const QStringList &tables, int packType, TCell5 &cell,
                     const QString &successMessage = RecieveStyleText::Imported);

// Deletes one template of the year with its rows, its data table when applied, and the year's
// import settings of the kind. Throws varnolt::db::DbError.
void DeleteStyle(varnolt::db::Connection &c, int reportId, int packType);

// The login's entry: after a budget login, looks for the year's budget template pack and receives
// it without a question when the year has no applied budget template.
void ReceiveYearTemplates(TFrmLogin *login);
// Puts ReceiveYearTemplates into the login.
void InstallLoginTemplateReceipt();

class TfrmRecieveStyle : public TFrmParentshow
{
    Q_OBJECT
public:
    explicit TfrmRecieveStyle(QWidget *owner = nullptr);
    ~TfrmRecieveStyle() override;

    QLabel *Label1 = nullptr;
    QLineEdit *edtZipPath = nullptr;
    QPushButton *btnBrows = nullptr;
    QAction *tBtnImport = nullptr;
    QPlainTextEdit *MmInfo = nullptr;
    TCell5 *cl51 = nullptr;  // hidden: the received templates are drawn here when applied

    int PackType() const { return m_packType; }
    QString PackPath() const { return m_packPath; }
    QString WorkFolder() const { return m_workFolder; }

public slots:
    void FormShow();
    void btnBrowsClick();
    void tBtnImportClick();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int m_packType = 1;
    QString m_workFolder;
    QString m_packPath;
};
