#pragma once

// What the sync tells the user, in one place. Where the sentence would name another platform's account
// or settings, it names the user's sync server and where its address is set.

#include <QString>

namespace brisma::SyncSentences {

// Without a server address, or when the server refused us (then the server's reason is shown instead).
inline QString noAccount() {
    return QStringLiteral("Set “syncServer” in ~/.config/Brisma/Brisma.json to your CouchDB server’s address to sync.");
}
// The server answered that it has no room for a save.
inline QString storageFull() { return QStringLiteral("The sync server’s storage is full."); }
// The settings' sync row: its title, its note, and its detail while syncing is turned off.
inline QString rowTitle() { return QStringLiteral("Server Sync"); }
inline QString rowNote() {
    return QStringLiteral("Recordings and edits are kept on your sync server, so they come back if you reinstall "
                          "Brisma and appear on your other computers.");
}
inline QString turnedOff() { return QStringLiteral("Recordings stay only on this computer."); }
// The sidebar's line while projects come back from the server.
inline QString restoring() { return QStringLiteral("Restoring from your sync server…"); }

} // namespace brisma::SyncSentences
