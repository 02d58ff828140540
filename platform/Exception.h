#pragma once
// The base of every error the programs raise: a message and nothing else.
// Handlers that show errors to the user catch this (and std::exception).
#include <QByteArray>
#include <QString>

#include <exception>

namespace corvane {

class Exception : public std::exception
{
public:
    explicit Exception(QString message)
        : m_message(std::move(message))
        , m_utf8(m_message.toUtf8())
    {
    }

    const QString& message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

} // namespace corvane
