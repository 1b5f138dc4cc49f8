#pragma once

#include "app/shell/shell_controller.h"

#include <QHash>
#include <QWidget>
#include <functional>

class AppContext;
class InsButton;
class Navigator;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

// The settings shell (route "system_setting"): the menu column on the left and the page of the
// chosen entry beside it. The page area holds the eleven pages in page order.
class SettingsShell : public QWidget
{
    Q_OBJECT
public:
    // Builds the page of a menu key; pages that do not exist yet get an empty titled page.
    using PageFactory = std::function<QWidget *(const QString &key, AppContext &context)>;

    SettingsShell(AppContext &context, Navigator *navigator, const PageFactory &pages,
                  QWidget *parent = nullptr);

    ShellController &controller() { return m_controller; }
    QStackedWidget *pageArea() const { return m_pages; }
    // The menu row of an entry, by key ("user" is the user panel); null when not offered.
    QWidget *menuRow(const QString &key) const { return m_rows.value(key); }
    QToolButton *avatarButton() const { return m_avatar; }
    InsButton *exitButton() const { return m_exit; }

private:
    void rebuildMenu();
    void refreshAvatar();
    void applyScale();
    QWidget *makeRow(const MenuMap &entry);
    QWidget *makeUserPanel();

    AppContext &m_context;
    Navigator *m_navigator;
    ShellController m_controller;
    QWidget *m_menu = nullptr;
    QVBoxLayout *m_rowsLayout = nullptr;
    QScrollArea *m_scroll = nullptr;
    QStackedWidget *m_pages = nullptr;
    InsButton *m_exit = nullptr;
    QToolButton *m_avatar = nullptr;
    QHash<QString, QWidget *> m_rows;
};
