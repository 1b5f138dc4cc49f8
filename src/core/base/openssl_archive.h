#pragma once

#include <QString>

// Unpacks the OpenSSL tool shipped as ":/assets/openssl.zip" into "openssl_v1" below the
// base folder. True when done or already there (the folder is not looked into), false on
// failure ("archiveOpenssl error ->" on the console). `assetPath` is for tests.
bool archiveOpenssl(const QString &assetPath = QStringLiteral(":/assets/openssl.zip"));

// The unpacked tool's path: "openssl_v1/openssl" ("openssl.exe" on Windows).
QString opensslExecutablePath();
