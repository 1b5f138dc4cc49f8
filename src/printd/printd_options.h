#pragma once

#include "printd/device_roots.h"
#include "printd/session_timings.h"
#include "printd/target_rule.h"
#include "taskfront/loopback_http_server.h"

#include <QString>

namespace vesmar::printd {

struct PrintdOptions
{
    quint16 port = 19999; // 0: any free port
    QString targets = QString::fromLatin1(TargetRule::kDefault);
    SessionTimings timings;
    // Serial aliases and printer-class roots; the machine's own /sys and /dev by default.
    DeviceRoots devices {{}, {UsbRoots {}}};
    taskfront::LoopbackHttpServer::Limits limits = defaultLimits();

    static taskfront::LoopbackHttpServer::Limits defaultLimits()
    {
        taskfront::LoopbackHttpServer::Limits limits;
        // The console sends its task right after connecting, and whole.
        limits.firstByteTimeoutMs = 10000;
        limits.requestDeadlineMs = 30000;
        // The largest real task (a certificate or image sent with WriteData) is far smaller.
        limits.maxBodyBytes = 32 * 1024 * 1024;
        // Everything comes from loopback addresses, so the two caps mostly coincide; both
        // leave room for the console's batches and a few tools at once.
        limits.maxConnections = 1024;
        limits.maxConnectionsPerPeer = 512;
        return limits;
    }
};

} // namespace vesmar::printd
