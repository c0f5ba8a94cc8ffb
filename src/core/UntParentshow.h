#pragma once
// Base of the function forms that the main window hosts: a cream tool strip with the close button
// above the form's own content, and the tiled background picture.
#include <QDialog>

class QAction;
class QLabel;
class QToolBar;
class QVBoxLayout;

class TFrmParentshow : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmParentshow(QWidget *owner = nullptr);

    QWidget *CoolBar1 = nullptr;
    QToolBar *ToolBar1 = nullptr;
    QAction *tBtnClose = nullptr;
    QLabel *image_mac = nullptr;

    // Where heirs put their own content, below the tool strip.
    QVBoxLayout *ClientLayout() const { return m_client; }

public slots:
    // Closing only hides the form: it stays the hosted form until the next command frees it.
    virtual void tBtnCloseClick();

protected:
    // The inherited creation step of the heirs: the picture tiles the background.
    void FormCreate();
    // CurFunction := 0; in the ordinary menu style the main window's CoolBar1 comes back.
    virtual void FormClose();

    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QVBoxLayout *m_client = nullptr;
};
