/*
 * Builds an AddressInput from a shape whose boxes are "inputNumber" fields of at most three
 * characters, range 0 to 255 and 50 design pixels wide, with '.' in the shape.
 */
#include "gui/widgets/ins_ip_input.h"

namespace {

AddressInput::Shape ipShape()
{
    InsInput::Options box;
    box.type = InsInput::Type::InputNumber;
    box.maxLength = 3;
    box.min = 0;
    box.max = 255;
    box.width = 50;
    return {4, QLatin1Char('.'), box, 3, false};
}

} // namespace

InsIpInput::InsIpInput(const QString &text, bool disabled, QWidget *parent)
    : AddressInput(ipShape(), text, disabled, parent)
{
}
