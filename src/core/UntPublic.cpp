/*
 * Gathers the program's global state and the helpers around it: message boxes, delimited text
 * records, file operations, ini access, key filters and conversions between dates and report-cell
 * text. File names from callers go through native() before Qt sees them, while messages show them
 * as given. Reading and writing a record item rest on one position calculation, itemSpan(), so
 * both agree on where an item lies. A cell date is checked by its length and marks, then turned
 * back into a plain date and parsed.
 */
#include "core/UntPublic.h"

#include "core/UntIniFile.h"
#include "platform/os/AppPath.h"
#include "platform/os/Clock.h"
#include "platform/os/FileAttr.h"
#include "platform/zip/Zip.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QWidget>

#include <filesystem>

QString CurUserId;
QString CurUserName;
QString CurUserIdentity;
QString CurUserPass;
QString LoginDate;
int CurYear = 0;
int CurYearId = 0;
QString CurYearPath;
int BudgetKind = 0;
QString BudgetDBFile;
QString FinalDBFile;
QString UnitCodeRule;
QString CurConnString;
QString CurNumFormat;
QString CurUnitIsAtBJ;
int DBConnected = 0;
int ListMenuStyle = 0;
unsigned char StartCancelled = 0;
// TFrmParentshow sets this back to 0 when a function form closes.
int CurFunction = 0;

using namespace varnolt;

void ShowInfo(const QString &message)
{
    ui::dialogs().message(ui::BoxIcon::Information, QStringLiteral("提示信息"), message);
}

void ShowError(const QString &message, const QString &)
{
    ui::dialogs().message(ui::BoxIcon::Warning, QStringLiteral("错误信息"), QLatin1String("\r") + message);
}

bool AskYesNo(const QString &message, const QString &caption)
{
    return ui::dialogs().question(caption, message);
}

ui::Answer ShowMessageDlg(const QString &message, const QString &caption)
{
    return ui::dialogs().overwriteQuestion(caption, message);
}

QString GetAppPath()
{
    return os::appPath();
}

// ---------------------------------------------------------------- records

namespace {

struct ItemSpan {
    qsizetype pos = 0;  // 0-based
    qsizetype len = 0;
};

// Where item `index` lies (or would lie once the missing delimiters were appended).
ItemSpan itemSpan(const QString &source, const QString &delimiter, int index)
{
    const qsizetype dlen = delimiter.size();
    // Without a delimiter the whole text is item 1, and later items are empty and lie at its end.
    if (dlen == 0)
        return index <= 1 ? ItemSpan{0, source.size()} : ItemSpan{source.size(), 0};
    const int count = CountStrItems(source, delimiter);
    // Zero or a negative index means the last item, or the first one of an empty text.
    if (index <= 0)
        index = count > 0 ? count : 1;
    if (index <= count) {
        // For item 2 of "a,b,c" the loop runs once and start becomes 2; the next delimiter is at
        // 3, so the span is {2, 1}.
        qsizetype start = 0;
        for (int i = 1; i < index; ++i)
            start = source.indexOf(delimiter, start) + dlen;
        qsizetype end = source.indexOf(delimiter, start);
        if (end < 0)
            end = source.size();
        return {start, end - start};
    }
    // Past the end: after the text and one delimiter per missing item, where a text that ends
    // with its delimiter (or is empty) already has the first of them.
    const bool open = source.isEmpty() || source.endsWith(delimiter);
    const qsizetype missing = index - count;
    // Item 4 of "a,b": two items are missing, so the position is 3 + 2 = 5. For "a,b," it is 4 + 1
    // = 5 as well, because one delimiter is already there.
    return {source.size() + (open ? missing - 1 : missing) * dlen, 0};
}

} // namespace

// A delimiter at the end closes the last item and does not open another: "a,b" and "a,b," both
// count 2, while "a,,b" counts 3.
int CountStrItems(const QString &source, const QString &delimiter)
{
    if (source.isEmpty())
        return 0;
    if (delimiter.isEmpty())
        return 1;
    int n = int(source.count(delimiter)) + 1;
    if (source.endsWith(delimiter))
        --n;
    return n;
}

// With asText false the result is the item's place, counted from 1, and its length: item 2 of
// "a,b,c" gives "3|1" instead of "b".
QString GetStrItem(const QString &source, const QString &delimiter, int index, bool asText)
{
    const ItemSpan s = itemSpan(source, delimiter, index);
    if (asText)
        return s.pos >= source.size() ? QString(QLatin1String("")) : source.mid(s.pos, s.len);
    return QString::number(s.pos + 1) + QLatin1Char('|') + QString::number(s.len);
}

