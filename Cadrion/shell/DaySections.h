#pragma once

#include "Cadrion/model/CadrionProject.h"

#include <QDate>
#include <QList>
#include <QLocale>
#include <QString>
#include <QTimeZone>

namespace brisma {

// The recordings of one calendar day, newest first.
struct DaySection {
    QDate day;
    QList<CadrionProject> projects;
};

// The sidebar's list: the projects grouped by the day of their creation in `zone`, newest day first and
// newest recording first within a day; recordings created at the same moment keep their order.
QList<DaySection> daySections(const QList<CadrionProject>& projects,
                              const QTimeZone& zone = QTimeZone::systemTimeZone());

// "Today", "Yesterday", else the date with the full month name, the day and the year in the locale's
// order (March 4, 2026).
QString sectionTitle(const QDate& day, const QDate& today, const QLocale& locale = QLocale());

// A row's subtitle parts: the time of day in the locale's short form, and the edited length as "m:ss".
QString rowTimeText(const CadrionProject& project, const QTimeZone& zone = QTimeZone::systemTimeZone(),
                    const QLocale& locale = QLocale());
QString rowDurationText(const CadrionProject& project);

// The projects whose names contain the search text (spaces and tabs trimmed at both ends), ignoring case;
// every project, in order, when nothing is left of the text.
QList<CadrionProject> filteredProjects(const QList<CadrionProject>& projects, const QString& search);

} // namespace brisma
