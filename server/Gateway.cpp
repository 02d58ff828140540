/*
 * Chooses each simulated message's status path from the end of its number. From stored due times,
 * it works out every status step a message has passed by a given moment.
 */
#include "server/Gateway.h"

using namespace Qt::StringLiterals;

namespace corvane::server {

GatewaySimulator::Route GatewaySimulator::route(const QString& telNo)
{
    if (telNo.endsWith(u"99"_s))
        return Route::RoutingError;
    if (telNo.endsWith(u"98"_s))
        return Route::DeliveryError;
    return Route::Normal;
}

GatewaySimulator::Start GatewaySimulator::start(qint64 deliverAtMs, qint64 nowMs) const
{
    if (deliverAtMs > nowMs)
        return { status::QueuedForLater, deliverAtMs };
    return { status::Queued, nowMs + m_timings.queuedMs };
}

Transition GatewaySimulator::advance(const DueMessage& message, qint64 nowMs) const
{
    Transition t;
    t.rowId = message.rowId;
    t.fromStatus = message.status;
    t.fromNextAtMs = message.nextAtMs;
    const Route r = route(message.telNo);
    qint32 current = message.status;
    qint64 next = message.nextAtMs;
    // Each step adds its duration to the previous due time, not to nowMs, so a late call catches
    // up. With default timings, a message Queued and due at 1000 with nowMs 9000 becomes Delivered
    // due at 6000, then Received, giving statuses 3, 4 and nextAtMs -1.
    while (next >= 0 && next <= nowMs) {
        switch (current) {
        case status::QueuedForLater:
            current = status::Queued;
            next += m_timings.queuedMs;
            break;
        case status::Queued:
            if (r == Route::RoutingError) {
                current = status::RoutingError;
                next = -1;
            } else {
                current = status::Delivered;
                next += m_timings.deliveredMs;
            }
            break;
        case status::Delivered:
            current = r == Route::DeliveryError ? status::ErrorDelivering : status::Received;
            next = -1;
            break;
        default:
            // A status the simulator does not move on is final.
            next = -1;
            break;
        }
        // A status equal to the last recorded one, or to the starting one, is not added, so an
        // unknown status yields no statuses.
        if (current != t.statuses.value(t.statuses.size() - 1, message.status))
            t.statuses.append(current);
    }
    t.nextAtMs = next;
    return t;
}

} // namespace corvane::server