void SetStrItem(const QString &delimiter, const QString &value, int index, QString &source)
{
    const ItemSpan s = itemSpan(source, delimiter, index);
    // The position already includes the delimiters appended here, so the span stays right while
    // the text grows. Setting item 4 of "a,b" to "v" pads it to "a,b,," and gives "a,b,,v".
    while (source.size() < s.pos)
        source += delimiter;
    source.replace(s.pos, s.len, value);
}

// ---------------------------------------------------------------- files

namespace {

QString native(const QString &name)
{
    return os::nativePath(name);
}

} // namespace

QString GetSystemDir()
{
    return os::systemDir();
}

QString GetToday()
{
    return os::today().toString(QStringLiteral("yyyy-MM-dd"));
}

// Succeeds when the file is already there or could be created empty. fullPath is filled in before
// anything can fail, so it is set even when the result is false.
bool EnsureFile(const QString &folder, const QString &fileName, QString &fullPath)
{
    QString dir = native(folder);
    // The size test keeps the root folder "/" from being cut down to nothing.
    while (dir.size() > 1 && dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
    fullPath = dir + QLatin1Char('/') + native(fileName);
    if (!QDir().mkpath(dir))
        return false;
    QFileInfo info(fullPath);
    // A folder that bears the file's name counts as failure.
    if (info.exists())
        return info.isFile();
    QFile f(fullPath);
    // NewOnly never empties an existing file. If another process creates the file after the check
    // above, open() fails and the line below accepts that file.
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return QFileInfo(fullPath).isFile();
    f.close();
    return true;
}

void DeleteFileIfExists(const QString &fileName)
{
    const QString path = native(fileName);
    QFileInfo info(path);
    // isFile() follows links and is false for a link whose target is gone, hence the second test.
    // Removing a link leaves its target alone.
    if (info.isFile() || info.isSymLink())
        QFile::remove(path);
}

bool RenameFileChecked(const QString &oldName, const QString &newName)
{
    const QString from = native(oldName);
    const QString to = native(newName);
    if (!QFileInfo(from).isFile()) {
        ShowError(oldName + QStringLiteral("本地文件不存在,请重试！"), QStringLiteral("错误"));
        return false;
    }
    // exists() also follows links, so a dangling link would pass for a free name without the
    // second test.
    if (QFileInfo::exists(to) || QFileInfo(to).isSymLink()) {
        ShowError(newName + QStringLiteral("文件已存在,不能改名！"), QStringLiteral("错误"));
        return false;
    }
    QFile f(from);
    if (!f.rename(to)) {
        ShowError(oldName + QStringLiteral("改名为") + newName + QStringLiteral("失败：") + f.errorString(),
                  QStringLiteral("错误"));
        return false;
    }
    return QFileInfo::exists(to);
}

// Mode 0 copies only when the target is missing, and mode 1 replaces it. With mode 0 an existing
// target stays as it is and the call still succeeds; any other mode copies nothing and merely
// reports whether the target exists.
bool CopyFileChecked(const QString &source, const QString &target, int mode)
{
    const QString from = native(source);
    const QString to = native(target);
    if (!QFileInfo(from).isFile()) {
        ShowError(source + QStringLiteral("本地文件不存在,请重试！"), QStringLiteral("错误"));
        return false;
    }
    bool copyFailed = false;
    const bool targetExists = QFileInfo::exists(to);
    if ((mode == 0 && !targetExists) || mode == 1) {
        // Through a temporary file beside the target, so a failed copy leaves the old target whole.
        const QString tmp = to + QStringLiteral(".copy-") + QString::number(QCoreApplication::applicationPid());
        // QFile::copy() refuses to overwrite, so a temporary file left from an earlier run would
        // block the copy.
        QFile::remove(tmp);
        std::error_code ec;
        if (!QFile::copy(from, tmp)) {
            copyFailed = true;
        } else {
            // This rename replaces an existing target, which QFile::rename() would refuse to do.
            // With the error code passed in, a failure is reported through ec and not thrown.
            std::filesystem::rename(QFile::encodeName(tmp).toStdString(), QFile::encodeName(to).toStdString(), ec);
            if (ec) {
                QFile::remove(tmp);
                copyFailed = true;
            }
        }
    }
    if (copyFailed || !QFileInfo::exists(to)) {
        ShowError(QStringLiteral("拷贝出错,请重试！"), QStringLiteral("错误"));
        return false;
    }
    return true;
}

void SetFileAttr(const QString &fileName, int kind)
{
    if (kind < 1 || kind > 4)
        return;
    // The number is cast straight to os::FileAttr, so the values of that enum have to stay in step
    // with 1 to 4.
    os::setFileAttr(native(fileName), static_cast<os::FileAttr>(kind));
}

// Returns how many files were extracted, folders not counted. Zero means either that nothing
// matched or that something failed; members extracted before a failure are not removed again. The
// mask is a plain part of the name, matched without regard to case and not as a wildcard; an empty
// mask matches every name.
int ExtractZip(const QString &zipFile, const QString &targetFolder, const QString &password, bool all,
               const QString &mask)
{
    zip::ZipReader reader;
    if (!reader.open(native(zipFile), password))
        return 0;
    const QString folder = native(targetFolder);
    if (!QDir().mkpath(folder))
        return 0;
    const QString upperMask = mask.toUpper();
    int count = 0;
    for (const zip::Member &m : reader.members()) {
        if (!all && !m.name.toUpper().contains(upperMask))
            continue;
        if (zip::containedPath(folder, m.name).isEmpty())
            continue;  // a name that would leave the folder is never written
        if (!reader.extractTo(m.index, folder))
            return 0;
        if (!m.isDir)
            ++count;
    }
    return count;
}

// ---------------------------------------------------------------- ini

namespace {

QString iniPath()
{
    return GetAppPath() + QStringLiteral("Varnolt.ini");
}

} // namespace

// Loads the file anew on each call, so changes made by other programs are seen. An unreadable file
// and a missing key both give an empty value.
QString ReadIniValue(const QString &section, const QString &key)
{
    IniFile ini(iniPath());
    if (!ini.load())
        return QString(QLatin1String(""));
    return ini.value(section, key);
}

void WriteIniValue(const QString &section, const QString &key, const QString &value)
{
    IniFile ini(iniPath());
    // Going on after a failed read would replace the whole file with one that holds just this
    // entry.
    if (!ini.load())
        return;
    ini.setValue(section, key, value);
    ini.save();
}

// ---------------------------------------------------------------- keyboard filters

QChar KeyLettersOnly(QChar key)
{
    // Backspace arrives as a character too and must pass, or typing errors could not be corrected.
    // A null QChar tells the caller to drop the key.
    const char16_t u = key.unicode();
    if (u == u'\b' || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z'))
        return key;
    return QChar();
}

QChar KeyDigitsOnly(QChar key)
{
    const char16_t u = key.unicode();
    if (u == u'\b' || (u >= u'0' && u <= u'9'))
        return key;
    return QChar();
}

namespace {

// Watches one edit and swallows input its filter does not accept: returning true from
// eventFilter() keeps the event from reaching the edit.
class KeyFilterObject final : public QObject
{
public:
    KeyFilterObject(KeyFilter filter, QObject *parent) : QObject(parent), m_filter(filter) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            switch (key->key()) {
            case Qt::Key_Tab:
            case Qt::Key_Backtab:
            case Qt::Key_Return:
            case Qt::Key_Enter:
            case Qt::Key_Escape:
                return false;  // focus moves and dialog keys are taken before any key filter
            default:
                break;
            }
            // Keys without a character (arrows, Delete, Home) pass; every character, the control
            // characters of copy and paste included, is filtered.
            const QString text = key->text();
            if (!text.isEmpty() && !acceptsAll(text))
                return true;
        } else if (event->type() == QEvent::InputMethod) {
            // Text from an input method arrives in this event and not as key presses, so it needs
            // a check of its own.
            auto *im = static_cast<QInputMethodEvent *>(event);
            if (!im->commitString().isEmpty() && !acceptsAll(im->commitString())) {
                // The replacement keeps the text still being composed and carries no committed
                // text. Sending it comes back through this same filter, where the empty commit
                // string lets it pass and ends the recursion.
                QInputMethodEvent cleared(im->preeditString(), im->attributes());
                QCoreApplication::sendEvent(watched, &cleared);
                return true;
            }
        }
        return false;
    }

private:
    // One refused character refuses the whole text; nothing is accepted in part.
    bool acceptsAll(const QString &text) const
    {
        for (QChar c : text) {
            const QChar kept = m_filter == KeyFilter::LettersOnly ? KeyLettersOnly(c) : KeyDigitsOnly(c);
            if (kept.isNull())
                return false;
        }
        return true;
    }

    KeyFilter m_filter;
};

} // namespace

