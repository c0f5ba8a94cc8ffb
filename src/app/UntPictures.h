#pragma once
// The program's pictures and icons, drawn rather than shipped.
#include <QIcon>
#include <QPixmap>

namespace varnolt::app {

QPixmap SplashPicture();
QPixmap AboutPicture();
QPixmap TitlePicture(int width);
// The main window's client background for a given size.
QPixmap BackgroundPicture(const QSize &size);
// A tool-bar icon with a letter or glyph on a coloured tile.
QIcon ToolIcon(const QString &glyph, const QColor &color);
// The shared tree images: 0 closed folder, 1 open folder, 2 unit not ticked, 3 document, 4 unit ticked,
// 5 report, 6 selected report, 7 year.
QIcon TreeImage(int index);

} // namespace varnolt::app
