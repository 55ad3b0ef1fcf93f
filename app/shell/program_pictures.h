#pragma once
// The splash and About pictures, drawn rather than shipped as files.
#include <QPixmap>

namespace mapwright {

QPixmap SplashPicture(int width, int height);
QPixmap AboutPicture(int width, int height);

} // namespace mapwright