void InstallKeyFilter(QWidget *edit, KeyFilter filter)
{
    // The edit becomes the parent of the filter, so the filter is destroyed along with it.
    if (edit)
        edit->installEventFilter(new KeyFilterObject(filter, edit));
}

// ---------------------------------------------------------------- lists and values

const std::array<CaptionSql, 7> CompareOps{{
    {QStringLiteral("等于"), QStringLiteral("=")},
    {QStringLiteral("不等于"), QStringLiteral("<>")},
    {QStringLiteral("小于"), QStringLiteral("<")},
    {QStringLiteral("大于"), QStringLiteral(">")},
    {QStringLiteral("不小于"), QStringLiteral(">=")},
    {QStringLiteral("不大于"), QStringLiteral("<=")},
    {QStringLiteral("类似于"), QStringLiteral("LIKE")},
}};

const std::array<CaptionSql, 2> LogicOps{{
    {QStringLiteral("并且"), QStringLiteral("AND")},
    {QStringLiteral("或者"), QStringLiteral("OR")},
}};

// The order matters: 基层 is at index 0, which puts 一级 to 十级 at indexes 1 to 10.
const QStringList LevelNames{
    QStringLiteral("基层"), QStringLiteral("一级"), QStringLiteral("二级"), QStringLiteral("三级"),
    QStringLiteral("四级"), QStringLiteral("五级"), QStringLiteral("六级"), QStringLiteral("七级"),
    QStringLiteral("八级"), QStringLiteral("九级"), QStringLiteral("十级"),
};

