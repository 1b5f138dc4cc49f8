#include "auto_set_page.h"

#include "broadcast/broadcast_set_dialog.h"
#include "theme/scale.h"
#include "widgets/ins_button.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

AutoSetPage::AutoSetPage(AppContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
{
    setObjectName(QStringLiteral("autoSetPage"));
    auto *layout = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    Scale::watch(this, [layout, row] {
        layout->setContentsMargins(Scale::px(30), Scale::px(30), Scale::px(30), Scale::px(30));
        row->setSpacing(Scale::px(30));
    });

    m_broadcast = new InsButton(QStringLiteral("AutoSetIP"), this);
    m_broadcast->setObjectName(QStringLiteral("AutoSetIP"));
    row->addWidget(m_broadcast);

    m_selfTest = new InsButton(QStringLiteral("readSelfTestPage"), this);
    m_selfTest->setObjectName(QStringLiteral("readSelfTestPage"));
    row->addWidget(m_selfTest);
    row->addStretch(1);

    layout->addLayout(row);
    layout->addStretch(1);

    connect(m_broadcast, &QPushButton::clicked, this, &AutoSetPage::openBroadcast);
    connect(m_selfTest, &QPushButton::clicked, this, &AutoSetPage::openSelfTest);
}

void AutoSetPage::openBroadcast()
{
    BroadcastSetDialog::open(window(), m_context);
}

void AutoSetPage::openSelfTest()
{
    // Wired to the self-test dialog once it exists.
}
