/*
 * Turns a flat list of projects into what a list by days needs: a filter by name, the grouping
 * into days, and the texts for headings and rows. Creation times are converted to the caller's
 * zone before a day or a time of day is taken from them, so pass the same zone for grouping and
 * for rows.
 */
#include "Cadrion/shell/DaySections.h"

#include "Cadrion/model/Formatting.h"

#include <QRegularExpression>
#include <algorithm>

namespace brisma {

namespace {

// The zone decides the day: 23:30 UTC on March 4 is already March 5 two hours further east.
QDate dayOf(const CadrionProject& project, const QTimeZone& zone) {
    return project.createdDate().toTimeZone(zone).date();
}

// Only blanks and tabs count; a line break is part of the text.
QString trimmedBlanks(const QString& text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    // In a text of blanks only, first runs up to last, the second loop stops at once and the
    // result is empty.
    while (first < last && blank(text[first]))
        ++first;
    while (last > first && blank(text[last - 1]))
        --last;
    return text.mid(first, last - first);
}

} // namespace

QList<DaySection> daySections(const QList<CadrionProject>& projects, const QTimeZone& zone) {
    QList<DaySection> sections;
    for (const CadrionProject& project : projects) {
        const QDate day = dayOf(project, zone);
        // Looks through all the sections so far, so the projects of one day need not be neighbours
        // in the input.
        auto it =
            std::find_if(sections.begin(), sections.end(), [&](const DaySection& s) { return s.day == day; });
        if (it == sections.end())
            sections.append({day, {project}});
        else
            it->projects.append(project);
    }
    std::stable_sort(sections.begin(), sections.end(),
                     [](const DaySection& a, const DaySection& b) { return a.day > b.day; });
    for (DaySection& section : sections)
        std::stable_sort(
            section.projects.begin(), section.projects.end(),
            [](const CadrionProject& a, const CadrionProject& b) { return a.created > b.created; });
    return sections;
}

QString sectionTitle(const QDate& day, const QDate& today, const QLocale& locale) {
    if (day == today) return QStringLiteral("Today");
    if (day == today.addDays(-1)) return QStringLiteral("Yesterday");
    // The locale's long form without the weekday.
    QString format = locale.dateFormat(QLocale::LongFormat);
    // Takes the weekday along with the commas and spaces beside it: "dddd, MMMM d, yyyy" leaves
    // "MMMM d, yyyy", and "d MMMM yyyy, dddd" leaves "d MMMM yyyy". Requiring four letters spares
    // the day number.
    static const QRegularExpression weekday(QStringLiteral("\\s*d{4}[,\\s]*|[,\\s]*d{4}\\s*"));
    format.remove(weekday);
    format = format.trimmed();
    if (!format.contains(QStringLiteral("MMMM")) || !format.contains(u'y'))
        format = QStringLiteral("MMMM d, yyyy");
    return locale.toString(day, format);
}

QString rowTimeText(const CadrionProject& project, const QTimeZone& zone, const QLocale& locale) {
    // Hours and minutes only, also where the locale's short form carries seconds (the C locale).
    QString format = locale.timeFormat(QLocale::ShortFormat);
    // Removes the separator with the seconds: "HH:mm:ss" becomes "HH:mm".
    static const QRegularExpression seconds(QStringLiteral("[:.]ss?"));
    format.remove(seconds);
    return locale.toString(project.createdDate().toTimeZone(zone).time(), format);
}

QString rowDurationText(const CadrionProject& project) {
    return clockText(project.editedDuration());
}

QList<CadrionProject> filteredProjects(const QList<CadrionProject>& projects, const QString& search) {
    const QString text = trimmedBlanks(search);
    if (text.isEmpty()) return projects;
    QList<CadrionProject> result;
    // Only the ends were trimmed, so a blank inside the search text must occur in the name too.
    for (const CadrionProject& project : projects)
        if (project.name.contains(text, Qt::CaseInsensitive)) result.append(project);
    return result;
}

} // namespace brisma
