#pragma once

class AppContext;

// The rights of the logged-in account, checked where an action is carried out and not only
// where the menu offers it: a page that stays built after a change of account, or a button
// reached another way, must not act beyond them.
namespace rights {

// edit_flag: may change printer settings (settings pages, updates, printer files, network setup
// by broadcast). The command line logs no account in and acts with the rights of the system
// user who runs it.
bool mayChangePrinterSettings(const AppContext &context);

} // namespace rights
