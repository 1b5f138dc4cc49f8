#pragma once

#include "core/forms/form_field_model.h"

#include <QFont>
#include <QList>

// The font of the labels of generated forms: the application font at 14 points, scaled
// with the window like every other size.
QFont formLabelFont();
// The width of the widest label of `fields`, measured as "*" + label + "：" on one line in
// the 14-point label font (design pixels). The label column is this plus 6 wide.
int getLabelMaxWidth(const QList<FormFieldModel> &fields);
