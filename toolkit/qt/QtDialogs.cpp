/*
 * Shows the toolkit's message boxes, file pickers and printer set-up as Qt dialogs over one parent
 * widget with one window title, both changeable later. Message texts get their line breaks turned
 * into line feeds before display. A cancelled file dialog comes back as an empty optional. The
 * printer is made on first use and then kept, so settings chosen in the set-up dialog stay for
 * later printing.
 */
#include "toolkit/qt/QtDialogs.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>

namespace toolkit::qt {

namespace {
QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

// Message texts break their lines with a carriage return alone, as the messages of
// the system are written; Qt breaks lines only at a line feed.
QString MessageText(const std::string& s)
{
    QString text = Q(s);
    // Pairs go first: replacing lone carriage returns first would turn each CR LF into two line
    // feeds, leaving an empty line between.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}
} // namespace

QtDialogs::QtDialogs(QWidget* parent) : parent_(parent), title_(QStringLiteral("TQX4870 PLUS")) {}

QtDialogs::~QtDialogs() = default;

void QtDialogs::information(const std::string& text)
{
    QMessageBox::information(parent_, title_, MessageText(text));
}

void QtDialogs::error(const std::string& text)
{
    QMessageBox::critical(parent_, title_, MessageText(text));
}

bool QtDialogs::question(const std::string& text, const std::string& caption)
{
    // An empty caption falls back to the common title set on the object.
    const QString title = caption.empty() ? title_ : Q(caption);
    return QMessageBox::question(parent_, title, MessageText(text), QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

std::optional<std::string> QtDialogs::openFile(const std::string& title, const std::string& filter,
                                               const std::string& initialName)
{
    const QString name = QFileDialog::getOpenFileName(parent_, Q(title), Q(initialName), Q(filter));
    // Qt returns an empty name when the dialog is cancelled.
    if (name.isEmpty())
        return std::nullopt;
    return name.toStdString();
}

std::optional<std::string> QtDialogs::saveFile(const std::string& title, const std::string& filter,
                                               const std::string& initialName)
{
    // The program asks before overwriting, after it has settled the extension.
    const QString name = QFileDialog::getSaveFileName(parent_, Q(title), Q(initialName), Q(filter), nullptr,
                                                      QFileDialog::DontConfirmOverwrite);
    if (name.isEmpty())
        return std::nullopt;
    return name.toStdString();
}

QPrinter& QtDialogs::printer()
{
    // Made lazily at high resolution; every later call returns this same object with whatever the
    // set-up dialog stored in it.
    if (!printer_)
        printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *printer_;
}

bool QtDialogs::printerSetup()
{
    QPrintDialog dialog(&printer(), parent_);
    // True only when the user accepts the dialog; a cancel returns false.
    return dialog.exec() == QDialog::Accepted;
}

} // namespace toolkit::qt
