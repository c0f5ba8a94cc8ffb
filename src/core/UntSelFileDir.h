#pragma once
// The save-path dialog of the pack writers: a folder tree and a file name.
#include <QDialog>

class QFileSystemModel;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeView;

class TFrmSelFile : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmSelFile(QWidget *parent = nullptr);

    // Opens the tree at the folder of `path` (the nearest existing one) and puts its file name
    // into the edit.
    void setPath(const QString &path);
    // The folder chosen in the tree, without a trailing separator unless it is the root.
    QString chosenFolder() const;
    // The chosen folder, a separator unless the folder ends with one, and the trimmed name.
    QString chosenPath() const;

    // A name is refused when empty ("文件名不能为空！") or when it holds one of \ / : ? * < > | "
    // (the error box names them); the box is shown here.
    static bool ValidFileName(const QString &name);

    QLabel *Label1;
    QLabel *Label2;
    QTreeView *ShellTreeView1;
    QLineEdit *edtFName;
    QPushButton *btnOk;
    QPushButton *btnCancle;

public slots:
    void btnOkClick();
    void btnCancleClick();

private:
    QFileSystemModel *m_model;
    QString m_startFolder;
    bool m_followStart = false;
};

// Shows the dialog for `path`; OK gives true and the chosen path, Cancel false and leaves `path`.
bool SelectSavePath(QString &path);
