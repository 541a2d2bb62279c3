/*
 * Connects the plug-in to a scripted updater, a clock moved by hand and one text transcript.
 * configure() hands over the callback that writes events down, so a test calls it before it reads
 * events or touches updater. Events, replies and acknowledgements append to the same list, which
 * lets a test check their order as well as their content.
 */
#include "DriverFixture.h"

namespace brisma::updater::testing {

DriverFixture::DriverFixture(std::optional<QString> startFailure) {
    ReleaseLocations locations{*HostAndPort::parse(QStringLiteral("brisma.app")),
                               *HostAndPort::parse(QStringLiteral("download.brisma.app"))};
    plugin = std::make_unique<BrismaUpdaterPlugin>(
        [this, startFailure](UserDriver&) {
            auto scripted = std::make_unique<ScriptedUpdater>();
            scripted->startFailure = startFailure;
            // Taken before ownership leaves with the return, so a test can still set canCheck or
            // read checks afterwards.
            updater = scripted.get();
            return scripted;
        },
        [this](int ms, QObject*, std::function<void()> then) { clock.schedule(ms, std::move(then)); },
        [locations] { return locations; }, QStringLiteral("1.0"), QStringLiteral("101"));
}

bool DriverFixture::configure(QString* error) {
    return plugin->configureAndReturnError(error, [this](const QVariantMap& event) { transcript << describe(event); });
}

ChoiceReply DriverFixture::reply() {
    return [this](UpdateChoice choice) {
        transcript << (choice == UpdateChoice::install ? QStringLiteral("reply install") : QStringLiteral("reply dismiss"));
    };
}

Acknowledgement DriverFixture::acknowledgement() {
    return [this] { transcript << QStringLiteral("acknowledged"); };
}

QString DriverFixture::describe(const QVariantMap& event) {
    QString text = event.value(QStringLiteral("stage")).toString();
    // A progress of 0.25 reads "downloading 0.25" and 1.0 reads "extracting 1", since
    // QString::number drops trailing zeros.
    if (event.contains(QStringLiteral("progress")))
        text += u' ' + QString::number(event.value(QStringLiteral("progress")).toDouble());
    if (event.contains(QStringLiteral("error"))) text += QStringLiteral(": ") + event.value(QStringLiteral("error")).toString();
    return text;
}

} // namespace brisma::updater::testing
