/*
 * Maps each toolkit Timer to its own QTimer, made on its first start and reused afterwards, whose
 * timeout calls the timer's fire under RunGuarded. The monotonic clock counts milliseconds from
 * the loop's construction, and wall-clock time comes from SystemNow.
 */
#include "toolkit/qt/QtEventLoop.h"

#include <QCoreApplication>
#include <QThread>

#include "toolkit/Timer.h"
#include "toolkit/qt/Guard.h"

namespace toolkit::qt {

QtEventLoop::QtEventLoop()
{
    clock_.start();
}

QtEventLoop::~QtEventLoop() = default;

void QtEventLoop::startTimer(Timer& timer)
{
    // operator[] adds an empty slot for an unseen timer; a timer started again reuses its QTimer,
    // so no second connection is made.
    auto& slot = timers_[&timer];
    if (!slot) {
        slot = std::make_unique<QTimer>();
        slot->setTimerType(Qt::PreciseTimer);
        Timer* t = &timer;
        QObject::connect(slot.get(), &QTimer::timeout, [t] { RunGuarded([t] { t->fire(); }); });
    }
    // Starting an already running QTimer restarts its interval from now.
    slot->start(timer.interval());
}

void QtEventLoop::stopTimer(Timer& timer)
{
    auto it = timers_.find(&timer);
    if (it != timers_.end())
        it->second->stop();
}

void QtEventLoop::pause(int milliseconds)
{
    // Zero or negative durations return at once.
    if (milliseconds > 0)
        QThread::msleep(static_cast<unsigned long>(milliseconds));
}

void QtEventLoop::processEvents()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

double QtEventLoop::now() const
{
    return SystemNow();
}

std::int64_t QtEventLoop::monotonicMs() const
{
    return clock_.elapsed();
}

} // namespace toolkit::qt
