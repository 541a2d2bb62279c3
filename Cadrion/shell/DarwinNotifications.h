#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <functional>

namespace brisma {

// The system-wide notifications a screen-broadcast producer posts, received as D-Bus signals on the
// session bus: the name "com.brisma.app.broadcast.started" arrives as the signal "started" of the
// interface "com.brisma.app.broadcast" (any path, any sender, no arguments). One match per name is added
// to the bus the first time the name is observed; handlers are kept per name under a lock and run
// outside it, in the order they were added. Without a bus the table works and nothing arrives.
class DarwinNotifications : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void()>;

    static DarwinNotifications& shared();
    explicit DarwinNotifications(const QDBusConnection& bus, QObject* parent = nullptr);

    // Any thread.
    void observe(const QString& name, Handler handler);
    // Runs the name's handlers.
    void fire(const QString& name);
    bool isObserving(const QString& name) const;

    // "com.brisma.app.broadcast.started" → interface "com.brisma.app.broadcast", member "started".
    static QString interfaceOf(const QString& name);
    static QString memberOf(const QString& name);

public slots:
    // The bus's signal, taken whole; its interface and member give the name.
    void onSignal(const QDBusMessage& message);

private:
    QDBusConnection bus_;
    mutable QMutex lock_;
    QHash<QString, QList<Handler>> handlers_;
};

} // namespace brisma
