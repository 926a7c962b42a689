#include "setup/qt/QtDesktop.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>

namespace setup::qt {

bool QtDesktopServices::OpenFile(const std::string& path)
{
    // Relative paths count from the current directory; a file URL must be absolute.
    const QString full = QFileInfo(QString::fromStdString(path)).absoluteFilePath();
    return QDesktopServices::openUrl(QUrl::fromLocalFile(full));
}

void QtMessageBoxes::ShowMessage(const std::string& text)
{
    QMessageBox box(QMessageBox::Warning, QString::fromUtf8(kWindowCaption),
                    QString::fromStdString(text), QMessageBox::Ok, parent_);
    box.exec();
}

} // namespace setup::qt
