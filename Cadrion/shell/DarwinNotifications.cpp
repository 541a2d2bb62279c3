/*
 * Keeps a table of handlers by notification name and feeds it from the session bus. The first
 * observe of a name subscribes to its signal; an arriving signal goes to onSignal, which joins
 * interface and member back into the name and calls fire. Code in the process can call fire
 * directly too.
 */
#include "Cadrion/shell/DarwinNotifications.h"

#include <QMetaObject>
#include <QThread>

namespace brisma {

DarwinNotifications& DarwinNotifications::shared() {
    // Not deleted, so it remains valid for code that runs during static destruction.
    static DarwinNotifications* instance = new DarwinNotifications(QDBusConnection::sessionBus());
    return *instance;
}

DarwinNotifications::DarwinNotifications(const QDBusConnection& bus, QObject* parent)
    : QObject(parent), bus_(bus) {}

QString DarwinNotifications::interfaceOf(const QString& name) {
    return name.section(u'.', 0, -2);
}

QString DarwinNotifications::memberOf(const QString& name) {
    return name.section(u'.', -1);
}

void DarwinNotifications::observe(const QString& name, Handler handler) {
    QMutexLocker locker(&lock_);
    if (!handlers_.contains(name)) {
        // The match is added once per name, under the lock, so two threads observing a new name add it once.
        if (bus_.isConnected()) {
            auto connect = [this, name] {
                bus_.connect(QString(), QString(), interfaceOf(name), memberOf(name), this,
                             SLOT(onSignal(QDBusMessage)));
            };
            if (QThread::currentThread() == thread())
                connect();
            else
                QMetaObject::invokeMethod(this, connect, Qt::BlockingQueuedConnection);
        }
        // Entered even without a bus, so isObserving answers true and a direct fire still reaches
        // the handlers.
        handlers_.insert(name, {});
    }
    handlers_[name].append(std::move(handler));
}

bool DarwinNotifications::isObserving(const QString& name) const {
    QMutexLocker locker(&lock_);
    return handlers_.contains(name);
}

void DarwinNotifications::fire(const QString& name) {
    QList<Handler> handlers;
    {
        QMutexLocker locker(&lock_);
        // Copied so that a handler may itself call observe or fire without meeting a lock its own
        // thread holds. A handler added meanwhile first runs at the next firing.
        handlers = handlers_.value(name);
    }
    for (const Handler& handler : handlers)
        handler();
}

void DarwinNotifications::onSignal(const QDBusMessage& message) {
    if (message.interface().isEmpty() || message.member().isEmpty()) return;
    fire(message.interface() + u'.' + message.member());
}

} // namespace brisma
