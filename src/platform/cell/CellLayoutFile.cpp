/*
 * Saves sheets to a binary layout file and loads them back through QDataStream. The stream holds a
 * header, the font, colour and format tables, the sheets and an end marker; fields carry no tags,
 * so each read function must take exactly the fields, types and order of its write function. Cells
 * name formats by index into the file's table, and formats name fonts and colours the same way.
 * Loading therefore first reads the whole file into temporary objects, then translates those
 * indexes into the workbook's own tables and only then puts the sheets in place.
 */
#include "CellLayoutFile.h"

#include "CellModel.h"

#include <QDataStream>
#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

namespace CellLayoutFile {

namespace {

// Written last and compared on load, to show that reading the sheets ended exactly where writing
// did.
constexpr quint32 EndMarker = 0x454E4421;
// Tells what was saved. load checks that the value is known, but its sheet argument alone decides
// where the content goes.
constexpr quint16 KindSheet = 1, KindWorkbook = 2;
// Bounds a file must keep; beyond them it is not one of ours (and would only exhaust memory).
constexpr qint64 MaxRows = 10'000'000, MaxCols = 100'000, MaxCells = 200'000'000;

// Strings and lists are read with their lengths checked against what the file still holds, so a
// damaged length fails the load instead of asking for gigabytes.
struct Str
{
    QString &s;
};

// Reads what QDataStream writes for a QString: a byte count, then UTF-16 units in the stream's
// byte order. The count 0xffffffff stands for a null string, which thus comes back null and not
// merely empty. On failure the stream status is set and the target stays as it was.
QDataStream &operator>>(QDataStream &in, Str x)
{
    quint32 bytes = 0;
    in >> bytes;
    if (in.status() != QDataStream::Ok)
        return in;
    if (bytes == 0xffffffff) {
        x.s = QString();
        return in;
    }
    // Two bytes make a unit, so an odd count is damage. The comparison with the remaining bytes
    // must come before the buffer is allocated.
    if ((bytes & 1) || qint64(bytes) > in.device()->bytesAvailable()) {
        in.setStatus(QDataStream::ReadCorruptData);
        return in;
    }
    QByteArray raw(qsizetype(bytes), Qt::Uninitialized);
    if (in.readRawData(raw.data(), int(bytes)) != int(bytes)) {
        in.setStatus(QDataStream::ReadPastEnd);
        return in;
    }
    QString out(qsizetype(bytes / 2), Qt::Uninitialized);
    const bool big = in.byteOrder() == QDataStream::BigEndian;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const uchar a = uchar(raw[2 * i]), b = uchar(raw[2 * i + 1]);
        out[i] = QChar(big ? char16_t((a << 8) | b) : char16_t((b << 8) | a));
    }
    x.s = out;
    return in;
}

// Counterpart of writing a QStringList. Even an empty string takes 4 bytes for its length, so a
// count n needs at least 4 * n more bytes.
bool readFaces(QDataStream &in, QStringList &faces)
{
    quint32 n = 0;
    in >> n;
    if (in.status() != QDataStream::Ok || qint64(n) * 4 > in.device()->bytesAvailable())
        return false;
    faces.clear();
    for (quint32 i = 0; i < n; ++i) {
        QString f;
        in >> Str{f};
        if (in.status() != QDataStream::Ok)
            return false;
        faces.append(f);
    }
    return true;
}

bool readColors(QDataStream &in, QVector<QRgb> &colors)
{
    quint32 n = 0;
    in >> n;
    if (in.status() != QDataStream::Ok || qint64(n) * 4 > in.device()->bytesAvailable())
        return false;
    // Only sized after the check above; each colour is exactly 4 bytes, so the file bounds the
    // allocation.
    colors.resize(qsizetype(n));
    for (quint32 i = 0; i < n; ++i) {
        quint32 c = 0;
        in >> c;
        colors[i] = c;
    }
    return in.status() == QDataStream::Ok;
}

void writeBorder(QDataStream &out, const CellBorder &b)
{
    out << b.style << quint32(b.color);
}

bool readBorder(QDataStream &in, CellBorder &b)
{
    quint32 color = 0;
    in >> b.style >> color;
    b.color = color;
    // A style above 8 fails the load and is not replaced by a default.
    return in.status() == QDataStream::Ok && b.style <= 8;
}

// The casts to qint32 fix the width in the file, whatever type the member has. A field added here
// needs the same place in readFormat and a new Version, as load accepts only an equal version.
void writeFormat(QDataStream &out, const CellFormat &f)
{
    out << qint32(f.fontIndex) << qint32(f.fontStyle) << f.fontSize << qint32(f.align)
        << qint32(f.textStyle) << qint32(f.backColor) << qint32(f.textColor);
    for (const CellBorder &b : f.borders)
        writeBorder(out, b);
    writeBorder(out, f.slash);
    writeBorder(out, f.backslash);
    out << qint32(f.inputType) << qint32(f.valueType) << qint32(f.decimals) << qint32(f.dateStyle)
        << f.dropList << qint32(f.dropStyle);
}

bool readFormat(QDataStream &in, CellFormat &f)
{
    // Read into qint32 variables to match the written width, then copied. A failed read shows in
    // the stream status, which is tested once at the end.
    qint32 font, style, align, textStyle, back, text, input, value, decimals, date, dropStyle;
    in >> font >> style >> f.fontSize >> align >> textStyle >> back >> text;
    for (CellBorder &b : f.borders)
        if (!readBorder(in, b))
            return false;
    if (!readBorder(in, f.slash) || !readBorder(in, f.backslash))
        return false;
    in >> input >> value >> decimals >> date >> Str{f.dropList} >> dropStyle;
    f.fontIndex = font;
    f.fontStyle = style;
    f.align = align;
    f.textStyle = textStyle;
    f.backColor = back;
    f.textColor = text;
    f.inputType = input;
    f.valueType = value;
    f.decimals = decimals;
    f.dateStyle = date;
    f.dropStyle = dropStyle;
    // Written as a negated test so that NaN, for which every comparison is false, also gets the
    // default size. A bad size is repaired rather than refused.
    if (!(f.fontSize > 0 && f.fontSize <= 2000))
        f.fontSize = CellFormat().fontSize;
    f.decimals = std::clamp(f.decimals, -1, 15);
    return in.status() == QDataStream::Ok && std::isfinite(f.fontSize);
}

void writeRange(QDataStream &out, const CellRange &r)
{
    out << qint32(r.col1) << qint32(r.row1) << qint32(r.col2) << qint32(r.row2);
}

bool readRange(QDataStream &in, CellRange &r)
{
    qint32 a, b, c, d;
    in >> a >> b >> c >> d;
    r = CellRange(a, b, c, d);
    return in.status() == QDataStream::Ok;
}

// Writes exactly count entries even when the vector is shorter, filling with -1 for sizes and 0
// for flags. With 5 rows and 3 stored heights the file gets the 3 heights and two times -1.
template <typename T> void writeInts(QDataStream &out, const std::vector<T> &v, int count)
{
    out << quint32(count);
    for (int i = 0; i < count; ++i)
        out << qint32(i < int(v.size()) ? int(v[size_t(i)]) : (std::is_same_v<T, bool> ? 0 : -1));
}

// The stored count must equal the sheet's row or column count, so the vectors always fit the sheet
// after loading. Any non-zero number reads as true for a vector of bool.
template <typename T> bool readInts(QDataStream &in, std::vector<T> &v, int count)
{
    quint32 n = 0;
    in >> n;
    if (in.status() != QDataStream::Ok || qint64(n) != count
        || qint64(n) * 4 > in.device()->bytesAvailable())
        return false;
    v.resize(n);
    for (quint32 i = 0; i < n; ++i) {
        qint32 x;
        in >> x;
        v[i] = T(x);
    }
    return in.status() == QDataStream::Ok;
}

// Stores a sheet's settings in full but only its non-blank cells, each with its row and column.
// The selection is not stored; readSheet rebuilds it from the cursor.
void writeSheet(QDataStream &out, const CellSheet &sh)
{
    out << sh.label << sh.showLabel << sh.showGridLines << sh.zoom << qint32(sh.rowCount)
        << qint32(sh.colCount);
    writeInts(out, sh.rowHeights, sh.rowCount);
    writeInts(out, sh.colWidths, sh.colCount);
    writeInts(out, sh.hiddenRows, sh.rowCount);
    writeInts(out, sh.hiddenCols, sh.colCount);
    out << quint32(sh.merges.size());
    for (const CellRange &m : sh.merges)
        writeRange(out, m);
    out << qint32(sh.frozenRowFrom) << qint32(sh.frozenRowTo) << qint32(sh.frozenColFrom)
        << qint32(sh.frozenColTo) << qint32(sh.selectMode) << qint32(sh.curCol)
        << qint32(sh.curRow);
    const CellPageSetup &p = sh.page;
    out << qint32(p.paperSize) << qint32(p.orientation);
    for (int m : p.margins)
        out << qint32(m);
    out << qint32(p.titleRowFrom) << qint32(p.titleRowTo) << p.pageNumberText
        << qint32(p.pageNumberPos) << qint32(p.pageNumberFlags) << qint32(p.printOptionKind)
        << qint32(p.printOptionValue);
    // The count stands before the cells in the stream, so they are counted in a first pass. Both
    // passes must use the same isBlank test, or the reader would stop early or run into the next
    // sheet.
    quint32 cells = 0;
    for (const auto &row : sh.rows)
        for (const CellData &c : row)
            if (!c.isBlank())
                ++cells;
    out << cells;
    for (int r = 0; r < int(sh.rows.size()); ++r) {
        const auto &row = sh.rows[size_t(r)];
        for (int c = 0; c < int(row.size()); ++c) {
            const CellData &d = row[size_t(c)];
            if (d.isBlank())
                continue;
            out << qint32(r) << qint32(c) << quint8(d.kind) << d.text << d.number << d.formula
                << d.note << quint32(d.format) << d.formulaError;
        }
    }
}

// Fills a fresh sheet and puts a short reason into why on failure. Structural damage such as
// sizes, merges or indexes out of range fails the load, while odd view and print settings are
// corrected at the end.
bool readSheet(QDataStream &in, CellSheet &sh, quint32 formatCount, QString &why)
{
    qint32 rows, cols;
    in >> Str{sh.label} >> sh.showLabel >> sh.showGridLines >> sh.zoom >> rows >> cols;
    // Each side has its own limit and the product has another: 10,000,000 rows leave room for 20
    // columns at most. The product is taken in 64 bits so that it cannot overflow, and all this is
    // settled before the size lists are allocated.
    if (in.status() != QDataStream::Ok || rows < 1 || cols < 1 || rows > MaxRows || cols > MaxCols
        || qint64(rows) * cols > MaxCells || !std::isfinite(sh.zoom)) {
        why = QStringLiteral("bad sheet size");
        return false;
    }
    sh.rowCount = rows;
    sh.colCount = cols;
    if (!readInts(in, sh.rowHeights, rows) || !readInts(in, sh.colWidths, cols)
        || !readInts(in, sh.hiddenRows, rows) || !readInts(in, sh.hiddenCols, cols)) {
        why = QStringLiteral("bad sizes");
        return false;
    }
    quint32 merges = 0;
    in >> merges;
    // A merge is four 32-bit numbers, 16 bytes.
    if (in.status() != QDataStream::Ok || qint64(merges) * 16 > in.device()->bytesAvailable()) {
        why = QStringLiteral("bad merges");
        return false;
    }
    sh.merges.clear();
    for (quint32 i = 0; i < merges; ++i) {
        CellRange m;
        if (!readRange(in, m) || !m.isValid() || m.col2 >= cols || m.row2 >= rows) {
            why = QStringLiteral("bad merge");
            return false;
        }
        sh.merges.append(m);
    }
    // Same order as in writeSheet: frozen rows from and to, frozen columns from and to, select
    // mode, cursor column, cursor row.
    qint32 v[7];
    for (qint32 &x : v)
        in >> x;
    sh.frozenRowFrom = v[0];
    sh.frozenRowTo = v[1];
    sh.frozenColFrom = v[2];
    sh.frozenColTo = v[3];
    sh.selectMode = v[4];
    // The cursor is forced into the sheet, because the selection below is built from it.
    sh.curCol = std::clamp(int(v[5]), 0, cols - 1);
    sh.curRow = std::clamp(int(v[6]), 0, rows - 1);
    CellPageSetup &p = sh.page;
    qint32 paper, orient;
    in >> paper >> orient;
    p.paperSize = paper;
    p.orientation = orient;
    for (int &m : p.margins) {
        qint32 x;
        in >> x;
        m = x;
    }
    qint32 tf, tt, pos, flags, kind, value;
    in >> tf >> tt >> Str{p.pageNumberText} >> pos >> flags >> kind >> value;
    p.titleRowFrom = tf;
    p.titleRowTo = tt;
    p.pageNumberPos = pos;
    p.pageNumberFlags = flags;
    p.printOptionKind = kind;
    p.printOptionValue = value;
    quint32 cells = 0;
    in >> cells;
    // A stored cell takes at least 34 bytes in the file.
    if (in.status() != QDataStream::Ok || qint64(cells) > qint64(rows) * cols
        || qint64(cells) * 34 > in.device()->bytesAvailable()) {
        why = QStringLiteral("bad cell count");
        return false;
    }
    sh.rows.clear();
    sh.formulasStale = false;
    for (quint32 i = 0; i < cells; ++i) {
        qint32 r, c;
        quint8 kind8;
        quint32 format;
        CellData d;
        in >> r >> c >> kind8 >> Str{d.text} >> d.number >> Str{d.formula} >> Str{d.note} >> format
            >> d.formulaError;
        // The format index must be below formatCount because load later uses it as an index into
        // formatMap without another test. The kind is checked before it is cast to the enum.
        if (in.status() != QDataStream::Ok || r < 0 || c < 0 || r >= rows || c >= cols
            || kind8 > CellData::Number || format >= formatCount) {
            why = QStringLiteral("bad cell");
            return false;
        }
        d.kind = CellData::Kind(kind8);
        d.format = format;
        // Rows and cells are created only as far as the stored cells reach, so a line can be
        // shorter than colCount and gaps hold default cells. A position stored twice keeps the
        // later cell.
        if (int(sh.rows.size()) <= r)
            sh.rows.resize(size_t(r) + 1);
        auto &row = sh.rows[size_t(r)];
        if (int(row.size()) <= c)
            row.resize(size_t(c) + 1);
        if (!d.formula.isEmpty())
            sh.formulasStale = true;  // automatic calculation brings loaded values up to date
        row[size_t(c)] = std::move(d);
    }
    sh.selection = {CellRange(sh.curCol, sh.curRow, sh.curCol, sh.curRow)};
    // Values a damaged file may carry that the view and the printer could not use.
    sh.zoom = std::clamp(sh.zoom, 0.01, 4.0);
    // Both ends become -1 when the range is reversed or starts below 0, so no half-set range
    // remains; the frozen columns and title rows follow the same rule.
    if (sh.frozenRowTo < sh.frozenRowFrom || sh.frozenRowFrom < 0)
        sh.frozenRowFrom = sh.frozenRowTo = -1;
    if (sh.frozenColTo < sh.frozenColFrom || sh.frozenColFrom < 0)
        sh.frozenColFrom = sh.frozenColTo = -1;
    if (p.titleRowTo < p.titleRowFrom || p.titleRowFrom < 0)
        p.titleRowFrom = p.titleRowTo = -1;
    if (p.orientation != 0 && p.orientation != 1)
        p.orientation = 0;
    for (int &m : p.margins)
        m = std::clamp(m, 0, 10000);
    // -1 must survive the clamp, since it is the filler writeInts stores for a size that was not
    // set.
    for (int &h : sh.rowHeights)
        h = std::clamp(h, -1, 10000);
    for (int &w : sh.colWidths)
        w = std::clamp(w, -1, 10000);
    return true;
}

// Always false, so a caller can set the message and leave in one statement; error may be null.
bool fail(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return false;
}

} // namespace

