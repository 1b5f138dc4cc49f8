#pragma once

#include <QString>

// The port of the local print service: the number in "config/port.config" below the base
// folder (white space around it ignored), or "19999" when the file is missing, unreadable
// or holds anything but a port from 1 to 65535. Every outcome is logged.
QString readSeverPort();

inline const QString kDefaultServicePort = QStringLiteral("19999");
