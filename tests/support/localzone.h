#pragma once
// This process's local time zone set for a stretch of a test.

#include <QByteArray>
#include <QtGlobal>
#include <ctime>

// The local time zone is zone (a TZ value such as "Asia/Tokyo") for the object's life, and
// what it was before afterwards.
class LocalZone {
public:
    explicit LocalZone(const char* zone)
        : m_previous(qgetenv("TZ")), m_had(qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", zone);
        ::tzset();
    }
    ~LocalZone() {
        if (m_had)
            qputenv("TZ", m_previous);
        else
            qunsetenv("TZ");
        ::tzset();
    }
    LocalZone(const LocalZone&) = delete;
    LocalZone& operator=(const LocalZone&) = delete;

private:
    QByteArray m_previous;
    bool m_had;
};
