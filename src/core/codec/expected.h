#pragma once

#include <QString>

#include <type_traits>
#include <utility>
#include <variant>

// The error half of an Expected: a readable reason, shown in logs and result lines.
struct Unexpected
{
    QString error;
};

inline Unexpected fail(QString error)
{
    return Unexpected {std::move(error)};
}

// A value or the reason why there is none. Encoders and decoders return this instead of
// throwing, so a malformed printer answer or form value can never escape as a crash: the
// caller has to look at the result before it can use the value.
template<typename T> class Expected
{
public:
    // A default value, as std::expected has; coroutine helpers need it.
    Expected() requires std::is_default_constructible_v<T> : m_state(std::in_place_index<0>) { }
    Expected(const T &value)
        : m_state(std::in_place_index<0>, value)
    {
    }
    Expected(T &&value)
        : m_state(std::in_place_index<0>, std::move(value))
    {
    }
    Expected(Unexpected failure)
        : m_state(std::in_place_index<1>, std::move(failure.error))
    {
    }

    bool has_value() const { return m_state.index() == 0; }
    explicit operator bool() const { return has_value(); }

    const T &value() const & { return std::get<0>(m_state); }
    T &value() & { return std::get<0>(m_state); }
    T &&value() && { return std::get<0>(std::move(m_state)); }
    const T &operator*() const & { return value(); }
    T &operator*() & { return value(); }
    const T *operator->() const { return &value(); }

    T value_or(T fallback) const { return has_value() ? value() : std::move(fallback); }

    // The reason of a failure; "" for a value.
    QString error() const { return has_value() ? QString() : std::get<1>(m_state); }

private:
    std::variant<T, QString> m_state;
};
