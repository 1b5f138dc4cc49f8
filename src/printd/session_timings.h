#pragma once

namespace vesmar::printd {

// How long a session waits for what; the defaults suit real printers, tests shorten them.
struct SessionTimings
{
    int connectTimeoutMs = 3000;
    // An answer that has not ended by then is missing (733) or partial (731).
    int answerTimeoutMs = 3000;
    // Silence that ends an answer whose length the command does not give.
    int idleGapMs = 150;
    // A set or do command that brings no byte back within this time needed no answer.
    int silentMs = 300;
    // A plain write is answered once the printer took every byte, or once queued after
    // this long, so that a slow printer does not run into the console's time-out.
    int drainLimitMs = 10000;
    int maxQueue = 64;
};

} // namespace vesmar::printd
