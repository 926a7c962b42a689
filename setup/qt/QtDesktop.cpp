#include "setup/qt/QtDesktop.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QUrl>

namespace setup::qt {

bool QtDesktopServices::OpenFile(const std::string& path)
{
    // Relative paths count from the current directory; a file URL must be absolute.
    const QString full = QFileInfo(QString::fromStdString(path)).absoluteFilePath();
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(full)))
        return true;
    // Some platform plugins (offscreen, eglfs) open no documents themselves: ask
    // xdg-open directly, with the path as its one argument.
    return QProcess::startDetached(QStringLiteral("xdg-open"), {full});
}

void QtMessageBoxes::ShowMessage(const std::string& text)
{
    QMessageBox box(QMessageBox::Warning, QString::fromUtf8(kWindowCaption),
                    QString::fromStdString(text), QMessageBox::Ok, parent_);
    box.exec();
}

} // namespace setup::qt
