#pragma once

// How a movie becomes the "recording.mp4" of a new project folder: probed where it lies, refused with a
// sentence when it cannot make a project, and only then moved or copied in. A movie that is refused, or
// that cannot be brought in, stays where it was: an import never loses the user's only copy.

#include "Cadrion/model/CadrionProject.h"
#include "Cadrion/store/StoreOutcome.h"

#include <QSize>
#include <QString>
#include <optional>

namespace brisma {

// A movie for the store to take in.
struct MovieSource {
    enum class Ownership {
        handedOver, // the recorder's finished movie, a broadcast recording: moved in
        usersOwn,   // a file the user picked: copied in, the original untouched
    };
    QString path;
    Ownership ownership = Ownership::handedOver;

    static MovieSource handedOver(QString path) { return {std::move(path), Ownership::handedOver}; }
    static MovieSource usersOwn(QString path) { return {std::move(path), Ownership::usersOwn}; }
};

// What an import gives back: the new project, or the sentence that says which file could not be
// imported and why.
using ImportResult = ProjectResult;

// What the intake learnt of a movie it brought in.
struct MovieIntake {
    double duration = 0;
    QSize displaySize; // upright, after the track's rotation
    QString failure;   // empty when the movie is now at the target

    bool ok() const { return failure.isEmpty(); }
};

// Probes `source` and, when it is a movie with a picture and a length, moves or copies it to `target`,
// creating the target's folder. Blocking file work: runs on a worker thread.
MovieIntake takeInMovie(const MovieSource& source, const QString& target);

} // namespace brisma
