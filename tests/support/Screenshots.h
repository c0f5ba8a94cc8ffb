#pragma once
// Pictures of windows for a person to look at, taken under Xvfb with VARNOLT_SHOT_DIR set:
//   xvfb-run -a -s "-screen 0 1280x800x24" env QT_QPA_PLATFORM=xcb VARNOLT_SHOT_DIR=/tmp/shots <test>
// Without both, screenshotDir() is empty and the picture tests skip.
#include <QString>

class QWidget;

namespace varnolt::test {

// Runs the event loop for about `ms` milliseconds, so windows are painted before a picture.
void settle(int ms);

// The folder named by VARNOLT_SHOT_DIR, created if missing, when there is a real display;
// empty otherwise.
QString screenshotDir();

// Saves the whole screen `w` is on as dir/name.png.
bool saveScreen(const QWidget &w, const QString &dir, const QString &name);

} // namespace varnolt::test
