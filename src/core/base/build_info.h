#pragma once

#include <QString>

// The version of this build ("0.1.0"): the project's version, or the one a packaging build
// was configured with. The programs report it with --version and the packages carry it.
QString vesmarVersion();
