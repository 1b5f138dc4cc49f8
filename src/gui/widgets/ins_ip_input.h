#pragma once

#include "widgets/address_input.h"

// An IPv4 address field: four number boxes of at most three digits, each brought into 0..255
// when it loses focus, separated by ".". Three digits in a box move the focus to the next one.
class InsIpInput : public AddressInput
{
    Q_OBJECT
public:
    explicit InsIpInput(const QString &text = QString(), bool disabled = false, QWidget *parent = nullptr);
};
