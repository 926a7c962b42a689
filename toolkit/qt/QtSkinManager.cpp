/*
 * Lists skin names as the Qt styles available here with Fusion first, then three names of its own
 * that put a palette on the Fusion style. Applying a name with the "Fusion " prefix sets the
 * Fusion style and picks a palette by the rest of the name. Any other name is looked up as a
 * style, and an unknown one leaves the look unchanged.
 */
#include "toolkit/qt/QtSkinManager.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

namespace toolkit::qt {

namespace {

QPalette DarkPalette()
{
    QPalette p;
    const QColor window(45, 45, 48), base(30, 30, 30), text(230, 230, 230), accent(0, 122, 204);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    // Alternate rows take the window colour rather than the base.
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Highlight, accent);
    p.setColor(QPalette::HighlightedText, Qt::white);
    // Disabled text, button text and window text share one grey.
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(120, 120, 120));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(120, 120, 120));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(120, 120, 120));
    return p;
}

QPalette TintedPalette(const QColor& window, const QColor& accent)
{
    // Starts from the current style's palette, so roles not set here keep its colours; applySkin
    // sets the Fusion style first, so this is Fusion's palette.
    QPalette p = QApplication::style()->standardPalette();
    p.setColor(QPalette::Window, window);
    // lighter(105) makes buttons 5% brighter than the window.
    p.setColor(QPalette::Button, window.lighter(105));
    p.setColor(QPalette::Highlight, accent);
    return p;
}

} // namespace

std::vector<std::string> QtSkinManager::skinNames() const
{
    // Fusion first: it looks the same on every desktop, so it is the default.
    std::vector<std::string> names{"Fusion"};
    for (const QString& key : QStyleFactory::keys())
        if (key != QStringLiteral("Fusion"))
            names.push_back(key.toStdString());
    names.push_back("Fusion Dark");
    names.push_back("Fusion Blue");
    names.push_back("Fusion Silver");
    return names;
}

void QtSkinManager::applySkin(const std::string& name)
{
    const QString n = QString::fromStdString(name);
    if (n.startsWith(QStringLiteral("Fusion "))) {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        // Any other prefixed name, such as "Fusion Silver" or an unrecognised "Fusion X", gets the
        // grey tint.
        if (n == QStringLiteral("Fusion Dark"))
            QApplication::setPalette(DarkPalette());
        else if (n == QStringLiteral("Fusion Blue"))
            QApplication::setPalette(TintedPalette(QColor(219, 229, 241), QColor(51, 102, 187)));
        else
            QApplication::setPalette(TintedPalette(QColor(232, 232, 236), QColor(90, 90, 110)));
        return;
    }
    // create returns null for an unknown name, and then nothing changes; otherwise the style's
    // standard palette replaces any palette a Fusion skin set before.
    if (QStyle* style = QStyleFactory::create(n)) {
        QApplication::setStyle(style);
        QApplication::setPalette(style->standardPalette());
    }
}

} // namespace toolkit::qt
