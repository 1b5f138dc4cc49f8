#pragma once

#include <QStringList>

// The commands of vesmar-cli besides the fleet jobs: encode, decode, task and demo-fleet, and
// --help and --version. `arguments`: the whole command line, program name first. Answers the
// exit code.
int runToolCommand(const QStringList &arguments);
