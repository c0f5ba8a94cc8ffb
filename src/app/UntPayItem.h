#pragma once
// A developer's table viewer: shows one table of the system database, chosen from its catalogue.
#include "core/UntParentshow.h"

class QComboBox;
class QPushButton;
class QTableWidget;

class TfrmPayItem : public TFrmParentshow
{
    Q_OBJECT
public:
    explicit TfrmPayItem(QWidget *owner = nullptr);

    QComboBox *Edit1 = nullptr;
    QPushButton *Button1 = nullptr;
    QTableWidget *DBGrid1 = nullptr;
    QTableWidget *DBGrid2 = nullptr;

public slots:
    void Button1Click();
};