// A negative sheet saves the whole workbook; otherwise the sheet must exist. The complete font,
// colour and format tables are written even for one sheet, as its cells refer to them by index.
bool save(const CellWorkbook &book, const QString &path, int sheet, QString *error)
{
    // QSaveFile writes to a temporary file and replaces the target only in commit, so every
    // earlier return leaves an existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(error, file.errorString());
    QDataStream out(&file);
    out.setVersion(QDataStream::Qt_6_4);
    out << Magic << Version << (sheet < 0 ? KindWorkbook : KindSheet);
    out << book.fonts().faces() << book.palette().colors();
    out << quint32(book.formatCount());
    for (int i = 0; i < book.formatCount(); ++i)
        writeFormat(out, book.format(quint32(i)));
    if (sheet < 0) {
        out << quint32(book.sheetCount());
        for (int s = 0; s < book.sheetCount(); ++s)
            writeSheet(out, *book.sheet(s));
        out << qint32(book.currentSheet());
    } else {
        out << quint32(1);
        writeSheet(out, *book.sheet(sheet));
        // A single sheet still gets a current-sheet number, so that load can read both kinds with
        // the same steps.
        out << qint32(0);
    }
    out << EndMarker;
    // The stream remembers its first error, so one test after the last write covers all of them.
    if (out.status() != QDataStream::Ok)
        return fail(error, QStringLiteral("write failed"));
    if (!file.commit())
        return fail(error, file.errorString());
    return true;
}

