/*
 * Runs the login dialog and turns a checked user, password and year into the program's global
 * login state. A show that does not come from the window system leads to FormShow, which ends the
 * dialog on a failed start, opens the create-year panel when no year exists, or fills the fields
 * from the last login. BBtnOkClick then checks the input against the users table, sets the
 * globals, opens the year and connects the database for the chosen kind before it accepts. The
 * settings and create-year panels share the area below the top panel, and BBtnSetCancleClick
 * closes both. Database 0 is the system database in the queries here.
 */
#include "base/UntLogin.h"

#include "core/Secrets.h"
#include "core/UntAppSvr.h"
#include "core/UntMainHost.h"
#include "core/UntPassword.h"
#include "core/UntPublic.h"
#include "core/UntScramble.h"
#include "core/UntSession.h"
#include "platform/os/Clock.h"
#include "platform/os/Shell.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>

namespace {

// The hook sits in a function-local static, so it is built on first use.
// SetReceiveYearTemplatesHook can therefore be called during another source file's static
// initialisation without depending on the order of the two.
ReceiveYearTemplatesHook &receiveHook()
{
    static ReceiveYearTemplatesHook hook;
    return hook;
}

// Groups the values of the last login in the ini file. The reads in LoadLastLogin and the writes
// in BBtnOkClick have to share it, or a login would not find the previous choices.
const QString kLastLoadMess = QStringLiteral("LastLoadMess");

// The dialog has no frame of its own: its top panel carries the caption on a banner.
class TLoginBanner : public QFrame
{
public:
    using QFrame::QFrame;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The gradient is spread over the whole panel height, but only the top 44 pixels are
        // filled with it. At a height of 190 the banner shows roughly the first 23 percent of the
        // blend.
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, QColor(0x2F, 0x5D, 0x8C));
        g.setColorAt(1, QColor(0x6F, 0x9F, 0xCF));
        p.fillRect(rect(), QColor(0xEE, 0xF3, 0xF8));
        p.fillRect(QRect(0, 0, width(), 44), g);
        p.setPen(Qt::white);
        QFont f = font();
        f.setPointSize(f.pointSize() + 5);
        f.setBold(true);
        p.setFont(f);
        p.drawText(QRect(16, 0, width() - 32, 44), Qt::AlignVCenter | Qt::AlignLeft,
                   QStringLiteral("住房改革支出预决算系统"));
        // The dialog has no title bar: its caption (用户登录, 重新登录) shows on the banner.
        f.setPointSize(f.pointSize() - 5);
        f.setBold(false);
        p.setFont(f);
        // Caption and program name share one rectangle with a margin of 16 pixels on each side,
        // one aligned right and the other left. The title is read at paint time, so a title
        // changed for a re-login appears with the next repaint.
        p.drawText(QRect(16, 0, width() - 32, 44), Qt::AlignVCenter | Qt::AlignRight, window()->windowTitle());
        p.setPen(QColor(0x9F, 0xB8, 0xD0));
        // A one-pixel outline drawn on the full rectangle would put its right and bottom edges
        // just outside the widget, hence the reduction by one.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

QLabel *label(QWidget *parent, const QString &text, int x, int y, int w = 50)
{
    auto *l = new QLabel(text, parent);
    l->setGeometry(x, y, w, 22);
    return l;
}

// The parent owns the button. A QPushButton inside a QDialog is auto-default from the start, so
// the buttons of this dialog should be made here, where that is switched off.
QPushButton *button(QWidget *parent, const char *name, const QString &text, int x, int y, int w = 76)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(x, y, w, 26);
    // Enter belongs to the fields (it moves on or logs in), never to a default button.
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

// Qt reports the main key as Key_Return and the one on the number pad as Key_Enter, so both are
// tested. The type test has to come first, because the cast is valid only for key events.
bool isEnter(QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<QKeyEvent *>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

// A later call replaces the earlier hook, and an empty function removes it, since
// ReceiveYearTemplates tests the hook before calling it.
void SetReceiveYearTemplatesHook(ReceiveYearTemplatesHook hook)
{
    receiveHook() = std::move(hook);
}

// Only builds and connects the widgets; the data comes with FormShow. The two lower panels start
// at y 190, exactly the normal height, and are 148 high, so they lie outside the dialog until
// showLowerPanel extends it to 338.
TFrmLogin::TFrmLogin(QWidget *parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("FrmLogin"));
    setWindowTitle(QStringLiteral("用户登录"));
    setFixedSize(420, NormalHeight);

    Panel1 = new TLoginBanner(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(0, 0, 420, NormalHeight);

    label(Panel1, QStringLiteral("用户："), 40, 58);
    cmbUser = new QComboBox(Panel1);
    cmbUser->setObjectName(QStringLiteral("cmbUser"));
    cmbUser->setGeometry(92, 58, 180, 24);
    label(Panel1, QStringLiteral("口令："), 40, 88);
    edtPW = new QLineEdit(Panel1);
    edtPW->setObjectName(QStringLiteral("edtPW"));
    edtPW->setEchoMode(QLineEdit::Password);
    edtPW->setGeometry(92, 88, 180, 24);
    label(Panel1, QStringLiteral("年份："), 40, 118);
    CBYear = new QComboBox(Panel1);
    CBYear->setObjectName(QStringLiteral("CBYear"));
    CBYear->setGeometry(92, 118, 180, 24);

    rbnYu = new QRadioButton(QStringLiteral("预算"), Panel1);
    rbnYu->setObjectName(QStringLiteral("rbnYu"));
    rbnYu->setGeometry(300, 72, 80, 22);
    // The starting choice. Item 4 of LoadLastLogin replaces it, but creating a year reloads only
    // items 1 and 2 and so keeps whatever is checked here.
    rbnYu->setChecked(true);
    rbnJue = new QRadioButton(QStringLiteral("决算"), Panel1);
    rbnJue->setObjectName(QStringLiteral("rbnJue"));
    rbnJue->setGeometry(300, 102, 80, 22);

    // Skins and the list-menu style exist but stay hidden.
    lblFace = label(Panel1, QStringLiteral("风格："), 40, 148);
    cmbFace = new QComboBox(Panel1);
    cmbFace->setObjectName(QStringLiteral("cmbFace"));
    cmbFace->setGeometry(92, 148, 180, 24);
    lblMenu = label(Panel1, QStringLiteral("菜单："), 40, 148);
    rbnDefault = new QRadioButton(QStringLiteral("普通菜单"), Panel1);
    rbnDefault->setObjectName(QStringLiteral("rbnDefault"));
    rbnDefault->setGeometry(92, 148, 90, 22);
    rbnList = new QRadioButton(QStringLiteral("列表菜单"), Panel1);
    rbnList->setObjectName(QStringLiteral("rbnList"));
    rbnList->setGeometry(190, 148, 90, 22);
    // These rows lie at y 148 and overlap each other as well as the buttons at y 152, so showing
    // one of them also needs new coordinates.
    for (QWidget *w : std::initializer_list<QWidget *>{lblFace, cmbFace, lblMenu, rbnDefault, rbnList})
        w->hide();

    BBtnSet = button(Panel1, "BBtnSet", QStringLiteral("设置>>"), 40, 152);
    BBtnOk = button(Panel1, "BBtnOk", QStringLiteral("登录"), 196, 152);
    BBtnCancel = button(Panel1, "BBtnCancel", QStringLiteral("退出"), 300, 152);

    // Settings panel.
    PnlSet = new QFrame(this);
    PnlSet->setObjectName(QStringLiteral("PnlSet"));
    PnlSet->setFrameShape(QFrame::StyledPanel);
    PnlSet->setGeometry(0, NormalHeight, 420, PanelHeight - NormalHeight);
    label(PnlSet, QStringLiteral("数据库："), 30, 14, 60);
    EdtDataBasePath = new QLineEdit(PnlSet);
    EdtDataBasePath->setObjectName(QStringLiteral("EdtDataBasePath"));
    EdtDataBasePath->setReadOnly(true);
    EdtDataBasePath->setGeometry(92, 14, 250, 24);
    SpeedButton1 = new QToolButton(PnlSet);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("..."));
    SpeedButton1->setGeometry(346, 14, 28, 24);
    label(PnlSet, QStringLiteral("用  户："), 30, 46, 60);
    EdtDataBaseUser = new QLineEdit(QStringLiteral("admin"), PnlSet);
    EdtDataBaseUser->setObjectName(QStringLiteral("EdtDataBaseUser"));
    EdtDataBaseUser->setGeometry(92, 46, 180, 24);
    label(PnlSet, QStringLiteral("密  码："), 30, 78, 60);
    EdtDataBasePass = new QLineEdit(PnlSet);
    EdtDataBasePass->setObjectName(QStringLiteral("EdtDataBasePass"));
    EdtDataBasePass->setEchoMode(QLineEdit::Password);
    EdtDataBasePass->setGeometry(92, 78, 180, 24);
    BBtnTest = button(PnlSet, "BBtnTest", QStringLiteral("测试"), 92, 112);
    BBtnSetOK = button(PnlSet, "BBtnSetOK", QStringLiteral("确定"), 196, 112);
    BBtnSetOK->setEnabled(false);
    BBtnSetCancle = button(PnlSet, "BBtnSetCancle", QStringLiteral("取消"), 300, 112);
    PnlSet->hide();

    // Create-year panel, in front of the settings panel when shown.
    PnlModul = new QFrame(this);
    PnlModul->setObjectName(QStringLiteral("PnlModul"));
    PnlModul->setFrameShape(QFrame::StyledPanel);
    // FormShow can leave PnlSet visible underneath this panel. Without a background of its own,
    // the frame would let the settings fields show through.
    PnlModul->setAutoFillBackground(true);
    QPalette sky = PnlModul->palette();
    sky.setColor(QPalette::Window, QColor(0xA6, 0xCA, 0xF0));
    PnlModul->setPalette(sky);
    PnlModul->setGeometry(0, NormalHeight, 420, PanelHeight - NormalHeight);
    auto *caption = label(PnlModul, QStringLiteral("创建年度"), 30, 14, 200);
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);
    label(PnlModul, QStringLiteral("年度："), 60, 52);
    edtYear = new QSpinBox(PnlModul);
    edtYear->setObjectName(QStringLiteral("edtYear"));
    edtYear->setRange(1900, 2999);
    edtYear->setGeometry(112, 52, 120, 24);
    // Only the spin buttons change the year: typed keys are discarded.
    edtYear->installEventFilter(this);
    if (QLineEdit *le = edtYear->findChild<QLineEdit *>())
        le->installEventFilter(this);
    tBtnYearCreate = button(PnlModul, "tBtnYearCreate", QStringLiteral("创建"), 196, 100);
    tbtnYearCancel = button(PnlModul, "tbtnYearCancel", QStringLiteral("取消"), 300, 100);
    PnlModul->hide();

