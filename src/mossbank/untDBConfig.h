/*
 * Declares the connection settings dialog together with its widgets, its combo box indexes and the
 * state it keeps between showing, loading and saving. The widgets belong to the dialog through
 * Qt's parent chain and must not be deleted separately.
 */
#pragma once
#include "DBConnection.h"

#include <QDialog>
#include <optional>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace mossbank {

// The database connection settings dialog; it writes Config.dat in the host program's folder.
class MOSSBANK_API TFrmDBConfig : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmDBConfig(QWidget *parent = nullptr);
    ~TFrmDBConfig() override;

    QFrame *pnlDBType;
    QComboBox *cbDBType;
    QFrame *pnlServerName;
    QLineEdit *edtServerName;
    QFrame *pnlMain;
    QLineEdit *edtDBName;
    QLineEdit *edtUserName;
    QLineEdit *edtPassword;
    QPushButton *btnTest;
    QPushButton *btnOk;
    QPushButton *btnCancel;

    // Positions in cbDBType, which must follow the order of its addItems() call. They are not the
    // DBType codes of the record, where Oracle is 1 and SQL Server 0.
    static constexpr int kOracle = 0;
    static constexpr int kSqlServer = 1;

public slots:
    void FormShow();
    void cbDBTypeChange();
    void btnTestClick();
    void btnOkClick();
    void FormClose();

public:
    bool CheckInput();
    void LoadConfig();
    bool SaveConfig();
    TDBCntInfo recordFromBoxes() const;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void done(int r) override;

private:
    void setServerPanelShown(bool shown);

    std::optional<ConfigLines> m_loaded;  // the file's lines while the dialog is open
    // Filled by btnOkClick() just before the dialog closes; SaveConfig() writes this and not the
    // boxes.
    TDBCntInfo m_toSave;
    bool m_serverShown = true;
    bool m_shownOnce = false;
};

} // namespace mossbank
