/*
 * Qt implementations of the launcher's desktop, message-box and administrator-run interfaces.
 * OpenFile hands an absolute file URL to QDesktopServices and otherwise starts xdg-open detached.
 * Message boxes are modal, titled with the window caption and parented to the widget given to
 * SetParent. PkexecRunner starts the pkexec found on PATH with the program as its arguments and
 * waits in a local event loop. It returns the merged output and exit code.
 */
#include "setup/qt/QtDesktop.h"

#include <QDesktopServices>
#include <QEventLoop>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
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
    // Blocks until dismissed; with a single OK button the result carries nothing.
    box.exec();
}

bool QtMessageBoxes::Ask(const std::string& text)
{
    QMessageBox box(QMessageBox::Question, QString::fromUtf8(kWindowCaption), QString::fromStdString(text),
                    QMessageBox::Yes | QMessageBox::No, parent_);
    // Enter picks Yes; No, Escape or closing the box all give false.
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

namespace {
// An empty string when pkexec is not on PATH; it is looked up again on each call.
QString Pkexec() { return QStandardPaths::findExecutable(QStringLiteral("pkexec")); }
} // namespace

bool PkexecRunner::Available() { return !Pkexec().isEmpty(); }

AdminRunner::Outcome PkexecRunner::Run(const std::vector<std::string>& program)
{
    QStringList arguments;
    for (const std::string& a : program)
        arguments << QString::fromStdString(a);
    QProcess process;
    // stderr is merged into stdout, so the output holds both in the order they were written.
    process.setProcessChannelMode(QProcess::MergedChannels);
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    // Only a failed start ends the wait here; after other errors such as a crash, finished still
    // follows and quits the loop.
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&loop](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            loop.quit();
    });
    process.start(Pkexec(), arguments);
    // A start that fails at once leaves the process NotRunning, and nothing would ever quit the
    // loop, so the wait is skipped.
    if (process.state() != QProcess::NotRunning)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    Outcome outcome;
    outcome.output = process.readAll().toStdString();
    // On a failed start the output becomes the error text and status keeps the Outcome default; a
    // crash likewise keeps the default status but keeps the output.
    if (process.error() == QProcess::FailedToStart)
        outcome.output = "pkexec could not be started: " + process.errorString().toStdString();
    else if (process.exitStatus() == QProcess::NormalExit)
        outcome.status = process.exitCode();
    return outcome;
}

} // namespace setup::qt
