#pragma once
// The gateway simulator: moves each accepted message through the delivery
// statuses over time, the way an SMS gateway reports them.
//
//   sent for later (DelivTime ahead)   11 "Message queued for later delivery"
//   at DelivTime, or at once           2  "Message queued"
//   after queuedMs                     3  "Delivered" (to the network)
//   after deliveredMs                  4  "Received by recipient"
//
// Numbers whose last two digits are "99" fail with 9 "Routing error" instead of
// being delivered (2 -> 9); numbers ending in "98" are delivered to the network
// and then fail with 7 "Error delivering message" (2 -> 3 -> 7). Every other
// number ends in 4. Statuses 4, 7 and 9 are final.
#include "server/Store.h"

#include <QString>

namespace corvane::server {

namespace status {
constexpr qint32 Queued = 2;
constexpr qint32 Delivered = 3;
constexpr qint32 Received = 4;
constexpr qint32 ErrorDelivering = 7;
constexpr qint32 RoutingError = 9;
constexpr qint32 QueuedForLater = 11;
} // namespace status

struct GatewayTimings
{
    qint64 queuedMs = 2000; // time in "Message queued"
    qint64 deliveredMs = 5000; // time in "Delivered"
};

class GatewaySimulator
{
public:
    enum class Route
    {
        Normal,
        RoutingError, // last two digits "99"
        DeliveryError, // last two digits "98"
    };
    static Route route(const QString& telNo);

    explicit GatewaySimulator(GatewayTimings timings = {})
        : m_timings(timings)
    { }

    struct Start
    {
        qint32 status = 0;
        qint64 nextAtMs = -1;
    };
    // The first status of a message accepted at nowMs for delivery at deliverAtMs.
    Start start(qint64 deliverAtMs, qint64 nowMs) const;

    // Every step of a due message up to nowMs; empty statuses when none is due.
    Transition advance(const DueMessage& message, qint64 nowMs) const;

    const GatewayTimings& timings() const { return m_timings; }

private:
    GatewayTimings m_timings;
};

} // namespace corvane::server