// ---------------------------------------------------------------- report-cell formats

namespace {

// Delphi's Trim: every character up to the blank goes at both ends.
QString trimControls(const QString &s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && s[b].unicode() <= 0x20)
        ++b;
    while (e > b && s[e - 1].unicode() <= 0x20)
        --e;
    return s.mid(b, e - b);
}

// Replacing one match at a time lets two calls give the first and second dash different marks:
// "2024-03-05" becomes "2024年03-05" and then "2024年03月05".
QString replaceFirst(QString s, const QString &what, const QString &with)
{
    const qsizetype at = s.indexOf(what);
    if (at >= 0)
        s.replace(at, what.size(), with);
    return s;
}

qsizetype gbkLength(const QString &s)
{
    // Dates and codes are ASCII, one byte each; opening a converter per value cost more than the
    // checks of a large table themselves.
    bool ascii = true;
    for (const QChar c : s)
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii)
        return s.size();
    QStringEncoder enc("GBK");
    const QByteArray bytes = enc.encode(s);
    return bytes.size();
}

} // namespace

// Expects "yyyy-MM-dd" with a two-digit month and day, since several styles cut by position.
// Unknown styles return the trimmed text unchanged.
QString DateToCellText(int style, const QString &dateText)
{
    QString t = trimControls(dateText);
    const QString dash = QStringLiteral("-");
    switch (style) {
    case 12:
        t = replaceFirst(t, dash, QStringLiteral("年"));
        t = replaceFirst(t, dash, QStringLiteral("月"));
        return t + QStringLiteral("日");
    case 13:
        // Eight characters keep the second dash, which then turns into 月: "2024-03-05" is cut to
        // "2024-03-" and ends as "2024年03月".
        t = t.left(8);
        t = replaceFirst(t, dash, QStringLiteral("年"));
        return replaceFirst(t, dash, QStringLiteral("月"));
    case 24:
        return t.left(7);
    case 27:
        return t.replace(dash, QStringLiteral("."));
    case 28:
        return t.left(7).replace(dash, QStringLiteral("."));
    default:
        return t;
    }
}

