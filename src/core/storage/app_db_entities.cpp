/*
 * Turns JSON seed records into the app.db entities and turns each entity into (column, value)
 * pairs for a row. Every fromJson builds one Reader over the object and reads each field through
 * the Reader method that matches how strict that field is. Only then does it ask the Reader for
 * the result, so a record with several bad keys fails once with all of them listed. The row()
 * methods use nullable() so that an empty optional becomes a typed NULL rather than a value.
 */
#include "core/storage/app_db_entities.h"

#include <QJsonValue>
#include <QStringList>

namespace {

// An empty optional gives a null QVariant that still carries the column's type (qint64 here,
// QString below), so the row holds a NULL of the right kind instead of an invalid variant.
QVariant nullable(const std::optional<qint64> &v)
{
    return v ? QVariant(*v) : QVariant(QMetaType::fromType<qint64>());
}

QVariant nullable(const std::optional<QString> &v)
{
    return v ? QVariant(*v) : QVariant(QMetaType::fromType<QString>());
}

// Reads the fields of one JSON record and remembers every problem, so that a bad seed
// record is reported with all its faults at once.
class Reader
{
public:
    // Keeps only a reference to the object, so a Reader must not outlive the QJsonObject it was
    // given; in each fromJson it is a local that ends before the parameter does.
    explicit Reader(const QJsonObject &json)
        : m_json(json)
    {
    }

    // A required text: a missing key, null or any non-string value is recorded as a problem and
    // reads as an empty text.
    QString text(const char *key)
    {
        const QJsonValue v = m_json.value(QLatin1String(key));
        if (!v.isString()) {
            complain(key, "a text");
            return QString();
        }
        return v.toString();
    }
    // Absence (a missing key or JSON null) is allowed and gives nullopt without a problem; only a
    // value of the wrong kind is recorded.
    std::optional<QString> optText(const char *key)
    {
        const QJsonValue v = m_json.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return std::nullopt;
        if (!v.isString()) {
            complain(key, "a text");
            return std::nullopt;
        }
        return v.toString();
    }
    // Like optText, but absence reads as an empty text; a present non-string still counts as a
    // problem.
    QString textOrEmpty(const char *key)
    {
        const QJsonValue v = m_json.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return QString();
        if (!v.isString()) {
            complain(key, "a text");
            return QString();
        }
        return v.toString();
    }
    qint64 integer(const char *key, bool acceptText = false)
    {
        const auto v = optInteger(key, acceptText);
        const QJsonValue raw = m_json.value(QLatin1String(key));
        // optInteger has already recorded a present value of the wrong kind, so only absence is
        // recorded here, which keeps one problem per key; either way the field falls back to 0.
        if (!v && (raw.isUndefined() || raw.isNull()))
            complain(key, "an integer");
        return v.value_or(0);
    }
    std::optional<qint64> optInteger(const char *key, bool acceptText = false)
    {
        const QJsonValue v = m_json.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return std::nullopt;
        if (v.isDouble()) {
            const double d = v.toDouble();
            // Only whole numbers pass: 42.0 casts to 42 and back to 42.0, so it is kept, while
            // 42.5 casts to 42, compares unequal and falls through to the problem below.
            if (d == double(qint64(d)))
                return qint64(d);
        } else if (acceptText && v.isString()) {
            bool ok = false;
            // With acceptText a decimal text counts too: " 17 " trims to "17" and gives 17, while
            // "17a" fails toLongLong and is recorded as a problem.
            const qint64 n = v.toString().trimmed().toLongLong(&ok);
            if (ok)
                return n;
        }
        complain(key, "an integer");
        return std::nullopt;
    }

    template<typename T> Expected<T> result(T value) const
    {
        // Any recorded problem turns the whole record into a failure whose message joins them all,
        // for example "user" is not a text; "content" is not a text; the half-filled value is then
        // dropped.
        if (!m_problems.isEmpty())
            return fail(m_problems.join(QStringLiteral("; ")));
        return value;
    }

private:
    void complain(const char *key, const char *kind)
    {
        m_problems.append(QStringLiteral("\"%1\" is not %2").arg(QLatin1String(key), QLatin1String(kind)));
    }

