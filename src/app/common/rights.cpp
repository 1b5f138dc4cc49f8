/*
 * Allows printer changes when no account is logged in, or when the account's editFlag is 1.
 */
#include "app/common/rights.h"

#include "app/common/app_context.h"

namespace rights {

bool mayChangePrinterSettings(const AppContext &context)
{
    const std::optional<User> &user = context.loggedInUser();
    return !user || user->editFlag == 1;
}

} // namespace rights