// Reverses DateToCellText(). Styles 13, 24 and 28 show no day, so the first of the month is put
// in. Nothing is checked here; odd text comes out as odd text, and IsValidDateText() judges the
// result.
QString CellTextToDate(int style, const QString &cellText)
{
    QString t = trimControls(cellText);
    const QString dash = QStringLiteral("-");
    switch (style) {
    case 12:
        t = replaceFirst(t, QStringLiteral("年"), dash);
        t = replaceFirst(t, QStringLiteral("月"), dash);
        return replaceFirst(t, QStringLiteral("日"), QString());
    case 13:
        t = replaceFirst(t, QStringLiteral("年"), dash);
        // 月 is dropped, not turned into a dash, because the "-01" added next brings its own:
        // "2024年03月" becomes "2024-03" and then "2024-03-01".
        t = replaceFirst(t, QStringLiteral("月"), QString());
        return t + QStringLiteral("-01");
    case 24:
        return t + QStringLiteral("-01");
    case 27:
        return t.replace(QStringLiteral("."), dash);
    case 28:
        return t.replace(QStringLiteral("."), dash) + QStringLiteral("-01");
    default:
        return t;
    }
}

QDate ParseDateText(const QString &dateText)
{
    static const QRegularExpression re(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})$"));
    const QRegularExpressionMatch m = re.match(dateText);
    if (!m.hasMatch())
        return QDate();
    // The pattern checks the shape only; a day that does not exist, such as 2023-02-29, gives an
    // invalid QDate.
    return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
}

// Accepts text only in one of the listed styles; any other style answers false, even for a proper
// date.
bool IsValidDateText(int style, const QString &text)
{
    struct Rule {
        int style;
        int minLen, maxLen;
        const char16_t *marks;
    };
    // Lengths are in GBK bytes, where 年, 月 and 日 take two each: "2024年3月5日" has 12 and
    // "2024年03月05日" has 14. The marks are the non-digits in their order.
    static const Rule rules[] = {
        {12, 12, 14, u"年月日"}, {13, 9, 10, u"年月"}, {22, 8, 10, u"--"},
        {24, 6, 7, u"-"},        {27, 8, 10, u".."},   {28, 6, 7, u"."},
    };
    const Rule *rule = nullptr;
    for (const Rule &r : rules)
        if (r.style == style)
            rule = &r;
    if (!rule)
        return false;
    const QString t = trimControls(text);
    const qsizetype len = gbkLength(t);
    if (len < rule->minLen || len > rule->maxLen)
        return false;
    QString marks;
    for (QChar c : t)
        if (!(c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            marks += c;
    if (marks != QString::fromUtf16(rule->marks))
        return false;
    // The marks say nothing about where they stand: "20-24-0305" passes the tests above for style
    // 22 and is refused only by the pattern in ParseDateText().
    return ParseDateText(CellTextToDate(style, t)).isValid();
}

// Also stores the format in the global CurNumFormat. Two digits give "0.00"; zero or fewer give
// "0".
QString MakeZeroFormat(int digits)
{
    CurNumFormat = digits > 0 ? QStringLiteral("0.") + QString(digits, QLatin1Char('0')) : QStringLiteral("0");
    return CurNumFormat;
}

QString CleanBlanks(const QString &text)
{
    // What the GBK decoder makes of the two byte pairs, so that text read from GBK files is
    // cleaned exactly as its bytes would be.
    static const QString ffPair = QStringDecoder("GBK").decode(QByteArray("\xFF\xFF", 2));
    static const QString a3a0 = QStringDecoder("GBK").decode(QByteArray("\xA3\xA0", 2));
    // Most cells hold none of these: they are returned as they are without a search for each.
    const bool ff = !ffPair.isEmpty(), a3 = !a3a0.isEmpty();
    const char16_t ff0 = ff ? ffPair.front().unicode() : 0;
    const char16_t a30 = a3 ? a3a0.front().unicode() : 0;
    // Text counts as plain when neither end would be trimmed and no character could start a
    // replacement. Only the first character of each pair is compared, so a false alarm costs a
    // needless search but no pair is missed.
    bool plain = text.isEmpty() || (text.front().unicode() > 0x20 && text.back().unicode() > 0x20);
    for (qsizetype i = 0; plain && i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        plain = c != 0x3000 && !(ff && c == ff0) && !(a3 && c == a30);
    }
    if (plain)
        return text;
    QString t = text;
    if (!ffPair.isEmpty())
        t.replace(ffPair, QStringLiteral("  "));
    if (!a3a0.isEmpty())
        t.replace(a3a0, QStringLiteral("  "));
    t.replace(QChar(0x3000), QLatin1Char(' '));
    // Trimming comes last so that blanks produced by the replacements are removed at the ends too:
    // an ideographic space on either side of "ab" first becomes a blank and then goes.
    return trimControls(t);
}
