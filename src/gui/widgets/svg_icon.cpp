/*
 * Maps asset paths to resource paths and renders SVG or raster files into pixmaps sized for the
 * screen's pixel ratio. pixmap relies on resolve, and icon wraps pixmap.
 */
#include "gui/widgets/svg_icon.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>

namespace SvgIcon {

QString resolve(const QString &assetPath)
{
    if (assetPath.isEmpty() || assetPath.startsWith(QLatin1String(":/")))
        return assetPath;
    if (!assetPath.startsWith(QLatin1String("assets/")))
        return assetPath; // a file on disk, such as the avatar picture
    const QString resource = QStringLiteral(":/") + assetPath;
    if (QFileInfo::exists(resource))
        return resource;
    // Worked: "assets/img/logo.v2.png" has the complete base name "logo.v2", giving
    // ":/assets/svg/logo.v2.svg"; only the last suffix is dropped.
    return QStringLiteral(":/assets/svg/%1.svg").arg(QFileInfo(assetPath).completeBaseName());
}

QPixmap pixmap(const QString &assetPath, const QSize &size, qreal devicePixelRatio)
{
    if (size.isEmpty())
        return {};
    const QString path = resolve(assetPath);
    // A non-positive ratio, which is the default, takes the application's ratio. Worked: 24 × 24
    // at ratio 1.5 gives a 36 × 36 device pixmap.
    const qreal dpr = devicePixelRatio > 0 ? devicePixelRatio : qGuiApp->devicePixelRatio();
    const QSize device = (QSizeF(size) * dpr).toSize();
    QPixmap out;
    if (path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
        QSvgRenderer renderer(path);
        if (!renderer.isValid())
            return {};
        out = QPixmap(device);
        out.fill(Qt::transparent);
        QPainter p(&out);
        renderer.setAspectRatioMode(Qt::KeepAspectRatio);
        // The renderer draws into the whole pixmap while keeping the drawing's aspect, and
        // whatever it does not cover stays transparent.
        renderer.render(&p);
    } else {
        QImageReader reader(path);
        const QImage image = reader.read();
        if (image.isNull())
            return {};
        // Raster images keep their aspect, so one side can come out smaller than the requested
        // device size.
        out = QPixmap::fromImage(image.scaled(device, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    // With the ratio set, the 36 × 36 pixmap lays out as 24 × 24 logical pixels.
    out.setDevicePixelRatio(dpr);
    return out;
}

QIcon icon(const QString &assetPath, const QSize &size)
{
    QIcon icon;
    const QPixmap normal = pixmap(assetPath, size);
    // When rendering fails, the icon is left empty instead of holding a null pixmap.
    if (!normal.isNull())
        icon.addPixmap(normal);
    return icon;
}

} // namespace SvgIcon
