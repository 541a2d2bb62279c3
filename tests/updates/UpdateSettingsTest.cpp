/*
 * Checks how UpdateSettings treats the hosts stored for updates: which strings pass as a host with
 * an optional port, how an address is built from one, and what is used when a stored value is
 * refused. A refused value isn't reported; the default takes its place.
 */
#include "support/QtPrinting.h"
#include "Cadrion/model/Defaults.h"
#include "Cadrion/updates/UpdateSettings.h"

#include <gtest/gtest.h>

using namespace brisma;

TEST(UpdateSettingsTest, HostsMayCarryAPortAndNothingElse) {
    const QString fallback = QStringLiteral("brisma.app");
    // Accepted hosts come back in lower case with their port. Ports run from 1 to 65535, so 0 and
    // 65536 fall back, and so do "+443" and " 443", which a lenient number parser would take. A
    // scheme, path, user, query, blank or bracketed IPv6 address also refuses the whole value;
    // nothing is cut off to rescue the rest.
    const struct {
        std::optional<QString> stored;
        QString host;
    } cases[] = {
        {std::nullopt, fallback},
        {QStringLiteral("Updates.Example.org"), QStringLiteral("updates.example.org")},
        {QStringLiteral("127.0.0.1:8443"), QStringLiteral("127.0.0.1:8443")},
        {QStringLiteral("localhost:1"), QStringLiteral("localhost:1")},
        {QStringLiteral(""), fallback},
        {QStringLiteral("example.org:0"), fallback},
        {QStringLiteral("example.org:65536"), fallback},
        {QStringLiteral("example.org:+443"), fallback},
        {QStringLiteral("example.org: 443"), fallback},
        {QStringLiteral("example.org:"), fallback},
        {QStringLiteral("https://example.org"), fallback},
        {QStringLiteral("example.org/evil"), fallback},
        {QStringLiteral("user@example.org"), fallback},
        {QStringLiteral("example.org?x=1"), fallback},
        {QStringLiteral("exa mple.org"), fallback},
        {QStringLiteral("[::1]:8443"), fallback},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UpdateSettings::checkedHost(c.stored, fallback), c.host) << c.stored.value_or("(none)").toStdString();
    }
}

TEST(UpdateSettingsTest, AddressesAreHttpsWithTheHostsPort) {
    EXPECT_EQ(UpdateSettings::address(QStringLiteral("127.0.0.1:8443"), QStringLiteral("/update-policy.json")),
              QUrl(QStringLiteral("https://127.0.0.1:8443/update-policy.json")));
    EXPECT_EQ(UpdateSettings::address(QStringLiteral("brisma.app"), QStringLiteral("/update-policy.json")),
              QUrl(QStringLiteral("https://brisma.app/update-policy.json")));

    // These are the process-wide settings and not a temporary file, so both keys are removed at
    // the end. EXPECT checks don't leave the test, so the removal also runs after a failed one.
    Defaults::standard().set(UpdateSettings::kDownloadHostKey, QStringLiteral("mirror.example.org:9443"));
    Defaults::standard().set(UpdateSettings::kSiteHostKey, QStringLiteral("not a host"));
    EXPECT_EQ(UpdateSettings::downloadHost(), "mirror.example.org:9443");
    // The blanks in "not a host" get it refused, which leaves the default.
    EXPECT_EQ(UpdateSettings::siteHost(), UpdateSettings::kDefaultSiteHost);
    Defaults::standard().remove(UpdateSettings::kDownloadHostKey);
    Defaults::standard().remove(UpdateSettings::kSiteHostKey);
}
