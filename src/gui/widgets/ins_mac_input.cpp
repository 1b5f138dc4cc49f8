/*
 * Gives AddressInput the MAC shape: each box takes at most two characters matching a hexadecimal
 * digit and is 50 wide.
 */
#include "gui/widgets/ins_mac_input.h"

namespace {

AddressInput::Shape macShape()
{
    InsInput::Options box;
    box.type = InsInput::Type::Input;
    box.maxLength = 2;
    box.pattern = QStringLiteral("[0-9A-Fa-f]");
    box.width = 50;
    return {6, QLatin1Char(':'), box, 2, true};
}

} // namespace

InsMacInput::InsMacInput(const QString &text, bool disabled, QWidget *parent)
    : AddressInput(macShape(), text, disabled, parent)
{
}
