#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace brisma::updater {

// The folder the running program is installed in (the program, its PlugIns and Resources) and how a new
// version replaces it: unpacked into a work folder beside it (same file system), swapped in with one
// atomic exchange of the two folders, the new program started, and only then the old folder removed.
class InstallFolder {
public:
    // `folder`: the install folder; `program`: the program's path inside it ("Brisma").
    InstallFolder(const QString& folder, const QString& program);
    static InstallFolder ofRunningProgram();

    const QString& folder() const { return folder_; }
    const QString& program() const { return program_; }

    // Why this user cannot replace the folder, when they cannot.
    std::optional<QString> whyNotReplaceable() const;
    // A new private work folder beside the install folder; empty when it cannot be made.
    QString makeWorkFolder() const;
    // The folder inside a work folder that the new version is unpacked into.
    static QString stagedFolder(const QString& workFolder);
    // Why the unpacked folder cannot replace this one (the program missing or not executable), if so.
    std::optional<QString> whyNotInstallable(const QString& staged) const;

    // Exchanges the install folder with `staged` (atomically where the file system can); afterwards `staged`
    // holds the previous version. False when the folders stay as they were.
    bool swapWith(const QString& staged) const;
    // Starts the program in the install folder with `arguments`; true once it runs.
    bool launch(const QStringList& arguments) const;

    static inline const QString kNotReplaceable =
        QStringLiteral("Brisma can\u2019t update itself because you can\u2019t change its folder \u201c%1\u201d.");
    static inline const QString kNoProgram =
        QStringLiteral("The update doesn\u2019t contain the Brisma program, so it wasn\u2019t installed.");

private:
    QString folder_;
    QString program_;
};

} // namespace brisma::updater
