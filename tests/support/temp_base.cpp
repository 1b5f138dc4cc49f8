/*
 * Points the console's base folder and preference file at a fresh temporary folder, and resets log
 * and error-trace state when made and destroyed.
 */
#include "support/temp_base.h"

#include "core/base/app_preferences.h"
#include "core/base/app_settings.h"
#include "core/base/dir_provider.h"
#include "core/base/log_utils.h"

TempBase::TempBase()
{
    DirProvider::setBaseFolder(m_dir.path());
    AppPreferences::init(m_dir.filePath(QStringLiteral("preferences.ini")));
    AppSettings::reload();
    LogUtils::reset();
    ErrorTrace::reset();
}

TempBase::~TempBase()
{
    debugLogFlush();
    LogUtils::reset();
    ErrorTrace::reset();
}
