#pragma once

#include <QString>

// Unpacks the OpenSSL tool shipped as ":/assets/openssl.zip" into "openssl_v1" below the
// base folder. It is unpacked beside it first ("openssl_v1@temp") and moved in place only when
// complete, so a failure leaves nothing that looks unpacked. True when done or when the tool is
// already there (a folder without the tool does not count), false on failure ("archiveOpenssl
// error ->" on the console). `assetPath` is for tests.
bool archiveOpenssl(const QString &assetPath = QStringLiteral(":/assets/openssl.zip"));

// The unpacked tool's path: "openssl_v1/openssl" ("openssl.exe" on Windows).
QString opensslExecutablePath();