// With a negative sheet the file's sheets replace all sheets of the book; otherwise the file's
// first sheet replaces the given one. While the file is being read the book is not touched, so a
// damaged file leaves it unchanged.
bool load(CellWorkbook &book, const QString &path, int sheet, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(error, file.errorString());
    QDataStream in(&file);
    // Must equal the version set in save, because it decides how Qt encodes its types.
    in.setVersion(QDataStream::Qt_6_4);
    quint32 magic = 0;
    quint16 version = 0, kind = 0;
    in >> magic >> version >> kind;
    if (in.status() != QDataStream::Ok || magic != Magic)
        return fail(error, QStringLiteral("not a layout file"));
    if (version != Version)
        return fail(error, QStringLiteral("unknown layout file version %1").arg(version));
    if (kind != KindSheet && kind != KindWorkbook)
        return fail(error, QStringLiteral("unknown layout file kind"));
    QStringList faces;
    QVector<QRgb> colors;
    if (!readFaces(in, faces) || !readColors(in, colors))
        return fail(error, QStringLiteral("damaged layout file (fonts and colours)"));
    quint32 formatCount = 0;
    in >> formatCount;
    // A format takes at least 80 bytes in the file.
    if (in.status() != QDataStream::Ok || formatCount == 0
        || qint64(formatCount) * 80 > in.device()->bytesAvailable())
        return fail(error, QStringLiteral("damaged layout file (formats)"));
    std::vector<CellFormat> formats;
    formats.reserve(formatCount);
    for (quint32 i = 0; i < formatCount; ++i) {
        CellFormat f;
        if (!readFormat(in, f))
            return fail(error, QStringLiteral("damaged layout file (format %1)").arg(i));
        formats.push_back(std::move(f));
    }
    quint32 sheets = 0;
    in >> sheets;
    if (in.status() != QDataStream::Ok || sheets == 0 || sheets > 10'000)
        return fail(error, QStringLiteral("damaged layout file (sheets)"));
    // Holds the finished sheets until the end marker is confirmed; leaving early frees them.
    std::vector<std::unique_ptr<CellSheet>> loaded;
    for (quint32 i = 0; i < sheets; ++i) {
        auto sh = std::make_unique<CellSheet>();
        QString why;
        if (!readSheet(in, *sh, formatCount, why))
            return fail(error, QStringLiteral("damaged layout file (%1)").arg(why));
        loaded.push_back(std::move(sh));
    }
    qint32 current = 0;
    quint32 end = 0;
    in >> current >> end;
    if (in.status() != QDataStream::Ok || end != EndMarker)
        return fail(error, QStringLiteral("damaged layout file (end)"));

    // The file is whole: map its fonts, colours and formats into this workbook's tables.
    std::vector<quint32> formatMap(formatCount);
    QHash<int, int> fontMap, colorMap;
    auto mapFont = [&](int i) {
        if (i < 0)
            return 0;
        if (i >= faces.size())
            return i;  // unknown to the writer as well: kept, as SetCellFont keeps it
        auto it = fontMap.constFind(i);
        if (it != fontMap.constEnd())
            return it.value();
        const int to = std::max(0, book.fonts().indexOfOrAdd(faces.at(i)));
        fontMap.insert(i, to);
        return to;
    };
    auto mapColor = [&](int i) {
        // Unlike a font, a colour index outside the file's table is not kept but becomes -1, which
        // stands for no colour of its own.
        if (i < 0 || i >= colors.size())
            return -1;
        auto it = colorMap.constFind(i);
        if (it != colorMap.constEnd())
            return it.value();
        const int to = book.palette().indexOfOrAdd(colors.at(i));
        colorMap.insert(i, to);
        return to;
    };
    for (quint32 i = 0; i < formatCount; ++i) {
        CellFormat f = formats[i];
        // The indexes must be translated before internFormat, which takes the format as one of
        // this book's own.
        f.fontIndex = mapFont(f.fontIndex);
        f.backColor = mapColor(f.backColor);
        f.textColor = mapColor(f.textColor);
        formatMap[i] = book.internFormat(f);
    }
    for (auto &sh : loaded)
        for (auto &row : sh->rows)
            for (CellData &c : row)
                c.format = formatMap[c.format];

    auto &target = book.sheetList();
    if (sheet < 0) {
        // Destroys the old sheet objects, so pointers to them are dead from here on. The current
        // sheet is set afterwards, clamped to the new number of sheets.
        target = std::move(loaded);
        book.setCurrentSheet(std::clamp(int(current), 0, int(target.size()) - 1));
    } else {
        if (sheet >= int(target.size()))
            return fail(error, QStringLiteral("no such sheet"));
        *target[size_t(sheet)] = std::move(*loaded.front());
    }
    book.afterBulkLoad();
    return true;
}

} // namespace CellLayoutFile
