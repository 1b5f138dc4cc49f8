/*
 * Provides the label font of generated forms and the width of their label column. The width is
 * measured in the unscaled font, so it stays in design pixels for Scale::px.
 */
#include "gui/forms/form_label_width.h"

#include "gui/theme/scale.h"

#include <QFontMetricsF>
#include <QGuiApplication>

#include <cmath>

namespace {

QFont unscaledLabelFont()
{
    QFont font = QGuiApplication::font();
    font.setPointSizeF(14);
    return font;
}

} // namespace

QFont formLabelFont()
{
    QFont font = QGuiApplication::font();
    font.setPointSizeF(14 * Scale::instance().factor());
    return font;
}

int getLabelMaxWidth(const QList<FormFieldModel> &fields)
{
    const QFontMetricsF metrics(unscaledLabelFont());
    qreal widest = 0;
    for (const FormFieldModel &field : fields)
        widest = std::max(
            widest, metrics.horizontalAdvance(QStringLiteral("*") + field.label + QStringLiteral("：")));
    // Rounded up so the widest label is never cut off: 83.2 gives 84, and no fields give 0.
    return int(std::ceil(widest));
}
