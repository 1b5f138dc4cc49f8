#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <chrono>
#include <functional>

class SystemConfig;

// The maker's configuration server: the list of published model files and their download
// into "configAll". The server address comes from the settings file (AppSettings): the test
// server when the installation is marked as a test installation (checkIsTest), otherwise the
// production server. Nothing is cached: every question fetches the list again.
//
// Expected failures are logged and give an empty value ("", false, an empty list); none of
// these functions throws. A toast callback, when given, receives the texts the person should
// see (already translated).

using ConfigToast = std::function<void(const QString &text)>;

namespace ConfigDownload {
inline constexpr char kListPath[] = "/api/annex.vesmar/vesmarDllList";
inline constexpr char kTestMarkerFile[] = "test.ini";
inline constexpr char kTestMarker[] = "bG9vcGhhcms=";
// The list request: how long sending may stall, and how long the answer may stall.
inline constexpr std::chrono::milliseconds kListSendTimeout {2000};
inline constexpr std::chrono::milliseconds kListReceiveTimeout {3000};
// One model file: how long the connection may take, and how long the answer may stall.
inline constexpr std::chrono::milliseconds kFileConnectTimeout {2000};
inline constexpr std::chrono::milliseconds kFileReceiveTimeout {3000};
// Pause after a file attempt that failed in the HTTP client, before it reports.
inline constexpr std::chrono::milliseconds kClientErrorPause {100};
inline constexpr int kDownloadAttempts = 2;

// The address in use (no trailing "/"), by checkIsTest().
QString address();
} // namespace ConfigDownload

// True when "test.ini" in the folder above the base folder holds exactly the test marker (no
// trimming). Logs "current is test mode" or "current is formal mode".
bool checkIsTest();

// The "data" → "list" array of the server's model list; an empty list on any failure. An HTTP
// status other than 200 also toasts the translated "writeFail".
QCoro::Task<QJsonArray> readAllConfigFormWeb(ConfigToast toast = {});

// The published model names (upper-cased) that no local "ModelName" matches without regard to
// case, as "[MODEL-A, MODEL-B]"; "" when every published model is present (or nothing could be
// fetched). Local names come from `config` once the list is fetched, so it must outlive the
// fetch (the application context's does).
QCoro::Task<QString> compareWithConfig(const SystemConfig &config, ConfigToast toast = {});
// The comparison itself, for a fetched list and the local model names.
QString missingModelsText(const QJsonArray &published, const QStringList &localModelNames);

// The "dll_url" of the first published entry whose "vs_name" equals `model` without regard to
// case; "" when there is none.
QCoro::Task<QString> getConfigHrefByMachineType(QString model, ConfigToast toast = {});
// Whether the server publishes a configuration for `model`.
QCoro::Task<bool> checkServerContainsSpecifiedMachine(QString model, ConfigToast toast = {});

// A "vs_name" that can name a file inside "configAll": not empty, no path separator or drive
// colon, not "." or "..", no control characters. Names from the server that fail this are
// refused and logged; nothing is written for them.
bool isPlainConfigName(const QString &vsName);
// "configAll/<vs_name>.dll", or "" when the name is refused or the folder cannot be made.
QString configFilePathFor(const QString &vsName);

// One model file ({"vs_name", "dll_url"}) into "configAll/<vs_name>.dll". True only for HTTP
// status 200 with the whole body written; the file is replaced only then, so a failed or broken
// transfer leaves the previous file (if any) as it was and no partial file behind.
QCoro::Task<bool> downloadDllFile(QJsonObject item);
// Makes sure "configAll" exists and tries downloadDllFile up to two times, stopping at the first
// success; a refused name is not tried at all.
QCoro::Task<bool> repeatDownIfFalse(QJsonObject item);
