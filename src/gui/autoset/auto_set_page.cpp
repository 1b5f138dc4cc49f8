/*
 * Builds a page with one row of two buttons at the top left, each opening a dialog over the page's
 * top-level window. The broadcast dialog opens without blocking, while the self-test dialog runs
 * modally inside the click handler.
 */
#include "gui/autoset/auto_set_page.h"

#include "gui/broadcast/broadcast_set_dialog.h"
#include "gui/selftest/self_test_dialog.h"
#include "gui/theme/scale.h"
#include "gui/widgets/ins_button.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

AutoSetPage::AutoSetPage(AppContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
{
    setObjectName(QStringLiteral("autoSetPage"));
    auto *layout = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    // Margins and spacing are reapplied through Scale::watch so that they follow a change of
    // scale. The layouts are captured by pointer because both stay owned by the page.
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
    // Returns at once; the page keeps no pointer to the dialog it opens.
    BroadcastSetDialog::open(window(), m_context);
}

void AutoSetPage::openSelfTest()
{
    // Modal over the window; the dialog and its read text go when it is closed.
    SelfTestDialog dialog(m_context, window());
    dialog.exec();
}