    connect(BBtnOk, &QPushButton::clicked, this, &TFrmLogin::BBtnOkClick);
    connect(BBtnCancel, &QPushButton::clicked, this, &TFrmLogin::BBtnCancelClick);
    connect(BBtnSet, &QPushButton::clicked, this, &TFrmLogin::BBtnSetClick);
    connect(BBtnSetOK, &QPushButton::clicked, this, &TFrmLogin::BBtnSetOKClick);
    connect(BBtnSetCancle, &QPushButton::clicked, this, &TFrmLogin::BBtnSetCancleClick);
    connect(BBtnTest, &QPushButton::clicked, this, &TFrmLogin::BBtnTestClick);
    connect(SpeedButton1, &QToolButton::clicked, this, &TFrmLogin::SpeedButton1Click);
    connect(tBtnYearCreate, &QPushButton::clicked, this, &TFrmLogin::tBtnYearCreateClick);
    // The cancel button of the create-year panel uses the settings panel's slot, because that slot
    // hides both panels and enables the top buttons again.
    connect(tbtnYearCancel, &QPushButton::clicked, this, &TFrmLogin::BBtnSetCancleClick);
    connect(rbnDefault, &QRadioButton::clicked, this, &TFrmLogin::rbnDefaultClick);
    connect(rbnList, &QRadioButton::clicked, this, &TFrmLogin::rbnDefaultClick);

