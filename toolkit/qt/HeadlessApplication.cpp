/*
 * Builds a QGuiApplication forced onto the offscreen platform. A message handler drops one
 * runtime-folder warning and forwards every other message to the handler that was installed
 * before. The destructor puts that earlier handler back.
 */
#include "toolkit/qt/HeadlessApplication.h"

#include <QByteArray>
#include <QString>

namespace toolkit::qt {

namespace {

QtMessageHandler g_previous = nullptr;

void LeaveOutRuntimeFolderNote(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtWarningMsg && text.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
        return;
    g_previous(type, context, text);
}

// Runs before the application is made: the platform is chosen as it starts.
QtMessageHandler Prepare()
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QtMessageHandler previous = qInstallMessageHandler(LeaveOutRuntimeFolderNote);
    g_previous = previous;
    return previous;
}

} // namespace

// previous_ is declared before app_, so Prepare runs before the application is constructed; the
// platform variable and filter are in place when Qt starts.
HeadlessApplication::HeadlessApplication(int& argc, char** argv) : previous_(Prepare()), app_(argc, argv) {}

HeadlessApplication::~HeadlessApplication() { qInstallMessageHandler(previous_); }

} // namespace toolkit::qt
