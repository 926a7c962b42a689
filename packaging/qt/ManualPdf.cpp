// manual-pdf: turns the user manual, written in Markdown, into a PDF with numbered A4
// pages, without a network or any tool beyond Qt.
//   manual-pdf MANUAL.md OUT.pdf [PICTURES_ROOT]
// Pictures named in the manual (pictures/NAME.png) are read below PICTURES_ROOT; a
// picture that cannot be read stops the tool rather than leave a hole in the manual.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTextImageFormat>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPdfWriter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Tables the full width of the page, with thin single rules and a shaded header row.
void FormatTables(QTextFrame* frame)
{
    for (QTextFrame* child : frame->childFrames()) {
        if (auto* table = qobject_cast<QTextTable*>(child)) {
            QTextTableFormat format = table->format();
            format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
            format.setBorderCollapse(true);
            format.setBorder(1);
            format.setBorderBrush(QColor(0x99, 0x99, 0x99));
            format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
            // Columns share the width by the square root of their longest text, so long
            // descriptions get room without squeezing names.
            QList<double> weight(table->columns(), 0.0);
            double total = 0;
            for (int column = 0; column < table->columns(); ++column) {
                for (int row = 0; row < table->rows(); ++row) {
                    QTextTableCell cell = table->cellAt(row, column);
                    QTextCursor from = cell.firstCursorPosition();
                    from.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
                    weight[column] = std::max(weight[column], std::sqrt(double(from.selectedText().size())));
                }
                weight[column] = std::max(weight[column], 3.0);
                total += weight[column];
            }
            QList<QTextLength> widths;
            for (double w : weight)
                widths.append(QTextLength(QTextLength::PercentageLength, 100 * w / total));
            format.setColumnWidthConstraints(widths);
            format.setCellPadding(3);
            format.setCellSpacing(0);
            format.setTopMargin(4);
            format.setBottomMargin(8);
            table->setFormat(format);
            for (int column = 0; column < table->columns(); ++column) {
                QTextTableCell cell = table->cellAt(0, column);
                QTextCharFormat shade = cell.format();
                shade.setBackground(QColor(0xe6, 0xec, 0xf2));
                cell.setFormat(shade);
            }
        }
        FormatTables(child);
    }
}

// A little air between paragraphs and list items; commands set apart.
void SpaceBlocks(QTextDocument& document)
{
    QTextCursor cursor(&document);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        cursor.setPosition(block.position());
        if (format.nonBreakableLines()) {
            // Commands to type: indented on a light ground.
            format.setBackground(QColor(0xee, 0xf1, 0xf5));
            format.setLeftMargin(10);
            format.setTopMargin(2);
            format.setBottomMargin(6);
            cursor.setBlockFormat(format);
        } else if (format.headingLevel() == 0 && format.bottomMargin() < 4) {
            format.setBottomMargin(4);
            cursor.setBlockFormat(format);
        }
    }
}

// Pictures as wide as the text at most, their height in proportion. False (with the
// missing picture named) when one cannot be read.
bool FitPictures(QTextDocument& document, const QDir& root, double textWidth)
{
    QTextCursor cursor(&document);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().isImageFormat())
                continue;
            QTextImageFormat format = fragment.charFormat().toImageFormat();
            const QString path = root.filePath(format.name());
            const QImage picture(path);
            if (picture.isNull()) {
                std::fprintf(stderr, "manual-pdf: cannot read the picture %s\n", qPrintable(path));
                return false;
            }
            document.addResource(QTextDocument::ImageResource, QUrl(format.name()), picture);
            const double width = std::min<double>(picture.width(), textWidth);
            format.setWidth(width);
            format.setHeight(width * picture.height() / picture.width());
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            cursor.setCharFormat(format);
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: manual-pdf MANUAL.md OUT.pdf [PICTURES_ROOT]\n");
        return 2;
    }
    QGuiApplication app(argc, argv);
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "manual-pdf: cannot read %s: %s\n", argv[1], qPrintable(in.errorString()));
        return 1;
    }
    QTextDocument document;
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(10);
    document.setDefaultFont(font);
    document.setMarkdown(QString::fromUtf8(in.readAll()));
    // A4 less the margins below, in the units the document is laid out in for the
    // writer's pages (points).
    const double textWidth = (210 - 40) / 25.4 * 72;
    if (argc == 4 && !FitPictures(document, QDir(QString::fromLocal8Bit(argv[3])), textWidth))
        return 1;
    FormatTables(document.rootFrame());
    SpaceBlocks(document);

    QPdfWriter pdf(QString::fromLocal8Bit(argv[2]));
    pdf.setTitle(QStringLiteral("TQX4870 PLUS User Manual"));
    pdf.setCreator(QStringLiteral("Vexlo"));
    pdf.setResolution(300);
    pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(20, 18, 20, 18),
                                  QPageLayout::Millimeter));
    // Printing without a page size of its own, the document takes the writer's pages
    // and numbers them.
    document.print(&pdf);
    if (!QFile::exists(QString::fromLocal8Bit(argv[2]))) {
        std::fprintf(stderr, "manual-pdf: could not write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
