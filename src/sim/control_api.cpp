/*
 * Answers the simulator's control requests. handle splits the path, parses a change request's
 * body, and routes by the first remaining segment to the print service, the model catalog, the
 * configuration and update servers, the reset callback, or printers for the fleet. Each route
 * returns a Reply holding an HTTP status and a JSON object, and the caller writes that answer.
 * POST, PATCH and PUT are all treated as changes; after one, a route returns the new state just as
 * a GET would.
 */
#include "sim/control_api.h"

#include "sim/config_server.h"
#include "sim/fleet.h"
#include "sim/model_catalog.h"
#include "sim/print_service.h"
#include "sim/update_server.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>
#include <QUrlQuery>

namespace vesmar::sim {

namespace {

using Method = QHttpServerRequest::Method;

// Every failure body has a single field, error, which holds the message.
ControlApi::Reply error(int status, const QString &message)
{
    return {status, QJsonObject {{QStringLiteral("error"), message}}};
}

ControlApi::Reply ok(const QJsonObject &body = {})
{
    return {200, body};
}

bool isChange(Method m)
{
    return m == Method::Post || m == Method::Patch || m == Method::Put;
}

} // namespace

ControlApi::ControlApi(Fleet &fleet, PrintService &service, const ModelCatalog &catalog,
                       std::function<bool(QString *)> reset)
    : m_fleet(fleet)
    , m_service(service)
    , m_catalog(catalog)
    , m_reset(std::move(reset))
{
}

ControlApi::Reply ControlApi::handle(const QHttpServerRequest &request)
{
    // Empty segments are dropped and the first one is skipped whatever it is: /sim//printers/A1/
    // gives printers, A1.
    const QStringList path = request.url()
                                 .path(QUrl::FullyDecoded)
                                 .split(QLatin1Char('/'), Qt::SkipEmptyParts)
                                 .mid(1); // after "sim"
    const Method method = request.method();
    QJsonObject body;
    // A change with a blank body gets an empty object, so the configure calls see no settings. A
    // body that is an array, or not JSON, is refused with 400.
    if (isChange(method) && !request.body().trimmed().isEmpty()) {
        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(request.body(), &parseError);
        if (!doc.isObject())
            return error(400,
                         QStringLiteral("the body must be a JSON object (%1)").arg(parseError.errorString()));
        body = doc.object();
    }
    const QString section = path.value(0);

    // A server that is not present is reported with port 0.
    if (section.isEmpty() && method == Method::Get) {
        QJsonArray models;
        for (const QString &name : m_catalog.names())
            models.append(name);
        return ok({{QStringLiteral("service"), m_service.toJson()},
                   {QStringLiteral("models"), models},
                   {QStringLiteral("configServer"), m_configServer ? m_configServer->port() : 0},
                   {QStringLiteral("updateServer"), m_updateServer ? m_updateServer->port() : 0}});
    }
    if (section == QLatin1String("printers"))
        return printers(request, path, body);
    // Only the exact path is accepted; anything deeper under service falls to the final 404.
    if (section == QLatin1String("service") && path.size() == 1) {
        if (isChange(method)) {
            QString why;
            if (!m_service.configure(body, &why))
                return error(400, why);
        } else if (method != Method::Get) {
            return error(405, QStringLiteral("GET or POST"));
        }
        return ok({{QStringLiteral("service"), m_service.toJson()}});
    }
    if (section == QLatin1String("broadcast") && path.size() == 1) {
        if (isChange(method)) {
            QString why;
            // The acknowledgements to queue come from the body, and the reply shows the broadcast
            // state after queuing.
            if (!m_service.queueStrayAcknowledgements(body, &why))
                return error(400, why);
        } else if (method != Method::Get) {
            return error(405, QStringLiteral("GET or POST"));
        }
        return ok({{QStringLiteral("broadcast"), m_service.broadcastJson()}});
    }
    // Only POST resets; other methods on this path fall through to the final 404 rather than a
    // 405.
    if (section == QLatin1String("reset") && path.size() == 1 && method == Method::Post) {
        QString why;
        // The reset callback given to the constructor reports failure through why, which becomes a
        // 500.
        if (!m_reset(&why))
            return error(500, why);
        return ok({{QStringLiteral("service"), m_service.toJson()}});
    }
    if (section == QLatin1String("models") && path.size() == 1 && method == Method::Get) {
        QJsonArray models;
        for (const QString &name : m_catalog.names()) {
            const auto model = m_catalog.find(name);
            QJsonArray keys;
            // Each key record lists its id, type, length and parameter name. values lists the
            // names of the model's values, and actions lists the values of doCommands.
            for (auto it = model->keys.begin(); it != model->keys.end(); ++it)
                keys.append(QJsonObject {{QStringLiteral("id"), it->id},
                                         {QStringLiteral("type"), it->type},
                                         {QStringLiteral("length"), it->length},
                                         {QStringLiteral("name"), it->paramName}});
            models.append(QJsonObject {
                {QStringLiteral("name"), name},
                {QStringLiteral("dpi"), model->dpi},
                {QStringLiteral("commandLanguage"), model->commandLanguage},
                {QStringLiteral("statusLength"), model->statusLength},
                {QStringLiteral("keys"), keys},
                {QStringLiteral("values"), QJsonArray::fromStringList(model->values.keys())},
                {QStringLiteral("actions"), QJsonArray::fromStringList(model->doCommands.values())}});
        }
        return ok({{QStringLiteral("models"), models},
                   {QStringLiteral("warnings"), QJsonArray::fromStringList(m_catalog.warnings())}});
    }
    if ((section == QLatin1String("config-server") || section == QLatin1String("update-server"))
        && path.size() == 1) {
        const bool config = section == QLatin1String("config-server");
        // An absent (null) server gives a 404, checked before any method handling.
        if ((config && !m_configServer) || (!config && !m_updateServer))
            return error(404, QStringLiteral("the %1 is not running").arg(section));
        if (isChange(method)) {
            QString why;
            if (!(config ? m_configServer->configure(body, &why) : m_updateServer->configure(body, &why)))
                return error(400, why);
        } else if (method != Method::Get) {
            return error(405, QStringLiteral("GET or POST"));
        }
        return ok({{section, config ? m_configServer->toJson() : m_updateServer->toJson()}});
    }
    // Also reached by unknown sections and by wrong methods on reset and models.
    return error(404, QStringLiteral("no control resource %1").arg(request.url().path()));
}

ControlApi::Reply ControlApi::printers(const QHttpServerRequest &request, const QStringList &path,
                                       const QJsonObject &body)
{
    const Method method = request.method();
    // A single segment means the printer collection itself.
    if (path.size() == 1) {
        if (method == Method::Get) {
            // brief=1 asks for the short form; any other value, or none, gives full records.
            const bool brief
                = QUrlQuery(request.url()).queryItemValue(QStringLiteral("brief")) == QLatin1String("1");
            QJsonArray list;
            for (const auto &printer : m_fleet.printers()) {
                // Each printer is refreshed before it is serialized, so the list shows its current
                // state.
                printer->refresh();
                list.append(printer->toJson(!brief));
            }
            return ok({{QStringLiteral("printers"), list}});
        }
        if (method == Method::Post) {
            QString why;
            VirtualPrinter *printer = m_fleet.add(body, &why);
            if (!printer)
                return error(400, why);
            // A created printer is answered with 201 and its full record.
            return {201, {{QStringLiteral("printer"), printer->toJson(true)}}};
        }
        return error(405, QStringLiteral("GET or POST"));
    }
    // The second segment is the serial number, and an unknown one gives a 404 for every deeper
    // path.
    VirtualPrinter *printer = m_fleet.bySn(path.value(1));
    if (!printer)
        return error(404, QStringLiteral("no printer with serial number \"%1\"").arg(path.value(1)));
    if (path.size() == 2) {
        if (method == Method::Delete) {
            // Removal uses the printer's own sn(), while the reply echoes the path segment as it
            // was given.
            m_fleet.remove(printer->sn());
            return ok({{QStringLiteral("removed"), path.value(1)}});
        }
        if (isChange(method)) {
            QString why;
            if (!m_fleet.change(printer, body, &why))
                return error(400, why);
        } else if (method != Method::Get) {
            return error(405, QStringLiteral("GET, POST or DELETE"));
        }
        printer->refresh();
        return ok({{QStringLiteral("printer"), printer->toJson(true)}});
    }
    // Actions are POST only; any other method on an action path ends in the final 404.
    if (path.size() == 3 && method == Method::Post) {
        if (path[2] == QLatin1String("power-cycle"))
            m_fleet.powerCycle(printer);
        else if (path[2] == QLatin1String("clear-records"))
            printer->clearRecords();
        else
            return error(404, QStringLiteral("no printer action \"%1\"").arg(path[2]));
        printer->refresh();
        return ok({{QStringLiteral("printer"), printer->toJson(true)}});
    }
    return error(404, QStringLiteral("no control resource %1").arg(request.url().path()));
}

} // namespace vesmar::sim