    const QJsonObject &m_json;
    QStringList m_problems;
};

} // namespace

// ---- LogsEntity ------------------------------------------------------------------------

Expected<LogsEntity> LogsEntity::fromJson(const QJsonObject &json)
{
    // Every field is read before result() is asked, so reading does not stop at the first error
    // and all faults of the record are gathered.
    Reader r(json);
    LogsEntity e;
    e.id = r.optInteger("id");
    e.user = r.text("user");
    e.content = r.text("content");
    e.createdAt = r.optInteger("created_at");
    return r.result(e);
}

QJsonObject LogsEntity::toJson() const
{
    QJsonObject json;
    // Absent optionals are left out rather than written as null, and integers go in as JSON
    // numbers, so fromJson reads the object back under the same keys.
    if (id)
        json.insert(QStringLiteral("id"), double(*id));
    json.insert(QStringLiteral("user"), user);
    json.insert(QStringLiteral("content"), content);
    if (createdAt)
        json.insert(QStringLiteral("created_at"), double(*createdAt));
    return json;
}

AppDbRow LogsEntity::row() const
{
    // The pairs follow the struct's field order; an id or created_at that was never set becomes a
    // NULL column value.
    return {{QStringLiteral("id"), nullable(id)},
            {QStringLiteral("user"), user},
            {QStringLiteral("content"), content},
            {QStringLiteral("created_at"), nullable(createdAt)}};
}

// ---- FunEntity -------------------------------------------------------------------------

Expected<FunEntity> FunEntity::fromJson(const QJsonObject &json)
{
    Reader r(json);
    FunEntity e;
    e.id = r.optInteger("id");
    e.instructionsType = r.text("instructions_type");
    e.funName = r.text("fun_name");
    e.funCode = r.text("fun_code");
    // Only fun_sign, mess and the two times may be absent; instructions_type, fun_name, fun_code
    // and type are required texts.
    e.funSign = r.optText("fun_sign");
    e.type = r.text("type");
    e.mess = r.optText("mess");
    e.createTime = r.optInteger("create_time");
    e.updateTime = r.optInteger("update_time");
    return r.result(e);
}

AppDbRow FunEntity::row() const
{
    return {{QStringLiteral("id"), nullable(id)},
            {QStringLiteral("instructions_type"), instructionsType},
            {QStringLiteral("fun_name"), funName},
            {QStringLiteral("fun_code"), funCode},
            {QStringLiteral("fun_sign"), nullable(funSign)},
            {QStringLiteral("type"), type},
            {QStringLiteral("mess"), nullable(mess)},
            {QStringLiteral("create_time"), nullable(createTime)},
            {QStringLiteral("update_time"), nullable(updateTime)}};
}

// ---- MenuEntity ------------------------------------------------------------------------

Expected<MenuEntity> MenuEntity::fromJson(const QJsonObject &json)
{
    Reader r(json);
    MenuEntity e;
    e.id = r.optInteger("id");
    e.name = r.text("name");
    e.pid = r.text("pid");
    // Unlike FunEntity, both times are required here: a missing one is a problem, and the field
    // stays 0.
    e.createTime = r.integer("create_time");
    e.updateTime = r.integer("update_time");
    return r.result(e);
}

AppDbRow MenuEntity::row() const
{
    return {{QStringLiteral("id"), nullable(id)},
            {QStringLiteral("name"), name},
            {QStringLiteral("pid"), pid},
            {QStringLiteral("create_time"), createTime},
            {QStringLiteral("update_time"), updateTime}};
}

// ---- MenuFunEntity ---------------------------------------------------------------------

Expected<MenuFunEntity> MenuFunEntity::fromJson(const QJsonObject &json)
{
    Reader r(json);
    MenuFunEntity e;
    e.id = r.optInteger("id");
    e.funId = r.integer("fun_id");
    e.menuId = r.text("menu_id");
    e.model = r.text("model");
    e.createTime = r.integer("create_time");
    e.updateTime = r.integer("update_time");
    return r.result(e);
}

