/*
 * Stacks a wrapping plain-text title and an InfoList of that group's lines for each InfoGroupItem,
 * all in one vertical layout. Each change of the groups rebuilds every label and list from
 * nothing.
 */
#include "gui/widgets/info_group.h"

#include "gui/theme/app_text_style.h"
#include "gui/theme/scale.h"
#include "gui/widgets/info_list.h"

#include <QLabel>
#include <QVBoxLayout>

InfoGroup::InfoGroup(const QList<InfoGroupItem> &groups, QWidget *parent)
    : QWidget(parent)
    , m_groups(groups)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    rebuild();
    Scale::watch(this, [this] { applyScale(); });
}

void InfoGroup::setGroups(const QList<InfoGroupItem> &groups)
{
    m_groups = groups;
    rebuild();
}

void InfoGroup::rebuild()
{
    // The old labels and lists are deleted and the layout's leftover items removed before the new
    // ones are added, so nothing from the previous groups remains.
    qDeleteAll(m_titles);
    qDeleteAll(m_lists);
    m_titles.clear();
    m_lists.clear();
    auto *box = static_cast<QVBoxLayout *>(layout());
    while (QLayoutItem *item = box->takeAt(0))
        delete item;
    for (const InfoGroupItem &group : std::as_const(m_groups)) {
        auto *title = new QLabel(group.title, this);
        title->setTextFormat(Qt::PlainText);
        title->setWordWrap(true);
        auto *list = new InfoList(group.items, this);
        box->addWidget(title);
        box->addWidget(list);
        m_titles.append(title);
        m_lists.append(list);
    }
    // The new titles need the section-title style at the current scale.
    applyScale();
}

void InfoGroup::applyScale()
{
    layout()->setSpacing(Scale::px(8));
    for (QLabel *title : std::as_const(m_titles))
        AppTextStyle::sectionTitle().applyTo(title);
}
