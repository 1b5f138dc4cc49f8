#pragma once

#include <QString>

#include <optional>

// The port of the local print service: the number in "config/port.config" below the base
// folder (white space around it ignored), or "19999" when the file is missing, unreadable
// or holds anything but a port from 1 to 65535. Every outcome is logged.
QString readSeverPort();
// What is wrong with "config/port.config", naming the file and the line ("config/port.config
// line 1: ..."); none when it is missing (the default applies) or holds a port.
std::optional<QString> portFileProblem();

inline const QString kDefaultServicePort = QStringLiteral("19999");
