/*
 * Lets the user pick a table of the system database and shows its contents in two read-only grids.
 * The list of names is filled once, when the window is built, while each press of the button reads
 * the catalogue and the table again and gives both grids the same rows.
 */
#include "app/UntPayItem.h"

#include "app/UntMainData.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTableWidget>

TfrmPayItem::TfrmPayItem(QWidget *owner) : TFrmParentshow(owner)
{
    setObjectName(QStringLiteral("frmPayItem"));
    setWindowTitle(QStringLiteral("支出项目"));

    auto *row = new QHBoxLayout;
    Edit1 = new QComboBox(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setEditable(false);
    Edit1->addItems(SystemTableNames());
    // This match ignores case. When the name is absent the result is -1 and the combo box keeps
    // its first entry.
    const int preferred = Edit1->findText(QStringLiteral("ReportAssociate"), Qt::MatchFixedString);
    if (preferred >= 0)
        Edit1->setCurrentIndex(preferred);
    row->addWidget(Edit1, 1);
    Button1 = new QPushButton(QStringLiteral("select"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    row->addWidget(Button1);
    ClientLayout()->addLayout(row);

    DBGrid1 = new QTableWidget(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid2 = new QTableWidget(this);
    DBGrid2->setObjectName(QStringLiteral("DBGrid2"));
    for (QTableWidget *grid : {DBGrid1, DBGrid2}) {
        grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        ClientLayout()->addWidget(grid, 1);
    }
    connect(Button1, &QPushButton::clicked, this, &TfrmPayItem::Button1Click);
}

void TfrmPayItem::Button1Click()
{
    const QString table = Edit1->currentText();
    // Only a name the catalogue offers reaches the statement.
    if (!SystemTableNames().contains(table))
        return;
    const TTableContents contents = ReadSystemTable(table);
    for (QTableWidget *grid : {DBGrid1, DBGrid2}) {
        // clear() drops items and headers but keeps the grid's size, so both counts are set again.
        // The column count must come before the labels, which apply only to existing columns.
        grid->clear();
        grid->setColumnCount(int(contents.columns.size()));
        grid->setHorizontalHeaderLabels(contents.columns);
        grid->setRowCount(int(contents.rows.size()));
        // A grid owns its items, so each of the two gets new ones.
        for (int r = 0; r < int(contents.rows.size()); ++r)
            for (int c = 0; c < int(contents.rows[r].size()); ++c)
                grid->setItem(r, c, new QTableWidgetItem(contents.rows[r][c]));
    }
}
