#pragma once

#include "logs/logs_controller.h"

#include <QWidget>

class QLabel;
class QListWidget;

// The operation log: the title "recentNews" and a scrolling list, oldest entry first.
class LogsPage : public QWidget
{
    Q_OBJECT
public:
    explicit LogsPage(AppContext &context, QWidget *parent = nullptr);
    LogsController &controller() { return m_controller; }
    QListWidget *list() const { return m_list; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void render();
    void applyScale();

    LogsController m_controller;
    QLabel *m_title;
    QListWidget *m_list;
};
