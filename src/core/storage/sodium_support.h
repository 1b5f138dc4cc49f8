#pragma once

// libsodium must be initialised once before use; safe to call from any thread, any number
// of times. Returns false when the library cannot start (no random source).
bool ensureSodium();
