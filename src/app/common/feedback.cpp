#include "feedback.h"

// Anchors the vtable in one object file.
Feedback::~Feedback() = default;
