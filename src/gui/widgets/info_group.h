/*
 * Declares the widget that shows result groups as title-and-list pairs. It keeps the groups
 * together with the title label and list built for each group index.
 */
#pragma once

#include "core/batch/info_item.h"

#include <QList>
#include <QWidget>

class InfoList;
class QLabel;

// Result blocks: for each group its title, then the list of its lines.
class InfoGroup : public QWidget
{
    Q_OBJECT
public:
    explicit InfoGroup(const QList<InfoGroupItem> &groups = {}, QWidget *parent = nullptr);

    QList<InfoGroupItem> groups() const { return m_groups; }
    void setGroups(const QList<InfoGroupItem> &groups);

    // Both return null for an index past the last group.
    QLabel *titleLabel(int group) const { return m_titles.value(group); }
    InfoList *list(int group) const { return m_lists.value(group); }

private:
    void rebuild();
    void applyScale();

    QList<InfoGroupItem> m_groups;
    QList<QLabel *> m_titles;
    QList<InfoList *> m_lists;
};
