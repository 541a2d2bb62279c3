#pragma once

#include <functional>

class QDialog;
class QWidget;

namespace brisma {

// How the main window gets the recording sheet it presents while IPhoneRecorder::shared().isPresented()
// holds: the recorder's screen registers the factory of its sheet at start-up. The sheet closes itself
// when it is done; closing it clears the flag.
class IPhoneRecorderOpener {
public:
    using SheetFactory = std::function<QDialog*(QWidget* parent)>;
    static void setSheetFactory(SheetFactory factory);
    static const SheetFactory& sheetFactory();
};

} // namespace brisma
