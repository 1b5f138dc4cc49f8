#pragma once

#include "app/logs/logs_controller.h"

#include <QWidget>

class InsButton;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class SelectWidget;

// The operation log: the title "recentNews", a row of filters (user, first and last day, text)
// with "exportCsv", how many entries are shown, and a scrolling list, oldest entry first.
class LogsPage : public QWidget
{
    Q_OBJECT
public:
    explicit LogsPage(AppContext &context, QWidget *parent = nullptr);
    LogsController &controller() { return m_controller; }
    QListWidget *list() const { return m_list; }
    SelectWidget *userFilter() const { return m_user; }
    QDateEdit *fromDate() const { return m_from; }
    QDateEdit *toDate() const { return m_to; }
    QLineEdit *textFilter() const { return m_text; }
    InsButton *exportButton() const { return m_export; }
    QLabel *countLabel() const { return m_count; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void render();
    void applyDates();
    void applyScale();

    LogsController m_controller;
    QLabel *m_title;
    SelectWidget *m_user;
    QDateEdit *m_from;
    QDateEdit *m_to;
    QLineEdit *m_text;
    InsButton *m_export;
    QLabel *m_count;
    QListWidget *m_list;
};