AppDbRow MenuFunEntity::row() const
{
    return {{QStringLiteral("id"), nullable(id)},        {QStringLiteral("fun_id"), funId},
            {QStringLiteral("menu_id"), menuId},         {QStringLiteral("model"), model},
            {QStringLiteral("create_time"), createTime}, {QStringLiteral("update_time"), updateTime}};
}

// ---- ModelEntity -----------------------------------------------------------------------

Expected<ModelEntity> ModelEntity::fromJson(const QJsonObject &json)
{
    Reader r(json);
    ModelEntity e;
    e.model = r.text("model");
    e.id = r.optInteger("id");
    e.instructionsType = r.text("instructions_type");
    e.createTime = r.integer("create_time");
    e.updateTime = r.integer("update_time");
    return r.result(e);
}

AppDbRow ModelEntity::row() const
{
    return {{QStringLiteral("model"), model},
            {QStringLiteral("id"), nullable(id)},
            {QStringLiteral("instructions_type"), instructionsType},
            {QStringLiteral("create_time"), createTime},
            {QStringLiteral("update_time"), updateTime}};
}

// ---- PrinterEntity ---------------------------------------------------------------------

Expected<PrinterEntity> PrinterEntity::fromJson(const QJsonObject &json)
{
    Reader r(json);
    PrinterEntity e;
    // Here id and groupId also accept decimal texts such as "12", and the group is read from the
    // key groupId.
    e.id = r.optInteger("id", true);
    e.groupId = r.integer("groupId", true);
    e.name = r.textOrEmpty("name");
    e.model = r.textOrEmpty("model");
    e.sn = r.textOrEmpty("sn");
    e.mileage = r.textOrEmpty("mileage");
    e.status = r.textOrEmpty("status");
    e.mac = r.textOrEmpty("mac");
    e.ip = r.textOrEmpty("ip");
    e.mask = r.textOrEmpty("mask");
    e.gateway = r.textOrEmpty("gateway");
    e.vid = r.textOrEmpty("vid");
    e.pid = r.textOrEmpty("pid");
    // port and the two times take JSON numbers only: a text such as "9100" is recorded as a
    // problem.
    e.port = r.integer("port");
    e.remark = r.textOrEmpty("remark");
    e.fw = r.textOrEmpty("fw");
    e.createTime = r.integer("create_time");
    e.updateTime = r.integer("update_time");
    return r.result(e);
}

AppDbRow PrinterEntity::row() const
{
    return {{QStringLiteral("id"), nullable(id)},
            {QStringLiteral("group_id"), groupId},
            {QStringLiteral("name"), name},
            {QStringLiteral("model"), model},
            {QStringLiteral("sn"), sn},
            {QStringLiteral("mileage"), mileage},
            {QStringLiteral("status"), status},
            {QStringLiteral("mac"), mac},
            {QStringLiteral("ip"), ip},
            {QStringLiteral("mask"), mask},
            {QStringLiteral("gateway"), gateway},
            {QStringLiteral("vid"), vid},
            {QStringLiteral("pid"), pid},
            {QStringLiteral("port"), port},
            {QStringLiteral("remark"), remark},
            {QStringLiteral("fw"), fw},
            {QStringLiteral("create_time"), createTime},
            {QStringLiteral("update_time"), updateTime}};
}

// ---- PrinterMenuEntity -----------------------------------------------------------------

Expected<PrinterMenuEntity> PrinterMenuEntity::fromJson(const QJsonObject &json)
{
    Reader r(json);
    PrinterMenuEntity e;
    // All texts here are required, unlike PrinterEntity, where missing texts read as empty.
    e.id = r.optInteger("id");
    e.model = r.text("model");
    e.menuId = r.text("menu_id");
    e.menuName = r.text("menu_name");
    e.createTime = r.integer("create_time");
    e.updateTime = r.integer("update_time");
    return r.result(e);
}

AppDbRow PrinterMenuEntity::row() const
{
    return {{QStringLiteral("id"), nullable(id)},        {QStringLiteral("model"), model},
            {QStringLiteral("menu_id"), menuId},         {QStringLiteral("menu_name"), menuName},
            {QStringLiteral("create_time"), createTime}, {QStringLiteral("update_time"), updateTime}};
}