    for (QWidget *w : std::initializer_list<QWidget *>{cmbUser, edtPW, CBYear, rbnDefault, rbnList})
        w->installEventFilter(this);
}

// A spontaneous show comes from the window system, for instance when a minimised window is
// restored, and reloading then would overwrite what the user has entered. Centring uses the height
// before FormShow runs, so a panel opened there extends the window downwards from that position.
void TFrmLogin::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    FormShow();
}

// Leads Enter from user to password to year and then to the login. Returning true consumes the
// key, so neither the field nor the dialog handles it a second time.
bool TFrmLogin::eventFilter(QObject *watched, QEvent *event)
{
    // Every key press is swallowed here, Tab and the arrow keys included, which leaves the mouse
    // and setValue to change the year. Input method events are dropped too, because they can
    // deliver text without a key press.
    if (watched == edtYear || (edtYear && watched == edtYear->findChild<QLineEdit *>())) {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::InputMethod)
            return true;
        return QDialog::eventFilter(watched, event);
    }
    if (!isEnter(event))
        return QDialog::eventFilter(watched, event);
    if (watched == cmbUser) {
        edtPW->setFocus();
        return true;
    }
    if (watched == edtPW) {
        CBYear->setFocus();
        return true;
    }
    if (watched == CBYear) {
        // The constructor hides cmbFace, so as long as it stays hidden Enter in the year field
        // logs in at once.
        if (cmbFace->isVisible())
            cmbFace->setFocus();
        else
            BBtnOkClick();
        return true;
    }
    if (watched == rbnDefault || watched == rbnList) {
        BBtnOkClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TFrmLogin::keyPressEvent(QKeyEvent *event)
{
    // Enter elsewhere does nothing (QDialog would press a button); Esc is 退出.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return;
    if (event->key() == Qt::Key_Escape) {
        BBtnCancelClick();
        return;
    }
    QDialog::keyPressEvent(event);
}

// FormShow runs inside the show that exec() performs before it starts its event loop. A direct
// reject() would hide the dialog at that point without a loop to end. The zero timer fires once
// events are processed, and having this as its context drops the call if the dialog is destroyed
// first.
void TFrmLogin::endAsCancelled()
{
    // The dialog may still be on its way to the screen: end it once its modal run has begun.
    QTimer::singleShot(0, this, [this] { reject(); });
    setResult(QDialog::Rejected);
}

// The steps depend on their order: the ini file must exist before anything is read from it, and
// the business year is created before the years are counted and listed. Both early returns go
// through endAsCancelled, so a caller sees a rejected dialog.
void TFrmLogin::FormShow()
{
    ListMenuStyle = 0;
    const QString home = GetAppPath();
    if (!QFileInfo::exists(home + QStringLiteral("Varnolt.ini"))) {
        ShowInfo(QStringLiteral("界面风格配置文件不存在，请检查系统安装是否完整！"));
        m_endProgram = true;
        // Queued, so that the quit is handled by the event loop after this slot has returned.
        // ProgramEndRequested lets a caller tell this case from an ordinary cancel.
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        endAsCancelled();
        return;
    }
    if (!CreateBusinessYear()) {
        endAsCancelled();
        return;
    }
    varnolt::os::runHidden(home + QStringLiteral("RegCellDazodad.bat"));
    LoadSkinList();

    // Starting at -1 keeps a count that was never filled in from being taken for an empty table,
    // which alone leads to the create-year panel.
    int years = -1;
    AppSvr->QueryRecordCount(QStringLiteral("select * from Years "), years, 0);
    if (years == 0) {
        // BBtnSetClick comes first because it disables the login button and proposes next year.
        // The create-year panel is then laid over the settings, and the proposal is set back to
        // the current year: with the clock in 2024, first 2025 and then 2024.
        BBtnSetClick();
        showLowerPanel(PnlModul);
        edtYear->setValue(varnolt::os::currentYear());
    } else {
        setFixedHeight(NormalHeight);
        LoadLastLogin({1, 2, 3, 4});
    }
}

// With CurYear 0 and the clock in 2024 the year checked is 2025; at a re-login under 2023 it is
// 2023. A year that already exists counts as success and nothing is created.
bool TFrmLogin::CreateBusinessYear()
{
    const int year = CurYear == 0 ? varnolt::os::currentYear() + 1 : CurYear;
    if (YearExists(year))
        return true;
    return CreateYear(year);
}

// Without a skins folder the list stays as it is. The entries are the file names without .skn,
// from which BBtnOkClick builds the path again.
void TFrmLogin::LoadSkinList()
{
    const QDir skins(GetAppPath() + QStringLiteral("skins"));
    if (!skins.exists())
        return;
    cmbFace->clear();
    for (const QFileInfo &fi : skins.entryInfoList({QStringLiteral("*.skn")}, QDir::Files, QDir::Name))
        cmbFace->addItem(fi.completeBaseName());
    // Qt selects the first item added to an empty combo. Index -1 undoes that, and the empty text
    // then tells BBtnOkClick that no skin was chosen.
    cmbFace->setCurrentIndex(-1);
}

// Passing nullptr clears both buttons. The two menu buttons are children of Panel1 as well and so
// belong to the same automatic group; lifting exclusivity here also keeps this change from
// unchecking them.
void TFrmLogin::setKindChecked(QRadioButton *which)
{
    // Neither button may be checked: exclusivity is lifted while both are cleared.
    rbnYu->setAutoExclusive(false);
    rbnJue->setAutoExclusive(false);
    rbnYu->setChecked(which == rbnYu);
    rbnJue->setChecked(which == rbnJue);
    rbnYu->setAutoExclusive(true);
    rbnJue->setAutoExclusive(true);
}

// Items are handled in the order given, and item 3 has to come before item 4: checking a menu
// button can uncheck the kind button in their common group, and setKindChecked then sets the kind
// again.
void TFrmLogin::LoadLastLogin(std::initializer_list<int> items)
{
    for (int item : items) {
        switch (item) {
        case 1: {
            cmbUser->clear();
            TAdoQuery q(0);
            AppSvr->OpenQuery(QStringLiteral("select * from users order by id "), q);
            for (q.First(); !q.Eof(); q.Next())
                cmbUser->addItem(q.FieldByName(QStringLiteral("name")).toString());
            const QString last = ReadIniValue(kLastLoadMess, QStringLiteral("LastUsers"));
            // A name that is missing from the ini file or no longer in the table gives -1, and the
            // combo stays on its first entry, the user with the lowest id.
            const int i = last.isEmpty() ? -1 : cmbUser->findText(last);
            if (i >= 0)
                cmbUser->setCurrentIndex(i);
            break;
        }
        case 2: {
            CBYear->clear();
            TAdoQuery q(0);
            AppSvr->OpenQuery(QStringLiteral("select * from years order by curYear "), q);
            for (q.First(); !q.Eof(); q.Next())
                CBYear->addItem(q.FieldByName(QStringLiteral("CurYear")).toString());
            const QString last = ReadIniValue(kLastLoadMess, QStringLiteral("LastYear"));
            // Without a match the earliest year stays selected, since the list is sorted upwards:
            // with 2022, 2023 and 2024 listed and nothing saved, that is 2022.
            const int i = last.isEmpty() ? -1 : CBYear->findText(last.trimmed());
            if (i >= 0)
                CBYear->setCurrentIndex(i);
            break;
        }
        case 3: {
            const bool list = ReadIniValue(kLastLoadMess, QStringLiteral("LastMenu")).trimmed() == QLatin1String("1");
            rbnList->setChecked(list);
            rbnDefault->setChecked(!list);
            // Called by hand because setChecked does not emit clicked, and ListMenuStyle would
            // otherwise keep its old value.
            rbnDefaultClick();
            break;
        }
        case 4: {
            const QString kind = ReadIniValue(kLastLoadMess, QStringLiteral("LastBudget")).trimmed();
            // Only "0" and "1" choose a button. Any other text, such as the empty value before a
            // first login, clears both.
            setKindChecked(kind == QLatin1String("0") ? rbnYu : kind == QLatin1String("1") ? rbnJue : nullptr);
            break;
        }
        default:
            break;
        }
    }
}

// Looks only at rbnDefault, so one slot serves both buttons: 0 is the ordinary menu and 1 the list
// menu.
void TFrmLogin::rbnDefaultClick()
{
    ListMenuStyle = rbnDefault->isChecked() ? 0 : 1;
}

// The field tests come before the database lookup, and each refusal returns with the dialog still
// open. The login globals are touched only after the password has matched.
void TFrmLogin::BBtnOkClick()
{
    const QString user = cmbUser->currentText().trimmed();
    if (user.isEmpty()) {
        ShowError(QStringLiteral("登陆用户不能为空，请选择！"), QStringLiteral("登陆"));
        cmbUser->setFocus();
        return;
    }
    const QString yearText = CBYear->currentText().trimmed();
    if (yearText.isEmpty()) {
        ShowError(QStringLiteral("年度不能为空！"), QStringLiteral("登陆"));
        CBYear->setFocus();
        return;
    }
    bool isNumber = false;
    // Text that is no number and years before 2008 get the same message: 2007 and "20x8" are
    // refused, 2008 passes.
    const int year = yearText.toInt(&isNumber);
    if (!isNumber || year < 2008) {
        ShowError(QStringLiteral("年度不能小于2008！"), QStringLiteral("登陆"));
        CBYear->setFocus();
        return;
    }

    TAdoQuery q(0);
    // The name is bound as a parameter, so quotation marks in it cannot change the statement.
    AppSvr->OpenQuery(QStringLiteral("select * from users where name=?"), q, {user});
    if (q.IsEmpty()) {
        ShowError(QStringLiteral("当前用户不存在,请重新选择!"), QStringLiteral("登陆"));
        cmbUser->setFocus();
        return;
    }
    QString stored = q.FieldByName(QStringLiteral("pass")).toString();
    const QString typed = edtPW->text();
    bool legacy = false;
    QString why;
    // An empty stored password matches only an empty entry and never reaches CheckStoredPassword.
    // In that case legacy stays false, so no hash is written for it below. An unreadable value is
    // kept apart from a mismatch so that the user sees the reason in why instead of being told the
    // password is wrong.
    const varnolt::StoredPasswordCheck check =
        stored.isEmpty() ? (typed.isEmpty() ? varnolt::StoredPasswordCheck::Match : varnolt::StoredPasswordCheck::Mismatch)
                         : varnolt::CheckStoredPassword(stored, typed, &legacy, &why);
    if (check == varnolt::StoredPasswordCheck::Unreadable) {
        ShowError(why, QStringLiteral("登陆"));
        return;
    }
    if (check != varnolt::StoredPasswordCheck::Match) {
        edtPW->setFocus();
        ShowError(QStringLiteral("密码错误，请重新输入！"), QStringLiteral("登陆"));
        return;
    }

    const QString userId = q.FieldByName(QStringLiteral("id")).toString();
    // A scrambled value of an older system file could be read back by anyone holding the program:
    // once it has proved the password, its hash takes its place. Should that fail, the next login tries again.
    if (legacy) {
        const QString hashed = varnolt::HashUserPassword(typed);
        // The local value changes only when ExecSQL reports success, so CurUserPass agrees with
        // what the user's row holds either way.
        if (AppSvr->ExecSQL(QStringLiteral("update users set pass=? where id=?"), 0, {hashed, userId}))
            stored = hashed;
    }

    CurUserId = userId;
    CurUserPass = stored;
    CurUserName = q.FieldByName(QStringLiteral("name")).toString();
    CurUserIdentity = q.FieldByName(QStringLiteral("User_identity")).toString();
    LoginDate = GetToday();

    // OpenYear failing leaves the dialog open for another choice, and none of the ini writes below
    // has run.
    if (!OpenYear(year))
        return;
    LoadUnitCodeRule();
    // Read once and kept, because the hook receives the dialog itself. The template receipt and
    // the connection below then follow the same kind even if the buttons change in between.
    const bool budget = rbnYu->isChecked();
    if (budget)
        ReceiveYearTemplates();

    const QString skin = GetAppPath() + QStringLiteral("skins/") + cmbFace->currentText() + QStringLiteral(".skn");
    // ShowPath is replaced only by a skin that was chosen and whose file exists; otherwise the
    // earlier setting stays.
    if (!cmbFace->currentText().isEmpty() && QFileInfo::exists(skin))
        WriteIniValue(QStringLiteral("FaceMess"), QStringLiteral("ShowPath"), skin);
    // Saves the name as the table holds it, the same text LoadLastLogin fills the list with, so
    // that findText can match it next time.
    WriteIniValue(kLastLoadMess, QStringLiteral("LastUsers"), CurUserName);
    WriteIniValue(kLastLoadMess, QStringLiteral("LastYear"), QString::number(CurYear));

    const QString password = varnolt::secrets::databasePassword();
    if (budget) {
        // BudgetKind 0 goes with connection 1, and kind 1 with connection 2. TFrmSelUnit relies on
        // this when it uses Conn(BudgetKind + 1), so the numbers must change together.
        BudgetKind = 0;
        WriteIniValue(kLastLoadMess, QStringLiteral("LastBudget"), QStringLiteral("0"));
        // An empty name joined to GetAppPath would give the program folder instead of a database
        // file, so no connection is tried then.
        if (!BudgetDBFile.isEmpty())
            AppSvr->ConnectDB(GetAppPath() + BudgetDBFile, QStringLiteral("admin"), password, 1);
    } else {
        BudgetKind = 1;
        WriteIniValue(kLastLoadMess, QStringLiteral("LastBudget"), QStringLiteral("1"));
        if (!FinalDBFile.isEmpty())
            AppSvr->ConnectDB(GetAppPath() + FinalDBFile, QStringLiteral("admin"), password, 2);
    }
    WriteIniValue(kLastLoadMess, QStringLiteral("LastMenu"), QStringLiteral("0"));

    SetMainStatusText(2, YearPanelText(CurYear));
    EnsureYearFolder();
    EnsureProvinceTable();
    // Has to stay last, so that a caller that sees the dialog accepted knows that all the steps
    // above have run.
    accept();
}

// BBtnOkClick calls this after OpenYear but before its own ConnectDB, so a hook must not count on
// that call having been made.
void TFrmLogin::ReceiveYearTemplates()
{
    // The pack receiver's silent import of the year's budget templates, once it is installed.
    if (receiveHook())
        receiveHook()(this);
}

// mkpath also succeeds when the folder is already there, so repeated logins to one year need no
// test.
void TFrmLogin::EnsureYearFolder()
{
    QDir().mkpath(GetAppPath() + QString::number(CurYear));
}

void TFrmLogin::BBtnCancelClick()
{
    // Before the first login the main window ends the program on this; at a re-login it is a cancel.
    reject();
}

// The dialog must grow first, as the panels lie below its normal height. raise() decides which
// panel is seen when both are visible.
void TFrmLogin::showLowerPanel(QFrame *panel)
{
    setFixedHeight(PanelHeight);
    panel->show();
    panel->raise();
}

// Reads the stored settings at every opening, so edits dropped by a cancel do not come back. Login
// is disabled until BBtnSetCancleClick closes the panel.
void TFrmLogin::BBtnSetClick()
{
    QString path, user, pass;
    AppSvr->LoadDBConfig(path, user, pass);
    EdtDataBasePath->setText(path);
    EdtDataBaseUser->setText(user);
    EdtDataBasePass->setText(pass);
    showLowerPanel(PnlSet);
    BBtnSet->setEnabled(false);
    BBtnOk->setEnabled(false);
    BBtnCancel->setEnabled(true);
    edtYear->setValue(varnolt::os::currentYear() + 1);
}

// The common way out of both lower panels: the two cancel buttons use it, and so do saving the
// settings and creating a year. It must undo whatever BBtnSetClick and showLowerPanel change.
void TFrmLogin::BBtnSetCancleClick()
{
    setFixedHeight(NormalHeight);
    PnlSet->hide();
    PnlModul->hide();
    BBtnSet->setEnabled(true);
    BBtnOk->setEnabled(true);
    BBtnCancel->setEnabled(true);
}

// Stores the three fields that BBtnSetClick loads again through LoadDBConfig, then closes the
// panel.
void TFrmLogin::BBtnSetOKClick()
{
    AppSvr->SaveDBConfig(EdtDataBasePath->text(), EdtDataBaseUser->text(), EdtDataBasePass->text());
    BBtnSetCancleClick();
    DBConnected = 1;
}

void TFrmLogin::BBtnTestClick() {}

// The path field is read-only, so this is how the user changes it. A cancelled file dialog returns
// an empty name and the old path stays.
void TFrmLogin::SpeedButton1Click()
{
    const QString file = varnolt::ui::dialogs().openFileName(QString(), EdtDataBasePath->text(),
                                                             QStringLiteral("数据库文件(*.mdb);;所有文件(*.*)"));
    if (!file.isEmpty())
        EdtDataBasePath->setText(file);
}

// A refused number or a failed CreateYear returns with the panel still open. Reloading only items
// 1 and 2 leaves the menu style and the kind of business as the user set them.
void TFrmLogin::tBtnYearCreateClick()
{
    const QString text = edtYear->text().trimmed();
    bool isNumber = false;
    const int year = text.toInt(&isNumber);
    if (!isNumber || year < 1900 || year >= 2999) {
        ShowError(QStringLiteral("年度的数值应该在1900－2999之间，请重新填写！"));
        edtYear->setFocus();
        return;
    }
    if (YearExists(year)) {
        ShowError(QStringLiteral("在当前系统中已经存在【") + text + QStringLiteral("】年度，请重新填写要创建的年号！"));
        edtYear->setFocus();
    } else {
        CurYear = year;
        if (!CreateYear(year))
            return;
    }
    LoadLastLogin({1, 2});
    BBtnSetCancleClick();
    // CurYear follows the entry now selected in the refilled list, not the year just created:
    // creating 2025 while 2024 is listed and saved as LastYear gives 2024. An empty list gives 0,
    // for which CreateBusinessYear takes the next calendar year.
    CurYear = CBYear->currentText().trimmed().toInt();
}
