#pragma once

#include <QString>

// Milliseconds since the epoch.
qint64 getTimestamp();
// Local time as "yyyy-M-dd HH:mm" (month without, day with a leading zero), as the
// operation log shows it.
QString getFormatDate(qint64 millisecondsSinceEpoch);
