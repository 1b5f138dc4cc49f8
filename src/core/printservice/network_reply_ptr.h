#pragma once

#include <QNetworkReply>

#include <memory>

// Deletes a QObject with deleteLater(): a network reply may still be delivering its signals
// when the code that sent the request lets go of it.
struct DeleteLater
{
    void operator()(QObject *object) const
    {
        if (object)
            object->deleteLater();
    }
};

// A reply owned by the code that sent the request.
using ReplyPtr = std::unique_ptr<QNetworkReply, DeleteLater>;
