#pragma once

#include "gui/widgets/address_input.h"

// An IPv4 address field: four number boxes of at most three digits separated by ".". Three
// digits, a "." or a blank move the focus to the next box; a part above 255 is kept, marked and
// named by the hint beside the boxes (the form or dialog then refuses the address).
class InsIpInput : public AddressInput
{
    Q_OBJECT
public:
    explicit InsIpInput(const QString &text = QString(), bool disabled = false, QWidget *parent = nullptr);
};
