#pragma once

#include "gui/widgets/address_input.h"

// A MAC address field: six boxes of two hexadecimal digits separated by ":". Parts are kept in
// upper case; two digits in a box move the focus to the next one.
class InsMacInput : public AddressInput
{
    Q_OBJECT
public:
    explicit InsMacInput(const QString &text = QString(), bool disabled = false, QWidget *parent = nullptr);
};
