/*
 * Lets the user pick a folder in a tree and type a file name, then joins both into one save path.
 * SelectSavePath drives it: setPath turns the caller's path into a start folder and a name, the
 * dialog runs modally, and chosenPath is read only after OK. OK closes the dialog only when the
 * name passes ValidFileName. The tree fills in the background, so a follow flag keeps the start
 * folder in view until the current folder changes.
 */
#include "core/UntSelFileDir.h"

#include "core/UntPublic.h"
#include "platform/os/AppPath.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// Both separators are in this set, so a typed name cannot carry a folder part of its own.
const QString kIllegal = QStringLiteral("\\/:?*<>|\"");

// "/data/out//" becomes "/data/out"; the length test keeps the root "/" from shrinking to an empty
// text.
QString withoutTrailingSeparator(QString dir)
{
    while (dir.size() > 1 && dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
    return dir;
}

} // namespace

TFrmSelFile::TFrmSelFile(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmSelFile"));
    setWindowTitle(QStringLiteral("选择文件路径"));
    resize(420, 460);

    Label1 = new QLabel(QStringLiteral("选择文件路径： "), this);
    Label2 = new QLabel(QStringLiteral("文件名： "), this);

    m_model = new QFileSystemModel(this);
    m_model->setFilter(QDir::AllDirs | QDir::Drives | QDir::NoDotAndDotDot);
    m_model->setReadOnly(true);  // folders are chosen here, never renamed
    m_model->setRootPath(QDir::rootPath());

    ShellTreeView1 = new QTreeView(this);
    ShellTreeView1->setObjectName(QStringLiteral("ShellTreeView1"));
    ShellTreeView1->setModel(m_model);
    ShellTreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ShellTreeView1->setHeaderHidden(true);
    for (int c = 1; c < m_model->columnCount(); ++c)
        ShellTreeView1->hideColumn(c);
    ShellTreeView1->setSelectionMode(QAbstractItemView::SingleSelection);

    edtFName = new QLineEdit(this);
    edtFName->setObjectName(QStringLiteral("edtFName"));
    edtFName->setMaxLength(255);

    btnOk = new QPushButton(QStringLiteral("确定"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancle = new QPushButton(QStringLiteral("取消"), this);
    btnCancle->setObjectName(QStringLiteral("btnCancle"));

    auto *nameRow = new QHBoxLayout;
    nameRow->addWidget(Label2);
    nameRow->addWidget(edtFName, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancle);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(ShellTreeView1, 1);
    layout->addLayout(nameRow);
    layout->addLayout(buttons);

    // The model reads and sorts folders in the background, moving rows as it goes: keep the start
    // folder in view until the user picks another.
    auto follow = [this] {
        // The zero timer puts the scroll off until the view has handled the model's change. The
        // flag is tested again inside because the user may pick a folder in between.
        if (m_followStart)
            QTimer::singleShot(0, this, [this] {
                if (m_followStart)
                    ShellTreeView1->scrollTo(ShellTreeView1->currentIndex(), QAbstractItemView::PositionAtCenter);
            });
    };
    connect(m_model, &QFileSystemModel::directoryLoaded, this, follow);
    connect(m_model, &QFileSystemModel::layoutChanged, this, follow);
    connect(m_model, &QFileSystemModel::rowsInserted, this, follow);
    // Must come after setModel, which gives the view a new selection model; a connection to the
    // earlier one would miss the changes.
    connect(ShellTreeView1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { m_followStart = false; });
    connect(btnOk, &QPushButton::clicked, this, &TFrmSelFile::btnOkClick);
    connect(btnCancle, &QPushButton::clicked, this, &TFrmSelFile::btnCancleClick);
}

void TFrmSelFile::setPath(const QString &path)
{
    const QString native = varnolt::os::nativePath(path);
    const QFileInfo info(native);
    QString folder = info.absolutePath();
    // Climbs to the nearest existing folder: for "/data/new/a.txt" without "/data/new" the tree
    // starts at "/data", while the name stays "a.txt". The root test ends the loop.
    while (!QFileInfo(folder).isDir() && folder != QDir::rootPath())
        folder = QFileInfo(folder).absolutePath();
    m_startFolder = withoutTrailingSeparator(folder);
    edtFName->setText(native.endsWith(QLatin1Char('/')) ? QString() : info.fileName());
    const QModelIndex idx = m_model->index(m_startFolder);
    if (idx.isValid()) {
        ShellTreeView1->setCurrentIndex(idx);
        ShellTreeView1->expand(idx);
        ShellTreeView1->scrollTo(idx, QAbstractItemView::PositionAtCenter);
        // Set last, because setCurrentIndex fires currentChanged, whose handler clears the flag.
        m_followStart = true;
    }
}

// The tree's current folder wins, then the start folder from setPath, then the process's working
// folder.
QString TFrmSelFile::chosenFolder() const
{
    const QModelIndex idx = ShellTreeView1->currentIndex();
    if (idx.isValid())
        return withoutTrailingSeparator(m_model->filePath(idx));
    return m_startFolder.isEmpty() ? QDir::currentPath() : m_startFolder;
}

QString TFrmSelFile::chosenPath() const
{
    QString folder = chosenFolder();
    // The root already ends with a separator, so adding one would give "//name".
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder + edtFName->text().trimmed();
}

bool TFrmSelFile::ValidFileName(const QString &name)
{
    if (name.trimmed().isEmpty()) {
        ShowInfo(QStringLiteral("文件名不能为空！"));
        return false;
    }
    // Tests the untrimmed text and stops at the first hit, so several illegal characters still
    // give one error box.
    for (QChar c : kIllegal) {
        if (name.contains(c)) {
            ShowError(QStringLiteral("文件名非法！不能含【") + kIllegal + QStringLiteral("】字符"));
            return false;
        }
    }
    return true;
}

void TFrmSelFile::btnOkClick()
{
    if (ValidFileName(edtFName->text()))
        accept();
}

void TFrmSelFile::btnCancleClick()
{
    reject();
}

// `path` is both the proposal and the result; on cancel it keeps the caller's value.
bool SelectSavePath(QString &path)
{
    TFrmSelFile dlg;
    dlg.setPath(path);
    if (varnolt::ui::dialogs().execModal(&dlg) != QDialog::Accepted)
        return false;
    path = dlg.chosenPath();
    return true;
}
