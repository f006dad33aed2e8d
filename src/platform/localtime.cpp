/*
 * Sets TZ if absent, then has the C library read it.
 */
#include "platform/localtime.h"

#include <QByteArray>
#include <QtGlobal>
#include <ctime>

void PinLocalTimeZone() {
    if (!qEnvironmentVariableIsSet("TZ"))
        qputenv("TZ", QByteArrayLiteral(":/etc/localtime"));
    tzset();
}
