#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

// The console's pictures are our own SVG drawings, compiled into the resources as
// ":/assets/svg/<name>.svg". These helpers render them at the size a control needs.
namespace SvgIcon {

// The resource path of an asset path as pages name them: "assets/svg/home.svg" →
// ":/assets/svg/home.svg"; "assets/images/x.png" → ":/assets/images/x.png" when that file is in
// the resources, else the drawing of the same base name, ":/assets/svg/x.svg". A path that
// already starts with ":/" or names a file on disk is returned as it is.
QString resolve(const QString &assetPath);

// The picture at `size` logical pixels, sharp on the screen's pixel ratio; a null pixmap when
// the file is missing or is not a picture.
QPixmap pixmap(const QString &assetPath, const QSize &size, qreal devicePixelRatio = 0);
QIcon icon(const QString &assetPath, const QSize &size);

} // namespace SvgIcon
