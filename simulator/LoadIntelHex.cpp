// Loading an Intel HEX file into the simulated memory.
#include "simulator/SimulatorWindow.h"

#include "core/Machine.h"
#include "diag/Diagnostic.h"
#include "image/IntelHex.h"
#include "session/FileDialogs.h"
#include "session/MessageService.h"
#include "session/SourceDocument.h"
#include "session/StatusBar.h"
#include "simulator/MemoryPanel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
QString Hex4(unsigned value) {
    return QStringLiteral("%1").arg(value & 0xFFFF, 4, 16, QLatin1Char('0')).toUpper() +
           QLatin1Char('h');
}
} // namespace

// The file is read whole and checked before a byte is stored, so a bad file
// loads nothing. Only regular files are read, opened without blocking: a
// FIFO or device cannot hold the window.
void SimulatorWindow::LoadIntelHex() {
    if (IsClosing() || IsRunning() || IsRunThreadActive()) return;
    const QString folder =
        doc_.GetPathName().isEmpty() ? QString() : QFileInfo(doc_.GetPathName()).absolutePath();
    const QString path =
        FileDialogs::GetOpenFileName(this, QStringLiteral("Load Intel HEX"), folder,
                                     QString::fromLatin1(FileDialogs::IntelHexFilter));
    // A run may not have started meanwhile, but the window may be closing.
    if (path.isEmpty() || IsClosing() || IsRunning() || IsRunThreadActive()) return;
    const QString name = QDir::toNativeSeparators(path);
    IntelHex::Data data;
    try {
        data = IntelHex::ReadFile(QFile::encodeName(path).toStdString(),
                                  name.toLocal8Bit().toStdString(), true);
    } catch (const Diagnostic& e) {
        ErrorBox(QString::fromLocal8Bit(e.GetMessage().c_str()));
        return;
    }
    // The Memory panel moves to the data before the bytes change, so that
    // the refresh after the load marks every changed byte on view in red.
    if (data.ByteCount() != 0) GetMemoryPanel()->ShowAddress(data.Lowest());
    data.ApplyTo(doc_.GetMachine().memory);
    MachineEdited();
    Refresh();
    if (data.ByteCount() == 0) {
        StatusBar::SetStatusText(
            QStringLiteral("%1 holds no data").arg(QFileInfo(path).fileName()));
        return;
    }
    StatusBar::SetStatusText(
        QStringLiteral("Loaded %1 bytes from %2 (%3 to %4)")
            .arg(data.ByteCount())
            .arg(QFileInfo(path).fileName(), Hex4(data.Lowest()), Hex4(data.Highest())));
}
