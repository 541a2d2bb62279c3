#pragma once

// The interface's texts whose meaning rests on the other desktop platform (its computer name, file
// manager, Movies folder, cloud account and its settings, the phone's trust prompt), in their Linux form. Each keeps the
// sentence's shape and tone; every other text of the interface stands exactly as written where it is used.

#include <QString>

namespace brisma::LinuxWording {

// The empty detail column and the welcome sheet.
inline QString recordDetail() {
    return QStringLiteral("Connect your iPhone's screen to this computer through a video capture device and "
                          "click Record. Brisma can give it a clean 9:41 status bar, ready to frame.");
}
inline QString exportsDestination() {
    return QStringLiteral("1080p or 4K at 30 or 60 fps, straight to your Videos folder.");
}

// The recording sheet while no phone can be seen.
inline QString connectPhoneDetail() {
    return QStringLiteral("Mirror your iPhone's screen into a video capture device on this computer (a "
                          "mirroring receiver, or an HDMI or USB capture adapter) and unlock it.");
}

// The export sheet.
inline QString showInFileManager() {
    return QStringLiteral("Show in Folder");
}
inline QString savedTitle() {
    return QStringLiteral("Saved to Videos");
}
inline QString savedWhere() {
    return QStringLiteral("It's in the Brisma folder of your Videos folder.");
}
inline QString savedInFolder() {
    return QStringLiteral(" video, saved in the Brisma folder of your Videos folder.");
}

// Sync: where a sentence would name another platform's account or settings, it names the user's sync
// server and where its address is set.

// Without a server address, or when the server refused us (then the server's reason is shown instead).
inline QString syncNoAccount() {
    return QStringLiteral("Set “syncServer” in ~/.config/Brisma/Brisma.json to your CouchDB server’s address to sync.");
}
// The server answered that it has no room for a save.
inline QString syncStorageFull() { return QStringLiteral("The sync server’s storage is full."); }
// The settings' sync row: its title, its note, and its detail while syncing is turned off.
inline QString syncRowTitle() { return QStringLiteral("Server Sync"); }
inline QString syncRowNote() {
    return QStringLiteral("Recordings and edits are kept on your sync server, so they come back if you reinstall "
                          "Brisma and appear on your other computers.");
}
inline QString syncTurnedOff() { return QStringLiteral("Recordings stay only on this computer."); }
// The sidebar's line while projects come back from the server.
inline QString syncRestoring() { return QStringLiteral("Restoring from your sync server…"); }

} // namespace brisma::LinuxWording
