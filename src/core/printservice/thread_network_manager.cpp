/*
 * Hands each thread its own network manager, made lazily and configured by the setup function once
 * before it is stored.
 */
#include "core/printservice/thread_network_manager.h"

#include <QNetworkAccessManager>

ThreadNetworkManager::ThreadNetworkManager(Setup setup)
    : m_setup(setup)
{
}

QNetworkAccessManager *ThreadNetworkManager::get()
{
    if (!m_managers.hasLocalData()) {
        auto *manager = new QNetworkAccessManager;
        if (m_setup)
            m_setup(*manager);
        m_managers.setLocalData(manager);
    }
    return m_managers.localData();
}
