/*
 * Builds the deletion question from the localization key of `questionKey`, putting the count in
 * for "{count}" and the names joined by ", " in for "{names}", then asks it through the window's
 * confirm under the translated "delete" title.
 */
#include "app/common/feedback.h"

#include "core/i18n/translator.h"

// Anchors the vtable in one object file.
Feedback::~Feedback() = default;

QCoro::Task<bool> Feedback::confirmDeletion(QString questionKey, qsizetype count, QStringList names)
{
    const QString question = trKey(questionKey)
                                 .replace(QStringLiteral("{count}"), QString::number(count))
                                 .replace(QStringLiteral("{names}"), names.join(QStringLiteral(", ")));
    co_return co_await confirm(trKey(QStringLiteral("delete")), question);
}
